// Scene records: adding items to the tables and kind lists, and releasing what
// a scene owns. Items live in tracked blocks until the allocator's bulk
// release; `items` never holds more than kMaxSceneItems entries.
#include "scene/scene.h"

#include <cassert>

#include "base/status.h"
#include "data/memory.h"

namespace {

SceneItem** listOfKind(Scene* scene, int kind) {
    switch (kind) {
        case kItemObject:
            return &scene->objectList;
        case kItemLight:
            return &scene->lightList;
        case kItemCamera:
            return &scene->cameraList;
        default:
            return nullptr;
    }
}

}  // namespace

SceneItem* addItem(Scene* scene, int kind) {
    if (!scene) return nullptr;
    SceneItem** link = listOfKind(scene, kind);
    assert(link && "addItem takes kItemObject, kItemLight or kItemCamera");
    if (!link || scene->itemCount < 0 || scene->itemCount >= kMaxSceneItems) return nullptr;
    SceneItem* item = trackedArray<SceneItem>(1);
    if (!item) return nullptr;
    scene->items[scene->itemCount++] = item;
    while (*link) link = &(*link)->next;
    *link = item;
    return item;
}

int freeScene(Scene* scene) {
    if (!scene) return kErrMissing;
    for (SceneItem* item = scene->objectList; item; item = item->next)
        if (item->mesh) freeMesh(item->mesh);
    if (scene->hasPrecalc) {
        freeFileBuffer(&scene->precalcFile);
        scene->hasPrecalc = 0;
    }
    return kOk;
}
