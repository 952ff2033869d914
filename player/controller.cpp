// The playback controller. Scenes play in list order and the list wraps; a
// scene that did not load shows the red "invalid scene" screen for just over
// two seconds. Every comparison of tick counts is a signed 32-bit difference,
// so the counter's wrap-around neither freezes nor skips the show, and a scene
// whose playing time is 0 or undefined shows its first frame and moves on.
#include "player/controller.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "music/sound.h"
#include "player/overlay.h"
#include "player/window.h"
#include "render/gl_helpers.h"
#include "render/render.h"

namespace {
struct ControllerState {
    SceneListEntry entries[kMaxSceneListEntries];
    int count;
    int current;
    int linesMode;
    int textHidden;
    uint32_t now;
    uint32_t phaseBase;
    uint32_t invalidDeadline;
    bool invalidArmed;  // the deadline is 0 in the original when not armed; a
                        // flag keeps a deadline that wraps to 0 meaningful
    int shownFrameRate;
    float frameCount;
    float lastMeasure;  // seconds
    int loadingIndex;
    int loadedCount;
    int failedCount;  // entries of the last loadSceneList that did not load
    int notListed;    // scenes of the run that did not fit the list
    bool paused;
    uint32_t pausedAt;     // the controller's tick when paused
    uint32_t clockOffset;  // the tick count less the controller's tick: time spent paused
    uint64_t loops;        // times the list has wrapped since the show started
};

// What the run loads with, from controllerSetup to controllerShutdown: its
// file source (the archive and its remembered folder, the content
// directory), codec table and image list, and the context over them.
struct RunLoading {
    FileSource files;
    ImageCodecs codecs;
    ImageList images;
    LoadContext context;
};

ControllerState& state() {
    static ControllerState s = {};
    return s;
}

RunLoading& loading() {
    static RunLoading l;
    return l;
}

// Signed distance from b to a on the wrapping 32-bit tick counter.
int32_t tickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Float to int for the overlay figures, without the undefined behaviour of an
// out-of-range conversion: NaN gives 0, huge values saturate.
int truncToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

void clearToRed() {
    glClearColor(1, 0, 0, 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void printInvalidScene() {
    clearToRed();
    beginOverlay();
    overlayPrint(8, 0, "%s", kInvalidSceneText);
}

void showInvalidScene() {
    ControllerState& s = state();
    printInvalidScene();
    if (s.paused) overlayPrint(8, 1, "%s", kPausedText);
    uint32_t t = playerTicks();
    if (!s.invalidArmed) {
        s.invalidDeadline = t + kInvalidSceneMs;
        s.invalidArmed = true;
    } else if (tickDiff(t, s.invalidDeadline) > 0) {
        nextScene();
    }
}

bool entryPlayable(const SceneListEntry* entry) { return entry && entry->loaded && entry->scene; }

void clearToBackdrop(const Scene* scene) {
    glClearColor(scene->backdropColor[0], scene->backdropColor[1], scene->backdropColor[2], 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0, 1);
    glEnable(GL_DEPTH_TEST);
}

void updateSceneClock(Scene* scene, uint32_t now) {
    if (scene->startTick == 0) {
        scene->startTick = now;
        scene->endTick = now + scenePlayingTime(scene);
    }
    int32_t span = tickDiff(scene->endTick, scene->startTick);
    int32_t elapsed = tickDiff(now, scene->startTick);
    scene->progress = span > 0 ? float(elapsed) / float(span) : 0.0f;
}

float phaseAt(uint32_t now) {
    int32_t remainder = tickDiff(state().phaseBase, now) % 2000;
    return float(remainder) * 0.0005f;
}

void drawLetterbox(const Scene* scene) {
    // A scene without FrameSize has a frame height of 0: it fills the window
    // rather than vanish behind one black bar.
    if (scene->frameHeight <= 0 || scene->viewportHeight <= 0) return;
    float ratio = float(scene->frameHeight) / float(scene->viewportHeight);
    if (ratio == 1.0f) return;
    beginOverlay();
    setMatrixMode(GL_PROJECTION);
    loadIdentity();
    setMatrixMode(GL_MODELVIEW);
    loadIdentity();
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_NEVER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, ratio);
    glVertex2f(1, ratio);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glVertex2f(-1, -ratio);
    glVertex2f(1, -ratio);
    glVertex2f(1, -1);
    glVertex2f(-1, -1);
    glEnd();
}

void drawStatistics(const Scene* scene, const RenderSettings& render) {
    const ControllerState& s = state();
    beginOverlay();
    overlayBeginBatch();
    overlayPrint(8, 0, "Keys: <L>ines mode, <S>napshot, <T>ext");
    const char* look = render.overlayName;
    if (look)
        overlayPrint(8, 1, "%s (%s%s)", scene->path.c_str(),
                     scene->hasPrecalc ? "using precalculation, " : "", look);
    else if (scene->hasPrecalc)
        overlayPrint(8, 1, "%s (using precalculation)", scene->path.c_str());
    else
        overlayPrint(8, 1, "%s", scene->path.c_str());
    float span = scene->previewLastFrame - scene->previewFirstFrame;
    overlayPrint(8, 2, "Frame %d/%d (%d %%)", truncToInt(span * scene->progress),
                 truncToInt(scene->previewLastFrame), truncToInt(scene->progress * 100.0f));
    if (scene->meshCount >= 2)
        overlayPrint(8, 3, "%d triangles in %d objects", scene->triangleCount, scene->meshCount);
    else
        overlayPrint(8, 3, "%d triangles in %d object", scene->triangleCount, scene->meshCount);
    overlayPrint(8, 4, "%d frames per second", s.shownFrameRate);
    if (s.linesMode) overlayPrint(8, 5, "Lines mode");
    overlayEndBatch();
}

// Above the statistics when they show, else on the bottom line.
void drawPaused() {
    const ControllerState& s = state();
    beginOverlay();
    overlayPrint(8, s.textHidden ? 0 : 5 + (s.linesMode ? 1 : 0), "%s", kPausedText);
}

// What a list entry lasts on the show's clock.
uint32_t entryTime(int index) {
    const SceneListEntry* entry = sceneListEntry(index);
    return entryPlayable(entry) ? scenePlayingTime(entry->scene) : uint32_t(kInvalidSceneMs);
}

uint64_t entryOffset(int index) {
    uint64_t offset = 0;
    for (int i = 0; i < index; ++i) offset += entryTime(i);
    return offset;
}

// How far the current entry has played at `now`, within its time.
uint32_t entryElapsed(uint32_t now) {
    const ControllerState& s = state();
    const SceneListEntry* entry = sceneListEntry(s.current);
    uint32_t length = entryTime(s.current);
    int32_t elapsed = 0;
    if (entryPlayable(entry)) {
        if (entry->scene->startTick != 0) elapsed = tickDiff(now, entry->scene->startTick);
    } else if (s.invalidArmed) {
        elapsed = tickDiff(now, s.invalidDeadline - kInvalidSceneMs);
    }
    if (elapsed < 0) return 0;
    return uint32_t(elapsed) < length ? uint32_t(elapsed) : length;
}

// Makes entry `index` current, `elapsed` ms into its time at `now`.
void placeEntry(int index, uint32_t elapsed, uint32_t now) {
    ControllerState& s = state();
    s.current = index;
    s.invalidDeadline = 0;
    s.invalidArmed = false;
    SceneListEntry* entry = sceneListEntry(index);
    if (!entryPlayable(entry)) {
        s.invalidDeadline = now - elapsed + kInvalidSceneMs;
        s.invalidArmed = true;
        return;
    }
    Scene* scene = entry->scene;
    // A start tick of 0 means "not started": a place that would land on it
    // starts a millisecond earlier instead.
    scene->startTick = now - elapsed;
    if (scene->startTick == 0) scene->startTick = 0xFFFFFFFFu;
    scene->endTick = scene->startTick + scenePlayingTime(scene);
}

void togglePause() {
    ControllerState& s = state();
    if (!s.paused) {
        s.pausedAt = playerTicks();
        s.paused = true;
    } else {
        s.clockOffset = getTickCount() - s.pausedAt;
        s.paused = false;
    }
    musicPause(s.paused);
    setParticlesFrozen(s.paused);
}

// The show from its first entry, as at the start of the run.
void restartShow() {
    ControllerState& s = state();
    if (s.count == 0) return;
    uint32_t now = playerTicks();
    s.current = 0;
    s.loops = 0;
    s.invalidDeadline = 0;
    s.invalidArmed = false;
    if (Scene* scene = sceneListCurrent()->scene) scene->startTick = 0;
    s.phaseBase = now + 2000;
    musicSeek(0);
}

void takeSnapshot() {
    const PlayerWindow& window = playerWindow();
    int w = window.width, h = window.height;
    if (w < 1 || h < 1) return;
    uint8_t* buffer = static_cast<uint8_t*>(trackedAlloc(size_t(w) * size_t(h) * 4));
    if (!buffer) return;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // the writer takes rows packed
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, buffer);
    glPopClientAttrib();
    Image image;
    memset(&image, 0, sizeof image);
    image.bitsPerPixel = 24;
    image.width = w;
    image.height = h;
    image.pixels = buffer;
    const char* name = snapshotFileName();
    // Only a snapshot that is whole on disk is reported as created.
    int status = *name && image.path.set(name) ? writeSnapshot(&image) : kErrWrite;
    trackedFree(buffer);
    if (status == 0)
        logPrint("Snapshot created (%s)", image.path.c_str());
    else
        logPrint("Snapshot not written (%.160s)", *name ? name : "no free file name");
}
}  // namespace

// Scene list

int sceneListAdd(const char* path) {
    ControllerState& s = state();
    if (!path) return kErrMissing;
    if (s.count >= kMaxSceneListEntries) return kErrListFull;
    if (!textFits(path, Text768::kCapacity)) return kErrTooLong;
    SceneListEntry& entry = s.entries[s.count];
    entry.path.set(path);
    entry.scene = nullptr;
    entry.loaded = 0;
    ++s.count;
    return 0;
}

int sceneListRewind() {
    ControllerState& s = state();
    if (s.count == 0) return kErrGeneral;
    s.current = 0;
    return 0;
}

int sceneListAdvance(int* index) {
    ControllerState& s = state();
    if (!index) return kErrMissing;
    s.current = s.current + 1 >= s.count ? 0 : s.current + 1;
    *index = s.current;
    return 0;
}

int sceneListCount() { return state().count; }
SceneListEntry* sceneListCurrent() { return &state().entries[state().current]; }
SceneListEntry* sceneListEntry(int index) {
    ControllerState& s = state();
    return index >= 0 && index < s.count ? &s.entries[index] : nullptr;
}
int sceneListCurrentIndex() { return state().current; }
Scene* currentScene() { return sceneListCurrent()->scene; }

// Loading

int loadingBarValue(int percent, int index, int count) {
    if (count <= 0) return 0;
    return percent / count + (100 * index) / count;
}

void loadingProgress(void*, int percent) {
    const ControllerState& s = state();
    setProgress(loadingBarValue(percent, s.loadingIndex, s.count));
}

void loadSceneList() {
    ControllerState& s = state();
    const LoadContext& context = loading().context;
    s.linesMode = 0;
    s.loadedCount = sceneListCount();
    s.failedCount = 0;
    sceneListRewind();
    for (int i = 0; i < s.loadedCount; ++i) {
        SceneListEntry* entry = sceneListCurrent();
        logPrint("Loading %s", entry->path.c_str());
        entry->scene = static_cast<Scene*>(trackedAlloc(sizeof(Scene)));
        entry->loaded = 0;
        s.loadingIndex = s.current;
        if (entry->scene) {
            if (loadScene(entry->scene, entry->path.c_str(), context) == kOk) entry->loaded = 1;
            findPrecalc(entry->scene, precalcFileName(entry->path.c_str()).c_str(), context.files);
        }
        if (!entry->loaded) ++s.failedCount;
        int index = 0;
        sceneListAdvance(&index);
    }
    setProgress(0);
}

namespace {
// Every loaded mesh's buffers, made before playing starts.
void uploadShowMeshes() {
    for (int i = 0; i < sceneListCount(); ++i) {
        const SceneListEntry* entry = sceneListEntry(i);
        if (!entry || !entry->loaded || !entry->scene) continue;
        for (int m = 0; m < entry->scene->meshCount; ++m) uploadMeshBuffers(entry->scene->meshes[m]);
    }
}
}  // namespace

// Callbacks

int playerModulesSetup(const RunConfig& config) {
    soundSetup(SoundConfig{config.soundEnabled});
    MusicConfig music;
    music.name = config.music.c_str();
    music.diskFirst = config.musicDiskFirst;
    music.optional = config.musicOptional;
    musicSetup(music);
    particlesSetup(config.particles);
    meshDrawSetup();
    controllerSetup(config);
    WindowConfig window = config.window;
    window.title = kWindowCaption;
    return windowSetup(window);
}

void playerModulesShutdown() {
    controllerShutdown();
    windowShutdown();
    snapshotShutdown();
    particlesShutdown();
    meshDrawShutdown();
    musicShutdown();
    soundShutdown();
}

int playerRun(const RunConfig& config, int* failedScenes) {
    int status = playerModulesSetup(config);
    if (status == kOk) {
        logPrint("");
        startImageCodecs(&loading().codecs);
        snapshotSetup(writeTargaSnapshot);
        loadSceneList();
        if (windowIsHeadless()) setHeadlessShowLength(showPlayingTime(), firstSceneRate());
        logPrint("Initializing window");
        setInitCallback(playerInit);
        setFrameCallback(playerFrame);
        setShutdownCallback(playerShutdown);
        setKeyCallback(playerKey);
        status = windowRun();
    }
    if (failedScenes) *failedScenes = state().failedCount + state().notListed;
    playerModulesShutdown();
    return status;
}

void controllerSetup(const RunConfig& config) {
    controllerShutdown();
    RunLoading& l = loading();
    l.files.archive = config.archive;
    l.files.contentDirectory = config.contentDirectory;
    LoadContext& c = l.context;
    c.files = &l.files;
    c.codecs = &l.codecs;
    c.images = &l.images;
    c.progress = LoadProgress{loadingProgress, nullptr};
    c.render = config.render;
    c.keepGoing = config.keepGoing;
    c.threads = config.threads > 0 ? loadThreadsWithin(config.threads) : defaultLoadThreads();
    for (const std::string& scene : config.scenes) {
        if (sceneListAdd(scene.c_str()) == kOk) continue;
        logPrint("Scene %.160s not added", scene.c_str());
        ++state().notListed;
    }
}

void controllerShutdown() {
    state() = ControllerState();
    loading() = RunLoading();
}

const LoadContext& playerLoadContext() { return loading().context; }

void playerInit() {
    ControllerState& s = state();
    s.paused = false;
    s.clockOffset = 0;
    s.loops = 0;
    setParticlesFrozen(false);
    logPrint("Managing textures");
    RunLoading& l = loading();
    setupParticles(currentScene(), l.context);
    createTextures(&l.images);
    releaseImageMemory(&l.images);
    uploadShowMeshes();
    s.phaseBase = getTickCount() + 2000;
    s.invalidDeadline = 0;
    s.invalidArmed = false;
    sceneListRewind();
    s.shownFrameRate = 0;
    musicStart(l.context.files);
    s.textHidden = 1;
    logPrint("Playing");
}

void playerFrame() {
    ControllerState& s = state();
    if (s.count == 0) {
        printInvalidScene();
        return;
    }
    SceneListEntry* entry = sceneListCurrent();
    if (!entryPlayable(entry)) {
        showInvalidScene();
        return;
    }
    Scene* scene = entry->scene;
    clearToBackdrop(scene);
    // The frame rate counts real time; the show's clock stands still while paused.
    uint32_t ticks = getTickCount();
    s.now = s.paused ? s.pausedAt : ticks - s.clockOffset;
    int rate = frameRateTick(ticks);
    if (rate >= 1) s.shownFrameRate = rate;
    if (scene->startTick != 0 && tickDiff(s.now, scene->endTick) >= 0) {
        nextScene();
        entry = sceneListCurrent();
        // The next entry may be one that did not load: its red screen starts now
        // instead of a frame drawn from an empty scene.
        if (!entryPlayable(entry)) {
            showInvalidScene();
            return;
        }
        scene = entry->scene;
    }
    updateSceneClock(scene, s.now);
    const PlayerWindow& window = playerWindow();
    scene->viewportWidth = window.width;
    scene->viewportHeight = window.height;
    scene->phase = phaseAt(s.now);
    scene->linesMode = s.linesMode;
    // The run's look, read once for the whole frame.
    const RenderSettings& render = loading().context.render;
    renderScene(scene, render);
    drawParticles(float(s.now));
    drawLetterbox(scene);
    if (!s.textHidden) drawStatistics(scene, render);
    if (s.paused) drawPaused();
}

void nextScene() {
    ControllerState& s = state();
    if (s.count == 0) return;
    int index = 0;
    sceneListAdvance(&index);
    if (index == 0) ++s.loops;
    if (Scene* scene = sceneListCurrent()->scene) scene->startTick = 0;
    s.now = 0;
    s.invalidDeadline = 0;
    s.invalidArmed = false;
}

int frameRateTick(uint32_t now) {
    ControllerState& s = state();
    float seconds = float(double(now) * 0.001);
    s.frameCount += 1.0f;
    if (seconds - s.lastMeasure > 1.0f) {
        s.lastMeasure = seconds;
        int frames = truncToInt(s.frameCount);
        s.frameCount = 0;
        return frames;
    }
    // The counter wrapped (or was set back): measure from here, or the figure
    // would never change again.
    if (seconds < s.lastMeasure) s.lastMeasure = seconds;
    return 0;
}

void beginOverlay() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_POLYGON_SMOOTH);
    glColor4f(1.0f, 1.0f, 0.9f, 1.0f);
}

void playerKey(int key) {
    ControllerState& s = state();
    switch (key) {
        case 'L':
        case 'l':
            s.linesMode = !s.linesMode;
            break;
        case 'S':
        case 's':
            takeSnapshot();
            break;
        case 'T':
        case 't':
            s.textHidden = s.textHidden == 1 ? 0 : 1;
            break;
        case kKeyPause:
            togglePause();
            break;
        case kKeySeekBack:
        case kKeySeekForward: {
            int64_t delta = key == kKeySeekForward ? kSeekStepMs : -kSeekStepMs;
            seekShow(int64_t(showClock(playerTicks())) + delta);
            break;
        }
        case kKeyRestart:
            restartShow();
            break;
        case kKeyFullScreen:
            windowToggleFullScreen();
            break;
        default:
            break;
    }
}

void playerShutdown() {
    ControllerState& s = state();
    musicStop();
    sceneListRewind();
    for (int i = 0; i < s.loadedCount; ++i) {
        SceneListEntry* entry = sceneListCurrent();
        logPrint("Freeing %s", entry->path.c_str());
        if (entry->scene) freeScene(entry->scene);
        int index = 0;
        sceneListAdvance(&index);
    }
    logPrint("textures");
    deleteTextures(&loading().images);
    logPrint("misc");
    closeArchive(loading().files.archive);
    // Nothing may keep a tracked block past this point.
    particlesShutdown();
    freeAllTracked();
    // The Scene records went with every other tracked block.
    for (int i = 0; i < s.count; ++i) {
        s.entries[i].scene = nullptr;
        s.entries[i].loaded = 0;
    }
    logPrint("Done.");
}

int sceneLoadFailures() { return state().failedCount; }

uint32_t showPlayingTime() {
    uint64_t length = entryOffset(state().count);
    return length < 0xFFFFFFFFu ? uint32_t(length) : 0xFFFFFFFFu;
}

int firstSceneRate() {
    const SceneListEntry* entry = sceneListEntry(0);
    if (!entryPlayable(entry)) return 0;
    float fps = entry->scene->framesPerSecond;
    if (!(fps >= 0.5f && fps < 1000.5f)) return 0;
    return int(std::lround(fps));
}

uint64_t showClock(uint32_t now) {
    const ControllerState& s = state();
    if (s.count == 0) return 0;
    return s.loops * showPlayingTime() + entryOffset(s.current) + entryElapsed(now);
}

void seekShow(int64_t target) {
    ControllerState& s = state();
    const int64_t length = showPlayingTime();
    if (s.count == 0 || length == 0) return;
    const uint32_t now = playerTicks();
    const int64_t from = int64_t(showClock(now));
    if (target < 0) target = (target % length + length) % length;
    s.loops = uint64_t(target / length);
    int64_t place = target % length;
    int index = 0;
    for (; index < s.count - 1; ++index) {
        int64_t time = entryTime(index);
        if (place < time) break;
        place -= time;
    }
    placeEntry(index, uint32_t(place), now);
    // The phase runs on as if the show had played to the target.
    s.phaseBase -= uint32_t(target - from);
    musicSeek(target < 0xFFFFFFFFll ? uint32_t(target) : 0xFFFFFFFFu);
}

uint32_t playerTicks() {
    const ControllerState& s = state();
    return s.paused ? s.pausedAt : getTickCount() - s.clockOffset;
}

bool playerPaused() { return state().paused; }

int playerLinesMode() { return state().linesMode; }
int playerTextHidden() { return state().textHidden; }
int playerShownFrameRate() { return state().shownFrameRate; }


