// The playback controller: the scene list, the four player callbacks and the
// scene clock. Times are 32-bit millisecond ticks (getTickCount, player/window.h)
// compared by signed difference, so the show goes on across the counter's
// wrap-around and past 2^31.
#pragma once
#include <cstdint>

#include "base/text.h"
#include "scene/scene.h"

constexpr int kMaxSceneListEntries = 64;
constexpr int kInvalidSceneMs = 2000;  // the red screen's time per entry
constexpr const char* kWindowCaption = "Zelvor";
constexpr const char* kInvalidSceneText = "invalid scene (check log window)";

struct SceneListEntry {
    Text768 path;
    Scene* scene;
    int loaded;
};

// Scene list. sceneListAdd refuses (-1) a path too long for its 768-byte field
// rather than keep a cut one that would name another file.
int sceneListAdd(const char* path);
int sceneListRewind();
int sceneListAdvance(int* index);
int sceneListCount();
SceneListEntry* sceneListCurrent();
SceneListEntry* sceneListEntry(int index);  // nullptr outside 0..count-1
int sceneListCurrentIndex();
Scene* currentScene();

// Callbacks and the run
int playerRun();
void playerInit();
void playerFrame();
void playerShutdown();
void playerKey(int key);

// Steps of the above, reachable for tests.
void loadSceneList();
void loadingProgress(int percent);  // the loader's progress callback
// The bar value for the loader's `percent` of entry `index` of `count`.
int loadingBarValue(int percent, int index, int count);
void nextScene();
int frameRateTick(uint32_t now);
void beginOverlay();

// The entries whose scene did not load in the last loadSceneList (a headless
// run reports them in its exit status).
int sceneLoadFailures();

// Controller state, for tests.
int playerLinesMode();
int playerTextHidden();
int playerShownFrameRate();
// Empties the list and puts every flag, clock and counter back to its
// program-start value.
void controllerReset();
