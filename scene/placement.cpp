// Item placement and camera views as steps. The drawing pass hands the steps to
// OpenGL and the CPU users to a MatrixBuilder, so an item stands in the same
// place whoever asks. The builder works in single precision with the same
// operation order as the matrix stack, so the CPU and the drawn placement
// agree to rounding. A camera's view is built as the inverse of the same
// placement, step by step in reverse, so the camera sees from exactly where an
// object in its place would stand.
#include "scene/placement.h"

#include <cmath>

namespace {

// The identity with entries a, b and c set: a translation (12, 13, 14) or a
// scaling (0, 5, 10).
Matrix setThree(int a, int b, int c, float x, float y, float z) {
    Matrix r = identityMatrix();
    r.m[a] = x;
    r.m[b] = y;
    r.m[c] = z;
    return r;
}

// The index 0, 1 or 2 of a unit axis and its sign; -1 for any other vector.
int unitAxis(float x, float y, float z, float* sign) {
    const float v[3] = {x, y, z};
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (v[i] == 0.0f) continue;
        if (axis >= 0 || std::fabs(v[i]) != 1.0f) return -1;
        axis = i;
        *sign = v[i];
    }
    return axis;
}

// Rotation about a unit axis (0 x, 1 y, 2 z), right-handed as OpenGL's.
Matrix axisRotation(float degrees, int axis) {
    float radians = degrees / kRadiansToDegrees;
    float c = std::cos(radians), s = std::sin(radians);
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Matrix r = identityMatrix();
    r.m[a * 4 + a] = c;
    r.m[b * 4 + b] = c;
    r.m[a * 4 + b] = s;
    r.m[b * 4 + a] = -s;
    return r;
}

// Rotation about any axis, normalised: OpenGL's formula.
Matrix anyRotation(float degrees, float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    Matrix r = identityMatrix();
    if (!(length > 0.0f)) return r;
    x /= length;
    y /= length;
    z /= length;
    float radians = degrees / kRadiansToDegrees;
    float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    return r;
}

}  // namespace

Matrix identityMatrix() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Matrix multiplyMatrices(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

void transformPoint(const Matrix& m, const float in[3], float out[3]) {
    float result[3];
    for (int axis = 0; axis < 3; ++axis)
        result[axis] = m.m[axis] * in[0] + m.m[4 + axis] * in[1] + m.m[8 + axis] * in[2] + m.m[12 + axis];
    for (int axis = 0; axis < 3; ++axis) out[axis] = result[axis];
}

void MatrixBuilder::translate(float x, float y, float z) {
    matrix = multiplyMatrices(matrix, setThree(12, 13, 14, x, y, z));
}

void MatrixBuilder::rotate(float degrees, float x, float y, float z) {
    float sign = 1;
    int axis = unitAxis(x, y, z, &sign);
    Matrix r = axis >= 0 ? axisRotation(sign * degrees, axis) : anyRotation(degrees, x, y, z);
    matrix = multiplyMatrices(matrix, r);
}

void MatrixBuilder::scale(float x, float y, float z) {
    matrix = multiplyMatrices(matrix, setThree(0, 5, 10, x, y, z));
}

ItemTransform transformFromChannels(const float channels[9], const float pivot[3], float unitScale) {
    ItemTransform t;
    t.position[0] = channels[0] * unitScale;
    t.position[1] = channels[1] * unitScale;
    t.position[2] = -(channels[2] * unitScale);
    t.heading = channels[3] * kRadiansToDegrees;
    t.pitch = channels[4] * kRadiansToDegrees;
    t.bank = channels[5] * kRadiansToDegrees;
    for (int i = 0; i < 3; ++i) t.scale[i] = channels[6 + i];
    t.pivotOffset[0] = -pivot[0];
    t.pivotOffset[1] = -pivot[1];
    t.pivotOffset[2] = pivot[2];
    return t;
}

void positionChannelsFor(const float drawing[3], float unitScale, float channels[3]) {
    channels[0] = drawing[0] / unitScale;
    channels[1] = drawing[1] / unitScale;
    channels[2] = -drawing[2] / unitScale;
}

float unitScaleOf(float gridSize, float viewZoomFactor) {
    float scale = 10.0f / gridSize * viewZoomFactor;
    return scale == 0 || !std::isfinite(scale) ? 1.0f : scale;
}

int SceneParentLinks::itemCount() const {
    return scene_->itemCount < kMaxSceneItems ? scene_->itemCount : kMaxSceneItems;
}

int SceneParentLinks::parentOf(int n) const { return scene_->items[n - 1]->parentIndex; }

int walkAncestors(const ParentLinks& links, int parent, int* ancestors) {
    const int items = links.itemCount();
    auto isItem = [items](int n) { return n >= 1 && n <= items; };
    if (!isItem(parent) || links.parentOf(parent) == parent) return 0;
    int count = 0;
    for (int n = parent; isItem(n); n = links.parentOf(n)) {
        if (count == kMaxAncestors) return kChainDoesNotEnd;
        if (ancestors) ancestors[count] = n;
        ++count;
    }
    return count;
}

int buildParentChain(ParentChain* chain, const Scene* scene, const SceneItem* item, float time) {
    int numbers[kMaxAncestors];
    int count = walkAncestors(SceneParentLinks(scene), item->parentIndex, numbers);
    chain->count = count > 0 ? count : 0;
    for (int i = 0; i < chain->count; ++i)
        evaluateItemTransform(&chain->entries[i], scene->items[numbers[i] - 1], scene->unitScale, time);
    return chain->count;
}

void applyItemOrientation(MatrixSteps& steps, const ItemTransform& t) {
    steps.translate(t.position[0], t.position[1], t.position[2]);
    steps.rotate(-t.heading, 0, 1, 0);
    steps.rotate(-t.pitch, 1, 0, 0);
    steps.rotate(t.bank, 0, 0, 1);
}

void applyItemPlacement(MatrixSteps& steps, const ItemTransform& t, float k) {
    applyItemOrientation(steps, t);
    steps.translate(t.pivotOffset[0], t.pivotOffset[1], t.pivotOffset[2]);
    steps.scale(k * t.scale[0], k * t.scale[1], k * t.scale[2]);
}

void applyAncestors(MatrixSteps& steps, const ParentChain& chain) {
    for (int i = chain.count - 1; i >= 0; --i) applyItemPlacement(steps, chain.entries[i], 1.0f);
}

void applyAncestorsFromPivots(MatrixSteps& steps, const ParentChain& chain) {
    for (int i = chain.count - 1; i >= 0; --i) {
        const ItemTransform& t = chain.entries[i];
        applyItemOrientation(steps, t);
        steps.scale(t.scale[0], t.scale[1], t.scale[2]);
    }
}

void applyAncestorsOf(MatrixSteps& steps, const ParentChain& chain, bool fromPivots) {
    if (fromPivots)
        applyAncestorsFromPivots(steps, chain);
    else
        applyAncestors(steps, chain);
}

Matrix placementMatrix(const ParentChain& ancestors, const ItemTransform& item, float k, bool fromPivots) {
    MatrixBuilder builder;
    applyAncestorsOf(builder, ancestors, fromPivots);
    applyItemPlacement(builder, item, k);
    return builder.matrix;
}

Matrix itemPlacementMatrix(const Scene* scene, const SceneItem* item, float time, bool fromPivots) {
    ParentChain chain;
    buildParentChain(&chain, scene, item, time);
    ItemTransform own;
    evaluateItemTransform(&own, item, scene->unitScale, time);
    return placementMatrix(chain, own, scene->unitScale, fromPivots);
}

void itemStandpoint(const Scene* scene, const SceneItem* item, float time, float out[3], bool fromPivots) {
    MatrixBuilder builder;
    ParentChain chain;
    buildParentChain(&chain, scene, item, time);
    applyAncestorsOf(builder, chain, fromPivots);
    ItemTransform own;
    evaluateItemTransform(&own, item, scene->unitScale, time);
    transformPoint(builder.matrix, own.position, out);
}

namespace {

// The steps that undo applyItemPlacement at scale 1, in reverse: the scale
// (when asked for), the pivot offset, the turn and the position. Steps that
// would change nothing are left out, so a camera whose parent has neither a
// pivot nor a scale is undone by the same steps, to the bit, as it always was.
void undoPlacement(MatrixSteps& steps, const ItemTransform& t, bool withScale, bool withPivot = true) {
    if (withScale && !(t.scale[0] == 1 && t.scale[1] == 1 && t.scale[2] == 1)) {
        float inverse[3];
        for (int i = 0; i < 3; ++i) {
            inverse[i] = 1.0f / t.scale[i];
            if (!std::isfinite(inverse[i])) inverse[i] = 1;
        }
        steps.scale(inverse[0], inverse[1], inverse[2]);
    }
    const float* pivot = t.pivotOffset;
    if (withPivot && (pivot[0] != 0 || pivot[1] != 0 || pivot[2] != 0))
        steps.translate(-pivot[0], -pivot[1], -pivot[2]);
    steps.rotate(-t.bank, 0, 0, 1);
    steps.rotate(t.pitch, 1, 0, 0);
    steps.rotate(t.heading, 0, 1, 0);
    steps.translate(-t.position[0], -t.position[1], -t.position[2]);
}

}  // namespace

void applyCameraView(MatrixSteps& steps, const ItemTransform& camera, const ParentChain& ancestors,
                     bool fromPivots) {
    undoPlacement(steps, camera, false);
    for (int i = 0; i < ancestors.count; ++i) undoPlacement(steps, ancestors.entries[i], true, !fromPivots);
}

Matrix cameraViewMatrix(const ItemTransform& camera, const ParentChain& ancestors, bool fromPivots) {
    MatrixBuilder builder;
    applyCameraView(builder, camera, ancestors, fromPivots);
    return builder.matrix;
}

ItemTransform evaluateCamera(Camera* camera, const SceneItem* item, float unitScale, float time) {
    ItemTransform t;
    evaluateItemTransform(&t, item, unitScale, time);
    camera->position[0] = t.position[0];
    camera->position[1] = t.position[1];
    camera->position[2] = -t.position[2];
    camera->heading = t.heading;
    camera->pitch = t.pitch;
    camera->bank = t.bank;
    return t;
}

void applyCameraPlacement(MatrixSteps& steps, const Camera& camera) {
    ItemTransform t{};
    t.position[0] = camera.position[0];
    t.position[1] = camera.position[1];
    t.position[2] = -camera.position[2];
    t.heading = camera.heading;
    t.pitch = camera.pitch;
    t.bank = camera.bank;
    undoPlacement(steps, t, false);
}

bool viewExtents(float zoom, float frameAspect, float windowAspect, bool squarePixels, ViewExtents* out) {
    ViewExtents e;
    e.across = frameAspect / zoom;
    e.up = squarePixels ? frameAspect / zoom / windowAspect : windowAspect / zoom;
    if (!std::isfinite(e.across) || !std::isfinite(e.up) || e.across == 0 || e.up == 0) return false;
    *out = e;
    return true;
}
