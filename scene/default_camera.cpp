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
Box drawnBox(const Scene* scene, float time) {
    Box box;
    for (const SceneItem* item = scene->objectList; item; item = item->next) {
        const Mesh* mesh = item->mesh;
        if (!mesh || mesh->isNull || mesh->isMorphTarget || !mesh->points) continue;
        addPoints(box, itemPlacementMatrix(scene, item, time), mesh);
    }
    return box;
}

// Half the view's extent at distance 1. The projection spans the frame's
// aspect over the zoom across and the window's aspect over the zoom up; the
// window is not known at load time, so the narrower of the frame's aspect and
// a square is taken for both.
float halfExtent(const Scene* scene) {
    float zoom = scene->zoomEnvelope ? evaluateEnvelope(scene->zoomEnvelope, 0) : scene->zoomFactor;
    if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 3.2f;
    float aspect = scene->frameHeight > 0 ? float(scene->frameWidth) / float(scene->frameHeight) : 1.0f;
    if (!(aspect > 0) || aspect > 1) aspect = 1;
    return aspect / zoom;
}

}  // namespace

int addDefaultCamera(Scene* scene) {
    if (!scene) return kErrMissing;
    Box box = drawnBox(scene, 0.0f);
    float centre[3] = {0, 0, 0}, radius[3] = {1, 1, 1};
    if (!box.empty()) {
        for (int axis = 0; axis < 3; ++axis) {
            centre[axis] = (box.low[axis] + box.high[axis]) * 0.5f;
            radius[axis] = (box.high[axis] - box.low[axis]) * 0.5f;
        }
    }
    // The box's near face must fit the view (with a tenth to spare), and lie
    // beyond the near plane at distance 1.
    float across = std::fmax(radius[0], radius[1]) * 1.1f / halfExtent(scene);
    float distance = radius[2] + std::fmax(across, 1.5f);
    SceneItem* item = addItem(scene, kItemCamera);
    if (!item) return kErrSceneTooManyItems;
    item->kind = kItemCamera;
    item->camera = trackedArray<Camera>(1);
    item->channels = trackedArray<Envelope>(6);
    if (!item->camera || !item->channels) return kErrMemory;
    item->camera->name.set("Default");
    item->channelCount = 6;
    // Channels hold file units: the camera's drawing position is its channels
    // times unitScale with z negated (the view translates by +z).
    float s = scene->unitScale;
    float position[3] = {centre[0] / s, centre[1] / s, -(centre[2] + distance) / s};
    for (int c = 0; c < 6; ++c)
        if (!setConstantEnvelope(&item->channels[c], c < 3 ? position[c] : 0.0f)) return kErrMemory;
    return kOk;
}
