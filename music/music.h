// Music playback: one module or sample stream, loaded whole through loadFile
// and played from memory while the scenes play. The file's bytes stay
// allocated from musicStart until musicStop, since a stream plays from them.
#pragma once

// Copies the name of the music file (at most 191 characters); nullptr changes
// nothing, "" means no music.
void setMusicFile(const char* name);
// With `diskFirst` the file is read from the disk when it is there, and only
// otherwise like every other file (from the open archive): the user named a
// file on the command line. Off by default.
void setMusicDiskFirst(bool diskFirst);
// 0 when the music plays, -1 without a name, -3 when the file cannot be loaded
// or is neither a module nor a stream.
int musicStart();
// -1 without a name, else 0: stops the music, closes the sound layer and
// releases the file.
int musicStop();

// What musicStart found, for tests and diagnostics.
enum class MusicKind { kNone, kSong, kStream };
MusicKind musicKind();
// Stops everything and forgets the name.
void musicReset();
