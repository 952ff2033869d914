// Children of pivoted parents, as an object's layers parented to each other
// come into a scene: LightWave places a child from its parent's pivot point
// (the LightWave look), the original rule moves it by the parent's pivot
// offset too. Three layers stacked up y, each item at its pivot relative to
// its parent's, must stand where they were modelled.
#include <gtest/gtest.h>

#include "data/memory.h"
#include "scene/placement.h"

namespace {

void setChannel(SceneItem* item, int channel, float value) {
    Key* key = trackedArray<Key>(1);
    key->value = value;
    item->channels[channel].firstKey = key;
    item->channels[channel].keyCount = 1;
}

SceneItem* addLayerItem(Scene* scene, float y, float pivotY, int parentIndex) {
    SceneItem* item = addItem(scene, kItemObject);
    item->kind = kItemObject;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    setChannel(item, 1, y);
    for (int c = 6; c < 9; ++c) setChannel(item, c, 1);
    item->pivot[1] = pivotY;
    item->parentIndex = parentIndex;
    return item;
}

// Where a point of the item's own geometry (file axes) lands.
float placedY(const Scene* scene, const SceneItem* item, float pointY, bool fromPivots) {
    ParentChain chain;
    buildParentChain(&chain, scene, item, 0);
    MatrixBuilder builder;
    if (fromPivots)
        applyAncestorsFromPivots(builder, chain);
    else
        applyAncestors(builder, chain);
    ItemTransform own;
    evaluateItemTransform(&own, item, scene->unitScale, 0);
    applyItemPlacement(builder, own, scene->unitScale);
    const float in[3] = {0, pointY, 0};
    float out[3];
    transformPoint(builder.matrix, in, out);
    return out[1];
}

TEST(PivotParents, LayersParentedToEachOtherStandWhereTheyWereModelled) {
    Scene* scene = trackedArray<Scene>(1);
    scene->unitScale = 1;
    // Pivots 0, 1 and 1.76; each item at its pivot less its parent's.
    const float pivots[3] = {0, 1, 1.76f};
    const float base = -0.8f;  // where the whole object stands
    SceneItem* root = addLayerItem(scene, base, pivots[0], 0);
    SceneItem* middle = addLayerItem(scene, pivots[1] - pivots[0], pivots[1], 1);
    SceneItem* top = addLayerItem(scene, pivots[2] - pivots[1], pivots[2], 2);
    const SceneItem* items[3] = {root, middle, top};
    const float point = 2.0f;  // a point of each layer, as modelled
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(placedY(scene, items[i], point, true), base + point, 1e-5f);
        // By the original rule every ancestor's pivot offset moves it again.
        float ancestorsPivots = 0;
        for (int a = 0; a < i; ++a) ancestorsPivots += pivots[a];
        EXPECT_NEAR(placedY(scene, items[i], point, false), base + point - ancestorsPivots, 1e-5f);
        // The matrix and standpoint every other user of placement takes
        // (default camera, exporter, emitters) follow the same rule.
        const float in[3] = {0, point, 0};
        float out[3];
        transformPoint(itemPlacementMatrix(scene, items[i], 0, true), in, out);
        EXPECT_NEAR(out[1], base + point, 1e-5f);
        transformPoint(itemPlacementMatrix(scene, items[i], 0, false), in, out);
        EXPECT_NEAR(out[1], base + point - ancestorsPivots, 1e-5f);
        float stands[3];
        itemStandpoint(scene, items[i], 0, stands, true);
        EXPECT_NEAR(stands[1], base + pivots[i], 1e-5f);
    }
    freeAllTracked();
}

}  // namespace
