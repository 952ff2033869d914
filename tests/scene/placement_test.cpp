// Item placement: parent chains (how long a chain is kept, and the one rule
// for a chain that does not end), the CPU matrix against OpenGL's matrix stack
// for the same steps, and an item placed under a turned parent.
#include "scene/placement.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "data/memory.h"
#include "platform/offscreen_gl.h"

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

}  // namespace
