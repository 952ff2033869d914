// The playback controller: the scene list, the four player callbacks and the
// scene clock.
#pragma once
#include <cstdint>

#include "data/text.h"
#include "scene/scene.h"

constexpr int kMaxSceneListEntries = 64;

struct SceneListEntry {
    Text768 path;
    Scene* scene;
    int loaded;
};

int sceneListAdd(const char* path);
int sceneListRewind();
int sceneListAdvance(int* index);
int sceneListCount();
SceneListEntry* sceneListCurrent();
Scene* currentScene();

int playerRun();
void playerInit();
void playerFrame();
void playerShutdown();
void playerKey(int key);
