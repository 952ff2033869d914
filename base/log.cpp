// Messages are formatted into a 192-byte buffer (longer ones are cut at a
// character boundary, never inside a UTF-8 sequence) and kept in a list for the
// life of the program; each is echoed to standard error. The progress bar is a
// single terminal line that every echoed message first erases and then redraws.
// One lock guards the whole state: loads on other threads may log.
#include "base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/text.h"

namespace {
constexpr int kBarWidth = 40;

struct LogState {
    std::mutex lock;
    std::vector<std::string> lines;
    std::set<std::string> printedOnce;  // the lines logPrintOnce has shown
    bool echo = true;
    bool quiet = false;
    int outputFd = -1;  // -1: standard error
    int progress = 0;
    bool barShown = false;
    std::string logFolder;  // test override of the folder holding Zelvor.log
    std::string logFile;    // the full name, found once: the folder never moves
};

LogState& state() {
    static LogState s;
    return s;
}

int outputFd() {
    const LogState& s = state();
    return s.outputFd >= 0 ? s.outputFd : STDERR_FILENO;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;  // a closed or full log window loses the line, nothing more
        done += size_t(n);
    }
}

std::string barText(int percent) {
    int filled = percent * kBarWidth / 100;
    std::string bar = "\r[";
    bar.append(size_t(filled), '#');
    bar.append(size_t(kBarWidth - filled), ' ');
    char figure[16];
    snprintf(figure, sizeof figure, "] %3d %%", percent);
    bar += figure;
    bar += "\033[K";
    return bar;
}

// Every function below that touches the state runs with the lock held.
using Guard = std::lock_guard<std::mutex>;

const std::string& logFilePath() {
    LogState& s = state();
    if (!s.logFile.empty()) return s.logFile;
    std::string folder = s.logFolder.empty() ? std::string(programFolder()) : s.logFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    s.logFile = folder + kLogFileName;
    return s.logFile;
}

// The log file only ever gets its read-only state lifted; nothing is written to
// it. A symbolic link is left alone so that the name cannot be used to change
// the permissions of some other file.
void unlockLogFile() {
    const std::string& path = logFilePath();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (st.st_mode & S_IWUSR) return;
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

void echoLine(const char* message) {
    LogState& s = state();
    if (!s.echo) return;
    if (s.quiet && !logIsWarningOrError(message)) return;
    int fd = outputFd();
    std::string text;
    if (s.barShown) text += "\r\033[K";
    text += message;
    text += '\n';
    if (s.barShown) text += barText(s.progress);
    writeAll(fd, text);
}
void keep(const char* message) {
    state().lines.emplace_back(message);
    echoLine(message);
    unlockLogFile();
}
}  // namespace

int logPrint(const char* format, ...) {
    if (!format) return kErrMissing;
    char message[kLogMessageSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (length < 0) message[0] = 0;
    if (length >= int(sizeof message)) trimPartialUtf8(message);
    Guard guard(state().lock);
    keep(message);
    return kOk;
}

int logPrintOnce(const char* text) {
    if (!text) return kErrMissing;
    char message[kLogMessageSize];
    snprintf(message, sizeof message, "%s", text);
    trimPartialUtf8(message);
    Guard guard(state().lock);
    if (state().printedOnce.insert(message).second) keep(message);
    return kOk;
}

int setProgress(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    LogState& s = state();
    Guard guard(s.lock);
    bool unchanged = s.barShown && s.progress == percent;
    s.progress = percent;
    int fd = outputFd();
    if (!s.echo || s.quiet || unchanged || !isatty(fd)) return kOk;
    // 0 is what the controller sets once loading is over: the bar goes away.
    if (percent == 0) {
        if (s.barShown) writeAll(fd, "\r\033[K");
        s.barShown = false;
        return kOk;
    }
    s.barShown = true;
    writeAll(fd, barText(percent));
    return kOk;
}

namespace {
// The running program's folder, found once: the executable never moves.
Text192 findProgramFolder() {
    Text192 folder;
    folder.set("./");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // A result that fills the buffer may have been cut: no folder is better
    // than the wrong one.
    if (n <= 0 || n >= ssize_t(sizeof exe)) return folder;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash) return folder;
    slash[1] = 0;
    if (!folder.set(exe)) folder.set("./");
    return folder;
}
}  // namespace

const char* programFolder() {
    static const Text192 folder = findProgramFolder();
    return folder.c_str();
}

size_t logLineCount() {
    Guard guard(state().lock);
    return state().lines.size();
}
const char* logLine(size_t index) {
    LogState& s = state();
    Guard guard(s.lock);
    return index < s.lines.size() ? s.lines[index].c_str() : nullptr;
}
bool logContains(const char* text) {
    if (!text) return false;
    Guard guard(state().lock);
    for (const std::string& line : state().lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
void logClear() {
    Guard guard(state().lock);
    state().lines.clear();
}
void logSetEcho(bool toStandardError) {
    Guard guard(state().lock);
    state().echo = toStandardError;
}
void logSetQuiet(bool quiet) {
    Guard guard(state().lock);
    state().quiet = quiet;
}
bool logQuiet() {
    Guard guard(state().lock);
    return state().quiet;
}

bool logIsWarningOrError(const char* message) {
    if (!message) return false;
    // The loaders' own sentences start with these words; the player's other
    // failure lines either start with them too or say what was not done.
    static const char* const kStarts[] = {"Error",      "Warning", "Cannot",       "Can't",
                                          "Not enough", "No ",     "Path too long"};
    for (const char* start : kStarts)
        if (strncmp(message, start, strlen(start)) == 0) return true;
    static const char* const kInside[] = {" not opened", " not added", " not found",      " skipped",
                                          " refused",    " is not a ", " failed to load", " is needed "};
    for (const char* inside : kInside)
        if (strstr(message, inside)) return true;
    return false;
}
int progressValue() {
    Guard guard(state().lock);
    return state().progress;
}
void logSetOutput(int fd) {
    Guard guard(state().lock);
    state().outputFd = fd;
    state().barShown = false;
}
void logSetFolder(const char* folder) {
    Guard guard(state().lock);
    state().logFolder = folder ? folder : "";
    state().logFile.clear();
}
void logSetup(const LogConfig& config) {
    LogState& s = state();
    Guard guard(s.lock);
    s.echo = config.echo;
    s.quiet = config.quiet;
    s.outputFd = config.outputFd;
    s.barShown = false;
    s.logFolder = config.folder ? config.folder : "";
    s.logFile.clear();
}
void logShutdown() {
    LogState& s = state();
    Guard guard(s.lock);
    s.lines.clear();
    s.printedOnce.clear();
    s.quiet = false;
    s.outputFd = -1;
    s.progress = 0;
    s.barShown = false;
    s.logFolder.clear();
    s.logFile.clear();
}

// vsnprintf cuts at a byte count; a cut inside a multi-byte UTF-8 character
// would leave a broken sequence at the end of the line, so it is dropped.
void trimPartialUtf8(char* text) {
    size_t n = strlen(text);
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && n - (start - 1) < need) text[start - 1] = 0;
}
