// The launcher's steps in their fixed order: archive, log banner, resolution
// list, then the player's settings and scene list, and the run. Options from
// the command line replace the fixed names; with none the run is the fixed one.
#include "player/launcher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "base/keep_going.h"
#include "data/content.h"
#include "data/files.h"
#include "data/memory.h"
#include "music/music.h"
#include "music/sound.h"
#include "player/controller.h"
#include "base/log.h"
#include "player/window.h"

const Resolution kResolutions[kResolutionCount] = {
    {"320x240", 320, 240}, {"512x384", 512, 384},   {"640x480", 640, 480},
    {"800x600", 800, 600}, {"1024x768", 1024, 768},
};

namespace {
struct LauncherState {
    bool running = false;
    int selection = -1;
};
LauncherState g;

void openStartArchive(const LaunchOptions& options) {
    if (options.archiveGiven) {
        if (options.archive.empty()) return;
        if (openArchive(options.archive.c_str()) != 0)
            logPrint("Archive %.150s not opened: files come from the disk", options.archive.c_str());
        return;
    }
    // Scenes named on the command line are loose files unless an archive is named.
    if (!options.scenes.empty()) return;
    openArchive(kDefaultArchive);
}
}  // namespace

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
    if (g.selection >= 0 && g.selection < kResolutionCount) {
        window.width = kResolutions[g.selection].width;
        window.height = kResolutions[g.selection].height;
    }
    if (options.scenes.empty()) {
        sceneListAdd(kDefaultScene);
    } else {
        for (const std::string& scene : options.scenes)
            if (sceneListAdd(scene.c_str()) != 0) logPrint("Scene %.160s not added", scene.c_str());
    }
    if (!options.musicGiven)
        setMusicFile(kDefaultMusic);
    else if (!options.music.empty())
        setMusicFile(options.music.c_str());
    resetTracker();
    if (headless) {
        // Frames are written far from real time: the music is loaded as in a
        // live run but plays on no device, whatever the machine has.
        setSoundEnabled(false);
        setHeadlessRender(options.renderFolder.c_str(), options.frames, options.fps);
    }
    return playerRun();
}

// The loaders' additions the user asked for: a content directory and the
// keep-going mode. Neither changes a load that the fixed rules satisfy.
static void applyLoadingOptions(const LaunchOptions& options) {
    setKeepGoing(options.keepGoing);
    setContentDirectory(options.contentDir.c_str());
    struct stat st;
    if (!options.contentDir.empty() && (stat(options.contentDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        logPrint("Content folder %.150s not found", options.contentDir.c_str());
}

int launcherRun(const LaunchOptions& options) {
    applyLoadingOptions(options);
    openStartArchive(options);
    g.running = true;
    launcherInit(options);
    int status = launcherStart(options);
    g.running = false;
    setProgress(0);
    return status;
}
