// Report lines are formatted exactly as logPrint formats them (191 characters
// at most, a cut UTF-8 sequence dropped), so logging a report later shows the
// same sentences as logging them at once.
#include "base/report.h"

#include <cstdarg>
#include <cstdio>

#include "base/log.h"

namespace {

// Formats the line as logPrint would. With no report, the line is logged at once, and `once` lines
// go through logPrintOnce. Otherwise the line is kept with its kind, once flag, status and file
// line; a status of 0 marks a line that is not a refusal.
void add(Report* report, ReportKind kind, bool once, const char* format, va_list args, int status = 0,
         int fileLine = 0) {
    char text[kLogMessageSize];
    int length = vsnprintf(text, sizeof text, format, args);
    if (length < 0) text[0] = 0;
    if (length >= int(sizeof text)) trimPartialUtf8(text);
    if (!report) {
        if (once)
            logPrintOnce(text);
        else
            logPrint("%s", text);
        return;
    }
    ReportLine line{kind, once, Text192{}};
    line.text.set(text);
    line.status = status;
    line.fileLine = fileLine;
    report->lines.push_back(line);
}

}  // namespace

// Each public function is variadic and so must open its own va_list before handing it to add.
#define REPORT_WITH(kind, once)                \
    do {                                       \
        va_list args;                          \
        va_start(args, format);                \
        add(report, kind, once, format, args); \
        va_end(args);                          \
    } while (0)

void reportNote(Report* report, const char* format, ...) { REPORT_WITH(ReportKind::kNote, false); }
void reportWarning(Report* report, const char* format, ...) { REPORT_WITH(ReportKind::kWarning, false); }
void reportError(Report* report, const char* format, ...) { REPORT_WITH(ReportKind::kError, false); }
void reportOnce(Report* report, const char* format, ...) { REPORT_WITH(ReportKind::kWarning, true); }

// refusalOf finds this line only when `status` is nonzero.
void reportRefusal(Report* report, int status, int fileLine, const char* format, ...) {
    va_list args;
    va_start(args, format);
    add(report, ReportKind::kError, false, format, args, status, fileLine);
    va_end(args);
}

// Returns the first line with a nonzero status, in the order the lines were added, or nullptr when
// there is none.
const ReportLine* refusalOf(const Report& report) {
    for (const ReportLine& line : report.lines)
        if (line.status != 0) return &line;
    return nullptr;
}

void logReport(Report* report) { passReport(report, nullptr); }

// Appends the lines to `to` in order, or logs them when `to` is null. `from` is emptied either
// way, so no line is passed or logged twice. A null `from` does nothing.
void passReport(Report* from, Report* to) {
    if (!from) return;
    for (const ReportLine& line : from->lines) {
        if (to)
            to->lines.push_back(line);
        else if (line.oncePerRun)
            logPrintOnce(line.text.c_str());
        else
            logPrint("%s", line.text.c_str());
    }
    from->lines.clear();
}

// Refusals count, since they are added as errors; notes and warnings do not.
bool reportHasErrors(const Report& report) {
    for (const ReportLine& line : report.lines)
        if (line.kind == ReportKind::kError) return true;
    return false;
}
