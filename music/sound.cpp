// The sound layer behind the music player. Modules are parsed by libopenmpt
// (which copies what it needs); streams are decoded by libsndfile through a
// virtual reader over the caller's bytes, then resampled to the output rate by
// an SDL audio stream. The voice table is the only state the audio thread
// reads: the player's thread changes it under the device lock, and frees a
// song or stream only after taking it out of the table.
#include "music/sound.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "platform/audio_device.h"

struct SoundSong {
    openmpt_module* module;
    bool started;    // played before: rewind on the next play
    double base;     // the position of the last start or seek, in seconds
    uint64_t mixed;  // frames mixed since then
};

struct SoundStream {
    const uint8_t* data;  // the caller's bytes, read in place
    sf_count_t size;
    sf_count_t position;  // may pass the end, as a file position may
    SNDFILE* file;
    SF_INFO info;
    bool loop;
    bool started;
    bool decoderDone;      // no more frames will be put into the converter
    bool readSinceRewind;  // a looping stream that yields nothing must still end
    SDL_AudioStream* converter;
    std::vector<int16_t> decoded;  // one block of frames in the file's channels
    std::vector<int16_t> stereo;   // the same block as stereo
    double base;                   // the position of the last start or seek, in seconds
    uint64_t mixed;                // frames mixed since then
};

namespace {

constexpr int kMixFrames = 512;
constexpr int kDecodeFrames = 1024;
constexpr int kMinOutputRate = 8000;
constexpr int kMaxOutputRate = 192000;
// Real audio files range from 4000 Hz telephone sound to 384000 Hz masters; a
// damaged header outside this range would make the resampler ask for absurd
// amounts of memory per decoded block, so such streams are refused.
constexpr int kMinStreamRate = 1000;
constexpr int kMaxStreamRate = 768000;
// Up to 7.1, the widest layout WAV, Vorbis and FLAC files name; more channels
// than that in a music file is a damaged header.
constexpr int kMaxStreamChannels = 8;

// A voice number that names no voice (lookups that found none).
constexpr int kNoVoice = -1;
// libsndfile's own answer for a seek it cannot make.
constexpr sf_count_t kSeekRefused = -1;

const char* const kSoundOff = "Sound is off";
const char* const kNoDevice = "No audio device: sound is off";

struct Voice {
    SoundSong* song;
    SoundStream* stream;
};

struct SoundState {
    bool enabled = true;
    bool initialised = false;
    bool paused = false;
    bool offLogged = false;
    int rate = 0;
    int voiceCount = 0;
    Voice voices[kSoundMaxChannels] = {};
    std::vector<SoundSong*> songs;
    std::vector<SoundStream*> streams;
};

SoundState& state() {
    static SoundState s;
    return s;
}

// Holds the device lock for one scope; harmless without a device.
struct VoiceLock {
    VoiceLock() { audioDeviceLock(); }
    ~VoiceLock() { audioDeviceUnlock(); }
};

void logSoundOff(const char* line) {
    SoundState& s = state();
    if (s.offLogged) return;
    s.offLogged = true;
    logPrint("%s", line);
}

// --- virtual reader over the stream's bytes ---------------------------------

sf_count_t memoryLength(void* user) { return static_cast<SoundStream*>(user)->size; }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    SoundStream* s = static_cast<SoundStream*>(user);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return kSeekRefused;
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->size;
    // A damaged header can ask for any offset: refuse what would overflow or
    // land before the start, as a file would.
    if (offset > 0 && offset > std::numeric_limits<sf_count_t>::max() - base) return kSeekRefused;
    if (base + offset < 0) return kSeekRefused;
    s->position = base + offset;
    return s->position;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    SoundStream* s = static_cast<SoundStream*>(user);
    if (count <= 0 || s->position >= s->size) return 0;
    sf_count_t n = std::min(count, s->size - s->position);
    memcpy(out, s->data + s->position, size_t(n));
    s->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* user) { return static_cast<SoundStream*>(user)->position; }

SF_VIRTUAL_IO gMemoryIo = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};

// --- rendering (audio thread) -------------------------------------------------

int renderSong(SoundSong* song, int16_t* out, int frames) {
    return int(openmpt_module_read_interleaved_stereo(song->module, state().rate, size_t(frames), out));
}

// Decodes one block into the converter; false when the stream has ended or a
// decoding error stopped it (either way the music ends, the show goes on).
bool decodeBlock(SoundStream* s) {
    int channels = s->info.channels;
    sf_count_t got = sf_readf_short(s->file, s->decoded.data(), kDecodeFrames);
    if (got <= 0 && s->loop && s->readSinceRewind && sf_seek(s->file, 0, SEEK_SET) == 0) {
        s->readSinceRewind = false;
        got = sf_readf_short(s->file, s->decoded.data(), kDecodeFrames);
    }
    if (got <= 0) return false;
    s->readSinceRewind = true;
    for (sf_count_t i = 0; i < got; ++i) {
        const int16_t* frame = &s->decoded[size_t(i * channels)];
        // Mono goes to both sides; with more channels the first two are the
        // front left and right in WAV, Vorbis and FLAC order.
        s->stereo[size_t(2 * i)] = frame[0];
        s->stereo[size_t(2 * i + 1)] = channels > 1 ? frame[1] : frame[0];
    }
    return SDL_AudioStreamPut(s->converter, s->stereo.data(), int(got) * 4) == 0;
}

// SDL 2.26's resampler keeps back 512 frames of its input when it raises the
// rate and about 513 frames of its output when it lowers it, even at a flush:
// a 22050 Hz file lost its last 23 ms. Silence after the last block pushes the
// real tail out.
bool pushResamplerTail(SoundStream* s) {
    int rate = s->info.samplerate;
    if (rate == state().rate) return true;
    int64_t tail = 512 + (int64_t(520) * rate + state().rate - 1) / state().rate;
    std::fill(s->stereo.begin(), s->stereo.end(), int16_t(0));
    while (tail > 0) {
        int n = int(std::min<int64_t>(tail, kDecodeFrames));
        if (SDL_AudioStreamPut(s->converter, s->stereo.data(), n * 4) != 0) return false;
        tail -= n;
    }
    return true;
}

int renderStream(SoundStream* s, int16_t* out, int frames) {
    int wanted = frames * 4;
    while (!s->decoderDone && SDL_AudioStreamAvailable(s->converter) < wanted) {
        if (!decodeBlock(s)) {
            pushResamplerTail(s);
            SDL_AudioStreamFlush(s->converter);
            s->decoderDone = true;
        }
    }
    int got = SDL_AudioStreamGet(s->converter, out, wanted);
    return got > 0 ? got / 4 : 0;
}

void deviceRender(void*, int16_t* frames, int frameCount) { soundMix(frames, frameCount); }

// --- handles (player thread) ------------------------------------------------

template <class T>
bool known(const std::vector<T*>& list, const T* handle) {
    return handle && std::find(list.begin(), list.end(), handle) != list.end();
}

int voiceOf(const SoundSong* song, const SoundStream* stream) {
    SoundState& s = state();
    for (int v = 0; v < s.voiceCount; ++v) {
        if ((song && s.voices[v].song == song) || (stream && s.voices[v].stream == stream)) return v;
    }
    return kNoVoice;
}

int freeVoice() {
    SoundState& s = state();
    for (int v = 0; v < s.voiceCount; ++v) {
        if (!s.voices[v].song && !s.voices[v].stream) return v;
    }
    return kNoVoice;
}

void destroySong(SoundSong* song) {
    openmpt_module_destroy(song->module);
    delete song;
}

void destroyStream(SoundStream* stream) {
    sf_close(stream->file);
    SDL_FreeAudioStream(stream->converter);
    delete stream;
}

void quietLog(const char*, void*) {}

// Rewinds a stream and gives it a fresh converter to the output rate.
bool prepareStream(SoundStream* stream) {
    if (stream->started && sf_seek(stream->file, 0, SEEK_SET) != 0) return false;
    stream->started = true;
    stream->decoderDone = false;
    stream->readSinceRewind = false;
    SDL_FreeAudioStream(stream->converter);
    stream->converter =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, stream->info.samplerate, AUDIO_S16SYS, 2, state().rate);
    stream->base = 0;
    stream->mixed = 0;
    return stream->converter != nullptr;
}

// The voice that plays `song` or `stream`, given one when it has none (it had
// ended); kNoVoice when every voice is busy. Called under the voice lock.
int voiceFor(SoundSong* song, SoundStream* stream) {
    int v = voiceOf(song, stream);
    if (v != kNoVoice) return v;
    v = freeVoice();
    if (v == kNoVoice) return kNoVoice;
    state().voices[v] = Voice{song, stream};
    return v;
}

void endVoiceOf(const SoundSong* song, const SoundStream* stream) {
    int v = voiceOf(song, stream);
    if (v != kNoVoice) state().voices[v] = Voice{};
}

}  // namespace

void soundSetup(const SoundConfig& config) {
    soundShutdown();
    state().enabled = config.enabled;
}
bool soundEnabled() { return state().enabled; }
bool soundInitialised() { return state().initialised; }

int soundInit(int rate, int channels, unsigned flags) {
    (void)flags;  // no flags are defined
    SoundState& s = state();
    if (s.initialised) return kOk;
    if (rate < kMinOutputRate || rate > kMaxOutputRate) return kErrBadValue;
    if (channels < 1 || channels > kSoundMaxChannels) return kErrBadValue;
    s.rate = rate;
    s.voiceCount = channels;
    for (Voice& voice : s.voices) voice = Voice{};
    s.initialised = true;
    if (!s.enabled) {
        logSoundOff(kSoundOff);
        return kOk;
    }
    if (audioDeviceOpen(rate, deviceRender, nullptr) != kOk || audioDeviceOutput() == AudioOutput::kDummy) {
        logSoundOff(kNoDevice);
    }
    return kOk;
}

int soundClose() {
    SoundState& s = state();
    {
        VoiceLock lock;
        for (Voice& voice : s.voices) voice = Voice{};
    }
    audioDeviceClose();
    for (SoundSong* song : s.songs) destroySong(song);
    for (SoundStream* stream : s.streams) destroyStream(stream);
    s.songs.clear();
    s.streams.clear();
    s.initialised = false;
    return kOk;
}

void soundShutdown() {
    soundClose();
    state().paused = false;
    state().enabled = true;
    state().offLogged = false;
}

SoundSong* songLoadMemory(const void* data, int length) {
    if (!data || length <= 0) return nullptr;
    // Without dither the rendering of a module is the same on every run.
    const openmpt_module_initial_ctl ctls[] = {{"dither", "0"}, {nullptr, nullptr}};
    openmpt_module* module = openmpt_module_create_from_memory2(
        data, size_t(length), quietLog, nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr, ctls);
    if (!module) return nullptr;
    SoundSong* song = new SoundSong{module, false, 0.0, 0};
    state().songs.push_back(song);
    return song;
}

int songPlay(SoundSong* song) {
    SoundState& s = state();
    if (!known(s.songs, song)) return kErrUnknownHandle;
    if (!s.initialised) return kErrNotStarted;
    VoiceLock lock;
    if (voiceOf(song, nullptr) != kNoVoice) return kOk;
    int v = freeVoice();
    if (v == kNoVoice) return kErrBusy;
    if (song->started) openmpt_module_set_position_seconds(song->module, 0.0);
    song->started = true;
    song->base = 0;
    song->mixed = 0;
    s.voices[v].song = song;
    return kOk;
}

int songStop(SoundSong* song) {
    SoundState& s = state();
    if (!known(s.songs, song)) return kErrUnknownHandle;
    VoiceLock lock;
    int v = voiceOf(song, nullptr);
    if (v != kNoVoice) s.voices[v] = Voice{};
    return kOk;
}

SoundStream* streamOpenFile(const void* data, unsigned mode, int length) {
    // Streams are only ever opened over bytes in memory; a file name is not
    // taken, so nothing outside the loaded bytes is ever read.
    if (!data || length <= 0 || !(mode & kStreamFromMemory)) return nullptr;
    SoundStream* stream = new SoundStream{};
    stream->data = static_cast<const uint8_t*>(data);
    stream->size = length;
    stream->loop = (mode & kStreamLoopNormal) && !(mode & kStreamLoopOff);
    stream->file = sf_open_virtual(&gMemoryIo, SFM_READ, &stream->info, stream);
    bool usable = stream->file && stream->info.channels >= 1 && stream->info.channels <= kMaxStreamChannels &&
                  stream->info.samplerate >= kMinStreamRate && stream->info.samplerate <= kMaxStreamRate;
    if (!usable) {
        destroyStream(stream);
        return nullptr;
    }
    stream->decoded.resize(size_t(kDecodeFrames) * size_t(stream->info.channels));
    stream->stereo.resize(size_t(kDecodeFrames) * 2);
    state().streams.push_back(stream);
    return stream;
}

int streamPlay(int channel, SoundStream* stream) {
    SoundState& s = state();
    if (!known(s.streams, stream)) return kErrUnknownHandle;
    if (!s.initialised) return kErrNotStarted;
    if (channel != kSoundAnyChannel && (channel < 0 || channel >= s.voiceCount)) return kErrBadValue;
    VoiceLock lock;
    int current = voiceOf(nullptr, stream);
    if (current != kNoVoice) return current;
    int v = channel == kSoundAnyChannel ? freeVoice() : channel;
    if (v == kNoVoice || s.voices[v].song || s.voices[v].stream) return kErrBusy;
    if (!prepareStream(stream)) return kErrMemory;
    s.voices[v].stream = stream;
    return v;
}

int streamClose(SoundStream* stream) {
    SoundState& s = state();
    if (!known(s.streams, stream)) return kErrUnknownHandle;
    {
        VoiceLock lock;
        int v = voiceOf(nullptr, stream);
        if (v != kNoVoice) s.voices[v] = Voice{};
    }
    s.streams.erase(std::find(s.streams.begin(), s.streams.end(), stream));
    destroyStream(stream);
    return kOk;
}

void soundSetPaused(bool paused) {
    VoiceLock lock;
    state().paused = paused;
}

bool soundPaused() { return state().paused; }

int songSeek(SoundSong* song, double seconds) {
    SoundState& s = state();
    if (!known(s.songs, song)) return kErrUnknownHandle;
    if (!s.initialised) return kErrNotStarted;
    VoiceLock lock;
    song->started = true;
    song->mixed = 0;
    double length = openmpt_module_get_duration_seconds(song->module);
    if (!(seconds >= 0)) seconds = 0;
    if (seconds >= length) {
        endVoiceOf(song, nullptr);
        song->base = length;
        return kOk;
    }
    if (voiceFor(song, nullptr) == kNoVoice) return kErrBusy;
    // The module goes to the start of the row playing at that time.
    song->base = openmpt_module_set_position_seconds(song->module, seconds);
    return kOk;
}

int streamSeek(SoundStream* stream, double seconds) {
    SoundState& s = state();
    if (!known(s.streams, stream)) return kErrUnknownHandle;
    if (!s.initialised) return kErrNotStarted;
    VoiceLock lock;
    if (!stream->started && !prepareStream(stream)) return kErrMemory;
    if (!(seconds >= 0)) seconds = 0;
    double length = streamLength(stream);
    stream->mixed = 0;
    if (seconds >= length) {
        endVoiceOf(nullptr, stream);
        stream->base = length;
        return kOk;
    }
    sf_count_t frame = sf_count_t(seconds * stream->info.samplerate);
    if (sf_seek(stream->file, frame, SEEK_SET) < 0) return kErrGeneral;
    SDL_AudioStreamClear(stream->converter);
    stream->decoderDone = false;
    stream->readSinceRewind = true;
    stream->base = double(frame) / stream->info.samplerate;
    return voiceFor(nullptr, stream) == kNoVoice ? kErrBusy : kOk;
}

double songPosition(const SoundSong* song) {
    SoundState& s = state();
    if (!known(s.songs, song) || s.rate <= 0) return 0;
    VoiceLock lock;
    return song->base + double(song->mixed) / s.rate;
}

double streamPosition(const SoundStream* stream) {
    SoundState& s = state();
    if (!known(s.streams, stream) || s.rate <= 0) return 0;
    VoiceLock lock;
    return stream->base + double(stream->mixed) / s.rate;
}

double songLength(const SoundSong* song) {
    if (!known(state().songs, song)) return 0;
    return openmpt_module_get_duration_seconds(song->module);
}

double streamLength(const SoundStream* stream) {
    if (!known(state().streams, stream) || stream->info.samplerate <= 0) return 0;
    return double(stream->info.frames) / stream->info.samplerate;
}

void soundMix(int16_t* out, int frameCount) {
    SoundState& s = state();
    if (s.paused) {
        std::fill(out, out + 2 * std::max(frameCount, 0), int16_t(0));
        return;
    }
    int32_t sum[kMixFrames * 2];
    int16_t voiceFrames[kMixFrames * 2];
    while (frameCount > 0) {
        int n = std::min(frameCount, kMixFrames);
        std::fill(sum, sum + 2 * n, 0);
        for (int v = 0; v < s.voiceCount; ++v) {
            Voice& voice = s.voices[v];
            if (!voice.song && !voice.stream) continue;
            int got = voice.song ? renderSong(voice.song, voiceFrames, n)
                                 : renderStream(voice.stream, voiceFrames, n);
            if (voice.song) voice.song->mixed += uint64_t(got);
            if (voice.stream) voice.stream->mixed += uint64_t(got);
            for (int i = 0; i < 2 * got; ++i) sum[i] += voiceFrames[i];
            if (got < n) voice = Voice{};  // the song or stream has ended
        }
        for (int i = 0; i < 2 * n; ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
        out += 2 * n;
        frameCount -= n;
    }
}

bool songPlaying(const SoundSong* song) {
    if (!known(state().songs, song)) return false;
    VoiceLock lock;
    return voiceOf(song, nullptr) != kNoVoice;
}

bool streamPlaying(const SoundStream* stream) {
    if (!known(state().streams, stream)) return false;
    VoiceLock lock;
    return voiceOf(nullptr, stream) != kNoVoice;
}

int soundPlayingVoices() {
    SoundState& s = state();
    VoiceLock lock;
    int count = 0;
    for (int v = 0; v < s.voiceCount; ++v) count += (s.voices[v].song || s.voices[v].stream) ? 1 : 0;
    return count;
}
