// Scene tests' shared fixture: a fresh folder that is also the current one
// (objects load relative to it), scene text written there, a zero-filled
// Scene, and the progress values the loader reported.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "scene/scene.h"
#include "support/module_reset.h"
#include "support/run_options.h"

inline std::vector<int>& progressSeen() {
    static std::vector<int> seen;
    return seen;
}

inline void recordProgress(int percent) { progressSeen().push_back(percent); }

class SceneFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        resetPrecalcReader();
        logClear();
        progressSeen().clear();
        char name[] = "/tmp/zelvor-scene-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        scene_ = trackedArray<Scene>(1);
        ASSERT_NE(scene_, nullptr);
    }

    void TearDown() override {
        if (!previous_.empty()) {
            EXPECT_EQ(chdir(previous_.c_str()), 0);
        }
        std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        resetEveryModule();
    }

    void write(const std::string& name, const std::string& bytes) {
        FILE* f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    // Writes `text` as a scene and loads it into a fresh Scene.
    int load(const std::string& text, ProgressCallback progress = recordProgress) {
        write("scene.lws", text);
        scene_ = trackedArray<Scene>(1);
        return loadScene(scene_, "scene.lws", progress, runLoadOptions());
    }

    std::string folder_, previous_;
    Scene* scene_ = nullptr;
};

// A version 3 header, then the lines given.
inline std::string lws(const std::string& body) { return "LWSC\n3\n\n" + body; }

// An envelope block of one constant key.
inline std::string constantBlock(const char* value) {
    return std::string("{ Envelope\n  1\n  Key ") + value + " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}
