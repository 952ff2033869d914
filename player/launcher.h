// Start-up: opens the archive, keeps the launcher's settings (the resolution
// list, the scene list, the music name) and runs the player. On Linux there is
// no dialog: the log list and the progress bar live in base/log.h.
#pragma once
#include "player/command_line.h"
#include "player/window.h"

struct Archive;

constexpr int kResolutionCount = 5;
constexpr int kDefaultResolution = 2;  // 640x480

struct Resolution {
    const char* name;
    int width;
    int height;
};
extern const Resolution kResolutions[kResolutionCount];

// Opens the default archive into `archive` as a run without --archive and
// scenes does: QUENDAR.ZLV of the current folder, else beside the program,
// else the show installed with it; loose files when none is there.
void openDefaultArchive(Archive* archive);

// The index of a "WxH" text in the resolution list, or kNoResolution.
constexpr int kNoResolution = -1;
int resolutionIndex(const char* text);
const char* rendererName();

// What a tool or a test adds to a run besides the command line: a frame
// observer, and for a headless run the simulated clock's start and whether
// frames are written at all (long soak runs render without writing).
struct RunHooks {
    FrameObserver observer = nullptr;
    uint32_t clockStart = kHeadlessClockStart;
    bool writeFrames = true;
};

// Runs the whole program for `options`; returns kOk, or negative when an
// archive named with --archive cannot be opened or is not DAT1 (nothing else
// runs then), when the window could not be set up, when a frame could not be
// written, or when a headless run had scenes that did not load.
int launcherRun(const LaunchOptions& options, const RunHooks& hooks = RunHooks());
void launcherInit(const LaunchOptions& options);
// Settles the run configuration from `options` and plays it (playerRun).
int launcherStart(const LaunchOptions& options, const RunHooks& hooks = RunHooks());
// The resolution list's selection while the launcher runs, -1 otherwise.
int launcherSelection();
