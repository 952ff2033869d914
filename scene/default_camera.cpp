// The camera a scene without one is viewed through in --keep-going mode: it
// stands on the -z side of the objects' bounding box at the scene's first
// frame, looks along +z at the box's centre, and is far enough back that the
// whole box fits the view. The box is found by placing every drawn point as
// the drawing pass places it, on the CPU.
#include <cmath>

#include "base/status.h"
#include "data/memory.h"
#include "scene/placement.h"

namespace {

struct Box {
    float low[3] = {INFINITY, INFINITY, INFINITY};
    float high[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool empty() const { return !(low[0] <= high[0]); }
};

void addPoints(Box& box, const Matrix& m, const Mesh* mesh) {
    for (int i = 0; i < mesh->pointCount; ++i) {
        float placed[3];
        transformPoint(m, mesh->points + size_t(i) * 3, placed);
        for (int axis = 0; axis < 3; ++axis) {
            float v = placed[axis];
            if (!std::isfinite(v)) continue;
            if (v < box.low[axis]) box.low[axis] = v;
            if (v > box.high[axis]) box.high[axis] = v;
        }
    }
}

// Drawing coordinates (lengths times unitScale, z negated) of every point the
// first frame draws.
Box drawnBox(const Scene* scene, float time, bool fromPivots) {
    Box box;
    for (const SceneItem* item = scene->objectList; item; item = item->next) {
        const Mesh* mesh = item->mesh;
        if (!mesh || mesh->isNull || mesh->isMorphTarget || !mesh->points) continue;
        addPoints(box, itemPlacementMatrix(scene, item, time, fromPivots), mesh);
    }
    return box;
}

// Half the view's extent at the near plane. The window is not known at load
// time, so a square one is taken and the narrower of the extent across and
// the extent up serves for both. A zoom without a usable view is taken as
// LightWave's default one.
float halfExtent(const Scene* scene) {
    constexpr float kDefaultZoom = 3.2f;
    float zoom = scene->zoomEnvelope ? evaluateEnvelope(scene->zoomEnvelope, 0) : scene->zoomFactor;
    if (!(zoom > 0) || !std::isfinite(zoom)) zoom = kDefaultZoom;
    float aspect = scene->frameHeight > 0 ? float(scene->frameWidth) / float(scene->frameHeight) : 1.0f;
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    ViewExtents e = {1.0f / kDefaultZoom, 1.0f / kDefaultZoom};
    if (!viewExtents(zoom, aspect, 1.0f, false, &e)) viewExtents(kDefaultZoom, aspect, 1.0f, false, &e);
    return std::fmin(e.across, e.up);
}

}  // namespace

int addDefaultCamera(Scene* scene, bool fromPivots) {
    if (!scene) return kErrMissing;
    Box box = drawnBox(scene, 0.0f, fromPivots);
    float centre[3] = {0, 0, 0}, radius[3] = {1, 1, 1};
    if (!box.empty()) {
        for (int axis = 0; axis < 3; ++axis) {
            centre[axis] = (box.low[axis] + box.high[axis]) * 0.5f;
            radius[axis] = (box.high[axis] - box.low[axis]) * 0.5f;
        }
    }
    // The box's near face must fit the view (with a tenth to spare), and lie
    // half the near plane's distance beyond it.
    float across = std::fmax(radius[0], radius[1]) * 1.1f / halfExtent(scene);
    float distance = radius[2] + std::fmax(across, 1.5f * kNearPlane);
    SceneItem* item = addItem(scene, kItemCamera);
    if (!item) return kErrSceneTooManyItems;
    item->kind = kItemCamera;
    item->camera = trackedArray<Camera>(1);
    item->channels = trackedArray<Envelope>(6);
    if (!item->camera || !item->channels) return kErrMemory;
    item->camera->name.set("Default");
    item->channelCount = 6;
    const float eye[3] = {centre[0], centre[1], centre[2] + distance};
    float position[3];
    positionChannelsFor(eye, scene->unitScale, position);
    for (int c = 0; c < 6; ++c)
        if (!setConstantEnvelope(&item->channels[c], c < 3 ? position[c] : 0.0f)) return kErrMemory;
    return kOk;
}
