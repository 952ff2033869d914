// The window layer: the player window, its OpenGL context and the main loop
// that drives the four player callbacks. Two back ends share one call order:
// an SDL2 window (live play) and an offscreen context that renders a fixed
// number of frames against a simulated clock and writes each as a Targa file.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"

struct PlayerWindow {
    Text768 title;
    int width;
    int height;
    int fullScreen;
    void* handle;
};

using PlayerCallback = void (*)();
using PlayerKeyCallback = void (*)(int key);
using TickSource = uint32_t (*)();

PlayerWindow& playerWindow();
int setInitCallback(PlayerCallback callback);
int setFrameCallback(PlayerCallback callback);
int setShutdownCallback(PlayerCallback callback);
int setKeyCallback(PlayerKeyCallback callback);
// kOk after a run; kErrGeneral when the window or context cannot be set up (no
// callback has run then); kErrWrite when a headless frame could not be written (the run was
// shut down normally after that frame).
int windowRun();
void setViewport(int width, int height);
// Live play: switches between full-screen and a window of the player's size
// (PlayerWindow.fullScreen follows). Nothing happens without a window.
void windowToggleFullScreen();
// Ends the loop after the current pass (the Escape key and closing the window
// do this).
void windowRequestQuit();

// The millisecond tick count the controller reads (a 32-bit counter that wraps
// after about 49.7 days). By default the monotonic system clock; tests and the
// headless mode install their own source; nullptr restores the system clock.
uint32_t getTickCount();
void setTickSource(TickSource source);

constexpr uint32_t kHeadlessClockStart = 10000;
constexpr int kMaxHeadlessFrames = 1000000;
constexpr int kMaxHeadlessFps = 1000;
constexpr int kFallbackFps = 25;  // when neither --fps nor a loaded first scene gives a rate

// Called after each frame (a headless one once written, a live one once on
// screen) with its number, counting from 0; tests and checks follow the show
// frame by frame through it.
using FrameObserver = void (*)(int frame);

// Headless rendering: windowRun renders `frames` frames into an offscreen
// context of the PlayerWindow size, advancing the tick count by 1000 / fps ms
// per frame from `clockStart`, and writes frame_00000.tga ... into `folder`
// (created with the folders above it when missing). `frames` 0 renders the
// whole show once and `fps` 0 takes the first scene's rate: both are settled
// by setHeadlessShowLength once the scenes are loaded.
struct HeadlessConfig {
    std::string folder;  // "" for the SDL window
    int frames = 0;
    int fps = 0;
    // Non-empty: the frames as one YUV4MPEG2 stream to this path ("-":
    // standard output) instead of Targa files.
    std::string video;
    // Non-empty: the stream piped into `ffmpeg` (the program's full name),
    // which writes this finished video with the rendered sound.
    std::string encoded;
    std::string ffmpeg;
    bool png = false;  // PNG frames instead of Targa files
    // Non-empty: the music of the rendered span as this WAV file, exactly
    // frames / fps seconds at kMusicOutputRate, mixed without any audio
    // device, written and closed before the first frame goes out.
    std::string audio;
    // The simulated clock's first tick: a start just below 2^32 plays the
    // show across the counter's wrap-around.
    uint32_t clockStart = kHeadlessClockStart;
    // false renders every frame without writing it (long soak runs).
    bool writeFrames = true;
};

// The window module's state for a run, from windowSetup (the window record,
// the headless settings, the observer) to windowShutdown (which clears them,
// the callbacks and the tick source). windowSetup refuses, with kErrBadValue,
// a headless folder of "" or counts outside 0 .. kMaxHeadlessFrames and
// 0 .. kMaxHeadlessFps.
struct WindowConfig {
    int width = 0;
    int height = 0;
    bool fullScreen = false;
    const char* title = "";
    bool headless = false;
    HeadlessConfig render;
    FrameObserver observer = nullptr;
};
int windowSetup(const WindowConfig& config);
void windowShutdown();
// The loaded show's length in ms and its first scene's rate (0 when it has
// none): a render of the whole show gets ceil(length x fps / 1000) frames,
// every frame whose time falls within the show, and at least one.
void setHeadlessShowLength(uint32_t showMs, int sceneFps);
// The frame count and rate the render will use (after setHeadlessShowLength).
int headlessFrameCount();
int headlessFps();
// Refuses a window or frame size the OpenGL implementation cannot draw into
// (its maximum viewport), with a log line; the context must be current.
bool viewportHolds(int width, int height);
bool windowIsHeadless();
