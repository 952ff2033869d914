// SDL2 audio output. The device opens unpaused in the format the mixer writes
// (S16 stereo, the rate asked for); SDL converts when the hardware differs.
// Machines without a sound card fail to open a device (with ALSA noise on
// standard error), so the dummy driver is started instead and the show goes on.
#include "platform/audio_device.h"

#include <SDL.h>

#include <cassert>

#include "base/status.h"

namespace {

constexpr int kDeviceFrames = 1024;  // about 23 ms at 44100 Hz

struct AudioDeviceState {
    SDL_AudioDeviceID id = 0;
    bool subsystemStarted = false;  // SDL_InitSubSystem succeeded: undo with SDL_QuitSubSystem
    bool driverStarted = false;     // SDL_AudioInit("dummy") without the subsystem
    AudioOutput output = AudioOutput::kNone;
    AudioRenderFunction render = nullptr;
    void* user = nullptr;
};

AudioDeviceState& state() {
    static AudioDeviceState s;
    return s;
}

void SDLCALL deviceCallback(void* userdata, Uint8* stream, int length) {
    AudioDeviceState& s = *static_cast<AudioDeviceState*>(userdata);
    s.render(s.user, reinterpret_cast<int16_t*>(stream), length / int(2 * sizeof(int16_t)));
}

SDL_AudioDeviceID openDevice(int rate) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = deviceCallback;
    want.userdata = &state();
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to whatever the hardware takes, so the
    // render function always sees exactly the format above.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

int audioDeviceOpen(int rate, AudioRenderFunction render, void* user) {
    assert(render && "audioDeviceOpen needs a render function");
    AudioDeviceState& s = state();
    assert(s.id == 0 && "close the audio device before opening it again");
    s.render = render;
    s.user = user;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        s.subsystemStarted = true;
        s.id = openDevice(rate);
        if (s.id) s.output = AudioOutput::kDevice;
    }
    if (!s.id) {
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") == 0) {
            s.driverStarted = !s.subsystemStarted;
            s.id = openDevice(rate);
            if (s.id) s.output = AudioOutput::kDummy;
        }
    }
    if (!s.id) {
        audioDeviceClose();
        return kErrGeneral;
    }
    SDL_PauseAudioDevice(s.id, 0);
    return 0;
}

void audioDeviceClose() {
    AudioDeviceState& s = state();
    if (s.id) SDL_CloseAudioDevice(s.id);
    if (s.subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (s.driverStarted) SDL_AudioQuit();
    s = AudioDeviceState();
}

void audioDeviceLock() {
    if (state().id) SDL_LockAudioDevice(state().id);
}

void audioDeviceUnlock() {
    if (state().id) SDL_UnlockAudioDevice(state().id);
}

AudioOutput audioDeviceOutput() { return state().output; }

const char* audioDeviceDriver() {
    if (!state().id) return "";
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}
