// Music playback: one module or sample stream, loaded whole through loadFile
// and played from memory while the scenes play. The file's bytes stay
// allocated from musicStart until musicStop, since a stream plays from them.
#pragma once
#include <cstdint>

#include "data/files.h"

// The rate the music is played and recorded at, in Hz.
constexpr int kMusicOutputRate = 44100;

struct MusicConfig {
    // The music file (at most 191 characters; a longer name fails to load);
    // nullptr or "" means no music.
    const char* name = nullptr;
    // The file is read from the disk when it is there, and only otherwise
    // like every other file (from the open archive): the user named a file on
    // the command line.
    bool diskFirst = false;
    // A file that is not on the disk (as named, or below DATAS) is one line,
    // "No music: NAME not found (--music FILE chooses one)", instead of the
    // loader's error lines: the fixed music of a run of the user's own scenes.
    bool optional = false;
};
// The module's state for a run: musicSetup keeps the name and the rules it is
// looked up by; musicShutdown stops the music, closes the sound layer it
// may have opened, releases the file and forgets the name.
void musicSetup(const MusicConfig& config);
void musicShutdown();
// Loads the music from `files` (nullptr: the disk) and plays it. kOk when the
// music plays, kErrGeneral without a name, kErrOpen when the file cannot be
// loaded or is neither a module nor a stream.
int musicStart(FileSource* files);
// kErrGeneral without a name, else kOk: stops the music, closes the sound
// layer and releases the file.
int musicStop();

// Recording without any audio device (with sound off): mixes the next
// `frames` stereo frames of what is playing into `out`, as the device would
// have; silence once the music has ended or when none plays.
void musicRender(int16_t* out, int frames);

// Pauses and resumes the music where it is.
void musicPause(bool paused);
// Puts the music where a run that started it `ms` milliseconds ago has it:
// that far into it, or silent when it has played out by then (a module or
// stream plays once). Nothing without music.
void musicSeek(uint32_t ms);
// Where the music is, in ms from its start (0 without music); its length.
uint32_t musicPosition();
uint32_t musicLength();

// What musicStart found, for tests and diagnostics.
enum class MusicKind { kNone, kSong, kStream };
MusicKind musicKind();
