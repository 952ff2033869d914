// The playback controller: the scene list, the four player callbacks and the
// scene clock. Times are 32-bit millisecond ticks (getTickCount, player/window.h)
// compared by signed difference, so the show goes on across the counter's
// wrap-around and past 2^31.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/render_settings.h"
#include "base/text.h"
#include "music/music.h"
#include "player/window.h"
#include "render/render.h"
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

// Scene list. sceneListAdd refuses (kErrTooLong) a path too long for its 768-byte field
// rather than keep a cut one that would name another file.
int sceneListAdd(const char* path);
int sceneListRewind();
int sceneListAdvance(int* index);
int sceneListCount();
SceneListEntry* sceneListCurrent();
SceneListEntry* sceneListEntry(int index);  // nullptr outside 0..count-1
int sceneListCurrentIndex();
Scene* currentScene();

// One run of the player, as the launcher settles it from the command line:
// everything playerRun needs, passed at once.
struct RunConfig {
    // The scene list, in play order (a name that does not fit is logged
    // "Scene NAME not added" and counted as failed).
    std::vector<std::string> scenes;
    // Where files come from: the open archive (owned by the caller, closed by
    // the run's shutdown; nullptr or closed for loose files) and the user's
    // content directory.
    Archive* archive = nullptr;
    std::string contentDirectory;
    RenderSettings render = renderSettingsFor(kLookOriginal);
    bool keepGoing = false;
    int threads = 0;  // a scene's objects load on this many threads; 0: defaultLoadThreads()
    std::string music;  // "" for silence
    bool musicDiskFirst = false;
    bool musicOptional = false;
    bool soundEnabled = true;
    ParticleConfig particles;
    WindowConfig window;
};

// Callbacks and the run. playerRun sets up every module of the run from
// `config` (sound, music, particles, snapshots, window, the controller with
// its load context), loads the scene list, runs the window and shuts them all
// down again; its status is windowRun's, or kErrBadValue for a headless
// setting windowSetup refuses. `failedScenes` gets the count of scenes that
// did not load or were not listed.
int playerRun(const RunConfig& config, int* failedScenes = nullptr);
void playerInit();
void playerFrame();
void playerShutdown();
void playerKey(int key);

// Every module of a run, set up from `config` (the sound layer, music,
// particles, mesh drawing, the controller, the window; its status is
// windowSetup's) and shut down again, in the order playerRun does it. The
// snapshot writer is set up when the codecs start (playerRun). Shut down
// before tracked blocks are released: particles hold some.
int playerModulesSetup(const RunConfig& config);
void playerModulesShutdown();

// The controller's state for a run: controllerSetup keeps the run's loading
// settings and opens its load context (the file source over `config.archive`,
// the codec table, the image list); controllerShutdown empties the scene list
// and puts every flag, clock and counter back to its program-start value.
// Neither loads or frees a scene.
void controllerSetup(const RunConfig& config);
void controllerShutdown();
// The run's load context (valid from controllerSetup to controllerShutdown).
const LoadContext& playerLoadContext();

// Steps of the above, reachable for tests.
void loadSceneList();
void loadingProgress(void* user, int percent);  // the loader's progress callback
// The bar value for the loader's `percent` of entry `index` of `count`.
int loadingBarValue(int percent, int index, int count);
void nextScene();
int frameRateTick(uint32_t now);
void beginOverlay();

// Playback keys, besides L, S, T and Escape: virtual-key codes.
constexpr int kKeyPause = 0x20;        // Space
constexpr int kKeySeekBack = 0x25;     // Left
constexpr int kKeySeekForward = 0x27;  // Right
constexpr int kKeyRestart = 0x24;      // Home
constexpr int kKeyFullScreen = 'F';    // only upper case: 0x66 is the keypad's 6
constexpr int kSeekStepMs = 5000;
constexpr const char* kPausedText = "Paused";

// The show is the scene list played once: each entry for its playing time
// (a scene that did not load for its red screen's 2000 ms). Its length in ms,
// at most 2^32 - 1.
uint32_t showPlayingTime();
// The first scene's FramesPerSecond rounded to a whole number, 0 when it did
// not load or its rate is not in 1..1000.
int firstSceneRate();
// The show's clock at the controller's tick `now` (see playerTicks): the
// shows played whole since the start, then the current entry's place in it,
// then how far that entry has played, in ms.
uint64_t showClock(uint32_t now);
// Puts the show at `target` ms on its clock, as a run that had played that
// long would have it: the entry, its elapsed time, the phase and the music.
// A target past the end wraps as the show does; a negative one counts back
// from the end of the first run of the show.
void seekShow(int64_t target);
// The controller's tick: the tick count less the time spent paused, frozen
// while paused.
uint32_t playerTicks();
bool playerPaused();

// The entries whose scene did not load in the last loadSceneList (a headless
// run reports them in its exit status).
int sceneLoadFailures();

// Controller state, for tests.
int playerLinesMode();
int playerTextHidden();
int playerShownFrameRate();
