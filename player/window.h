// The window layer: the player window, its OpenGL context and the main loop
// that drives the four player callbacks. Two back ends share one call order:
// an SDL2 window (live play) and an offscreen context that renders a fixed
// number of frames against a simulated clock and writes each as a Targa file.
#pragma once

#include <cstdint>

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
// 0 after a run; -1 when the window or context cannot be set up (no callback
// has run then); -4 when a headless frame could not be written (the run was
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

// Headless rendering: windowRun renders `frames` frames into an offscreen
// context of the PlayerWindow size, advancing the tick count by 1000 / fps ms
// per frame from kHeadlessClockStart, and writes frame_00000.tga ... into
// `folder` (created with the folders above it when missing). A null folder
// goes back to the SDL window. `frames` 0 renders the whole show once and
// `fps` 0 takes the first scene's rate: both are settled by
// setHeadlessShowLength once the scenes are loaded.
constexpr uint32_t kHeadlessClockStart = 10000;
constexpr int kMaxHeadlessFrames = 1000000;
constexpr int kMaxHeadlessFps = 1000;
constexpr int kFallbackFps = 25;  // when neither --fps nor a loaded first scene gives a rate
int setHeadlessRender(const char* folder, int frames, int fps);
// The loaded show's length in ms and its first scene's rate (0 when it has
// none): a render of the whole show gets ceil(length x fps / 1000) frames,
// every frame whose time falls within the show, and at least one.
void setHeadlessShowLength(uint32_t showMs, int sceneFps);
// The frame count and rate the render will use (after setHeadlessShowLength).
int headlessFrameCount();
int headlessFps();
// Instead of Targa files, writes the frames as one YUV4MPEG2 stream to `path`
// ("-": standard output); nullptr goes back to Targa files. Call after
// setHeadlessRender.
void setHeadlessVideo(const char* path);
// Instead of the YUV4MPEG2 stream itself, pipes it into `ffmpeg` (the
// program's full name), which writes the finished video `path` with the
// rendered sound; nullptr goes back. Call after setHeadlessRender.
void setHeadlessEncoder(const char* path, const char* ffmpeg);
// PNG frames instead of Targa files in the frame folder.
void setHeadlessPng(bool png);
// Also records the music of the rendered span into the WAV file `path`:
// exactly frames / fps seconds at kMusicOutputRate, mixed without any audio
// device; nullptr for none. The whole file is written and closed before the
// first frame goes out, so a reader that opens it at once finds it complete.
// Call after setHeadlessRender.
void setHeadlessAudio(const char* path);
// Refuses a window or frame size the OpenGL implementation cannot draw into
// (its maximum viewport), with a log line; the context must be current.
bool viewportHolds(int width, int height);
// The simulated clock's first tick (kHeadlessClockStart unless set): a start
// just below 2^32 plays the show across the counter's wrap-around.
void setHeadlessClockStart(uint32_t tick);
// false renders every frame without writing it (long soak runs).
void setHeadlessFrameWriting(bool write);
// Called after each frame (a headless one once written, a live one once on
// screen) with its number, counting from 0; tests and checks follow the show
// frame by frame through it. nullptr for none.
using FrameObserver = void (*)(int frame);
void setFrameObserver(FrameObserver observer);
bool windowIsHeadless();

// Clears the callbacks, the headless settings, the tick source and the
// PlayerWindow record (tests).
void windowReset();
