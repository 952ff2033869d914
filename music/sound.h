// The sound layer: plays tracker modules (XM, MOD, S3M, IT, ...) and sample
// streams (WAV, OGG/Vorbis, FLAC, MP3) from bytes in memory through the audio
// device, mixed into 16-bit stereo on the device's thread. Songs and streams
// belong to the layer until soundClose, which stops and frees every one still
// open; a stream reads its bytes while it plays, so they must outlive it.
#pragma once
#include <cstdint>

struct SoundSong;
struct SoundStream;

// Stream mode bits. The music player passes 0x28029: loop off, the raw-sample
// hints 8-bit and mono, from memory, accurate length.
constexpr unsigned kStreamLoopOff = 0x1;
constexpr unsigned kStreamLoopNormal = 0x2;
constexpr unsigned kStreamRaw8Bits = 0x8;  // raw sample hints: decoded formats
constexpr unsigned kStreamRawMono = 0x20;  // carry their own, so these are ignored
constexpr unsigned kStreamFromMemory = 0x8000;
constexpr unsigned kStreamAccurateLength = 0x20000;  // lengths are always exact here

constexpr int kSoundAnyChannel = -1;
constexpr int kSoundMaxChannels = 64;

// The layer's settings for a run, from soundSetup to soundShutdown (which
// closes everything and restores the defaults: sound on, nothing logged yet).
struct SoundConfig {
    // Off: soundInit opens no device (the log says so once) and nothing is
    // heard; songs and streams still load, play and stop, so callers behave
    // the same. For the recording mode and for tests.
    bool enabled = true;
};
void soundSetup(const SoundConfig& config);
void soundShutdown();
bool soundEnabled();

// Opens the output at `rate` Hz with `channels` voices (1 to kSoundMaxChannels);
// no flags are defined, any value is accepted. kOk, or kErrBadValue for a bad
// rate or channel count. Without any audio device it still returns kOk and
// stays silent.
int soundInit(int rate, int channels, unsigned flags);
// Stops every voice, closes the device and frees every song and stream.
int soundClose();

// A tracker module parsed from `length` bytes (copied), or nullptr when the
// bytes are not a module.
SoundSong* songLoadMemory(const void* data, int length);
// Starts the song from its beginning on a free voice: kOk, kErrNotStarted
// before soundInit, kErrBusy when every voice is busy, kErrUnknownHandle for a
// handle the layer does not hold. A song already playing goes on.
int songPlay(SoundSong* song);
int songStop(SoundSong* song);

// A sample stream over `length` bytes at `data` (mode must hold
// kStreamFromMemory; the bytes are read in place while it plays), or nullptr
// when no decoder takes them.
SoundStream* streamOpenFile(const void* data, unsigned mode, int length);
// Plays the stream on `channel`, or on any free one with kSoundAnyChannel.
// Returns the channel, or kErrBadValue (no such channel), kErrBusy (the
// channel or every channel in use), kErrUnknownHandle, kErrNotStarted, or
// kErrMemory (no converter to the output rate).
int streamPlay(int channel, SoundStream* stream);
// Stops the stream and frees it: kOk, or kErrUnknownHandle.
int streamClose(SoundStream* stream);

// Paused: the mix is silence and no song or stream moves on, until resumed.
void soundSetPaused(bool paused);
bool soundPaused();

// Moves a song or stream to `seconds` from its start, playing it again on a
// free voice when it had ended. A time at or past its end ends it (silence),
// as playing it out would have. kOk, kErrNotStarted, kErrBusy (no free
// voice), kErrUnknownHandle, or kErrGeneral when the stream cannot seek.
int songSeek(SoundSong* song, double seconds);
int streamSeek(SoundStream* stream, double seconds);
// Where the next mixed frame of it lies, in seconds from its start.
double songPosition(const SoundSong* song);
double streamPosition(const SoundStream* stream);
// Its length in seconds (0 when unknown).
double songLength(const SoundSong* song);
double streamLength(const SoundStream* stream);

// Mixes `frameCount` stereo frames of every playing voice into `out`. The
// device calls it on its thread; with sound off, tests call it themselves.
void soundMix(int16_t* out, int frameCount);

// For tests and diagnostics.
bool songPlaying(const SoundSong* song);
bool streamPlaying(const SoundStream* stream);
int soundPlayingVoices();
bool soundInitialised();
