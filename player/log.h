// The program's log: every message goes through logPrint into an in-memory
// list (the launcher's log list) and to standard error, the Linux user's log
// window. setProgress drives the loading progress bar.
#pragma once
#include <cstddef>

constexpr size_t kLogMessageSize = 192;  // one message holds at most 191 characters

int logPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int setProgress(int percent);
// The folder of the running executable, ending in '/'.
const char* programFolder();

// Access to the kept messages, for tests and diagnostics.
size_t logLineCount();
const char* logLine(size_t index);
bool logContains(const char* text);  // some line contains `text`
void logClear();
void logSetEcho(bool toStandardError);
int progressValue();
