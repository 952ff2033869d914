// The keep-going flag and the lines it has logged. Lines are compared after
// formatting, so two different files never hide each other's report.
#include "base/keep_going.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "base/log.h"

namespace {
struct KeepGoingState {
    bool on = false;
    std::set<std::string> noted;
};

KeepGoingState& state() {
    static KeepGoingState s;
    return s;
}
}  // namespace

void setKeepGoing(bool on) { state().on = on; }

bool keepGoing() { return state().on; }

void keepGoingNote(const char* format, ...) {
    char text[kLogMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!state().noted.insert(text).second) return;
    logPrint("%s", text);
}

void resetKeepGoing() { state() = KeepGoingState(); }
