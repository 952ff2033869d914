// The audio output device: one SDL2 device playing signed 16-bit stereo at the
// rate asked for, fed by a render function that runs on SDL's audio thread.
// When no real device opens, the dummy driver stands in so the show runs
// silently; the render function and its user pointer never change while open.
#pragma once
#include <cstdint>

// Fills `frameCount` interleaved stereo frames. Runs on the audio thread with
// the device lock held, so it must not block or log.
using AudioRenderFunction = void (*)(void* user, int16_t* frames, int frameCount);

enum class AudioOutput { kNone, kDevice, kDummy };

// kOk when a device (real or dummy) plays, kErrGeneral when none could be opened.
int audioDeviceOpen(int rate, AudioRenderFunction render, void* user);
void audioDeviceClose();
// Keeps the render function from running while the caller changes what it
// reads; a no-op when no device is open.
void audioDeviceLock();
void audioDeviceUnlock();
AudioOutput audioDeviceOutput();
// The SDL driver in use ("disk", "alsa", "dummy", ...), or "" when closed.
const char* audioDeviceDriver();
