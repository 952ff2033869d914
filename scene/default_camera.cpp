// The camera a scene without one is viewed through in --keep-going mode: it
// stands on the -z side of the objects' bounding box at the scene's first
// frame, looks along +z at the box's centre, and is far enough back that the
// whole box fits the view. The box is found by placing every drawn point the
// way the render pass does (ancestors, then the item), on the CPU.
#include <cmath>

#include "data/memory.h"
#include "scene/scene.h"

namespace {

// Column-major 4 x 4 matrix, composed by right-multiplication like OpenGL's
// matrix stack, so the steps below read like the render pass's calls.
struct Matrix {
    float m[16];
};

Matrix identity() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

void translate(Matrix& m, float x, float y, float z) {
    Matrix t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    m = multiply(m, t);
}

// Rotation by `degrees` about the x (0), y (1) or z (2) axis.
void rotate(Matrix& m, float degrees, int axis) {
    float radians = degrees / kRadiansToDegrees;
    float c = std::cos(radians), s = std::sin(radians);
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Matrix r = identity();
    r.m[a * 4 + a] = c;
    r.m[b * 4 + b] = c;
    r.m[a * 4 + b] = s;
    r.m[b * 4 + a] = -s;
    m = multiply(m, r);
}

void scale(Matrix& m, float x, float y, float z) {
    Matrix t = identity();
    t.m[0] = x;
    t.m[5] = y;
    t.m[10] = z;
    m = multiply(m, t);
}

// The steps of applyItemTransform (render/scene_pass.cpp).
void applyTransform(Matrix& m, const ItemTransform& t, float k) {
    translate(m, t.position[0], t.position[1], t.position[2]);
    rotate(m, -t.heading, 1);
    rotate(m, -t.pitch, 0);
    rotate(m, t.bank, 2);
    translate(m, t.pivotOffset[0], t.pivotOffset[1], t.pivotOffset[2]);
    scale(m, k * t.scale[0], k * t.scale[1], k * t.scale[2]);
}

const SceneItem* parentOf(const Scene* scene, const SceneItem* item) {
    int index = item->parentIndex;
    return index >= 1 && index <= scene->itemCount ? scene->items[index - 1] : nullptr;
}

// The placement of an object item at `time`: its ancestors, farthest first,
// then itself, walked as the render pass walks them.
Matrix placementOf(const Scene* scene, const SceneItem* item, float time) {
    const SceneItem* chain[kMaxAncestors];
    int count = 0;
    const SceneItem* p = parentOf(scene, item);
    if (p && p->parentIndex != item->parentIndex) {
        while (p && count < kMaxAncestors) {
            chain[count++] = p;
            if (p->parentIndex == 0) break;
            p = parentOf(scene, p);
        }
    }
    Matrix m = identity();
    ItemTransform t;
    for (int i = count - 1; i >= 0; --i) {
        evaluateItemTransform(&t, chain[i], scene->unitScale, time);
        applyTransform(m, t, 1.0f);
    }
    evaluateItemTransform(&t, item, scene->unitScale, time);
    applyTransform(m, t, scene->unitScale);
    return m;
}

struct Box {
    float low[3] = {INFINITY, INFINITY, INFINITY};
    float high[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool empty() const { return !(low[0] <= high[0]); }
};

void addPoints(Box& box, const Matrix& m, const Mesh* mesh) {
    for (int i = 0; i < mesh->pointCount; ++i) {
        const float* p = mesh->points + size_t(i) * 3;
        for (int axis = 0; axis < 3; ++axis) {
            float v = m.m[axis] * p[0] + m.m[4 + axis] * p[1] + m.m[8 + axis] * p[2] + m.m[12 + axis];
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
        addPoints(box, placementOf(scene, item, time), mesh);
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

bool setConstantChannel(Envelope& envelope, float value) {
    Key* key = trackedArray<Key>(1);
    if (!key) return false;
    key->value = value;
    envelope.firstKey = key;
    envelope.keyCount = 1;
    envelope.preBehavior = 1;
    envelope.postBehavior = 1;
    return true;
}

}  // namespace

int addDefaultCamera(Scene* scene) {
    if (!scene) return -2;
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
    if (!item) return -1;
    item->kind = kItemCamera;
    item->camera = trackedArray<Camera>(1);
    item->channels = trackedArray<Envelope>(6);
    if (!item->camera || !item->channels) return -5;
    item->camera->name.set("Default");
    item->channelCount = 6;
    // Channels hold file units: the camera's drawing position is its channels
    // times unitScale with z negated (the view translates by +z).
    float s = scene->unitScale;
    float position[3] = {centre[0] / s, centre[1] / s, -(centre[2] + distance) / s};
    for (int c = 0; c < 6; ++c)
        if (!setConstantChannel(item->channels[c], c < 3 ? position[c] : 0.0f)) return -5;
    return 0;
}
