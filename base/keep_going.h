// The --keep-going mode: where a loader would refuse a picture, an object or
// a scene, it plays on with less and says once what it did. Off by default,
// so every refusal keeps its message and status unless the user asks.
#pragma once

void setKeepGoing(bool on);
bool keepGoing();
// Logs the formatted line unless the same line was logged before in this run,
// so a picture or object used many times is reported once.
void keepGoingNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Turns the mode off and forgets the lines already logged (tests).
void resetKeepGoing();
