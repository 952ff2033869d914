// Fitting the depth planes. Each object's box comes from its points as they
// stand (a morph moves them in the opaque pass, so a deforming object's box
// lags a frame; the room left on either side covers that), placed by its
// whole ancestor chain on the CPU, and seen through the camera's view. A box
// wholly beyond one side of the view, or behind the camera, does not count.
#include "render/depth_planes.h"

#include <algorithm>
#include <cmath>

#include "render/render.h"
#include "scene/placement.h"

namespace {

// Room on either side of the fitted depths: the near plane at half the
// nearest depth, the far one half as far again beyond the farthest.
constexpr float kNearRoom = 0.5f;
constexpr float kFarRoom = 1.5f;
// A 24-bit depth buffer still separates surfaces a few ten-thousandths of
// the far distance apart at the far plane with this ratio.
constexpr float kNearestShare = 1.0e-4f;

struct Box {
    float low[3];
    float high[3];
    bool empty = true;
    void add(const float* p) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
        for (int i = 0; i < 3; ++i) {
            low[i] = empty ? p[i] : std::min(low[i], p[i]);
            high[i] = empty ? p[i] : std::max(high[i], p[i]);
        }
        empty = false;
    }
};

struct Fit {
    float nearest = INFINITY;
    float farthest = -INFINITY;
};

// Adds the box, given in the space `toEye` maps to the eye, when some of it
// may be in view.
void addBox(Fit& fit, const Box& box, const Matrix& toEye, const float* projection) {
    if (box.empty) return;
    float depthLow = INFINITY, depthHigh = -INFINITY;
    // Corners beyond each side: right, left, top, bottom of the clip volume.
    int beyond[4] = {0, 0, 0, 0};
    for (int c = 0; c < 8; ++c) {
        const float corner[3] = {c & 1 ? box.high[0] : box.low[0], c & 2 ? box.high[1] : box.low[1],
                                 c & 4 ? box.high[2] : box.low[2]};
        float eye[3];
        transformPoint(toEye, corner, eye);
        float depth = -eye[2];
        depthLow = std::min(depthLow, depth);
        depthHigh = std::max(depthHigh, depth);
        float x = projection[0] * eye[0] + projection[8] * eye[2];
        float y = projection[5] * eye[1] + projection[9] * eye[2];
        beyond[0] += x > depth;
        beyond[1] += x < -depth;
        beyond[2] += y > depth;
        beyond[3] += y < -depth;
    }
    if (!(depthHigh > 0.0f) || !std::isfinite(depthHigh)) return;
    for (int side : beyond)
        if (side == 8) return;
    fit.nearest = std::min(fit.nearest, depthLow);
    fit.farthest = std::max(fit.farthest, depthHigh);
}

Box boxOf(const Mesh* m) {
    Box box;
    if (!m->points) return box;
    for (int i = 0; i < m->pointCount; ++i) box.add(m->points + 3 * size_t(i));
    return box;
}

// Live particles stand in the scene's drawing axes, each a square of its
// emitter's size in eye units from its corner.
void addParticles(Fit& fit, const Matrix& view, const float* projection) {
    for (int k = 0; k < particleEmitterCount(); ++k) {
        const ParticleEmitter* e = particleEmitter(k);
        if (!e || !e->particles) continue;
        Box box;
        for (int j = 0; j < e->count; ++j) {
            const Particle& p = e->particles[j];
            if (!(p.life > 0)) continue;
            const float at[3] = {p.origin[0] + p.offset[0], p.origin[1] + p.offset[1],
                                 p.origin[2] + p.offset[2]};
            box.add(at);
        }
        if (box.empty) continue;
        float side = std::fabs(std::trunc(e->size * 0.5f));
        if (!std::isfinite(side)) continue;
        for (int i = 0; i < 3; ++i) box.low[i] -= side, box.high[i] += side;
        addBox(fit, box, view, projection);
    }
}

}  // namespace

DepthPlanes fitDepthPlanes(const Scene* scene, float time, const float view[16], const float projection[16],
                           float nearPlane, float farPlane, bool fromPivots) {
    Matrix camera;
    std::copy(view, view + 16, camera.m);
    Fit fit;
    for (const SceneItem* item = scene->objectList; item; item = item->next) {
        const Mesh* m = item->mesh;
        if (!m || m->isNull || m->isMorphTarget) continue;
        Box box = boxOf(m);
        if (box.empty) continue;
        addBox(fit, box, multiplyMatrices(camera, itemPlacementMatrix(scene, item, time, fromPivots)), projection);
    }
    addParticles(fit, camera, projection);
    if (!(fit.farthest > 0.0f) || !std::isfinite(fit.farthest)) return {nearPlane, farPlane, false};
    float farthest = fit.farthest * kFarRoom;
    float nearest = std::max(fit.nearest * kNearRoom, farthest * kNearestShare);
    return {nearest, farthest, true};
}
