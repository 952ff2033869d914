// Loading as the player loads, for tests: a load session with the player's
// codecs started through the one start-up (startImageCodecs), and contexts
// over it with the look, --keep-going and thread count a test chooses. The
// problems a load has to say go to the test's Report, and its progress to a
// list the test reads.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/report.h"
#include "object/load_context.h"

class TestLoading {
  public:
    // Starts the codecs; their start-up lines are cleared from the log, so a
    // test sees only what its own loads log.
    TestLoading() {
        startImageCodecs(&session_.codecs);
        logClear();
    }
    LoadSession& session() { return session_; }
    FileSource& files() { return session_.files; }
    ImageList& images() { return session_.images; }
    Archive& archive() { return session_.archive; }
    std::vector<int>& progress() { return progress_; }

    // A context over the session: lines to `report` (nullptr: the log at
    // once), progress to progress().
    LoadContext context(Report* report = nullptr, RenderLook look = kLookOriginal, bool keepGoing = false,
                        int threads = 1) {
        LoadContext c = session_.context(report);
        c.render = renderSettingsFor(look);
        c.keepGoing = keepGoing;
        c.threads = threads;
        c.progress = LoadProgress{record, &progress_};
        return c;
    }

  private:
    static void record(void* user, int percent) { static_cast<std::vector<int>*>(user)->push_back(percent); }
    LoadSession session_;
    std::vector<int> progress_;
};

// Whether some line of `report` contains `text`.
inline bool reportSays(const Report& report, const char* text) {
    for (const ReportLine& line : report.lines)
        if (strstr(line.text.c_str(), text)) return true;
    return false;
}

// The lines of `report`, for a test's failure message.
inline std::string reportText(const Report& report) {
    std::string out;
    for (const ReportLine& line : report.lines) out += std::string(line.text.c_str()) + "\n";
    return out;
}
