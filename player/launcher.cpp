// The launcher's steps in their fixed order: archive, log banner, resolution
// list, then the player's settings and scene list, and the run. Options from
// the command line replace the fixed names; with none the run is the fixed one.
#include "player/launcher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/keep_going.h"
#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "data/content.h"
#include "data/disk_path.h"
#include "data/files.h"
#include "data/memory.h"
#include "music/music.h"
#include "music/sound.h"
#include "player/controller.h"
#include "player/encoder.h"
#include "player/window.h"
#include "render/render.h"

const Resolution kResolutions[kResolutionCount] = {
    {"320x240", 320, 240}, {"512x384", 512, 384},   {"640x480", 640, 480},
    {"800x600", 800, 600}, {"1024x768", 1024, 768},
};

namespace {
struct LauncherState {
    bool running = false;
    int selection = -1;
    std::string ffmpeg;  // the encoder of a --render FILE.mp4
};
LauncherState g;

bool diskFileExists(const char* path) {
    std::string resolved;
    return resolveDiskPath(path, false, resolved);
}

bool regularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only the default archive falls back quietly to loose files when it is
// missing. An archive the user named that cannot be used ends the program
// (false), with one line saying why: playing loose files instead would
// hide the mistake.
bool openStartArchive(const LaunchOptions& options) {
    if (options.archiveGiven) {
        if (options.archive.empty()) return true;
        // openArchive logs "Cannot open archive file (...)" itself.
        if (openArchive(options.archive.c_str()) != 0) return false;
        if (archiveIsDat1()) return true;
        logPrint("Archive %.150s is not a DAT1 archive", options.archive.c_str());
        closeArchive();
        return false;
    }
    // Scenes named on the command line are loose files unless an archive is named.
    if (!options.scenes.empty()) return true;
    openDefaultArchive();
    return true;
}

// A finished video needs ffmpeg: without it nothing else runs, so a batch
// learns at once rather than after rendering. The program found is kept.
bool findEncoder(const LaunchOptions& options, std::string* ffmpeg) {
    if (options.renderFolder.empty() || !options.renderEncoded) return true;
    *ffmpeg = findOnPath("ffmpeg");
    if (!ffmpeg->empty()) return true;
    logPrint(
        "ffmpeg is needed to write %.100s (Debian package ffmpeg); --render FILE.y4m writes the video "
        "without it",
        options.renderFolder.c_str());
    return false;
}

// Scenes named on the command line without an archive are the user's own:
// what the fixed show needs (its particle sprite, its music) is looked for
// only when it concerns them, and a missing default music is one line. A video
// stream on standard output leaves no room there for the particle set-up's
// lines.
void quietenFixedNeeds(const LaunchOptions& options) {
    bool own = !options.scenes.empty() && !archiveIsOpen();
    setParticleSpriteOnDemand(own);
    setMusicOptional(own && !options.musicGiven);
    setParticleLinesToStandardError(options.renderVideo && options.renderFolder == "-");
}

// A headless run is for batches, which cannot see the red screen: scenes
// that did not load (or were not even listed) make its status a failure.
int reportSceneFailures(int notListed, int named) {
    int failed = notListed + sceneLoadFailures();
    if (failed == 0) return 0;
    logPrint("%d of %d %s failed to load", failed, named, named == 1 ? "scene" : "scenes");
    return kErrGeneral;
}
}  // namespace

// The default archive: QUENDAR.ZLV of the current folder, as always. When
// the current folder has neither it nor the loose default scene, the one
// beside the program, then the show installed with it (share/zelvor beside
// bin/, wherever the prefix is), so that `zelvor` alone plays the show from
// any folder after an install. Without any of them the run goes on with loose
// files, as always.
void openDefaultArchive() {
    if (diskFileExists(kDefaultArchive) || diskFileExists(kDefaultScene)) {
        openArchive(kDefaultArchive);
        return;
    }
    const std::string program = programFolder();
    for (const std::string& candidate :
         {program + kDefaultArchive, program + "../share/zelvor/" + kDefaultArchive}) {
        if (!regularFile(candidate)) continue;
        logPrint("Found %s as %.160s", kDefaultArchive, candidate.c_str());
        if (openArchive(candidate.c_str()) == 0) return;
    }
    openArchive(kDefaultArchive);
}

int resolutionIndex(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < kResolutionCount; ++i)
        if (strcmp(kResolutions[i].name, text) == 0) return i;
    return -1;
}

const char* rendererName() { return "OpenGL"; }

int launcherSelection() { return g.running ? g.selection : -1; }

void launcherInit(const LaunchOptions& options) {
    char folder[192] = {};
    readSetting(0, folder, sizeof folder);  // the content folder, shown nowhere on Linux
    g.selection = options.sizeIndex >= 0 && options.sizeIndex < kResolutionCount ? options.sizeIndex
                                                                                 : kDefaultResolution;
    logPrint("Zelvor %s player for LightWave 6+ scenes, version %s", rendererName(), ZELVOR_VERSION);
    logPrint("Real-time scenes, textures and music from one archive");
    logPrint("Build date: %s, %s", __DATE__, __TIME__);
    logPrint("Welcome !!");
}

int launcherStart(const LaunchOptions& options) {
    PlayerWindow& window = playerWindow();
    bool headless = !options.renderFolder.empty();
    window.fullScreen = headless || options.windowed ? 0 : 1;
    if (options.width > 0 && options.height > 0) {
        window.width = options.width;
        window.height = options.height;
    } else if (g.selection >= 0 && g.selection < kResolutionCount) {
        window.width = kResolutions[g.selection].width;
        window.height = kResolutions[g.selection].height;
    }
    int notListed = 0;
    if (options.scenes.empty()) {
        sceneListAdd(kDefaultScene);
    } else {
        for (const std::string& scene : options.scenes) {
            if (sceneListAdd(scene.c_str()) == 0) continue;
            logPrint("Scene %.160s not added", scene.c_str());
            ++notListed;
        }
    }
    if (!options.musicGiven) {
        setMusicFile(kDefaultMusic);
    } else if (!options.music.empty()) {
        setMusicFile(options.music.c_str());
        setMusicDiskFirst(true);  // the user named a file, most likely one on disk
    }
    quietenFixedNeeds(options);
    resetTracker();
    // Preparation reads the look as scenes load, so it is chosen first.
    setRenderSettings(renderSettingsFor(options.lightwave ? kLookLightWave : kLookOriginal));
    if (headless) {
        // Frames are written far from real time: the music is loaded as in a
        // live run but plays on no device, whatever the machine has.
        setSoundEnabled(false);
        // Without --frames the whole show renders, at the first scene's rate
        // unless --fps says otherwise: both are settled once the scenes load.
        int fps = options.fpsGiven || options.frames > 0 ? options.fps : 0;
        setHeadlessRender(options.renderFolder.c_str(), options.frames, fps);
        setHeadlessVideo(options.renderVideo ? options.renderFolder.c_str() : nullptr);
        setHeadlessEncoder(options.renderEncoded ? options.renderFolder.c_str() : nullptr, g.ffmpeg.c_str());
        setHeadlessPng(options.renderPng);
        setHeadlessAudio(options.audio.empty() ? nullptr : options.audio.c_str());
    }
    int status = playerRun();
    if (status != 0 || !headless) return status;
    return reportSceneFailures(notListed, options.scenes.empty() ? 1 : int(options.scenes.size()));
}

// The loaders' additions the user asked for: a content directory and the
// keep-going mode. Neither changes a load that the fixed rules satisfy.
static void applyLoadingOptions(const LaunchOptions& options) {
    setKeepGoing(options.keepGoing);
    setLoadThreads(options.threads);
    setContentDirectory(options.contentDir.c_str());
    struct stat st;
    if (!options.contentDir.empty() && (stat(options.contentDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        logPrint("Content folder %.150s not found", options.contentDir.c_str());
}

int launcherRun(const LaunchOptions& options) {
    if (!findEncoder(options, &g.ffmpeg)) return kErrGeneral;
    applyLoadingOptions(options);
    if (!openStartArchive(options)) return kErrGeneral;
    g.running = true;
    launcherInit(options);
    int status = launcherStart(options);
    g.running = false;
    setProgress(0);
    return status;
}
