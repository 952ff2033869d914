// What a load or a decode has to say, kept as values: the sentences the log
// would show, in the order they arose, each marked as a note, a warning or an
// error. Loaders and decoders add to the Report their caller passes in; the
// caller logs it (logReport) or reads it (zelvor-info). Without a Report the
// lines go to the log at once, as they always did.
#pragma once
#include <vector>

#include "base/text.h"

enum class ReportKind : int { kNote, kWarning, kError };

struct ReportLine {
    ReportKind kind;
    // A --keep-going note: the log shows it the first time in a run only, so
    // a picture or object used many times is reported once.
    bool oncePerRun;
    Text192 text;
    // For the line that refuses a file: why (a status code, base/status.h)
    // and at which line of the file, counting from 1; 0 for either when the
    // line says nothing of it. The log shows the text alone.
    int status = 0;
    int fileLine = 0;
};

struct Report {
    std::vector<ReportLine> lines;
};

void reportNote(Report* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void reportWarning(Report* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void reportError(Report* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A warning that the log shows once per run (see ReportLine::oncePerRun).
void reportOnce(Report* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An error that refuses a file, with why and where (see ReportLine::status).
void reportRefusal(Report* report, int status, int fileLine, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The first line of `report` that refuses a file, or nullptr.
const ReportLine* refusalOf(const Report& report);
// Logs every line in order, each once-per-run line only the first time in
// the run, and empties the report.
void logReport(Report* report);
// Appends `from`'s lines to `to` (or logs them when `to` is null) and empties `from`.
void passReport(Report* from, Report* to);
bool reportHasErrors(const Report& report);
