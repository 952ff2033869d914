// The command line: what each option sets, the usage errors (status 2), and
// whole runs of --render, in this process and as the real program.
#include "player/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/memory.h"
#include "player/controller.h"
#include "player/launcher.h"
#include "base/log.h"
#include "player/window.h"

namespace {

int parse(std::vector<const char*> args, LaunchOptions* options, std::string* problem) {
    args.insert(args.begin(), "zelvor");
    return parseCommandLine(int(args.size()), args.data(), options, problem);
}

TEST(CommandLine, NoArgumentsMeanTheFixedSettings) {
    LaunchOptions o;
    std::string problem;
    ASSERT_EQ(parse({}, &o, &problem), kActionRun);
    EXPECT_TRUE(o.scenes.empty());
    EXPECT_FALSE(o.archiveGiven);
    EXPECT_FALSE(o.musicGiven);
    EXPECT_FALSE(o.windowed);
    EXPECT_EQ(o.sizeIndex, -1);
    EXPECT_TRUE(o.renderFolder.empty());
}

TEST(CommandLine, OptionsSetWhatTheySay) {
    LaunchOptions o;
    std::string problem;
    ASSERT_EQ(parse({"--archive", "none", "--music=song.xm", "--window", "--size", "800x600", "a.lws",
                     "--render", "out", "--frames=10", "--fps", "50", "--", "--b.lws"},
                    &o, &problem),
              kActionRun)
        << problem;
    EXPECT_TRUE(o.archiveGiven);
    EXPECT_EQ(o.archive, "");
    EXPECT_TRUE(o.musicGiven);
    EXPECT_EQ(o.music, "song.xm");
    EXPECT_TRUE(o.windowed);
    EXPECT_EQ(o.sizeIndex, 3);
    EXPECT_EQ(o.renderFolder, "out");
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.fps, 50);
    EXPECT_EQ(o.scenes, (std::vector<std::string>{"a.lws", "--b.lws"}));

    ASSERT_EQ(parse({"--music", "none", "--archive", "other.zlv"}, &o, &problem), kActionRun);
    EXPECT_EQ(o.music, "");
    EXPECT_EQ(o.archive, "other.zlv");
    EXPECT_EQ(parse({"--help"}, &o, &problem), kActionHelp);
    EXPECT_EQ(parse({"--version", "--window"}, &o, &problem), kActionVersion);
}

TEST(CommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* problem;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--archive"}, "missing value for --archive"},
        {{"--music"}, "missing value for --music"},
        {{"--size", "100x100"}, "bad size '100x100'"},
        {{"--size", "640x480x"}, "bad size"},
        {{"--size"}, "missing value for --size"},
        {{"--render", "out"}, "--render needs --frames N"},
        {{"--render", "out", "--frames", "0"}, "bad frame count '0'"},
        {{"--render", "out", "--frames", "12abc"}, "bad frame count"},
        {{"--render", "out", "--frames", "99999999999999999999"}, "bad frame count"},
        {{"--render", "out", "--frames", "3", "--fps", "0"}, "bad frame rate '0'"},
        {{"--frames", "3"}, "need --render"},
        {{"--fps", "30"}, "need --render"},
        {{"--window=yes"}, "--window takes no value"},
        {{"--archive="}, "empty value for --archive"},
        {{""}, "empty scene name"},
    };
    for (const Case& c : cases) {
        LaunchOptions o;
        std::string problem;
        EXPECT_EQ(parse(c.args, &o, &problem), kActionUsageError) << c.problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
    }
}

TEST(CommandLine, AtMostSixtyFourScenesOfAtMost767Characters) {
    std::vector<std::string> names;
    for (int i = 0; i < 65; ++i) names.push_back("s" + std::to_string(i) + ".lws");
    std::vector<const char*> args;
    for (const std::string& n : names) args.push_back(n.c_str());
    LaunchOptions o;
    std::string problem;
    EXPECT_EQ(parse(args, &o, &problem), kActionUsageError);
    EXPECT_NE(problem.find("too many scenes"), std::string::npos);
    args.pop_back();
    EXPECT_EQ(parse(args, &o, &problem), kActionRun);
    EXPECT_EQ(o.scenes.size(), 64u);
    std::string longName(768, 'n');
    EXPECT_EQ(parse({longName.c_str()}, &o, &problem), kActionUsageError);
}

TEST(Launcher, ResolutionListOfFiveWithIndexTwoByDefault) {
    const char* names[] = {"320x240", "512x384", "640x480", "800x600", "1024x768"};
    for (int i = 0; i < kResolutionCount; ++i) EXPECT_EQ(resolutionIndex(names[i]), i);
    EXPECT_EQ(kDefaultResolution, 2);
    EXPECT_EQ(kResolutions[kDefaultResolution].width, 640);
    EXPECT_EQ(kResolutions[kDefaultResolution].height, 480);
    EXPECT_EQ(resolutionIndex("640X480"), -1);
    EXPECT_STREQ(rendererName(), "OpenGL");
}

// ---- In-process run: the show frame by frame ----

std::vector<int> shownEntry;
void followEntry(int) { shownEntry.push_back(sceneListCurrentIndex()); }

std::string makeTempFolder() {
    char pattern[] = "/tmp/zelvor_cli_XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

void removeFolder(const std::string& folder) { EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0); }

TEST(LauncherRun, RedScreenSwitchesEntryAfterJustOverTwoSimulatedSeconds) {
    logSetEcho(false);
    logReset();
    controllerReset();
    windowReset();
    std::string folder = makeTempFolder();
    LaunchOptions o;
    std::string problem;
    std::string out = folder + "/frames";
    ASSERT_EQ(parse({"--render", out.c_str(), "--frames", "60", "--archive", "none", "--music", "none",
                     "/nonexistent/one.lws", "/nonexistent/two.lws"},
                    &o, &problem),
              kActionRun);
    shownEntry.clear();
    setFrameObserver(followEntry);
    EXPECT_NE(launcherRun(o), 0) << "neither scene loaded";
    EXPECT_TRUE(logContains("2 of 2 scenes failed to load"));
    ASSERT_EQ(shownEntry.size(), 60u);
    // Frame i is shown at 10000 + 40 i ms; the first red frame arms 2000 ms.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(shownEntry[size_t(i)], i < 51 ? 0 : 1) << "frame " << i;
    const char* banner[] = {
        "Zelvor OpenGL",       "Build date: ", "Welcome !!", "Loading /nonexistent/one.lws",
        "Initializing window", "Playing",      "Done."};
    for (const char* line : banner) EXPECT_TRUE(logContains(line)) << line;
    EXPECT_EQ(playerWindow().fullScreen, 0);
    EXPECT_EQ(playerWindow().width, 640);
    EXPECT_EQ(playerWindow().height, 480);
    setFrameObserver(nullptr);
    windowReset();
    controllerReset();
    removeFolder(folder);
}

// ---- The real program ----

struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun runPlayer(const std::string& folder, const std::string& arguments) {
    std::string command = "cd '" + folder + "' && " ZELVOR_BINARY_DIR "/zelvor " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

class Program : public ::testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        if (access(ZELVOR_BINARY_DIR "/zelvor", X_OK) != 0) GTEST_SKIP() << "zelvor is not built";
        folder = makeTempFolder();
    }
    void TearDown() override {
        if (!folder.empty()) removeFolder(folder);
    }
};

TEST_F(Program, UsageErrorsExitWithTwoAndTheUsage) {
    const char* bad[] = {"--bogus", "--size 100x100", "--render out", "--frames 3", "--archive"};
    for (const char* args : bad) {
        ProgramRun run = runPlayer(folder, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.output.rfind("zelvor: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("usage: zelvor [options] [SCENE ...]"), std::string::npos);
    }
    ProgramRun help = runPlayer(folder, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--render DIR"), std::string::npos);
    ProgramRun version = runPlayer(folder, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("zelvor ") + ZELVOR_VERSION + "\n");
}

// Whether `line` is a whole line of the program's output.
bool hasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(Program, RenderWritesExactlyNFramesOfTheRedScreen) {
    // The scene did not load: the frames are written, and the status says so.
    ProgramRun run = runPlayer(folder, "--render out --frames 3");
    ASSERT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(hasLine(run.output, "1 of 1 scene failed to load")) << run.output;
    EXPECT_NE(run.output.find("Welcome !!"), std::string::npos);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/out/frame_%05d.tga", i);
        struct stat st;
        bool exists = stat((folder + name).c_str(), &st) == 0;
        EXPECT_EQ(exists, i < 3) << name;
        if (exists) {
            EXPECT_EQ(st.st_size, 18 + 640 * 480 * 3) << name;
        }
    }
    std::vector<uint8_t> frame = readAll(folder + "/out/frame_00000.tga");
    ASSERT_EQ(frame.size(), 18u + 640u * 480u * 3u);
    auto rgbAt = [&](int x, int y) {
        size_t at = 18 + (size_t(y) * 640 + size_t(x)) * 3;
        return std::vector<int>{frame[at + 2], frame[at + 1], frame[at]};
    };
    const std::vector<int> red = {255, 0, 0}, overlay = {255, 255, 230};
    for (int y : {0, 5, 40, 240, 479})
        for (int x : {0, 320, 639}) EXPECT_EQ(rgbAt(x, y), red) << x << "," << y;
    // "invalid scene ...": its first letter stands on row 15 from column 7 on.
    int lowestInFirstGlyph = 480, textPixels = 0, leftmost = 640;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) {
            std::vector<int> c = rgbAt(x, y);
            if (c == red) continue;
            EXPECT_EQ(c, overlay) << x << "," << y;
            ++textPixels;
            if (x < leftmost) leftmost = x;
            if (x < 11 && y < lowestInFirstGlyph) lowestInFirstGlyph = y;
        }
    EXPECT_GT(textPixels, 200);
    EXPECT_EQ(lowestInFirstGlyph, 15);
    EXPECT_GE(leftmost, 7);
    EXPECT_LE(leftmost, 9);
}

TEST_F(Program, RenderSizeFollowsTheSizeOption) {
    ProgramRun run = runPlayer(folder, "--size 320x240 --render out --frames 1");
    ASSERT_EQ(run.status, 1) << run.output;  // no scene here
    struct stat st;
    ASSERT_EQ(stat((folder + "/out/frame_00000.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 18 + 320 * 240 * 3);
}

// Only the default archive falls back quietly to loose files. An archive the
// user names that cannot be opened, or is not DAT1, ends the program at once
// with one line naming the problem, and status 1.
TEST_F(Program, ANamedArchiveThatCannotBeUsedEndsTheProgram) {
    FILE* junk = fopen((folder + "/junk.zlv").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    fputs("JUNK, not an archive", junk);
    fclose(junk);
    const struct {
        const char* archive;
        const char* line;
    } cases[] = {
        {"missing.zlv", "Cannot open archive file (missing.zlv)"},
        {"junk.zlv", "Archive junk.zlv is not a DAT1 archive"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runPlayer(folder, std::string("--archive ") + c.archive + " --render out --frames 1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(hasLine(run.output, c.line)) << run.output;
        EXPECT_EQ(run.output.find("Welcome"), std::string::npos) << "nothing else runs";
        struct stat st;
        EXPECT_NE(stat((folder + "/out").c_str(), &st), 0) << "no frame written";
    }
    // Without the option a missing default archive means loose files, as always.
    ProgramRun run = runPlayer(folder, "--render out --frames 1");
    EXPECT_NE(run.output.find("Welcome !!"), std::string::npos) << run.output;
}

// A render of several scenes of which some did not load still writes every
// frame, then counts the failures in one line and exits with 1; with every
// scene loaded it exits with 0.
TEST_F(Program, RenderCountsTheScenesThatFailedToLoad) {
    const std::string archive = ZELVOR_BINARY_DIR "/QUENDAR.ZLV";
    if (access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "the show's archive is not built";
    const struct {
        const char* scenes;
        int status;
        const char* last;
    } cases[] = {
        {"'DATAS\\1.lws'", 0, nullptr},
        {"'DATAS\\1.lws' missing.lws", 1, "1 of 2 scenes failed to load"},
        {"gone.lws 'DATAS\\1.lws' missing.lws", 1, "2 of 3 scenes failed to load"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runPlayer(folder, "--archive '" + archive + "' --music none --render out --frames 2 " +
                                               c.scenes);
        EXPECT_EQ(run.status, c.status) << c.scenes << "\n" << run.output;
        if (c.last) {
            EXPECT_TRUE(hasLine(run.output, c.last)) << run.output;
        } else {
            EXPECT_EQ(run.output.find("failed to load"), std::string::npos) << run.output;
        }
        EXPECT_EQ(readAll(folder + "/out/frame_00001.tga").size(), 18u + 640u * 480u * 3u) << c.scenes;
        removeFolder(folder + "/out");
    }
}

// `--music FILE` plays FILE from the disk when it is there, although an
// archive is open (it would be looked for in the archive only, and missed).
TEST_F(Program, MusicNamedOnTheCommandLineIsReadFromDiskFirst) {
    const std::string archive = ZELVOR_BINARY_DIR "/QUENDAR.ZLV";
    if (access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "the show's archive is not built";
    // One second of a quiet 8-bit mono tone as a WAV stream.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                                'd', 'a', 't', 'a', 0x40, 0x1F, 0, 0};
    for (int i = 0; i < 8000; ++i) wav.push_back(uint8_t(128 + (i % 20 < 10 ? 20 : -20)));
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    FILE* f = fopen((folder + "/tune.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(wav.data(), 1, wav.size(), f);
    fclose(f);
    ProgramRun run = runPlayer(folder, "--archive '" + archive + "' --music tune.wav --render out --frames 1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Loading audio file"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

TEST_F(Program, NoDisplaySaysSoInOneLineAndExitsOne) {
    // ctest runs with SDL's offscreen driver named; without it and without
    // any display the program must not fall back on an invisible window.
    std::string command = "cd '" + folder +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " ZELVOR_BINARY_DIR
                          "/zelvor 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    size_t line = output.find("No display");
    ASSERT_NE(line, std::string::npos) << output;
    std::string message = output.substr(line, output.find('\n', line) - line);
    EXPECT_NE(message.find("--render"), std::string::npos);
    EXPECT_NE(message.find("xvfb-run"), std::string::npos);
}

}  // namespace
