// The window layer: callback order and key delivery through a real SDL window
// (SDL's offscreen driver), set-up failures, and the headless frame writer.
#include "base/status.h"
#include "player/window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "player/frame_writer.h"

namespace {

// Tracks everything the callbacks observe: the order of calls, the number of frames, whether a GL
// context was current during shutdown, and the clock reading at each headless frame.
struct Recorder {
    std::vector<std::string> calls;
    int frames = 0;
    bool contextInShutdown = false;
    std::vector<uint32_t> ticks;
};
// The callbacks are plain functions, so they record into this one global. SetUp replaces it with a
// fresh Recorder before each test.
Recorder rec;

void pushKey(SDL_Keycode key, bool repeat = false) {
    // The event is zero-initialised, so only the type, keycode and repeat flag carry values.
    // SDL_PushEvent queues it for the window loop to read on a later poll.
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
}

void onInit() { rec.calls.push_back("init"); }
void onFrame() {
    rec.calls.push_back("frame");
    ++rec.frames;
    // On the first frame, keys are queued for the loop to deliver before frame two. The expected
    // trace shows the auto-repeat 't' is delivered like the first one.
    if (rec.frames == 1) {
        pushKey(SDLK_t);
        pushKey(SDLK_F1);
        pushKey(SDLK_t, true);  // auto-repeat
    }
    // On the second frame, Escape ends the loop. Neither Escape nor the 'a' queued after it
    // reaches onKey, and no third frame runs.
    if (rec.frames == 2) {
        pushKey(SDLK_ESCAPE);
        pushKey(SDLK_a);  // after Escape: never delivered
    }
}
void onShutdown() {
    rec.calls.push_back("shutdown");
    // glGetString returns null without a current context, so a non-null result shows the context
    // still exists when the shutdown callback runs.
    rec.contextInShutdown = glGetString(GL_VERSION) != nullptr;
}
void onKey(int key) { rec.calls.push_back("key " + std::to_string(key)); }
void onOther() { rec.calls.push_back("other"); }

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The driver must be chosen before windowSetup and windowRun create anything. The
        // offscreen driver gives a real window with OpenGL and no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        logSetEcho(false);
        logShutdown();
        rec = Recorder();
        // A failing ASSERT here aborts the test before its body runs.
        ASSERT_EQ(windowSetup(config()), kOk);
    }
    void TearDown() override {
        windowShutdown();
        // Some tests switch to the dummy driver, so the offscreen driver is restored for the next
        // test.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    // A 320 x 240 window called "test", or with `folder` a headless run of
    // `frames` frames at `fps`.
    static WindowConfig config(const std::string& folder = "", int frames = 0, int fps = 0) {
        WindowConfig c;
        c.width = 320;
        c.height = 240;
        c.title = "test";
        // Headless mode is chosen only by a non-empty folder; the frame count and rate are checked
        // by windowSetup.
        c.headless = !folder.empty();
        c.render.folder = folder;
        c.render.frames = frames;
        c.render.fps = fps;
        return c;
    }
    void registerAll() {
        ASSERT_EQ(setInitCallback(onInit), 0);
        ASSERT_EQ(setFrameCallback(onFrame), 0);
        ASSERT_EQ(setShutdownCallback(onShutdown), 0);
        ASSERT_EQ(setKeyCallback(onKey), 0);
    }
};

TEST_F(WindowTest, CallbacksRunInOrderAndEscapeEndsTheLoop) {
    registerAll();
    // On failure, the newest log line is printed to show why the run stopped.
    ASSERT_EQ(windowRun(), 0) << (logLineCount() ? logLine(logLineCount() - 1) : "");
    const std::vector<std::string> expected = {"init",   "frame", "key 84",  "key 112",
                                               "key 84", "frame", "shutdown"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_TRUE(rec.contextInShutdown);
    EXPECT_TRUE(logContains("Initializing font"));
    // The window handle is cleared once the run has shut down.
    EXPECT_EQ(playerWindow().handle, nullptr);
}

TEST_F(WindowTest, WindowThatCannotBeMadeCallsNothing) {
    registerAll();
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // SDL's dummy driver has no OpenGL
    EXPECT_EQ(windowRun(), kErrGeneral);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(logContains("Cannot create the player window"));

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // A zero width is a second way to fail creation; again no callback may run.
    playerWindow().width = 0;
    EXPECT_EQ(windowRun(), kErrGeneral);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(WindowTest, RegistrationRefusesNothingAndKeepsTheLatest) {
    EXPECT_EQ(setInitCallback(nullptr), kErrMissing);
    EXPECT_EQ(setFrameCallback(nullptr), kErrMissing);
    EXPECT_EQ(setShutdownCallback(nullptr), kErrMissing);
    EXPECT_EQ(setKeyCallback(nullptr), kErrMissing);
    registerAll();
    ASSERT_EQ(setInitCallback(onOther), 0);
    EXPECT_EQ(setInitCallback(nullptr), kErrMissing);  // keeps onOther
    ASSERT_EQ(windowRun(), 0);
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.front(), "other");
}

// Declared here because the tick test uses it before its definition further down.
uint32_t fixedTicks();

TEST(TickCount, InstalledSourceIsReadUntilRemoved) {
    windowShutdown();
    setTickSource(fixedTicks);
    EXPECT_EQ(getTickCount(), 777u);
    setTickSource(nullptr);
    uint32_t a = getTickCount();
    uint32_t b = getTickCount();
    // The difference is cast to int32_t so a wrapped 32-bit counter still gives a small
    // difference. Two back-to-back reads must lie 0 to 1000 ms apart.
    EXPECT_LE(int32_t(b - a), 1000);
    EXPECT_GE(int32_t(b - a), 0);
}

// ---- Headless ----

std::string makeTempFolder() {
    char pattern[] = "/tmp/zelvor_frames_XXXXXX";
    // mkdtemp rewrites the Xs in place, so the pattern array becomes the created folder's name.
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

uint32_t fixedTicks() { return 777; }

void removeFolder(const std::string& folder) {
    std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    // A missing file yields an empty vector, which is how the headless test detects that no fifth
    // frame exists.
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

void headlessFrame() {
    rec.ticks.push_back(getTickCount());
    // Each frame its own grey level, so the files can be told apart.
    float level = float(rec.ticks.size()) / 10.0f;
    glClearColor(level, level, level, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, 1, 1);
    // The scissor limits the second clear to the single bottom-left pixel.
    glClearColor(1, 0, 0, 1);  // a red pixel in the bottom-left corner
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The full viewport is restored so the next frame starts from the window's size.
    glViewport(0, 0, playerWindow().width, playerWindow().height);
}
void headlessKey(int) { rec.calls.push_back("key"); }

TEST_F(WindowTest, HeadlessRunWritesOneTargaPerFrameOnASimulatedClock) {
    // Only the parent exists; the run must create the "frames" folder itself.
    std::string folder = makeTempFolder() + "/frames";  // created by the run
    ASSERT_EQ(windowSetup(config(folder, 4, 25)), kOk);
    setTickSource(fixedTicks);
    setInitCallback(onInit);
    setFrameCallback(headlessFrame);
    setShutdownCallback(onShutdown);
    setKeyCallback(headlessKey);
    ASSERT_EQ(windowRun(), 0);
    // At 25 fps each frame advances 1000 / 25 = 40 ms from a start of 10000.
    EXPECT_EQ(rec.ticks, (std::vector<uint32_t>{10000, 10040, 10080, 10120}));
    EXPECT_TRUE(rec.contextInShutdown);
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> file = readAll(frameFileName(folder.c_str(), i));
        if (i == 4) {
            EXPECT_TRUE(file.empty()) << "one frame too many";
            break;
        }
        // An 18-byte Targa header, then 320 × 240 pixels of 3 bytes each.
        ASSERT_EQ(file.size(), 18u + 320u * 240u * 3u) << i;
        // Targa type 2 is uncompressed true colour. Bytes 12–15 hold the width and height
        // little-endian, byte 16 the bits per pixel, and descriptor 0 means rows run bottom-up.
        EXPECT_EQ(file[2], 2);
        EXPECT_EQ(file[12] | file[13] << 8, 320);
        EXPECT_EQ(file[14] | file[15] << 8, 240);
        EXPECT_EQ(file[16], 24);
        EXPECT_EQ(file[17], 0);
        // Bottom-left pixel first, as blue, green, red.
        EXPECT_EQ(file[18], 0);
        EXPECT_EQ(file[19], 0);
        EXPECT_EQ(file[20], 255);
        // For example, i = 0 is frame 1: 0.1 × 255 + 0.5 gives 26.
        int grey = int((i + 1) / 10.0f * 255.0f + 0.5f);
        // This is the sixth pixel of the bottom row, past the red one, so it shows the frame's
        // grey.
        EXPECT_NEAR(file[18 + 3 * 5], grey, 1) << i;
    }
    EXPECT_EQ(getTickCount(), 777u);  // the clock from before the run is back
    removeFolder(folder.substr(0, folder.rfind('/')));
}

TEST_F(WindowTest, HeadlessSettingsAreChecked) {
    // Refused are a negative frame count or rate, more than 1000000 frames, and more than 1000
    // fps. A refused setup leaves the window non-headless.
    EXPECT_EQ(windowSetup(config("x", -1, 25)), kErrBadValue);
    EXPECT_EQ(windowSetup(config("x", 1, -1)), kErrBadValue);
    EXPECT_EQ(windowSetup(config("x", 1000001, 25)), kErrBadValue);
    EXPECT_EQ(windowSetup(config("x", 1, 1001)), kErrBadValue);
    WindowConfig noFolder = config("x", 1, 25);
    noFolder.render.folder.clear();
    EXPECT_EQ(windowSetup(noFolder), kErrBadValue);
    EXPECT_FALSE(windowIsHeadless());
    EXPECT_EQ(windowSetup(config("x", 1, 25)), kOk);
    EXPECT_TRUE(windowIsHeadless());
    EXPECT_EQ(windowSetup(config()), kOk);
    EXPECT_FALSE(windowIsHeadless());
}

// Without a frame count the whole show renders once: every frame whose time
// falls within the show, at the first scene's rate unless one was given.
TEST_F(WindowTest, WholeShowGetsEveryFrameWithinItsLength) {
    // Expected values: 45000 ms at 30 fps gives 1350 frames. 3333 ms gives 99.99, rounded up to
    // 100, and 3334 ms gives 101. A zero length still gets one frame, and a scene rate of 0 falls
    // back to 25. A given count or rate wins, and the longest show at 1000 fps stops at 1000000
    // frames.
    struct Case {
        int frames, fps;  // as given; 0: not given
        uint32_t showMs;
        int sceneFps;
        int wantFrames, wantFps;
    } cases[] = {
        {0, 0, 45000, 30, 1350, 30}, {0, 0, 3333, 30, 100, 30}, {0, 0, 3334, 30, 101, 30},
        {0, 25, 4000, 30, 100, 25},  {0, 0, 0, 30, 1, 30},      {0, 0, 4000, 0, 100, 25},
        {7, 0, 4000, 30, 7, 30},     {7, 25, 4000, 30, 7, 25},  {0, 1000, 0xFFFFFFFFu, 30, 1000000, 1000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(windowSetup(config("x", c.frames, c.fps)), kOk);
        setHeadlessShowLength(c.showMs, c.sceneFps);
        EXPECT_EQ(headlessFrameCount(), c.wantFrames) << c.showMs << " ms";
        EXPECT_EQ(headlessFps(), c.wantFps) << c.showMs << " ms";
        // Shutdown between cases, so each setup starts from a clean window state.
        windowShutdown();
    }
}

TEST_F(WindowTest, HeadlessFolderThatIsAFileCallsNothing) {
    std::string folder = makeTempFolder();
    std::string file = folder + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Setup accepts the path; only the run finds that the folder cannot be made there, and it
    // fails before any callback.
    ASSERT_EQ(windowSetup(config(file, 2, 25)), kOk);
    registerAll();
    EXPECT_EQ(windowRun(), kErrGeneral);
    EXPECT_TRUE(rec.calls.empty());
    removeFolder(folder);
}

TEST(SetViewport, HeightZeroBecomesOne) {
    windowShutdown();
    ASSERT_TRUE(offscreenCreate(64, 48));
    // A zero height is raised to 1, and the sizes set are stored in playerWindow as well as in GL.
    setViewport(300, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 1);
    EXPECT_EQ(playerWindow().width, 300);
    EXPECT_EQ(playerWindow().height, 1);
    offscreenDestroy();
    windowShutdown();
}

TEST(FrameWriter, RefusesWhatTargaCannotHold) {
    uint8_t pixel[3] = {1, 2, 3};
    EXPECT_EQ(writeFrameTarga("/tmp/zelvor_never.tga", nullptr, 1, 1), kErrMissing);
    EXPECT_EQ(writeFrameTarga("/tmp/zelvor_never.tga", pixel, 0, 1), kErrMissing);
    // A width of 65536 does not fit Targa's 16-bit width field, so it is refused like null pixels
    // or zero width. An unopenable path gives kErrWrite instead.
    EXPECT_EQ(writeFrameTarga("/tmp/zelvor_never.tga", pixel, 65536, 1), kErrMissing);
    EXPECT_EQ(writeFrameTarga("/no/such/folder/x.tga", pixel, 1, 1), kErrWrite);
    EXPECT_EQ(frameFileName("out", 42), "out/frame_00042.tga");
    // Indices are zero-padded to five digits and grow wider beyond that; a trailing slash on the
    // folder is not doubled.
    EXPECT_EQ(frameFileName("out/", 123456), "out/frame_123456.tga");
}

}  // namespace
