// Scene records: addItem's tables and kind lists, its capacity, and what
// freeScene releases.
#include "base/status.h"
#include "object/mesh.h"
#include "scene_fixture.h"

namespace {

using Records = SceneFolder;

// Five items of three kinds are added interleaved. The table keeps call order, so items[2] is the
// second object. Each kind's list links only its own items, in the order they were added, and the
// last one's next is null. Adding to a null scene gives null.
TEST_F(Records, AddItemFillsTheTableAndTheListOfItsKind) {
    SceneItem* o1 = addItem(scene_, kItemObject);
    SceneItem* l1 = addItem(scene_, kItemLight);
    SceneItem* o2 = addItem(scene_, kItemObject);
    SceneItem* c1 = addItem(scene_, kItemCamera);
    SceneItem* l2 = addItem(scene_, kItemLight);
    ASSERT_TRUE(o1 && l1 && o2 && c1 && l2);
    EXPECT_EQ(scene_->itemCount, 5);
    EXPECT_EQ(scene_->items[2], o2);
    EXPECT_EQ(scene_->objectList, o1);
    EXPECT_EQ(o1->next, o2);
    EXPECT_EQ(o2->next, nullptr);
    EXPECT_EQ(scene_->lightList, l1);
    EXPECT_EQ(l1->next, l2);
    EXPECT_EQ(scene_->cameraList, c1);
    EXPECT_EQ(o1->kind, 0);  // set by the parser from the motion line
    EXPECT_EQ(addItem(nullptr, kItemObject), nullptr);
}

// All kMaxSceneItems slots are filled with lights. One more add, of another kind, still gives
// null, leaves the count at the cap and links nothing into the object list.
TEST_F(Records, AddItemStopsAt300) {
    for (int i = 0; i < kMaxSceneItems; ++i) ASSERT_NE(addItem(scene_, kItemLight), nullptr);
    EXPECT_EQ(addItem(scene_, kItemObject), nullptr);
    EXPECT_EQ(scene_->itemCount, kMaxSceneItems);
    EXPECT_EQ(scene_->objectList, nullptr);
}

TEST_F(Records, FreeSceneReleasesMeshArraysOnly) {
    EXPECT_EQ(freeScene(nullptr), kErrMissing);
    SceneItem* item = addItem(scene_, kItemObject);
    item->mesh = trackedArray<Mesh>(1);
    item->mesh->pointCount = 4;
    item->mesh->points = trackedArray<float>(12);
    SceneItem* null = addItem(scene_, kItemObject);
    null->mesh = trackedArray<Mesh>(1);
    null->mesh->isNull = 1;
    addItem(scene_, kItemLight)->light = trackedArray<Light>(1);
    // Counted after every allocation, so the difference is only what freeScene itself releases:
    // the 12-float points array of the 4-point mesh. The null mesh has no points array to free.
    size_t before = trackedBlockCount();
    EXPECT_EQ(freeScene(scene_), kOk);
    EXPECT_EQ(item->mesh->points, nullptr);
    EXPECT_EQ(trackedBlockCount(), before - 1);  // records stay for the bulk release
    EXPECT_EQ(scene_->items[2]->light != nullptr, true);
}

}  // namespace
