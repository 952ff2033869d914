// The program's log: every message goes through logPrint into an in-memory
// list (the launcher's log list) and to standard error, the Linux user's log
// window. setProgress drives the loading progress bar, drawn as one line on
// standard error when that is a terminal. Messages never exceed 191 bytes.
// Any thread may log: every call takes the log's lock, so lines never mix.
#pragma once
#include <cstddef>

constexpr size_t kLogMessageSize = 192;  // one message holds at most 191 characters
constexpr const char* kLogFileName = "Zelvor.log";

int logPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs `text` unless the same text was logged this way before in the run: a
// --keep-going note about a picture or object used many times shows once.
int logPrintOnce(const char* text);
int setProgress(int percent);
// Drops a multi-byte UTF-8 character that a cut at the message size left
// incomplete at the end of `text`.
void trimPartialUtf8(char* text);
// The folder of the running executable, ending in '/'; "./" when it cannot be
// found or does not fit the 192-byte field.
const char* programFolder();

// Access to the kept messages, for tests and diagnostics (read them while no
// other thread logs).
size_t logLineCount();
const char* logLine(size_t index);
bool logContains(const char* text);  // some line contains `text`
void logClear();
void logSetEcho(bool toStandardError);
// Quiet: every message is still kept, but only warnings and errors reach
// standard error, and the progress bar is not drawn.
void logSetQuiet(bool quiet);
bool logQuiet();
// True for the messages quiet mode still shows: the loaders' "Error ..." and
// "Warning ..." sentences and the other lines that report a failure.
bool logIsWarningOrError(const char* message);
int progressValue();
// Sends the echo and the progress bar to `fd` instead of standard error (the
// bar is drawn only when `fd` is a terminal); -1 restores standard error.
void logSetOutput(int fd);
// Looks for Zelvor.log in `folder` instead of the program's folder (tests);
// nullptr restores the program's folder.
void logSetFolder(const char* folder);
// The log's settings for a run, all at once (the setters above change one).
struct LogConfig {
    bool echo = true;
    bool quiet = false;
    int outputFd = -1;             // -1: standard error
    const char* folder = nullptr;  // where Zelvor.log lies; nullptr: the program's folder
};
void logSetup(const LogConfig& config);
// Clears the kept lines, the once-per-run lines, the progress value and
// every redirection; the echo setting stays as it was.
void logShutdown();
