// The transparent pass's order: a queue of objects sorted once per frame, and
// per-surface sorting room reused from frame to frame.
#include "render/transparency.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/render.h"
#include "scene/scene.h"

namespace {

// One queued draw: the model-view matrix is copied when the object is queued, so the later draw
// reproduces that placement even after the caller's matrix stack has moved on.
struct Queued {
    Mesh* mesh;
    float depth;
    float matrix[16];
};

// Holds at most kMaxSceneItems queued objects per frame; count is the number filled since the
// queue was last drawn.
struct TransparencyState {
    Queued queue[kMaxSceneItems];
    int count = 0;
    // Sorting room, kept between frames so that a frame allocates nothing
    // once the largest surface has been sorted.
    std::vector<std::pair<float, uint32_t>> keys;
    std::vector<uint32_t> sorted;
};
// Created on first use by state(), replaced by transparencySetup and deleted by
// transparencyShutdown.
TransparencyState* g = nullptr;

TransparencyState& state() {
    if (!g) g = new TransparencyState();
    return *g;
}

// Eye z of a point: the third row of the model-view matrix.
float eyeZ(const float m[16], const float* p) { return m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]; }

// Depth is the negated eye z of the centre of the model-space bounding box, so a larger value is
// farther away; a centre at eye z -10 gives depth 10. A mesh with no points gets depth 0.
float boxCentreDepth(const Mesh* m, const float matrix[16]) {
    if (!m->points || m->pointCount <= 0) return 0.0f;
    float low[3], high[3];
    for (int i = 0; i < 3; ++i) low[i] = high[i] = m->points[i];
    for (int p = 1; p < m->pointCount; ++p)
        for (int i = 0; i < 3; ++i) {
            float v = m->points[3 * size_t(p) + i];
            low[i] = std::min(low[i], v);
            high[i] = std::max(high[i], v);
        }
    const float centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    return -eyeZ(matrix, centre);
}

bool hasTransparentPass(const Mesh* m, const RenderSettings& render) {
    for (int i = 0; i < m->surfaceCount; ++i)
        if (drawnInTransparentPass(m->surfaces[i], render)) return true;
    return false;
}

// Whether every vertex the triangles reach lies in the plane of the first
// triangle that has one, to a part in 100,000 of the surface's size.
bool flat(const float* positions, const uint32_t* indices, int triangleCount) {
    // The plane comes from the first triangle with a usable normal; triangles whose normal length
    // is zero or NaN are skipped.
    float normal[3] = {0, 0, 0}, offset = 0;
    bool found = false;
    for (int t = 0; t < triangleCount && !found; ++t) {
        const float* a = positions + 3 * size_t(indices[3 * t]);
        const float* b = positions + 3 * size_t(indices[3 * t + 1]);
        const float* c = positions + 3 * size_t(indices[3 * t + 2]);
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
        normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
        normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
        float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (!(length > 0.0f)) continue;
        for (float& n : normal) n /= length;
        offset = normal[0] * a[0] + normal[1] * a[1] + normal[2] * a[2];
        found = true;
    }
    // When every triangle is degenerate there is no plane, and the surface counts as flat.
    if (!found) return true;
    // The tolerance scales with the largest absolute coordinate reached: with an extent of 1000,
    // points up to 0.01 off the plane still count as flat.
    float deviation = 0, extent = 0;
    for (int i = 0; i < 3 * triangleCount; ++i) {
        const float* p = positions + 3 * size_t(indices[i]);
        deviation =
            std::max(deviation, std::fabs(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] - offset));
        extent = std::max({extent, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    }
    return deviation <= 1.0e-5f * extent;
}

}  // namespace

bool drawnInTransparentPass(const Surface& s, const RenderSettings& render) {
    if (s.transparent || s.reflectionImage) return true;
    return render.mixedTransparency && s.shading.additive > 0.0f;
}

void queueTransparentObject(Mesh* mesh, const RenderSettings& render) {
    TransparencyState& s = state();
    // When the queue is full, further meshes are not recorded and so are not drawn by this pass.
    if (!mesh || !mesh->surfaces || !hasTransparentPass(mesh, render) || s.count >= kMaxSceneItems) return;
    Queued& q = s.queue[s.count++];
    q.mesh = mesh;
    glGetFloatv(GL_MODELVIEW_MATRIX, q.matrix);
    q.depth = boxCentreDepth(mesh, q.matrix);
    // A non-finite depth would make the comparisons in the insertion sort unordered, so it is
    // sorted as depth 0.
    if (!std::isfinite(q.depth)) q.depth = 0.0f;
}

void drawQueuedTransparentObjects(const RenderSettings& render) {
    TransparencyState& s = state();
    // Insertion sort: stable, in place, and the queue holds few objects.
    for (int i = 1; i < s.count; ++i) {
        Queued moving = s.queue[i];
        int j = i;
        // Deeper objects move ahead, giving farthest first; the strict comparison leaves equal
        // depths in queued order.
        for (; j > 0 && s.queue[j - 1].depth < moving.depth; --j) s.queue[j] = s.queue[j - 1];
        s.queue[j] = moving;
    }
    glMatrixMode(GL_MODELVIEW);
    // Each object loads its own matrix, so the caller's model-view matrix is saved here and
    // restored afterwards.
    glPushMatrix();
    for (int i = 0; i < s.count; ++i) {
        glLoadMatrixf(s.queue[i].matrix);
        drawObject(s.queue[i].mesh, 1, render);
    }
    glPopMatrix();
    // Resetting the count empties the queue for the next frame's transparent pass.
    s.count = 0;
}

float centreDepth(const float* positions, const uint32_t* indices, int triangleCount,
                  const float modelView[16]) {
    double sum = 0;
    int n = 3 * triangleCount;
    if (!positions || !indices || n <= 0) return 0.0f;
    // Summed in double over every index, so a vertex shared by several triangles is counted once
    // per reference.
    for (int i = 0; i < n; ++i) sum += eyeZ(modelView, positions + 3 * size_t(indices[i]));
    return -float(sum / n);
}

const uint32_t* trianglesBackToFront(const float* positions, const uint32_t* indices, int triangleCount,
                                     const float modelView[16]) {
    // A single triangle cannot overlap another, so it needs no order either.
    if (!positions || !indices || triangleCount < 2 || flat(positions, indices, triangleCount))
        return nullptr;
    TransparencyState& s = state();
    s.keys.resize(size_t(triangleCount));
    for (int t = 0; t < triangleCount; ++t) {
        const uint32_t* tri = indices + 3 * size_t(t);
        // The sum of the three eye z values is three times their mean, which orders triangles the
        // same as the centroid would.
        float z = eyeZ(modelView, positions + 3 * size_t(tri[0])) +
                  eyeZ(modelView, positions + 3 * size_t(tri[1])) +
                  eyeZ(modelView, positions + 3 * size_t(tri[2]));
        // A key that is no number would break the sort's ordering.
        s.keys[size_t(t)] = {std::isfinite(z) ? z : 0.0f, uint32_t(t)};
    }
    // Most negative eye z is farthest; ties keep the file's order.
    std::sort(s.keys.begin(), s.keys.end());
    // The returned list is this vector's storage, so it is overwritten by the next call and may
    // move when a larger surface resizes it.
    s.sorted.resize(3 * size_t(triangleCount));
    for (int t = 0; t < triangleCount; ++t) {
        const uint32_t* tri = indices + 3 * size_t(s.keys[size_t(t)].second);
        for (int k = 0; k < 3; ++k) s.sorted[3 * size_t(t) + k] = tri[k];
    }
    return s.sorted.data();
}

// Any earlier state is discarded, so sorting room and queued objects from a previous session do
// not carry over.
void transparencySetup() {
    delete g;
    g = new TransparencyState();
}

void transparencyShutdown() {
    delete g;
    g = nullptr;
}
