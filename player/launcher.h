// Start-up: opens the archive, keeps the launcher's settings (the resolution
// list, the scene list, the music name) and runs the player. On Linux there is
// no dialog: the log list and the progress bar live in base/log.h.
#pragma once
#include "player/command_line.h"

constexpr int kResolutionCount = 5;
constexpr int kDefaultResolution = 2;  // 640x480

struct Resolution {
    const char* name;
    int width;
    int height;
};
extern const Resolution kResolutions[kResolutionCount];

// Opens the default archive as a run without --archive and scenes does:
// QUENDAR.ZLV of the current folder, else beside the program, else the show
// installed with it; loose files when none is there.
void openDefaultArchive();

// The index of a "WxH" text in the resolution list, or -1.
int resolutionIndex(const char* text);
const char* rendererName();

// Runs the whole program for `options`; returns 0, or negative when an
// archive named with --archive cannot be opened or is not DAT1 (nothing else
// runs then), when the window could not be set up, when a frame could not be
// written, or when a headless run had scenes that did not load.
int launcherRun(const LaunchOptions& options);
void launcherInit(const LaunchOptions& options);
int launcherStart(const LaunchOptions& options);
// The resolution list's selection while the launcher runs, -1 otherwise.
int launcherSelection();
