// Messages are formatted into a 192-byte buffer (longer ones are cut) and kept
// in a list for the life of the program; each is echoed to standard error.
#include "player/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct LogState {
    std::vector<std::string> lines;
    bool echo = true;
    int progress = 0;
    char folder[192] = {};
};

// A function-local static is built on first call, so logging works from any point of start-up,
// including other statics' set-up.
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

// Returns -2 for a null format and 0 otherwise; a line is kept even when echo to standard error is
// off.
int logPrint(const char* format, ...) {
    if (!format) return -2;
    char message[kLogMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    LogState& s = state();
    s.lines.emplace_back(message);
    if (s.echo) fprintf(stderr, "%s\n", message);
    return 0;
}

// Out-of-range values are clamped rather than refused: 150 stores 100, -5 stores 0.
int setProgress(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    state().progress = percent;
    return 0;
}

const char* programFolder() {
    LogState& s = state();
    char exe[sizeof s.folder];
    // readlink writes no terminating zero, so at most 191 bytes are read, leaving room for one; a
    // failure (-1) becomes an empty text.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) n = 0;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    // "/usr/bin/zelvor" becomes "/usr/bin/"; a name without a slash, or an empty one, becomes
    // "./".
    if (slash) slash[1] = 0; else strcpy(exe, "./");
    // The result lives in the shared state so the returned pointer outlives the call; each call
    // overwrites it.
    memcpy(s.folder, exe, sizeof s.folder);
    return s.folder;
}

size_t logLineCount() { return state().lines.size(); }
// An index past the end gives nullptr instead of failing.
const char* logLine(size_t index) {
    const LogState& s = state();
    return index < s.lines.size() ? s.lines[index].c_str() : nullptr;
}
bool logContains(const char* text) {
    for (const std::string& line : state().lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
void logClear() { state().lines.clear(); }
void logSetEcho(bool toStandardError) { state().echo = toStandardError; }
int progressValue() { return state().progress; }
