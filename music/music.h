// Music playback: one module or sample stream, loaded whole through loadFile
// and played from memory while the scenes play. The file's bytes stay
// allocated from musicStart until musicStop, since a stream plays from them.
#pragma once
#include <cstdint>

// The rate the music is played and recorded at, in Hz.
constexpr int kMusicOutputRate = 44100;

// Copies the name of the music file (at most 191 characters); nullptr changes
// nothing, "" means no music.
void setMusicFile(const char* name);
// With `diskFirst` the file is read from the disk when it is there, and only
// otherwise like every other file (from the open archive): the user named a
// file on the command line. Off by default.
void setMusicDiskFirst(bool diskFirst);
// With `optional` a file that is not on the disk (as named, or below DATAS)
// is one line, "No music: NAME not found (--music FILE chooses one)", instead
// of the loader's error lines: the fixed music of a run of the user's own
// scenes. Off by default.
void setMusicOptional(bool optional);
// 0 when the music plays, -1 without a name, -3 when the file cannot be loaded
// or is neither a module nor a stream.
int musicStart();
// -1 without a name, else 0: stops the music, closes the sound layer and
// releases the file.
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
// Stops everything and forgets the name.
void musicReset();
