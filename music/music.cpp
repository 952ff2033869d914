// The music player: loads the named file through loadFile, offers it to the
// sound layer first as a tracker module and then as a sample stream, and keeps
// its bytes allocated until musicStop. A failure is logged and returned; the
// show always goes on, with or without music. The module's state lives from
// musicSetup to musicShutdown.
#include "music/music.h"

#include <string>

#include "base/log.h"
#include "base/status.h"
#include "base/text.h"
#include "data/files.h"
#include "music/sound.h"

namespace {

constexpr int kOutputRate = kMusicOutputRate;
constexpr int kVoices = 32;
constexpr unsigned kInitFlags = 0;
constexpr unsigned kMusicStreamMode =
    kStreamLoopOff | kStreamRaw8Bits | kStreamRawMono | kStreamFromMemory | kStreamAccurateLength;
static_assert(kMusicStreamMode == 0x28029, "the music stream is opened with mode 0x28029");

const char* const kLoadingLine = "Loading audio file";
const char* const kErrorLine = "Error while opening audio file";

struct MusicState {
    Text192 name;
    // A name longer than the field is kept whole nowhere: loading its cut
    // form could open a different file, so such a name fails to load.
    bool nameTooLong;
    bool diskFirst;
    bool optional;
    FileBuffer file;
    SoundSong* song;
    SoundStream* stream;
};

MusicState& state() {
    static MusicState s;
    return s;
}

bool hasName() { return !state().name.empty() || state().nameTooLong; }

int failToOpen() {
    logPrint("%s", kErrorLine);
    return kErrOpen;
}

int loadMusicFile(MusicState& s, FileSource* files) {
    if (s.diskFirst && loadDiskFile(&s.file, s.name.c_str()) == kOk) return kOk;
    return loadFile(&s.file, s.name.s, Text192::kCapacity, files);
}

// The optional music is read from the disk only, as named or below DATAS, and
// its absence is not an error.
int loadOptionalMusic(MusicState& s) {
    if (loadDiskFile(&s.file, s.name.c_str()) == kOk) return kOk;
    std::string below = std::string("DATAS\\") + s.name.c_str();
    if (loadDiskFile(&s.file, below.c_str()) == kOk) return kOk;
    return kErrOpen;
}

uint32_t toMs(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 4294967.0) return 0xFFFFFFFFu;
    return uint32_t(seconds * 1000.0 + 0.5);
}

}  // namespace

void musicSetup(const MusicConfig& config) {
    musicShutdown();
    MusicState& s = state();
    s.nameTooLong = !s.name.set(config.name ? config.name : "");
    s.diskFirst = config.diskFirst;
    s.optional = config.optional;
}

void musicShutdown() {
    MusicState& s = state();
    soundClose();
    freeFileBuffer(&s.file);
    s = MusicState{};
}

int musicStart(FileSource* files) {
    MusicState& s = state();
    if (!hasName()) return kErrGeneral;
    bool loaded = false;
    if (s.optional && !s.nameTooLong) {
        if (loadOptionalMusic(s) != kOk) {
            logPrint("No music: %s not found (--music FILE chooses one)", s.name.c_str());
            return kErrOpen;
        }
        loaded = true;
    }
    logPrint("%s", kLoadingLine);
    if (s.nameTooLong) return failToOpen();
    if (!loaded && loadMusicFile(s, files) != kOk) return failToOpen();
    soundInit(kOutputRate, kVoices, kInitFlags);
    soundSetPaused(false);
    s.stream = nullptr;
    s.song = songLoadMemory(s.file.data, s.file.size);
    if (s.song) {
        songPlay(s.song);
        return kOk;
    }
    s.stream = streamOpenFile(s.file.data, kMusicStreamMode, s.file.size);
    streamPlay(kSoundAnyChannel, s.stream);
    if (s.stream) return kOk;
    return failToOpen();
}

int musicStop() {
    MusicState& s = state();
    if (!hasName()) return kErrGeneral;
    if (s.song) {
        songStop(s.song);
    } else if (s.stream) {
        streamClose(s.stream);
    }
    soundClose();  // frees the song, and any stream still open
    s.song = nullptr;
    s.stream = nullptr;
    freeFileBuffer(&s.file);
    return kOk;
}

void musicPause(bool paused) { soundSetPaused(paused); }

void musicSeek(uint32_t ms) {
    MusicState& s = state();
    double seconds = ms / 1000.0;
    if (s.song)
        songSeek(s.song, seconds);
    else if (s.stream)
        streamSeek(s.stream, seconds);
}

uint32_t musicPosition() {
    const MusicState& s = state();
    if (s.song) return toMs(songPosition(s.song));
    if (s.stream) return toMs(streamPosition(s.stream));
    return 0;
}

uint32_t musicLength() {
    const MusicState& s = state();
    if (s.song) return toMs(songLength(s.song));
    if (s.stream) return toMs(streamLength(s.stream));
    return 0;
}

void musicRender(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    soundMix(out, frames);
}

MusicKind musicKind() {
    const MusicState& s = state();
    if (s.song) return MusicKind::kSong;
    if (s.stream) return MusicKind::kStream;
    return MusicKind::kNone;
}

