// Item placement and camera views as steps. The drawing pass hands the steps to
// OpenGL and the CPU users to a MatrixBuilder, so an item stands in the same
// place whoever asks. The builder works in single precision with the same
// operation order as the matrix stack, so the CPU and the drawn placement
// agree to rounding.
#include "scene/placement.h"

#include <cmath>

namespace {

const SceneItem* itemAt(const Scene* scene, int oneBasedIndex) {
    if (oneBasedIndex < 1 || oneBasedIndex > scene->itemCount || oneBasedIndex > kMaxSceneItems)
        return nullptr;
    return scene->items[oneBasedIndex - 1];
}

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

int buildParentChain(ParentChain* chain, const Scene* scene, const SceneItem* item, float time) {
    chain->count = 0;
    const SceneItem* p = itemAt(scene, item->parentIndex);
    if (!p || p->parentIndex == item->parentIndex) return 0;
    while (p) {
        if (chain->count == kMaxAncestors) {
            chain->count = 0;
            return 0;
        }
        evaluateItemTransform(&chain->entries[chain->count++], p, scene->unitScale, time);
        if (p->parentIndex == 0) break;
        p = itemAt(scene, p->parentIndex);
    }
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

Matrix itemPlacementMatrix(const Scene* scene, const SceneItem* item, float time) {
    MatrixBuilder builder;
    ParentChain chain;
    buildParentChain(&chain, scene, item, time);
    applyAncestors(builder, chain);
    ItemTransform own;
    evaluateItemTransform(&own, item, scene->unitScale, time);
    applyItemPlacement(builder, own, scene->unitScale);
    return builder.matrix;
}

void evaluateCamera(Camera* camera, const SceneItem* item, float unitScale, float time) {
    camera->position[0] = evaluateChannel(item, 0, time) * unitScale;
    camera->position[1] = evaluateChannel(item, 1, time) * unitScale;
    camera->position[2] = evaluateChannel(item, 2, time) * unitScale;
    camera->heading = evaluateChannel(item, 3, time) * kRadiansToDegrees;
    camera->pitch = evaluateChannel(item, 4, time) * kRadiansToDegrees;
    camera->bank = evaluateChannel(item, 5, time) * kRadiansToDegrees;
}

void applyCameraPlacement(MatrixSteps& steps, const Camera& camera) {
    steps.rotate(-camera.bank, 0, 0, 1);
    steps.rotate(camera.pitch, 1, 0, 0);
    steps.rotate(camera.heading, 0, 1, 0);
    steps.translate(-camera.position[0], -camera.position[1], camera.position[2]);
}

void applyCameraAncestors(MatrixSteps& steps, const ParentChain& chain) {
    for (int i = chain.count - 1; i >= 0; --i) {
        const ItemTransform& a = chain.entries[i];
        steps.rotate(-a.bank, 0, 0, 1);
        steps.rotate(a.pitch, 1, 0, 0);
        steps.rotate(a.heading, 0, 1, 0);
        steps.translate(-a.position[0], -a.position[1], -a.position[2]);
    }
}
