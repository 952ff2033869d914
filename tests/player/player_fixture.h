// Shared set-up of the player tests: a 640 x 480 offscreen OpenGL context with
// the overlay font, the player's modules set up as a run sets them up (sound
// off, no music) and shut down again, and a clock the test moves.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "player/controller.h"
#include "base/log.h"
#include "player/overlay.h"
#include "player/window.h"
#include "base/status.h"

struct ManualClock {
    static uint32_t& now() {
        static uint32_t ticks = 0;
        return ticks;
    }
    static uint32_t read() { return now(); }
};

using Rgb = std::array<int, 3>;

inline Rgb pixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kOverlayColour = {255, 255, 230};

class PlayerGlTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    void SetUp() override {
        logSetEcho(false);
        logShutdown();
        RunConfig run;
        run.soundEnabled = false;
        setUpRun(run);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        setViewport(kWidth, kHeight);
        overlayFontCreate();
    }
    void TearDown() override {
        overlayRecord(false);
        overlayFontFree();
        offscreenDestroy();
        playerModulesShutdown();
        freeAllTracked();
    }
    // The player's modules set up for `run` (its look, its music): the scene
    // list starts empty, the clock at 100000.
    void setUpRun(const RunConfig& run) {
        playerModulesShutdown();
        ASSERT_EQ(playerModulesSetup(run), kOk);
        setViewport(kWidth, kHeight);
        ManualClock::now() = 100000;
        setTickSource(ManualClock::read);
    }

    // A scene entry that counts as loaded, with the fields the clock reads.
    Scene* addLoadedScene(const char* path, float first, float last, float fps, float step) {
        EXPECT_EQ(sceneListAdd(path), 0);
        SceneListEntry* entry = sceneListEntry(sceneListCount() - 1);
        Scene* scene = static_cast<Scene*>(trackedAlloc(sizeof(Scene)));
        scene->path.set(path);
        scene->previewFirstFrame = first;
        scene->previewLastFrame = last;
        scene->framesPerSecond = fps;
        scene->previewFrameStep = step;
        scene->frameWidth = kWidth;
        scene->frameHeight = kHeight;
        entry->scene = scene;
        entry->loaded = 1;
        return scene;
    }
    void addUnloadedScene(const char* path) {
        ASSERT_EQ(sceneListAdd(path), 0);
        SceneListEntry* entry = sceneListEntry(sceneListCount() - 1);
        entry->scene = static_cast<Scene*>(trackedAlloc(sizeof(Scene)));
        entry->loaded = 0;
    }
    void frameAt(uint32_t ticks) {
        ManualClock::now() = ticks;
        playerFrame();
        glFinish();
    }
};
