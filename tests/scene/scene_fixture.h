// Scene tests' shared fixture: a fresh folder that is also the current one
// (objects load relative to it), scene text written there, a zero-filled
// Scene, and what the loader said (its Report) and the progress it reported.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "data/memory.h"
#include "scene/scene.h"
#include "support/loading.h"
#include "support/scene_text.h"
#include "support/work_folder.h"

// The line of `text` (from 1) that first holds `part`; 0 when none does.
inline int lineHolding(const std::string& text, const std::string& part) {
    size_t at = text.find(part);
    if (at == std::string::npos) return 0;
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return line;
}

// Whether `status` is one a scene is refused with.
inline bool isSceneRefusal(int status) {
    return status <= kErrSceneTooManyItems && status >= kErrSceneDefaultItem;
}

class SceneFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        loading_.reset(new TestLoading());
        ASSERT_TRUE(folder_.enter("zelvor-scene"));
        scene_ = trackedArray<Scene>(1);
        ASSERT_NE(scene_, nullptr);
    }

    void TearDown() override {
        folder_.leave();
        loading_.reset();
        logShutdown();
        freeAllTracked();
    }

    // `name` relative to the current folder, or a full path.
    void write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(writeTextFile(name, bytes)); }

    // Releases everything loaded so far and starts a fresh session (long
    // loops of loads).
    void startOver() {
        loading_.reset();
        freeAllTracked();
        loading_.reset(new TestLoading());
        scene_ = trackedArray<Scene>(1);
    }

    // The context of the fixture's loads: lines to report_ (to the log at
    // once with logAtOnce_, where the log's own rules are the behaviour), the
    // look, --keep-going and threads as the test set them.
    LoadContext context() {
        return loading_->context(logAtOnce_ ? nullptr : &report_, look_, keepGoing_, threads_);
    }

    // Loads `path` into a fresh Scene, what it says in report_ alone; its
    // progress goes to progress(), or nowhere without `withProgress`.
    int loadFile(const std::string& path, bool withProgress = true) {
        report_ = Report();
        loading_->progress().clear();
        scene_ = trackedArray<Scene>(1);
        LoadContext c = context();
        if (!withProgress) c.progress = LoadProgress();
        return loadScene(scene_, path.c_str(), c);
    }

    // Writes `text` as a scene and loads it.
    int load(const std::string& text, bool withProgress = true) {
        write("scene.lws", text);
        return loadFile("scene.lws", withProgress);
    }

    // Whether the last load said `text` in one of its lines.
    bool said(const char* text) const { return logAtOnce_ ? logContains(text) : reportSays(report_, text); }
    // What the last load said, for failure messages.
    std::string saidText() const {
        if (!logAtOnce_) return reportText(report_);
        std::string all;
        for (size_t i = 0; i < logLineCount(); ++i) all += std::string(logLine(i)) + "\n";
        return all;
    }
    // How many lines of what was said contain `part`.
    int countSaid(const std::string& part) const {
        int n = 0;
        if (!logAtOnce_) {
            for (const ReportLine& line : report_.lines)
                n += strstr(line.text.c_str(), part.c_str()) != nullptr;
            return n;
        }
        for (size_t i = 0; i < logLineCount(); ++i)
            n += std::string(logLine(i)).find(part) != std::string::npos;
        return n;
    }
    std::vector<int>& progress() { return loading_->progress(); }
    // The status and the line of the file the last load's refusal names;
    // 0 for both without a refusal.
    int refusalStatus() const {
        const ReportLine* line = refusalOf(report_);
        return line ? line->status : 0;
    }
    int refusalLine() const {
        const ReportLine* line = refusalOf(report_);
        return line ? line->fileLine : 0;
    }

    WorkFolder folder_;
    std::unique_ptr<TestLoading> loading_;
    Report report_;
    RenderLook look_ = kLookOriginal;
    bool keepGoing_ = false;
    int threads_ = 1;
    bool logAtOnce_ = false;
    Scene* scene_ = nullptr;
};
