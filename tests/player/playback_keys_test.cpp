// The playback keys against a clock the tests move: Space pauses picture and
// music together, Left and Right seek 5 s on the show's clock (across scene
// boundaries and through the show's loop, the music following), Home starts
// the show again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/sound.h"
#include "music/wav_writer.h"
#include "player_fixture.h"

namespace {

constexpr int kWavRate = 8000;  // 1 ms is 8 frames: every seek lands on a whole frame

class PlaybackKeys : public PlayerGlTest {
  protected:
    // A show of two scenes, 4 s (red backdrop) then 8 s (blue backdrop), and
    // a silent 30-second stream as its music, played on no device.
    void SetUp() override {
        PlayerGlTest::SetUp();
        char name[] = "/tmp/zelvor-keys-XXXXXX.wav";
        int fd = mkstemps(name, 4);
        ASSERT_GE(fd, 0);
        close(fd);
        music = name;
        WavWriter wav;
        const int frames = 30 * kWavRate;
        ASSERT_EQ(wavOpen(&wav, music.c_str(), kWavRate, frames), 0);
        std::vector<int16_t> silence(size_t(frames) * 2, 0);
        ASSERT_EQ(wavWrite(&wav, silence.data(), frames), 0);
        ASSERT_EQ(wavClose(&wav), 0);
        RunConfig run;
        run.soundEnabled = false;
        run.music = music;
        setUpRun(run);
        first = addLoadedScene("first.lws", 0, 100, 25, 1);
        first->backdropColor[0] = 1;
        second = addLoadedScene("second.lws", 0, 200, 25, 1);
        second->backdropColor[2] = 1;
        ManualClock::now() = t0;
        playerInit();
        ASSERT_EQ(musicKind(), MusicKind::kStream);
    }
    void TearDown() override {
        unlink(music.c_str());
        PlayerGlTest::TearDown();
    }
    // The centre pixel: which scene's backdrop shows.
    Rgb centre() { return pixelAt(offscreenReadRgb(), kWidth, 320, 240); }
    // The phase a run that started at t0 has after `ms` of the show.
    static float plainPhase(uint32_t ms) {
        int32_t remainder = int32_t(2000u - ms) % 2000;
        return float(remainder) * 0.0005f;
    }

    const uint32_t t0 = 100000;
    Scene* first = nullptr;
    Scene* second = nullptr;
    std::string music;
};

TEST_F(PlaybackKeys, SeekLandsOnTheTargetTimeAcrossScenesAndThroughTheLoop) {
    frameAt(t0);
    frameAt(t0 + 1000);
    struct Step {
        int key;
        uint64_t clock;  // the show's clock after the key, in ms
        int entry;
        float progress;
    };
    // The show lasts 12 s: 4 s of the first scene, then 8 s of the second.
    const Step steps[] = {
        {kKeySeekForward, 6000, 1, 0.25f},   // across the boundary
        {kKeySeekBack, 1000, 0, 0.25f},      // and back
        {kKeySeekBack, 8000, 1, 0.5f},       // before the start: from the end of the show
        {kKeySeekForward, 13000, 0, 0.25f},  // past the end: the show's second time round
        {kKeySeekForward, 18000, 1, 0.25f},
    };
    for (const Step& step : steps) {
        playerKey(step.key);
        SCOPED_TRACE("show clock " + std::to_string(step.clock));
        EXPECT_EQ(showClock(playerTicks()), step.clock);
        EXPECT_EQ(musicPosition(), uint32_t(step.clock)) << "the music is at the time since the show started";
        frameAt(t0 + 1000);  // the clock has not moved since the key
        EXPECT_EQ(sceneListCurrentIndex(), step.entry);
        Scene* shown = step.entry == 0 ? first : second;
        EXPECT_FLOAT_EQ(shown->progress, step.progress);
        EXPECT_FLOAT_EQ(shown->phase, plainPhase(uint32_t(step.clock)));
        EXPECT_EQ(centre(), step.entry == 0 ? kRed : (Rgb{0, 0, 255}));
    }
    // Playing on from the last target: 2 s later the second scene is at 4 s of
    // its 8, and 4 s after that the first scene starts (the list wraps; the
    // frame that switches still clears to the old backdrop).
    frameAt(t0 + 3000);
    EXPECT_FLOAT_EQ(second->progress, 0.5f);
    frameAt(t0 + 6999);
    EXPECT_EQ(sceneListCurrentIndex(), 1);
    frameAt(t0 + 7000);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    frameAt(t0 + 7040);
    EXPECT_EQ(centre(), kRed);
    // The show's third time round has begun: its clock counts the two before.
    frameAt(t0 + 8040);
    EXPECT_EQ(showClock(t0 + 8040), 25000u);
    playerKey(kKeySeekBack);
    EXPECT_EQ(musicPosition(), 20000u);
}

TEST_F(PlaybackKeys, PausedFramesAreIdenticalAndTheMusicStops) {
    playerKey('T');  // the statistics show the frame number, which must stand still too
    frameAt(t0);
    frameAt(t0 + 1500);
    std::vector<int16_t> mixed(2 * 4410);
    musicRender(mixed.data(), 4410);
    playerKey(kKeyPause);
    ASSERT_TRUE(playerPaused());
    const uint32_t heard = musicPosition();
    frameAt(t0 + 1600);
    const std::vector<uint8_t> still = offscreenReadRgb();
    const float progress = first->progress, phase = first->phase;
    for (uint32_t t : {1700u, 1999u, 2300u}) {
        frameAt(t0 + t);
        EXPECT_TRUE(offscreenReadRgb() == still) << "at +" << t << " ms";
        EXPECT_EQ(first->progress, progress);
        EXPECT_EQ(first->phase, phase);
        mixed.assign(mixed.size(), 1);
        musicRender(mixed.data(), 4410);
        EXPECT_EQ(musicPosition(), heard) << "the music stands still";
        EXPECT_EQ(std::count(mixed.begin(), mixed.end(), 0), long(mixed.size())) << "and is silent";
    }
    // "Paused" above the statistics lines: the paused frame differs from the
    // same moment unpaused only there.
    playerKey(kKeyPause);
    ASSERT_FALSE(playerPaused());
    frameAt(t0 + 2300);  // 800 ms passed while paused: the show is where it stopped
    EXPECT_FLOAT_EQ(first->progress, progress);
    const std::vector<uint8_t> playing = offscreenReadRgb();
    int firstRow = kHeight, lastRow = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixelAt(playing, kWidth, x, y) != pixelAt(still, kWidth, x, y)) {
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
    // Line 5 stands on row 16 x 5 + 15 = 95 from the bottom edge.
    EXPECT_GE(firstRow, 90);
    EXPECT_LE(lastRow, 110);
    frameAt(t0 + 3300);
    EXPECT_FLOAT_EQ(first->progress, progress + 0.25f);
    musicRender(mixed.data(), 4410);
    EXPECT_EQ(musicPosition(), heard + 100) << "the music goes on from where it stopped";
}

TEST_F(PlaybackKeys, PausedWithTheTextHiddenSaysSoOnTheBottomLine) {
    frameAt(t0);
    const std::vector<uint8_t> playing = offscreenReadRgb();
    playerKey(kKeyPause);
    frameAt(t0 + 40);
    const std::vector<uint8_t> paused = offscreenReadRgb();
    int overlay = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (pixelAt(paused, kWidth, x, y) == pixelAt(playing, kWidth, x, y)) continue;
            if (y >= 10 && y <= 30 && pixelAt(paused, kWidth, x, y) == kOverlayColour)
                ++overlay;
            else
                ++elsewhere;
        }
    EXPECT_GT(overlay, 40);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(PlaybackKeys, HomeStartsTheShowAgain) {
    frameAt(t0);
    playerKey(kKeySeekForward);
    playerKey(kKeySeekForward);
    frameAt(t0 + 500);
    ASSERT_EQ(sceneListCurrentIndex(), 1);
    // As at the program's start: the phase and the music start at the key,
    // the first scene's clock at the next frame.
    playerKey(kKeyRestart);
    EXPECT_EQ(showClock(playerTicks()), 0u);
    EXPECT_EQ(musicPosition(), 0u);
    frameAt(t0 + 600);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    EXPECT_EQ(first->progress, 0.0f);
    EXPECT_FLOAT_EQ(first->phase, plainPhase(100));
    frameAt(t0 + 1600);
    EXPECT_FLOAT_EQ(first->progress, 0.25f);
    EXPECT_FLOAT_EQ(first->phase, plainPhase(1100));
}

// A scene that did not load counts its red screen's 2 s on the show's clock.
TEST_F(PlayerGlTest, SeekCountsTheRedScreenOfAnUnloadedScene) {
    const uint32_t t = 50000;
    addUnloadedScene("missing.lws");
    Scene* after = addLoadedScene("after.lws", 0, 250, 25, 1);  // 10 s
    ManualClock::now() = t;
    playerInit();
    frameAt(t);
    EXPECT_EQ(showPlayingTime(), 12000u);
    playerKey(kKeySeekForward);
    frameAt(t);
    EXPECT_EQ(sceneListCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(after->progress, 0.3f);
    playerKey(kKeySeekBack);
    EXPECT_EQ(showClock(t), 0u);
    playerKey(kKeySeekBack);  // 5 s before the start: 7 s into the show
    frameAt(t);
    EXPECT_FLOAT_EQ(after->progress, 0.5f);
    playerKey(kKeySeekForward);  // 12 s: the red screen again, the second time round
    EXPECT_EQ(showClock(t), 12000u);
    frameAt(t);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    EXPECT_EQ(pixelAt(offscreenReadRgb(), kWidth, 320, 240), kRed);
    frameAt(t + 2000);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    frameAt(t + 2001);
    EXPECT_EQ(sceneListCurrentIndex(), 1);
}

}  // namespace
