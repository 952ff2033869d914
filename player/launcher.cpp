// The launcher's steps in their fixed order: archive, log banner, resolution
// list, then the run configuration (settings and scene list) handed to the
// player in one piece. Options from the command line replace the fixed names;
// with none the run is the fixed one.
#include "player/launcher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/status.h"
#include "data/archive.h"
#include "data/disk_path.h"
#include "data/memory.h"
#include "player/controller.h"
#include "player/encoder.h"
#include "player/window.h"

const Resolution kResolutions[kResolutionCount] = {
    {"320x240", 320, 240}, {"512x384", 512, 384},   {"640x480", 640, 480},
    {"800x600", 800, 600}, {"1024x768", 1024, 768},
};

namespace {
struct LauncherState {
    bool running = false;
    int selection = -1;
    std::string ffmpeg;  // the encoder of a --render FILE.mp4
    Archive archive;     // the run's archive; the run's shutdown closes it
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
        if (openArchive(&g.archive, options.archive.c_str()) != kOk) return false;
        if (archiveIsDat1(&g.archive)) return true;
        logPrint("Archive %.150s is not a DAT1 archive", options.archive.c_str());
        closeArchive(&g.archive);
        return false;
    }
    // Scenes named on the command line are loose files unless an archive is named.
    if (!options.scenes.empty()) return true;
    openDefaultArchive(&g.archive);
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

// A headless run is for batches, which cannot see the red screen: scenes
// that did not load (or were not even listed) make its status a failure.
int reportSceneFailures(int failed, int named) {
    if (failed == 0) return kOk;
    logPrint("%d of %d %s failed to load", failed, named, named == 1 ? "scene" : "scenes");
    return kErrGeneral;
}

// The window and, without a window, the headless render settled from the
// options.
WindowConfig windowConfigFor(const LaunchOptions& options, const RunHooks& hooks) {
    WindowConfig window;
    bool headless = !options.renderFolder.empty();
    window.fullScreen = !headless && !options.windowed;
    if (options.width > 0 && options.height > 0) {
        window.width = options.width;
        window.height = options.height;
    } else if (g.selection >= 0 && g.selection < kResolutionCount) {
        window.width = kResolutions[g.selection].width;
        window.height = kResolutions[g.selection].height;
    }
    window.observer = hooks.observer;
    window.headless = headless;
    if (!headless) return window;
    HeadlessConfig& h = window.render;
    h.folder = options.renderFolder;
    h.frames = options.frames;
    // Without --frames the whole show renders, at the first scene's rate
    // unless --fps says otherwise: both are settled once the scenes load.
    h.fps = options.fpsGiven || options.frames > 0 ? options.fps : 0;
    if (options.renderVideo) h.video = options.renderFolder;
    if (options.renderEncoded) {
        h.encoded = options.renderFolder;
        h.ffmpeg = g.ffmpeg;
    }
    h.png = options.renderPng;
    h.audio = options.audio;
    h.clockStart = hooks.clockStart;
    h.writeFrames = hooks.writeFrames;
    return window;
}

// The whole run from the options: the scene list, the music, the loaders'
// settings (the look, a content directory, the keep-going mode, the threads;
// none of them changes a load the fixed rules satisfy) and the window.
RunConfig runConfigFor(const LaunchOptions& options, const RunHooks& hooks) {
    RunConfig run;
    if (options.scenes.empty())
        run.scenes.push_back(kDefaultScene);
    else
        run.scenes = options.scenes;
    run.archive = &g.archive;
    run.contentDirectory = options.contentDir;
    run.render = renderSettingsFor(options.lightwave ? kLookLightWave : kLookOriginal);
    run.keepGoing = options.keepGoing;
    run.threads = options.threads;
    run.music = options.musicGiven ? options.music : kDefaultMusic;
    // The user named a file, most likely one on disk.
    run.musicDiskFirst = options.musicGiven && !options.music.empty();
    // Scenes named on the command line without an archive are the user's own:
    // what the fixed show needs (its particle sprite, its music) is looked for
    // only when it concerns them, and a missing default music is one line. A
    // video stream on standard output leaves no room there for the particle
    // set-up's lines.
    bool own = !options.scenes.empty() && !archiveIsOpen(&g.archive);
    run.particles.spriteOnDemand = own;
    run.particles.linesToStandardError = options.renderVideo && options.renderFolder == "-";
    run.musicOptional = own && !options.musicGiven;
    run.window = windowConfigFor(options, hooks);
    // Frames are written far from real time: the music is loaded as in a
    // live run but plays on no device, whatever the machine has.
    run.soundEnabled = run.window.render.folder.empty();
    return run;
}
}  // namespace

// The default archive: QUENDAR.ZLV of the current folder, as always. When
// the current folder has neither it nor the loose default scene, the one
// beside the program, then the show installed with it (share/zelvor beside
// bin/, wherever the prefix is), so that `zelvor` alone plays the show from
// any folder after an install. Without any of them the run goes on with loose
// files, as always.
void openDefaultArchive(Archive* archive) {
    if (diskFileExists(kDefaultArchive) || diskFileExists(kDefaultScene)) {
        openArchive(archive, kDefaultArchive);
        return;
    }
    const std::string program = programFolder();
    for (const std::string& candidate :
         {program + kDefaultArchive, program + "../share/zelvor/" + kDefaultArchive}) {
        if (!regularFile(candidate)) continue;
        logPrint("Found %s as %.160s", kDefaultArchive, candidate.c_str());
        if (openArchive(archive, candidate.c_str()) == kOk) return;
    }
    openArchive(archive, kDefaultArchive);
}

int resolutionIndex(const char* text) {
    if (!text) return kNoResolution;
    for (int i = 0; i < kResolutionCount; ++i)
        if (strcmp(kResolutions[i].name, text) == 0) return i;
    return kNoResolution;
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

int launcherStart(const LaunchOptions& options, const RunHooks& hooks) {
    RunConfig run = runConfigFor(options, hooks);
    int failed = 0;
    int status = playerRun(run, &failed);
    if (status != kOk || !run.window.headless) return status;
    return reportSceneFailures(failed, int(run.scenes.size()));
}

// A content directory that is not there is said once: every lookup in it
// would fail.
static void checkContentFolder(const LaunchOptions& options) {
    struct stat st;
    if (!options.contentDir.empty() && (stat(options.contentDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        logPrint("Content folder %.150s not found", options.contentDir.c_str());
}

int launcherRun(const LaunchOptions& options, const RunHooks& hooks) {
    if (!findEncoder(options, &g.ffmpeg)) return kErrGeneral;
    checkContentFolder(options);
    if (!openStartArchive(options)) return kErrGeneral;
    g.running = true;
    launcherInit(options);
    int status = launcherStart(options, hooks);
    g.running = false;
    closeArchive(&g.archive);
    setProgress(0);
    return status;
}
