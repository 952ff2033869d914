// Item placement: parent chains (how long a chain is kept, and the one rule
// for a chain that does not end), the CPU matrix against OpenGL's matrix stack
// for the same steps, an item placed under a turned parent, and camera views
// under rigs of parents against views worked out here from plain matrices.
#include "scene/placement.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "render/render.h"

namespace {

constexpr float kPi = 3.14159265f;

// One key: the channel holds `value` at every time.
void setChannel(SceneItem* item, int channel, float value) {
    Key* key = trackedArray<Key>(1);
    key->value = value;
    item->channels[channel].firstKey = key;
    item->channels[channel].keyCount = 1;
}

// An object item at `x` along the file's x axis with unit scale, its
// parent given by its one-based index (0 none).
SceneItem* addPlaced(Scene* scene, float x, int parentIndex) {
    SceneItem* item = addItem(scene, kItemObject);
    item->kind = kItemObject;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    setChannel(item, 0, x);
    for (int c = 6; c < 9; ++c) setChannel(item, c, 1);
    item->parentIndex = parentIndex;
    return item;
}

class Placement : public ::testing::Test {
  protected:
    void SetUp() override {
        freeAllTracked();
        scene_ = trackedArray<Scene>(1);
        scene_->unitScale = 1;
    }
    void TearDown() override { freeAllTracked(); }
    // A chain of `links` items, each the parent of the next; returns the last.
    SceneItem* chainOf(int links) {
        SceneItem* item = addPlaced(scene_, 1, 0);
        for (int i = 1; i < links; ++i) item = addPlaced(scene_, 1, scene_->itemCount);
        return item;
    }
    Scene* scene_;
};

TEST_F(Placement, ParentChainsAreKeptWholeOrDroppedWhole) {
    struct Case {
        const char* what;
        int ancestors;  // the item's ancestors as the file links them
        int kept;
    } cases[] = {
        {"no parent", 0, 0},
        {"a parent", 1, 1},
        {"three ancestors", 3, 3},
        {"as many as the table holds", kMaxAncestors, kMaxAncestors},
        // Longer than the table: placed as if it had no parent at all, not
        // under the first 200 of its ancestors.
        {"one more than the table holds", kMaxAncestors + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeAllTracked();
        scene_ = trackedArray<Scene>(1);
        scene_->unitScale = 1;
        SceneItem* item = chainOf(c.ancestors + 1);
        ParentChain chain;
        EXPECT_EQ(buildParentChain(&chain, scene_, item, 0), c.kept);
        EXPECT_EQ(chain.count, c.kept);
        // Each item stands 1 along x from its parent: the item's origin lies
        // at the number of links kept, plus its own 1.
        float origin[3] = {0, 0, 0}, placed[3];
        transformPoint(itemPlacementMatrix(scene_, item, 0), origin, placed);
        EXPECT_NEAR(placed[0], float(c.kept + 1), 1e-3f);
    }
}

TEST_F(Placement, LoopsAndSelfParentsGiveNoAncestors) {
    SceneItem* a = addPlaced(scene_, 1, 2);
    SceneItem* b = addPlaced(scene_, 1, 1);  // a and b name each other
    SceneItem* self = addPlaced(scene_, 1, 3);
    ParentChain chain;
    EXPECT_EQ(buildParentChain(&chain, scene_, a, 0), 0);
    EXPECT_EQ(buildParentChain(&chain, scene_, b, 0), 0);
    EXPECT_EQ(buildParentChain(&chain, scene_, self, 0), 0);
}

// The child stands 1 along x under a parent at (1, 2, 3) turned by heading
// 90 degrees. Drawing axes negate z, so the parent is drawn at (1, 2, -3),
// and its turn (minus heading about y) takes the child's +x to drawing +z:
// the child's origin is drawn at (1, 2, -2).
TEST_F(Placement, ChildFollowsItsTurnedParent) {
    SceneItem* parent = addPlaced(scene_, 1, 0);
    setChannel(parent, 1, 2);
    setChannel(parent, 2, 3);
    setChannel(parent, 3, kPi / 2);
    SceneItem* child = addPlaced(scene_, 1, 1);
    float origin[3] = {0, 0, 0}, placed[3];
    transformPoint(itemPlacementMatrix(scene_, child, 0), origin, placed);
    EXPECT_NEAR(placed[0], 1, 1e-5f);
    EXPECT_NEAR(placed[1], 2, 1e-5f);
    EXPECT_NEAR(placed[2], -2, 1e-5f);
    // The unit scale enters once, with the item itself: its own points grow,
    // its ancestors' offsets do not.
    scene_->unitScale = 2;
    float point[3] = {1, 0, 0};
    transformPoint(itemPlacementMatrix(scene_, child, 0), point, placed);
    EXPECT_NEAR(placed[0], 2, 1e-5f);
    EXPECT_NEAR(placed[1], 4, 1e-5f);
    EXPECT_NEAR(placed[2], -6 + 2 + 2, 1e-5f);
}

// The same steps on the CPU and on OpenGL's matrix stack give the same
// matrix, whatever the axes' signs.
TEST_F(Placement, MatrixBuilderAgreesWithTheMatrixStack) {
    ASSERT_TRUE(offscreenCreate(16, 16));
    ItemTransform t{};
    const float position[3] = {0.5f, -2, 7}, scale[3] = {1, 2, 0.5f}, pivot[3] = {0.25f, 0, -1};
    for (int i = 0; i < 3; ++i) {
        t.position[i] = position[i];
        t.scale[i] = scale[i];
        t.pivotOffset[i] = pivot[i];
    }
    t.heading = 30;
    t.pitch = -50;
    t.bank = 110;
    Camera camera{};
    camera.position[0] = 3;
    camera.position[2] = -4;
    camera.heading = 15;
    camera.pitch = 5;
    camera.bank = -20;
    MatrixBuilder cpu;
    applyCameraPlacement(cpu, camera);
    applyItemPlacement(cpu, t, 3);
    cpu.rotate(40, 0, -1, 0);
    cpu.rotate(25, 1, 1, 0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-camera.bank, 0, 0, 1);
    glRotatef(camera.pitch, 1, 0, 0);
    glRotatef(camera.heading, 0, 1, 0);
    glTranslatef(-camera.position[0], -camera.position[1], camera.position[2]);
    glTranslatef(t.position[0], t.position[1], t.position[2]);
    glRotatef(-t.heading, 0, 1, 0);
    glRotatef(-t.pitch, 1, 0, 0);
    glRotatef(t.bank, 0, 0, 1);
    glTranslatef(t.pivotOffset[0], t.pivotOffset[1], t.pivotOffset[2]);
    glScalef(3 * t.scale[0], 3 * t.scale[1], 3 * t.scale[2]);
    glRotatef(40, 0, -1, 0);
    glRotatef(25, 1, 1, 0);
    float gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cpu.matrix.m[i], gl[i], 1e-4f) << i;
    offscreenDestroy();
}

// ---- The one ancestor walk -------------------------------------------------

// Parent numbers given as a table: parents[n - 1] is item n's parent.
class TableLinks final : public ParentLinks {
  public:
    explicit TableLinks(std::vector<int> parents) : parents_(std::move(parents)) {}
    int itemCount() const override { return int(parents_.size()); }
    int parentOf(int n) const override { return parents_[size_t(n - 1)]; }

  private:
    std::vector<int> parents_;
};

TEST(AncestorWalk, NamesTheAncestorsDirectParentFirst) {
    const struct {
        const char* what;
        std::vector<int> parents;
        int parent;  // the walked item's parent
        std::vector<int> found;
        int count;
    } cases[] = {
        {"no parent", {0}, 0, {}, 0},
        {"a chain of three", {0, 1, 2}, 3, {3, 2, 1}, 3},
        {"a parent that is its own parent", {1}, 1, {}, 0},
        {"a self-parented item further up never ends", {0, 3, 3}, 2, {}, kChainDoesNotEnd},
        {"a loop", {2, 1}, 1, {}, kChainDoesNotEnd},
        {"a number past the table ends the chain", {0, 7}, 2, {2}, 1},
        {"a parent past the table is none", {0}, 5, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableLinks links(c.parents);
        int numbers[kMaxAncestors];
        int count = walkAncestors(links, c.parent, numbers);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(walkAncestors(links, c.parent, nullptr), c.count) << "counting alone";
        for (int i = 0; i < count; ++i) EXPECT_EQ(numbers[i], c.found[size_t(i)]) << i;
    }
}

// ---- Camera views under rigs of parents -------------------------------------

// 4 x 4 matrices in double precision, worked out here without the placement
// code: a[row][column], points as columns.
struct M4 {
    double a[4][4];
};

M4 identity4() {
    M4 r{};
    for (int i = 0; i < 4; ++i) r.a[i][i] = 1;
    return r;
}

M4 operator*(const M4& x, const M4& y) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
    return r;
}

M4 translation(double x, double y, double z) {
    M4 r = identity4();
    r.a[0][3] = x;
    r.a[1][3] = y;
    r.a[2][3] = z;
    return r;
}

M4 scaling(double x, double y, double z) {
    M4 r = identity4();
    r.a[0][0] = x;
    r.a[1][1] = y;
    r.a[2][2] = z;
    return r;
}

// Right-handed rotation by `degrees` about axis 0 (x), 1 (y) or 2 (z).
M4 rotation(double degrees, int axis) {
    double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    M4 r = identity4();
    r.a[i][i] = c;
    r.a[j][j] = c;
    r.a[i][j] = -s;
    r.a[j][i] = s;
    return r;
}

// Gauss-Jordan elimination with partial pivoting.
M4 inverse(M4 m) {
    M4 r = identity4();
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(m.a[row][col]) > std::fabs(m.a[pivot][col])) pivot = row;
        std::swap(m.a[col], m.a[pivot]);
        std::swap(r.a[col], r.a[pivot]);
        double d = m.a[col][col];
        for (int k = 0; k < 4; ++k) {
            m.a[col][k] /= d;
            r.a[col][k] /= d;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            double f = m.a[row][col];
            for (int k = 0; k < 4; ++k) {
                m.a[row][k] -= f * m.a[col][k];
                r.a[row][k] -= f * r.a[col][k];
            }
        }
    }
    return r;
}

// An item as the file gives it: position and pivot in file units, heading,
// pitch and bank in degrees, scale.
struct Rigged {
    float position[3];
    float hpb[3];
    float scale[3];
    float pivot[3];
};

// Where the item places what it carries, in drawing axes (file z negated,
// lengths times the unit scale s): moved to its position, turned by heading
// about -y, pitch about -x and bank about +z, moved off its pivot, scaled.
M4 referencePlacement(const Rigged& r, double s, bool withScale) {
    M4 m = translation(r.position[0] * s, r.position[1] * s, -r.position[2] * s) * rotation(-r.hpb[0], 1) *
           rotation(-r.hpb[1], 0) * rotation(r.hpb[2], 2) *
           translation(-r.pivot[0] * s, -r.pivot[1] * s, r.pivot[2] * s);
    return withScale ? m * scaling(r.scale[0], r.scale[1], r.scale[2]) : m;
}

SceneItem* addRigged(Scene* scene, int kind, const Rigged& r, int parentIndex) {
    SceneItem* item = addItem(scene, kind);
    item->kind = kind;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    for (int c = 0; c < 3; ++c) {
        setChannel(item, c, r.position[c]);
        setChannel(item, 3 + c, r.hpb[c] * kPi / 180);
        setChannel(item, 6 + c, r.scale[c]);
        item->pivot[c] = r.pivot[c] * scene->unitScale;
    }
    item->parentIndex = parentIndex;
    if (kind == kItemCamera) item->camera = trackedArray<Camera>(1);
    return item;
}

struct RigCase {
    const char* what;
    std::vector<Rigged> parents;  // the farthest first; each the parent of the next
    Rigged camera;
};

const Rigged kTurnedCamera = {{0.5f, -1, 2}, {25, -15, 35}, {1, 1, 1}, {0, 0, 0}};

const RigCase kRigs[] = {
    {"one parent turned on every axis, with a pivot and an uneven scale",
     {{{3, 1, 2}, {90, 30, 20}, {2, 0.5f, 1.5f}, {1, -2, 0.5f}}},
     kTurnedCamera},
    {"two parents",
     {{{3, 1, 2}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{0, 0, -10}, {10, 30, 20}, {0.5f, 2, 1}, {0.25f, 1, -1}}},
     kTurnedCamera},
    {"three parents, every one turned, pivoted and scaled",
     {{{-4, 2, 7}, {-60, 10, 45}, {1.5f, 1.5f, 0.75f}, {2, 0, 1}},
      {{1, -3, 4}, {120, -35, 5}, {0.8f, 1.2f, 2}, {-1, 0.5f, 0}},
      {{0, 2, -6}, {15, 70, -40}, {3, 1, 0.5f}, {0.5f, 0.5f, 0.5f}}},
     kTurnedCamera},
    {"a camera with a pivot and a scale of its own (the scale is left out)",
     {{{3, 1, 2}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}}, {{0, 0, -10}, {0, 30, 20}, {1, 1, 1}, {0, 0, 0}}},
     {{1, 2, 3}, {40, 20, -10}, {3, 0.5f, 2}, {0.5f, -1, 2}}},
};

class CameraRigs : public ::testing::Test {
  protected:
    void SetUp() override { meshDrawSetup(); }
    void TearDown() override {
        meshDrawShutdown();
        freeAllTracked();
    }

    // The rig as scene items: the parents in order, then the camera, all at
    // unit scale `s`.
    SceneItem* build(const RigCase& c, float s) {
        scene_ = trackedArray<Scene>(1);
        scene_->unitScale = s;
        scene_->zoomFactor = 3.2f;
        scene_->frameWidth = scene_->viewportWidth = 64;
        scene_->frameHeight = scene_->viewportHeight = 48;
        for (size_t i = 0; i < c.parents.size(); ++i) addRigged(scene_, kItemObject, c.parents[i], int(i));
        return addRigged(scene_, kItemCamera, c.camera, int(c.parents.size()));
    }
    static M4 expectedView(const RigCase& c, double s) {
        M4 placed = identity4();
        for (const Rigged& p : c.parents) placed = placed * referencePlacement(p, s, true);
        return inverse(placed * referencePlacement(c.camera, s, false));
    }
    Scene* scene_ = nullptr;
};

void expectMatrix(const float* got, const M4& want, const char* what) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double w = want.a[row][col];
            EXPECT_NEAR(got[col * 4 + row], w, 2e-4 * std::fmax(1.0, std::fabs(w)))
                << what << ": row " << row << ", column " << col;
        }
}

// The view undoes the whole placement, the nearest parent first: on the CPU
// and on the matrix stack the render pass leaves behind.
TEST_F(CameraRigs, ViewIsTheInverseOfThePlacementInTheCamerasPlace) {
    ASSERT_TRUE(offscreenCreate(64, 48));
    for (const RigCase& c : kRigs) {
        for (float s : {1.0f, 0.25f}) {
            SCOPED_TRACE(std::string(c.what) + ", unit scale " + std::to_string(s));
            freeAllTracked();
            SceneItem* camera = build(c, s);
            const M4 want = expectedView(c, s);
            ParentChain chain;
            ASSERT_EQ(buildParentChain(&chain, scene_, camera, 0), int(c.parents.size()));
            ItemTransform own = evaluateCamera(camera->camera, camera, s, 0);
            expectMatrix(cameraViewMatrix(own, chain).m, want, "CPU");
            ASSERT_EQ(renderScene(scene_), kOk);
            float gl[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, gl);
            expectMatrix(gl, want, "render pass");
        }
    }
    offscreenDestroy();
}

// A camera under one parent without a pivot or a scale is undone by the steps
// it always had, to the bit: its own turn and place, then its parent's.
TEST_F(CameraRigs, OneParentWithoutPivotOrScaleKeepsItsSteps) {
    const RigCase c = {"", {{{3, 1, 2}, {90, 30, 20}, {1, 1, 1}, {0, 0, 0}}}, kTurnedCamera};
    SceneItem* camera = build(c, 0.5f);
    ParentChain chain;
    buildParentChain(&chain, scene_, camera, 0);
    ItemTransform own = evaluateCamera(camera->camera, camera, 0.5f, 0);
    MatrixBuilder before;
    for (const ItemTransform* t : {&own, &chain.entries[0]}) {
        before.rotate(-t->bank, 0, 0, 1);
        before.rotate(t->pitch, 1, 0, 0);
        before.rotate(t->heading, 0, 1, 0);
        before.translate(-t->position[0], -t->position[1], -t->position[2]);
    }
    Matrix now = cameraViewMatrix(own, chain);
    EXPECT_EQ(memcmp(now.m, before.matrix.m, sizeof now.m), 0);
    // The Camera record keeps the file's z.
    EXPECT_EQ(camera->camera->position[2], kTurnedCamera.position[2] * 0.5f);
}

// A parent scaled to nothing on one axis has no inverse: the view stays finite
// and the other axes are still undone.
TEST_F(CameraRigs, ZeroScaleOnAParentLeavesTheViewFinite) {
    const RigCase c = {
        "", {{{0, 0, 5}, {0, 0, 0}, {0, 2, 1}, {0, 0, 0}}}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}}};
    SceneItem* camera = build(c, 1);
    ParentChain chain;
    buildParentChain(&chain, scene_, camera, 0);
    Matrix view = cameraViewMatrix(evaluateCamera(camera->camera, camera, 1, 0), chain);
    for (float v : view.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(view.m[5], 0.5f) << "y is undone by 1 / 2";
    EXPECT_FLOAT_EQ(view.m[0], 1.0f) << "x is left as it is";
    EXPECT_FLOAT_EQ(view.m[14], 5.0f) << "the parent's place is undone";
}

}  // namespace
