// Music playback: one module or sample stream, loaded whole through loadFile
// and played from memory while the scenes play.
#pragma once

void setMusicFile(const char* name);
int musicStart();
int musicStop();
