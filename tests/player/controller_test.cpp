// The playback controller against a clock the tests move: scene list limits,
// playing time, restarts, phase, frame rate, the red screen of scenes that did
// not load, letterbox bars, keys, overlay lines and shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/status.h"
#include "base/render_settings.h"
#include "image/image.h"
#include "player_fixture.h"

namespace {

// ---- Scene list ----

TEST(SceneList, HoldsAtMostSixtyFourEntries) {
    // Each test that calls controllerSetup ends with controllerShutdown, so the scene list starts
    // empty in the next test.
    controllerSetup(RunConfig());
    // The loop fills the list to its limit, so the extra add must fail and leave the count at 64.
    // Index 63 is then the last entry, and index 64 returns null rather than an entry.
    for (int i = 0; i < kMaxSceneListEntries; ++i)
        ASSERT_EQ(sceneListAdd(("s" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(sceneListAdd("one too many"), kErrListFull);
    EXPECT_EQ(sceneListCount(), 64);
    EXPECT_STREQ(sceneListEntry(63)->path.c_str(), "s63");
    EXPECT_EQ(sceneListEntry(64), nullptr);
    controllerShutdown();
}

TEST(SceneList, RefusesMissingAndOverlongPaths) {
    controllerSetup(RunConfig());
    EXPECT_EQ(sceneListAdd(nullptr), kErrMissing);
    // The length limit sits between these two paths: 767 characters are accepted and 768 are
    // refused. A refused add leaves no entry behind, which is why the count is still 0 before the
    // shorter path is added.
    std::string longest(767, 'a');
    std::string tooLong(768, 'a');
    EXPECT_EQ(sceneListAdd(tooLong.c_str()), kErrTooLong);
    EXPECT_EQ(sceneListCount(), 0);
    EXPECT_EQ(sceneListAdd(longest.c_str()), 0);
    EXPECT_EQ(sceneListEntry(0)->path.size(), 767u);
    controllerShutdown();
}

TEST(SceneList, RewindAndAdvanceWrap) {
    controllerSetup(RunConfig());
    // Rewinding an empty list is an error.
    EXPECT_EQ(sceneListRewind(), kErrGeneral);
    sceneListAdd("a");
    sceneListAdd("b");
    sceneListAdd("c");
    int index = -1;
    // A null out-pointer is refused, and the following check shows that the current index has not
    // moved from 0.
    EXPECT_EQ(sceneListAdvance(nullptr), kErrMissing);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    // With three entries, advancing from index 0 gives 1 and 2, wraps to 0, then gives 1 again.
    // Each step is checked both through the out-value and through sceneListCurrentIndex.
    const int expected[] = {1, 2, 0, 1};
    for (int want : expected) {
        ASSERT_EQ(sceneListAdvance(&index), 0);
        EXPECT_EQ(index, want);
        EXPECT_EQ(sceneListCurrentIndex(), want);
    }
    EXPECT_EQ(sceneListRewind(), 0);
    EXPECT_STREQ(sceneListCurrent()->path.c_str(), "a");
    controllerShutdown();
}

TEST(LoadingProgress, SplitsTheBarBetweenScenes) {
    struct Case {
        int percent, index, count, bar;
    };
    const Case cases[] = {
        {0, 0, 4, 0},
        {100, 0, 4, 25},
        {0, 1, 4, 25},
        {50, 1, 4, 37},
        {100, 3, 4, 100},
        {50, 0, 1, 50},
        {99, 2, 3, 99},
        {10, 0, 0, 0},
        // Each part is truncated on its own: one division of the sum gives 50 and 34.
        {50, 1, 3, 49},
        {2, 1, 3, 33},
    };
    // The cases fit index * 100 / count plus percent / count, each divided on its own. For 50% of
    // entry 1 of 4 that is 25 + 12 = 37. A count of 0 yields 0 instead of dividing.
    for (const Case& c : cases)
        EXPECT_EQ(loadingBarValue(c.percent, c.index, c.count), c.bar)
            << c.percent << "% of entry " << c.index << " of " << c.count;
}

// ---- Playing time ----

TEST(ScenePlayingTime, FollowsSpanRateAndStep) {
    struct Case {
        const char* name;
        float first, last, fps, step;
        uint32_t ms;
    };
    // The cases fit (last - first) / step / fps seconds, truncated to whole milliseconds: 100
    // frames at 30 fps gives 3333. An empty or reversed span, a zero rate or step, or a NaN rate
    // gives 0. An overlong span stops at 2147483647 ms, the largest signed 32-bit value.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"100 frames at 25 fps", 0, 100, 25, 1, 4000},
        {"frame step 2 halves it", 0, 100, 25, 2, 2000},
        {"span from frame 10", 10, 110, 25, 1, 4000},
        {"30 fps truncates", 0, 100, 30, 1, 3333},
        {"empty span", 50, 50, 25, 1, 0},
        {"rate 0", 0, 100, 0, 1, 0},
        {"step 0", 0, 100, 25, 0, 0},
        {"last before first", 100, 0, 25, 1, 0},
        {"rate not a number", 0, 100, nan, 1, 0},
        {"longer than the clock can measure", 0, 1e30f, 1, 1, 2147483647u},
    };
    for (const Case& c : cases) {
        Scene scene;
        // Zeroing the scene leaves every field that the case does not set at 0.
        memset(&scene, 0, sizeof scene);
        scene.previewFirstFrame = c.first;
        scene.previewLastFrame = c.last;
        scene.framesPerSecond = c.fps;
        scene.previewFrameStep = c.step;
        EXPECT_EQ(scenePlayingTime(&scene), c.ms) << c.name;
    }
}

// ---- Clock, run through playerFrame at several points of the 32-bit counter ----

class SceneClock : public PlayerGlTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SceneClock, SceneLastsItsTimeAndRestartsWithProgressZeroTwice) {
    const uint32_t t0 = GetParam();
    Scene* scene = addLoadedScene("loop.lws", 0, 100, 25, 1);
    // The clock is set before playerInit so that the player's starting time is the parameter
    // itself. One of the parameters is placed just before 2^31 and another just before the 32-bit
    // counter wraps.
    ManualClock::now() = t0;
    playerInit();
    struct Step {
        uint32_t offset;
        float progress;
    };
    // 100 frames at 25 fps play for 4000 ms, so progress is the elapsed time over 4000: 3999 ms
    // gives 0.99975. Because the restarted clock only starts on the frame at 4040, the second pass
    // ends at 8040 rather than 8000.
    const Step steps[] = {
        {0, 0.0f},    {2000, 0.5f},     {3999, 0.99975f},
        {4000, 0.0f},  // the scene has ended: the list wraps to it and it restarts
        {4040, 0.0f},  // its clock starts for real on the next frame
        {6040, 0.5f}, {8039, 0.99975f}, {8040, 0.0f},
    };
    for (const Step& step : steps) {
        frameAt(t0 + step.offset);
        EXPECT_NEAR(scene->progress, step.progress, 1e-4) << "at +" << step.offset << " ms";
    }
    // With a single entry, every wrap returns the list to index 0.
    EXPECT_EQ(sceneListCurrentIndex(), 0);
}

TEST_P(SceneClock, PhaseFallsFromOneThenRunsNegative) {
    const uint32_t t0 = GetParam();
    Scene* scene = addLoadedScene("long.lws", 0, 10000, 25, 1);
    ManualClock::now() = t0;
    playerInit();
    struct Step {
        uint32_t offset;
        float phase;
    };
    // These values describe a 4000 ms cycle. The phase falls from just under 1 to 0 over the first
    // 2000 ms, since 1 ms gives 1 - 1/2000. It then runs from 0 toward -1 over the next 2000 ms.
    // It is exactly 0 on the first frame and at each multiple of 2000 ms.
    const Step steps[] = {{0, 0.0f},    {1, 0.9995f},   {500, 0.75f},     {1999, 0.0005f},
                          {2000, 0.0f}, {2500, -0.25f}, {3999, -0.9995f}, {4000, 0.0f}};
    for (const Step& step : steps) {
        frameAt(t0 + step.offset);
        EXPECT_NEAR(scene->phase, step.phase, 1e-6) << "at +" << step.offset << " ms";
    }
}

TEST_P(SceneClock, SceneOfNoPlayingTimeNeverGetsStuck) {
    const uint32_t t0 = GetParam();
    // A zero span, rate and step give a playing time of 0. Progress must stay at a finite 0 rather
    // than come from a division by zero, and the list must still move on within the five 40 ms
    // frames the loop allows.
    Scene* still = addLoadedScene("still.lws", 5, 5, 0, 0);
    Scene* next = addLoadedScene("next.lws", 0, 100, 25, 1);
    ManualClock::now() = t0;
    playerInit();
    bool reachedNext = false;
    for (uint32_t t = 0; t < 200 && !reachedNext; t += 40) {
        frameAt(t0 + t);
        EXPECT_TRUE(std::isfinite(still->progress));
        EXPECT_EQ(still->progress, 0.0f);
        reachedNext = sceneListCurrentIndex() == 1;
    }
    EXPECT_TRUE(reachedNext);
    EXPECT_TRUE(std::isfinite(next->progress));
}

TEST_P(SceneClock, UnloadedSceneShowsRedForJustOverTwoSeconds) {
    const uint32_t t0 = GetParam();
    addUnloadedScene("missing1.lws");
    addUnloadedScene("missing2.lws");
    ManualClock::now() = t0;
    playerInit();
    uint32_t switchedAt = 0;
    // Frames come every 40 ms. The first frame past 2000 ms is at 2040, and that is where the list
    // is expected to switch.
    for (uint32_t t = 0; t <= 2200; t += 40) {
        frameAt(t0 + t);
        if (sceneListCurrentIndex() == 1) {
            switchedAt = t;
            break;
        }
    }
    EXPECT_EQ(switchedAt, 2040u);
    // The second entry gets its own two seconds, then the list wraps.
    uint32_t back = 0;
    for (uint32_t t = switchedAt + 40; t <= switchedAt + 2300; t += 40) {
        frameAt(t0 + t);
        if (sceneListCurrentIndex() == 0) {
            back = t - switchedAt;
            break;
        }
    }
    // Measured from its switch frame, the second entry leaves after 2080 ms. The frame at +2040
    // must not yet switch.
    EXPECT_EQ(back, 2080u);
}

TEST_P(SceneClock, EndedSceneFollowedByAnUnloadedOneShowsRedAtOnce) {
    const uint32_t t0 = GetParam();
    Scene* scene = addLoadedScene("good.lws", 0, 100, 25, 1);
    // A backdrop component of 1 reads back as 255, so the centre pixel shows blue while the good
    // scene plays.
    scene->backdropColor[2] = 1;  // blue
    addUnloadedScene("broken.lws");
    ManualClock::now() = t0;
    playerInit();
    frameAt(t0);
    frameAt(t0 + 3999);
    EXPECT_EQ(pixelAt(offscreenReadRgb(), kWidth, 320, 240), (Rgb{0, 0, 255}));
    // At 4000 ms the good scene has run its full playing time. The switch and the red screen
    // appear on this same frame.
    frameAt(t0 + 4000);
    EXPECT_EQ(sceneListCurrentIndex(), 1);
    EXPECT_EQ(pixelAt(offscreenReadRgb(), kWidth, 320, 240), kRed);
    // Its two seconds count from the switch.
    frameAt(t0 + 6000);
    EXPECT_EQ(sceneListCurrentIndex(), 1);
    // 6001 ms is the first millisecond more than 2000 past the switch at 4000, so the list wraps
    // back to index 0.
    frameAt(t0 + 6001);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(TickCounter, SceneClock,
                         ::testing::Values(100000u,       // an ordinary uptime
                                           0x7FFFF800u,   // passing 2^31 during the show
                                           0xFFFFF800u),  // the counter wraps to 0 during the show
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // Only the first two start values get their own names. Any other
                             // value is named as the wrapping case.
                             return std::string(info.param == 100000u       ? "Ordinary"
                                                : info.param == 0x7FFFF800u ? "Passing2To31"
                                                                            : "WrapsAround");
                         });

TEST(FrameRateTick, CountsFramesOverJustOverOneSecond) {
    controllerSetup(RunConfig());
    struct Step {
        uint32_t now;
        int result;
    };
    // The frame count includes the measuring frame. At 6001 ms, 1001 ms after the frame at 5000,
    // the frames at 5500, 6000 and 6001 give 3. At 7002, 1001 ms after 6001, the frames at 6500
    // and 7002 give 2. After the wrap to 100, the frame at 1000 is only 900 ms later and gives 0.
    // At 1101, 1001 ms after 100, the frames at 100, 1000 and 1101 give 3.
    const Step steps[] = {
        {5000, 1},                                          // the very first frame measures against time 0
        {5500, 0}, {6000, 0},                               // exactly one second is not yet over it
        {6001, 3}, {6500, 0}, {7002, 2}, {4294967000u, 1},  // just before the counter wraps
        {100, 0},                                           // wrapped: the measurement restarts here
        {1000, 0}, {1101, 3},                               // and the figure keeps changing
    };
    for (const Step& step : steps) EXPECT_EQ(frameRateTick(step.now), step.result) << "at " << step.now;
    controllerShutdown();
}

// ---- Pictures ----

TEST_F(PlayerGlTest, EmptyListDrawsTheRedScreenWithItsText) {
    playerInit();
    // Recording is switched on before the frame so that the overlay calls made during it can be
    // inspected afterwards.
    overlayRecord(true);
    frameAt(ManualClock::now() + 10);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    EXPECT_EQ(pixelAt(rgb, kWidth, 400, 300), kRed);
    EXPECT_EQ(pixelAt(rgb, kWidth, 0, 0), kRed);
    ASSERT_EQ(overlayRecordCount(), 1);
    EXPECT_STREQ(overlayRecordAt(0)->text, "invalid scene (check log window)");
    EXPECT_EQ(overlayRecordAt(0)->x, 8);
    EXPECT_EQ(overlayRecordAt(0)->y, kHeight - 32);
    // Counting overlay-coloured pixels in the first 40 rows and 320 columns of the read-back
    // buffer shows that the text was actually drawn, not only recorded.
    int overlayPixels = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x) overlayPixels += pixelAt(rgb, kWidth, x, y) == kOverlayColour;
    EXPECT_GT(overlayPixels, 100);
}

class Letterbox : public PlayerGlTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Letterbox, BarsCoverTheRowsOutsideTheFrame) {
    const int frameHeight = GetParam().first;
    const int barRows = GetParam().second;
    Scene* scene = addLoadedScene("wide.lws", 0, 100, 25, 1);
    scene->frameHeight = frameHeight;
    scene->backdropColor[0] = 0;
    scene->backdropColor[1] = 0;
    scene->backdropColor[2] = 1;
    playerInit();
    frameAt(ManualClock::now() + 10);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    const Rgb blue = {0, 0, 255};
    // Every row is checked at the left edge, the centre and the right edge. Bar rows must be black
    // and all other rows the backdrop blue.
    for (int y = 0; y < kHeight; ++y) {
        bool inBar = y < barRows || y >= kHeight - barRows;
        for (int x : {0, 320, 639})
            ASSERT_EQ(pixelAt(rgb, kWidth, x, y), inBar ? kBlack : blue) << "row " << y;
    }
}

// A 360-row frame fills 360 of the window's 480 rows, leaving 60 black rows above and 60 below.
// Frames as tall as the window or taller, and a height of 0, leave no bars.
INSTANTIATE_TEST_SUITE_P(FrameSizes, Letterbox,
                         ::testing::Values(std::make_pair(360, 60),  // 640 360 in 640 x 480: eighths
                                           std::make_pair(480, 0),   // the window's own shape
                                           std::make_pair(600, 0),   // taller: bars outside the window
                                           std::make_pair(0, 0)));   // no FrameSize in the file

// ---- Keys ----

TEST_F(PlayerGlTest, TTogglesTheOverlayAndLTheLinesMode) {
    playerInit();
    // The overlay text starts hidden and lines mode starts off. Each letter toggles its setting in
    // either case.
    EXPECT_EQ(playerTextHidden(), 1);
    playerKey('T');
    EXPECT_EQ(playerTextHidden(), 0);
    playerKey('t');
    EXPECT_EQ(playerTextHidden(), 1);
    EXPECT_EQ(playerLinesMode(), 0);
    playerKey('L');
    EXPECT_EQ(playerLinesMode(), 1);
    playerKey('l');
    EXPECT_EQ(playerLinesMode(), 0);
}

TEST_F(PlayerGlTest, OtherKeysChangeNothing) {
    playerInit();
    // Lines mode is switched on first, so that any key that reset it would show up as a 0 in the
    // checks below.
    playerKey('L');
    size_t lines = logLineCount();
    // 'f' is the keypad's 6 (0x66): only F itself toggles full-screen.
    const int keys[] = {'A',  'Z',  'K',  'M',  'R',  'U',  '0', '9', 'f',
                        0x0D, 0x1B, 0x26, 0x28, 0x70, 0x7B, 0,   -1,  1000};
    for (int key : keys) {
        playerKey(key);
        EXPECT_EQ(playerLinesMode(), 1) << key;
        EXPECT_EQ(playerTextHidden(), 1) << key;
        EXPECT_FALSE(playerPaused()) << key;
    }
    EXPECT_EQ(logLineCount(), lines);
}

// Each S writes the next numbered file and says so only once it is whole on
// disk; a writer that fails gets a failure line instead.
TEST_F(PlayerGlTest, SnapshotKeyWritesNumberedFilesAndLogsOnlyWholeOnes) {
    // mkdtemp creates a fresh folder. The trailing slash added below lets file names be appended
    // to it directly.
    char pattern[] = "/tmp/zelvor-snapshots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    setSnapshotFolder(folder.c_str());
    snapshotSetup(writeTargaSnapshot);
    playerInit();
    frameAt(ManualClock::now() + 10);
    // The block count is taken before the snapshots so that the check further down can show the
    // pixel buffer was freed.
    size_t blocks = trackedBlockCount();
    playerKey('S');
    playerKey('s');
    // Both files hold the red screen, stored blue, green, red.
    for (const char* name : {"Zelvor_001.tga", "Zelvor_002.tga"}) {
        std::string path = folder + name;
        EXPECT_TRUE(logContains(("Snapshot created (" + path + ")").c_str())) << path;
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        // The buffer is one byte longer than an 18-byte header plus 3 bytes per pixel. A longer
        // file would therefore fill it and fail the size check.
        std::vector<uint8_t> bytes(18 + size_t(kWidth) * kHeight * 3 + 1);
        size_t got = fread(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        unlink(path.c_str());
        ASSERT_EQ(got, bytes.size() - 1) << path;
        EXPECT_EQ(bytes[2], 2) << path;  // uncompressed true colour
        // The pixel depth is 24 bits, and width and height are stored as little-endian pairs of
        // bytes.
        EXPECT_EQ(bytes[16], 24) << path;
        EXPECT_EQ(bytes[12] | bytes[13] << 8, kWidth) << path;
        EXPECT_EQ(bytes[14] | bytes[15] << 8, kHeight) << path;
        const uint8_t* lowerLeft = &bytes[18];
        EXPECT_EQ((Rgb{lowerLeft[0], lowerLeft[1], lowerLeft[2]}), (Rgb{0, 0, 255})) << path;
    }
    EXPECT_EQ(trackedBlockCount(), blocks);  // the pixel buffer is given back at once

    // This writer always fails. The expected name is Zelvor_001 again, the two earlier files
    // having been unlinked above.
    snapshotSetup([](Image*) { return int(kErrWrite); });
    logClear();
    playerKey('S');
    EXPECT_FALSE(logContains("Snapshot created"));
    EXPECT_TRUE(logContains(("Snapshot not written (" + folder + "Zelvor_001.tga)").c_str()));
    snapshotShutdown();
    // rmdir succeeds here only because both snapshot files were removed inside the loop.
    rmdir(pattern);
}

// ---- Overlay lines ----

TEST_F(PlayerGlTest, StatisticsLinesShowFrameObjectsAndModes) {
    // The 100-frame span at 25 fps plays for 4000 ms. After 2000 ms the frame line shows 50, half
    // the span, with 110 as its last frame, then 75 after 3000 ms.
    Scene* scene = addLoadedScene("DATAS\\show.lws", 10, 110, 25, 1);
    scene->triangleCount = 1234;
    scene->meshCount = 2;
    scene->hasPrecalc = 1;
    const uint32_t t0 = ManualClock::now();
    playerInit();
    // This first frame starts the scene's clock. T then shows the text and L adds the sixth line,
    // "Lines mode".
    frameAt(t0);
    playerKey('T');
    playerKey('L');
    overlayRecord(true);
    frameAt(t0 + 2000);
    ASSERT_EQ(overlayRecordCount(), 6);
    const char* expected[] = {
        "Keys: <L>ines mode, <S>napshot, <T>ext",
        "DATAS\\show.lws (using precalculation)",
        "Frame 50/110 (50 %)",
        "1234 triangles in 2 objects",
        nullptr,  // frames per second: checked below
        "Lines mode",
    };
    for (int line = 0; line < 6; ++line) {
        const OverlayRecord* r = overlayRecordAt(line);
        EXPECT_EQ(r->x, 8);
        EXPECT_EQ(r->y, kHeight - 16 * (line + 2)) << "line " << line;
        if (expected[line]) {
            EXPECT_STREQ(r->text, expected[line]);
        }
    }
    EXPECT_NE(strstr(overlayRecordAt(4)->text, " frames per second"), nullptr);

    scene->meshCount = 1;
    scene->hasPrecalc = 0;
    // Toggling lines mode off drops its line, leaving 5. Without precalculation the scene line
    // shows the path alone, and a count of one mesh uses the singular "object".
    playerKey('L');
    overlayRecord(true);
    frameAt(t0 + 3000);
    ASSERT_EQ(overlayRecordCount(), 5);
    EXPECT_STREQ(overlayRecordAt(1)->text, "DATAS\\show.lws");
    EXPECT_STREQ(overlayRecordAt(2)->text, "Frame 75/110 (75 %)");
    EXPECT_STREQ(overlayRecordAt(3)->text, "1234 triangles in 1 object");

    // The scene line says when the LightWave look is on: a run of its own.
    RunConfig lightwave;
    lightwave.soundEnabled = false;
    lightwave.render = renderSettingsFor(kLookLightWave);
    // setUpRun starts a new run with LightWave render settings and no sound, so the scene has to
    // be added again.
    setUpRun(lightwave);
    scene = addLoadedScene("DATAS\\show.lws", 10, 110, 25, 1);
    playerInit();
    playerKey('T');
    frameAt(t0 + 3000);
    overlayRecord(true);
    frameAt(t0 + 3100);
    EXPECT_STREQ(overlayRecordAt(1)->text, "DATAS\\show.lws (LightWave look)");
    scene->hasPrecalc = 1;
    overlayRecord(true);
    frameAt(t0 + 3200);
    // When both tags apply they share one pair of parentheses, precalculation first and separated
    // by a comma.
    EXPECT_STREQ(overlayRecordAt(1)->text, "DATAS\\show.lws (using precalculation, LightWave look)");
}

TEST_F(PlayerGlTest, ShownFrameRateCountsTheFramesOfEachSecond) {
    addLoadedScene("rate.lws", 0, 10000, 25, 1);
    const uint32_t t0 = ManualClock::now();
    playerInit();
    // The frames come every 50 ms. The one at 1050 is the first more than a second after the
    // measuring frame at 0, and it counts the 21 frames from 50 to 1050. The frame at 1100 starts
    // a new second, so the shown figure stays 21.
    for (uint32_t t = 0; t <= 1100; t += 50) frameAt(t0 + t);  // the first frame measures, then 21 more
    EXPECT_EQ(playerShownFrameRate(), 21);
}

// ---- Loading and shutdown ----

TEST_F(PlayerGlTest, LoadingWalksTheListAndShutdownReleasesEverything) {
    sceneListAdd("no/such/first.lws");
    sceneListAdd("no/such/second.lws");
    // Lines mode is turned on before loading so that the check after loadSceneList can show that
    // loading switches it off again.
    playerKey('L');
    loadSceneList();
    EXPECT_EQ(playerLinesMode(), 0);
    EXPECT_EQ(sceneListCurrentIndex(), 0);
    EXPECT_EQ(progressValue(), 0);
    for (int i = 0; i < 2; ++i) {
        // Each entry gets a scene object even when its file cannot be loaded. It is only marked as
        // not loaded.
        ASSERT_NE(sceneListEntry(i)->scene, nullptr);
        EXPECT_EQ(sceneListEntry(i)->loaded, 0);
    }
    EXPECT_TRUE(logContains("Loading no/such/first.lws"));
    EXPECT_TRUE(logContains("Loading no/such/second.lws"));

    logClear();
    playerShutdown();
    std::vector<std::string> wanted = {"Freeing no/such/first.lws", "Freeing no/such/second.lws", "textures",
                                       "misc", "Done."};
    size_t at = 0;
    // The scan moves to the next wanted line only on an exact match, so the wanted lines must
    // appear in this order. Other log lines may fall between them.
    for (size_t i = 0; i < logLineCount() && at < wanted.size(); ++i)
        if (wanted[at] == logLine(i)) ++at;
    EXPECT_EQ(at, wanted.size()) << "log lines out of order or missing";
    // After shutdown, no tracked allocation may remain and each entry's scene pointer is null.
    EXPECT_EQ(trackedBlockCount(), 0u);
    EXPECT_EQ(sceneListEntry(0)->scene, nullptr);
}

}  // namespace
