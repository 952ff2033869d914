// The command line: what each option sets, the usage errors (status 2), and
// whole runs of --render, in this process and as the real program.
#include "player/command_line.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "music/wav_writer.h"
#include "platform/gl_vertex_data.h"
#include "player/controller.h"
#include "player/encoder.h"
#include "player/launcher.h"
#include "player/window.h"

namespace {

// Puts a program name in front as argv[0], so callers pass only the options; args.data() stays
// valid until the call returns.
int parse(std::vector<const char*> args, LaunchOptions* options, std::string* problem) {
    args.insert(args.begin(), "zelvor");
    return parseCommandLine(int(args.size()), args.data(), options, problem);
}

// With no arguments the action is to run, and no scene, archive or music is given; sizeIndex -1
// marks that no size was asked for.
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
    EXPECT_FALSE(o.lightwave);
}

// Both "--name value" and "--name=value" are accepted. "none" gives an empty archive or music with
// its Given flag still set. Everything after "--" is a scene, even when it starts with "--".
TEST(CommandLine, OptionsSetWhatTheySay) {
    LaunchOptions o;
    std::string problem;
    ASSERT_EQ(parse({"--archive", "none", "--music=song.xm", "--window", "--size", "800x600", "a.lws",
                     "--render", "out", "--frames=10", "--fps", "50", "--lightwave", "--", "--b.lws"},
                    &o, &problem),
              kActionRun)
        << problem;
    EXPECT_TRUE(o.archiveGiven);
    EXPECT_EQ(o.archive, "");
    EXPECT_TRUE(o.musicGiven);
    EXPECT_EQ(o.music, "song.xm");
    EXPECT_TRUE(o.windowed);
    // 800x600 is entry 3 of the five resolutions checked in the Launcher test below.
    EXPECT_EQ(o.sizeIndex, 3);
    EXPECT_EQ(o.renderFolder, "out");
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.fps, 50);
    EXPECT_TRUE(o.lightwave);
    EXPECT_EQ(o.scenes, (std::vector<std::string>{"a.lws", "--b.lws"}));

    // Parsing again into the same options leaves lightwave false, since this command line does not
    // give it.
    ASSERT_EQ(parse({"--music", "none", "--archive", "other.zlv"}, &o, &problem), kActionRun);
    EXPECT_FALSE(o.lightwave);
    EXPECT_EQ(o.music, "");
    EXPECT_EQ(o.archive, "other.zlv");
    // "--help", "-h" and "--version" return their own actions; "--version" wins even with
    // "--window" after it.
    EXPECT_EQ(parse({"--help"}, &o, &problem), kActionHelp);
    EXPECT_EQ(parse({"-h"}, &o, &problem), kActionHelp);
    EXPECT_EQ(parse({"--version", "--window"}, &o, &problem), kActionVersion);
    EXPECT_FALSE(o.quiet);
    ASSERT_EQ(parse({"-q"}, &o, &problem), kActionRun);
    EXPECT_TRUE(o.quiet);
    ASSERT_EQ(parse({"--quiet"}, &o, &problem), kActionRun);
    EXPECT_TRUE(o.quiet);
}

// A target is a video stream when it is "-", or when it ends in ".y4m" in any case after at least
// one character of name; "show.y4m/" and "a.y4mx" stay folders.
TEST(CommandLine, RenderTargetIsAFolderOrAVideoStream) {
    struct Case {
        const char* target;
        bool video;
    } cases[] = {{"out", false},  {"-", true},    {"show.y4m", true},   {"dir/SHOW.Y4M", true},
                 {".y4m", false}, {"y4m", false}, {"show.y4m/", false}, {"a.y4mx", false}};
    for (const Case& c : cases) {
        LaunchOptions o;
        std::string problem;
        ASSERT_EQ(parse({"--render", c.target, "--frames", "2"}, &o, &problem), kActionRun) << problem;
        EXPECT_EQ(o.renderFolder, c.target);
        EXPECT_EQ(o.renderVideo, c.video) << c.target;
    }
    LaunchOptions o;
    std::string problem;
    // --audio is accepted once --render names a video.
    ASSERT_EQ(parse({"--render", "v.y4m", "--frames", "2", "--audio", "s.wav"}, &o, &problem), kActionRun);
    EXPECT_EQ(o.audio, "s.wav");
}

// --threads N reaches the controller; without it the loads use the cores,
// at most 8.
TEST(CommandLine, ThreadsChooseHowObjectsLoad) {
    // --threads 3 is copied into RunConfig and reaches playerLoadContext through controllerSetup.
    // A value of 0 asks for the core count: 1 when it is unknown, and at most 8. A value of 1000
    // is cut to kMaxLoadThreads.
    LaunchOptions o;
    std::string problem;
    ASSERT_EQ(parse({"--threads", "3"}, &o, &problem), kActionRun) << problem;
    EXPECT_EQ(o.threads, 3);
    RunConfig run;
    run.threads = o.threads;
    controllerSetup(run);
    EXPECT_EQ(playerLoadContext().threads, 3);
    run.threads = 0;
    controllerSetup(run);
    unsigned cores = std::thread::hardware_concurrency();
    EXPECT_EQ(playerLoadContext().threads, cores == 0 ? 1 : int(std::min(cores, 8u)));
    run.threads = 1000;
    controllerSetup(run);
    EXPECT_EQ(playerLoadContext().threads, kMaxLoadThreads);
    controllerShutdown();
}

// A size is two unsigned decimal numbers joined by a lower-case x, both even and at least 320x200;
// 65536 and overflowing widths are refused. A size in the five-entry list also sets sizeIndex,
// otherwise it is -1.
TEST(CommandLine, AnyEvenSizeFrom320x200) {
    struct Case {
        const char* text;
        bool ok;
        int width, height, index;
    } cases[] = {
        {"640x480", true, 640, 480, 2},    {"1024x768", true, 1024, 768, 4},
        {"1280x720", true, 1280, 720, -1}, {"1920x1080", true, 1920, 1080, -1},
        {"320x200", true, 320, 200, -1},   {"3840x2160", true, 3840, 2160, -1},
        {"318x200", false, 0, 0, 0},       {"320x198", false, 0, 0, 0},
        {"321x240", false, 0, 0, 0},       {"640x481", false, 0, 0, 0},
        {"640X480", false, 0, 0, 0},       {"x480", false, 0, 0, 0},
        {"640x", false, 0, 0, 0},          {"+640x480", false, 0, 0, 0},
        {"640x+480", false, 0, 0, 0},      {" 640x480", false, 0, 0, 0},
        {"640x480x", false, 0, 0, 0},      {"99999999999x480", false, 0, 0, 0},
        {"65536x480", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LaunchOptions o;
        std::string problem;
        int action = parse({"--size", c.text}, &o, &problem);
        ASSERT_EQ(action, c.ok ? kActionRun : kActionUsageError) << c.text;
        if (!c.ok) {
            // On refusal the problem quotes the text as given.
            EXPECT_NE(problem.find(std::string("bad size '") + c.text + "'"), std::string::npos) << problem;
            continue;
        }
        EXPECT_EQ(o.width, c.width) << c.text;
        EXPECT_EQ(o.height, c.height) << c.text;
        EXPECT_EQ(o.sizeIndex, c.index) << c.text;
    }
}

// Each problem is matched as a substring and must fit on one line; "-hq" is refused as a whole,
// not read as -h and -q.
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
        {{"--audio", "s.wav"}, "--audio needs --render"},
        {{"--render", "-", "--frames", "2", "--audio", "-"}, "--audio needs a file name, not '-'"},
        {{"--render", "out", "--frames", "2", "--audio"}, "missing value for --audio"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"-hq"}, "unknown option '-hq'"},
        {{"--size", "640x480x"}, "bad size"},
        {{"--size"}, "missing value for --size"},
        {{"--format", "png"}, "--format needs --render DIR"},
        {{"--render", "x.y4m", "--format", "png"}, "--format needs --render DIR"},
        {{"--render", "x.mp4", "--format", "png"}, "--format needs --render DIR"},
        {{"--render", "out", "--format", "jpg"}, "bad frame format 'jpg' (tga or png)"},
        {{"--render", "out", "--frames", "0"}, "bad frame count '0'"},
        {{"--render", "out", "--frames", "12abc"}, "bad frame count"},
        {{"--render", "out", "--frames", "99999999999999999999"}, "bad frame count"},
        {{"--render", "out", "--frames", "3", "--fps", "0"}, "bad frame rate '0'"},
        {{"--threads", "0"}, "bad thread count '0'"},
        {{"--threads", "65"}, "bad thread count '65'"},
        {{"--threads"}, "missing value for --threads"},
        {{"--frames", "3"}, "need --render"},
        {{"--fps", "30"}, "need --render"},
        {{"--window=yes"}, "--window takes no value"},
        {{"--lightwave=yes"}, "--lightwave takes no value"},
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

// 65 scenes are refused and 64 accepted, and a 768-character name is refused. The c_str pointers
// in args stay valid because names does not change after they are taken.
TEST(CommandLine, AtMostSixtyFourScenesOfAtMost767Characters) {
    std::vector<std::string> names;
    for (int i = 0; i < 65; ++i) names.push_back("s" + std::to_string(i) + ".lws");
    std::vector<const char*> args;
    for (const std::string& n : names) args.push_back(n.c_str());
    LaunchOptions o;
    std::string problem;
    EXPECT_EQ(parse(args, &o, &problem), kActionUsageError);
    EXPECT_NE(problem.find("too many scenes"), std::string::npos);
    // Dropping the 65th name leaves exactly 64, the largest accepted count.
    args.pop_back();
    EXPECT_EQ(parse(args, &o, &problem), kActionRun);
    EXPECT_EQ(o.scenes.size(), 64u);
    std::string longName(768, 'n');
    EXPECT_EQ(parse({longName.c_str()}, &o, &problem), kActionUsageError);
}

// Each of the five names looks up its own index. The lookup is case-sensitive, so "640X480" gives
// kNoResolution.
TEST(Launcher, ResolutionListOfFiveWithIndexTwoByDefault) {
    const char* names[] = {"320x240", "512x384", "640x480", "800x600", "1024x768"};
    for (int i = 0; i < kResolutionCount; ++i) EXPECT_EQ(resolutionIndex(names[i]), i);
    EXPECT_EQ(kDefaultResolution, 2);
    EXPECT_EQ(kResolutions[kDefaultResolution].width, 640);
    EXPECT_EQ(kResolutions[kDefaultResolution].height, 480);
    EXPECT_EQ(resolutionIndex("640X480"), kNoResolution);
    EXPECT_STREQ(rendererName(), "OpenGL");
}

// ---- In-process run: the show frame by frame ----

std::vector<int> shownEntry;
// Holds a copy of the window taken at the last frame the observer saw.
PlayerWindow shownWindow;
// Called once per rendered frame; it records the scene list's current entry, so the vector's size
// is the frame count.
void followEntry(int) {
    shownEntry.push_back(sceneListCurrentIndex());
    shownWindow = playerWindow();
}

// mkdtemp fills in the XXXXXX in place, so the returned string is the folder just made.
std::string makeTempFolder() {
    char pattern[] = "/tmp/zelvor_cli_XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

// The folder name is single-quoted for the shell, and rm must exit 0.
void removeFolder(const std::string& folder) { EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0); }

// Neither scene can load, so both entries are red screens. The switch lands on frame 51: frame 50
// comes at exactly 12000 ms, the end of the 2000 ms, and still shows entry 0.
TEST(LauncherRun, RedScreenSwitchesEntryAfterJustOverTwoSimulatedSeconds) {
    // Echo is off so the run's log does not print during the test; logContains still finds its
    // lines.
    logSetEcho(false);
    logShutdown();
    std::string folder = makeTempFolder();
    LaunchOptions o;
    std::string problem;
    std::string out = folder + "/frames";
    ASSERT_EQ(parse({"--render", out.c_str(), "--frames", "60", "--archive", "none", "--music", "none",
                     "/nonexistent/one.lws", "/nonexistent/two.lws"},
                    &o, &problem),
              kActionRun);
    shownEntry.clear();
    RunHooks hooks;
    hooks.observer = followEntry;
    // The run returns nonzero because no scene loaded, though every frame is still made.
    EXPECT_NE(launcherRun(o, hooks), 0) << "neither scene loaded";
    EXPECT_TRUE(logContains("2 of 2 scenes failed to load"));
    ASSERT_EQ(shownEntry.size(), 60u);
    // Frame i is shown at 10000 + 40 i ms; the first red frame arms 2000 ms.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(shownEntry[size_t(i)], i < 51 ? 0 : 1) << "frame " << i;
    const char* banner[] = {
        "Zelvor OpenGL",       "Build date: ", "Welcome !!", "Loading /nonexistent/one.lws",
        "Initializing window", "Playing",      "Done."};
    for (const char* line : banner) EXPECT_TRUE(logContains(line)) << line;
    // The window the run drew into.
    EXPECT_EQ(shownWindow.fullScreen, 0);
    EXPECT_EQ(shownWindow.width, 640);
    EXPECT_EQ(shownWindow.height, 480);
    removeFolder(folder);
}

// ---- The real program ----

struct ProgramRun {
    // Stays -1 when the command could not start or did not exit normally.
    int status;
    std::string output;
};

// Runs `command` in `folder`, standard error with standard output.
ProgramRun runCommand(const std::string& folder, const std::string& command) {
    ProgramRun run{-1, ""};
    // The folder name is single-quoted, so names with spaces survive the shell.
    FILE* pipe = popen(("cd '" + folder + "' && " + command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    // WEXITSTATUS is read only after WIFEXITED, so a run ended by a signal keeps -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun runPlayer(const std::string& folder, const std::string& arguments) {
    // ZELVOR_BINARY_DIR is a string literal joined at compile time with "/zelvor", so the built
    // program runs from folder with standard error merged into the pipe.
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

// A file that cannot be opened gives an empty vector, so size checks fail rather than the test
// crashing.
std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

// Each test gets a fresh temporary folder to run the program in, and is skipped when the program
// is not built.
class Program : public ::testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        if (access(ZELVOR_BINARY_DIR "/zelvor", X_OK) != 0) GTEST_SKIP() << "zelvor is not built";
        folder = makeTempFolder();
    }
    void TearDown() override {
        // A skipped test never made a folder, so there is nothing to remove.
        if (!folder.empty()) removeFolder(folder);
    }
};

// A usage error exits 2 with exactly the problem line, prefixed "zelvor: ", and a hint line; help
// and version exit 0.
TEST_F(Program, UsageErrorsAreOneLineAndAHint) {
    struct Case {
        const char* args;
        const char* line;
    } cases[] = {
        {"--bogus", "zelvor: unknown option '--bogus'"},
        {"--size 100x100", "zelvor: bad size '100x100' (WxH, both even, at least 320x200)"},
        {"--format png", "zelvor: --format needs --render DIR"},
        {"--frames 3", "zelvor: --frames and --fps need --render DIR"},
        {"--archive", "zelvor: missing value for --archive"},
        {"--audio a.wav", "zelvor: --audio needs --render"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runPlayer(folder, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.output, std::string(c.line) + "\nTry 'zelvor --help'.\n");
    }
    for (const char* args : {"--help", "-h"}) {
        ProgramRun help = runPlayer(folder, args);
        EXPECT_EQ(help.status, 0);
        // rfind at position 0 checks that the output starts with the usage line.
        EXPECT_EQ(help.output.rfind("usage: zelvor [options] [SCENE ...]\n", 0), 0u) << help.output;
        for (const char* option : {"--render DIR", "--render FILE.y4m", "--audio FILE.wav", "-q, --quiet"})
            EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    ProgramRun version = runPlayer(folder, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("zelvor ") + ZELVOR_VERSION + "\n");
}

// Whether `line` is a whole line of the program's output.
bool hasLine(const std::string& output, const std::string& line) {
    // Newlines on both sides mean only a whole line matches. The added leading one lets the first
    // line match too, but a last line without its newline will not.
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// Three frames are asked for, and only frames 0 to 2 exist. Each is an 18-byte Targa header plus
// 640 x 480 pixels of 3 bytes. The program exits 1 because no scene loads.
TEST_F(Program, RenderWritesExactlyNFramesOfTheRedScreen) {
    // The scene did not load: the frames are written, and the status says so.
    ProgramRun run = runPlayer(folder, "--archive none --render out --frames 3");
    ASSERT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(hasLine(run.output, "1 of 1 scene failed to load")) << run.output;
    EXPECT_NE(run.output.find("Welcome !!"), std::string::npos);
    std::vector<std::string> files;
    // Index 3 is checked too, so a fourth frame would fail the test.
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
    // Targa stores each pixel as blue, green, red, so the bytes are read back in reverse; y counts
    // rows in stored order.
    auto rgbAt = [&](int x, int y) {
        size_t at = 18 + (size_t(y) * 640 + size_t(x)) * 3;
        return std::vector<int>{frame[at + 2], frame[at + 1], frame[at]};
    };
    const std::vector<int> red = {255, 0, 0}, overlay = {255, 255, 230};
    for (int y : {0, 5, 40, 240, 479})
        for (int x : {0, 320, 639}) EXPECT_EQ(rgbAt(x, y), red) << x << "," << y;
    // "invalid scene ...": its first letter stands on row 15 from column 7 on.
    int lowestInFirstGlyph = 480, textPixels = 0, leftmost = 640;
    // In this band of 40 stored rows and 400 columns, every pixel is red or the overlay colour. At
    // least 200 must be overlay, the leftmost in column 7 to 9.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) {
            std::vector<int> c = rgbAt(x, y);
            if (c == red) continue;
            EXPECT_EQ(c, overlay) << x << "," << y;
            ++textPixels;
            if (x < leftmost) leftmost = x;
            // Columns below 11 hold the first letter, so the smallest y among them is that
            // letter's first stored row.
            if (x < 11 && y < lowestInFirstGlyph) lowestInFirstGlyph = y;
        }
    EXPECT_GT(textPixels, 200);
    EXPECT_EQ(lowestInFirstGlyph, 15);
    EXPECT_GE(leftmost, 7);
    EXPECT_LE(leftmost, 9);
}

// 320x240 gives 18 + 320 x 240 x 3 = 230418 bytes.
TEST_F(Program, RenderSizeFollowsTheSizeOption) {
    ProgramRun run = runPlayer(folder, "--archive none --size 320x240 --render out --frames 1");
    ASSERT_EQ(run.status, 1) << run.output;  // no scene here
    struct stat st;
    ASSERT_EQ(stat((folder + "/out/frame_00000.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 18 + 320 * 240 * 3);
}

// Only the default archive falls back quietly to loose files. An archive the
// user names that cannot be opened, or is not DAT1, ends the program at once
// with one line naming the problem, and status 1.
TEST_F(Program, ANamedArchiveThatCannotBeUsedEndsTheProgram) {
    // The text written here is not a DAT1 archive, which makes the second case.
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
        ProgramRun run =
            runPlayer(folder, std::string("--archive ") + c.archive + " --render out --frames 1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(hasLine(run.output, c.line)) << run.output;
        // Welcome is absent, so the program stops before its banner.
        EXPECT_EQ(run.output.find("Welcome"), std::string::npos) << "nothing else runs";
        struct stat st;
        // No out folder exists, so nothing was rendered.
        EXPECT_NE(stat((folder + "/out").c_str(), &st), 0) << "no frame written";
    }
    // Without the option a missing default archive is no error: the run goes
    // on (here with the show found beside the program).
    ProgramRun run = runPlayer(folder, "--render out --frames 1");
    EXPECT_NE(run.output.find("Welcome !!"), std::string::npos) << run.output;
}

// A render of several scenes of which some did not load still writes every
// frame, then counts the failures in one line and exits with 1; with every
// scene loaded it exits with 0.
TEST_F(Program, RenderCountsTheScenesThatFailedToLoad) {
    // Skipped unless the show's archive has been built next to the program.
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
        // The cases quote DATAS\1.lws so its backslash reaches the program through the shell.
        // Status 1 comes with one line counting the failed scenes; status 0 comes with no such
        // line.
        ProgramRun run =
            runPlayer(folder, "--archive '" + archive + "' --music none --render out --frames 2 " + c.scenes);
        EXPECT_EQ(run.status, c.status) << c.scenes << "\n" << run.output;
        if (c.last) {
            EXPECT_TRUE(hasLine(run.output, c.last)) << run.output;
        } else {
            EXPECT_EQ(run.output.find("failed to load"), std::string::npos) << run.output;
        }
        // Frame 1 exists whether or not every scene loaded, and out is removed after each case so
        // that an earlier case's frames cannot count.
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
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x40, 0x1F, 0,    0,   0x40, 0x1F,
                                0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0x40, 0x1F, 0,   0};
    // The samples are 128 + 20 for ten, then 128 - 20 for ten: a square wave around 128.
    for (int i = 0; i < 8000; ++i) wav.push_back(uint8_t(128 + (i % 20 < 10 ? 20 : -20)));
    // The RIFF size is the byte count after its own 8-byte header, written little-endian into
    // bytes 4 to 7.
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    FILE* f = fopen((folder + "/tune.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(wav.data(), 1, wav.size(), f);
    fclose(f);
    // tune.wav is a relative name, so it resolves in the temporary folder the program runs in.
    ProgramRun run =
        runPlayer(folder, "--archive '" + archive + "' --music tune.wav --render out --frames 1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Loading audio file"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

// env -u removes DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER for this run only.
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
    // The message is cut at the end of its line, so both words must be on that one line.
    std::string message = output.substr(line, output.find('\n', line) - line);
    EXPECT_NE(message.find("--render"), std::string::npos);
    EXPECT_NE(message.find("xvfb-run"), std::string::npos);
}

// ---- Video and sound of the show ----

constexpr const char* kShowArchive = ZELVOR_BINARY_DIR "/QUENDAR.ZLV";

// Runs the player with standard output captured alone (standard error goes to
// `folder`/err.txt).
ProgramRun runPlayerStdout(const std::string& folder, const std::string& arguments) {
    // Only standard output reaches the pipe; err.txt is overwritten by each run.
    std::string command =
        "cd '" + folder + "' && " ZELVOR_BINARY_DIR "/zelvor " + arguments + " 2>'" + folder + "/err.txt'";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ShowProgram : public Program {
  protected:
    // A skip in Program::SetUp only returns from it, so IsSkipped is checked before the archive.
    void SetUp() override {
        Program::SetUp();
        if (IsSkipped()) return;
        if (access(kShowArchive, R_OK) != 0)
            GTEST_SKIP() << "the show is not built (cmake --build build --target show)";
    }
    // The trailing space lets options follow the quoted archive path directly.
    std::string show() const { return std::string("--archive '") + kShowArchive + "' "; }
};

// Studio-range BT.601, worked out in double precision: the stream must hold
// each value rounded to nearest.
void expectedYcbcr(int r, int g, int b, double out[3]) {
    // White (255, 255, 255) gives Y = 16 + 219 = 235 and Cb = Cr = 128; red (255, 0, 0) gives Y =
    // 81.481 and Cr = 240.
    out[0] = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
    out[1] = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
    out[2] = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
}

TEST_F(ShowProgram, VideoStreamHoldsTheTargaFramesTopRowFirst) {
    const int frames = 4, width = 640, height = 480;
    const std::string args = show() + "--frames 4 --fps 5";
    ProgramRun targa = runPlayer(folder, "--render out " + args);
    ASSERT_EQ(targa.status, 0) << targa.output;
    // To standard output, which must carry the stream and nothing else even
    // though the particle set-up prints there.
    ProgramRun video = runPlayerStdout(folder, "-q --render - " + args);
    ASSERT_EQ(video.status, 0);
    const std::string header = "YUV4MPEG2 W640 H480 F5:1 Ip A1:1 C444\n";
    // Each frame is the 6 bytes "FRAME\n" and three full planes, Y, Cb and Cr, each 640 x 480,
    // since C444 keeps chroma at full size.
    const size_t plane = size_t(width) * height, frameBytes = 6 + plane * 3;
    ASSERT_EQ(video.output.size(), header.size() + frames * frameBytes);
    EXPECT_EQ(video.output.compare(0, header.size(), header), 0);
    // The same stream written to a file is the same bytes.
    ProgramRun file = runPlayer(folder, "--render show.y4m " + args);
    ASSERT_EQ(file.status, 0);
    std::vector<uint8_t> fromFile = readAll(folder + "/show.y4m");
    EXPECT_TRUE(std::string(fromFile.begin(), fromFile.end()) == video.output);

    for (int f = 0; f < frames; ++f) {
        char name[64];
        snprintf(name, sizeof name, "/out/frame_%05d.tga", f);
        std::vector<uint8_t> tga = readAll(folder + name);
        ASSERT_EQ(tga.size(), 18 + plane * 3) << name;
        size_t at = header.size() + size_t(f) * frameBytes;
        ASSERT_EQ(video.output.compare(at, 6, "FRAME\n"), 0) << f;
        const uint8_t* planes = reinterpret_cast<const uint8_t*>(video.output.data()) + at + 6;
        double worst = 0;
        int distinctRows = 0;
        for (int row = 0; row < height; ++row) {
            // Targa rows are bottom first, the stream's top first.
            const uint8_t* source = &tga[18 + size_t(height - 1 - row) * width * 3];
            for (int x = 0; x < width; ++x) {
                double want[3];
                // Targa bytes are blue, green, red, so indices 2, 1, 0 pass red, green, blue.
                expectedYcbcr(source[3 * x + 2], source[3 * x + 1], source[3 * x], want);
                for (int c = 0; c < 3; ++c) {
                    // Plane c is Y, Cb or Cr, in the order expectedYcbcr fills.
                    int got = planes[size_t(c) * plane + size_t(row) * width + size_t(x)];
                    worst = std::max(worst, std::abs(got - want[c]));
                }
            }
            // A row that differs from the previous output row counts as distinct. Fewer than 51
            // would mean a nearly uniform picture, in which a flipped order could not be told
            // apart.
            if (row > 0 &&
                memcmp(source, &tga[18 + size_t(height - row) * width * 3], size_t(width) * 3) != 0)
                ++distinctRows;
        }
        // Rounding to nearest is at most 0.5 off; the 1e-4 absorbs error from the double
        // arithmetic.
        EXPECT_LE(worst, 0.5 + 1e-4) << "frame " << f;
        EXPECT_GT(distinctRows, 50) << "frame " << f << " must show the scene for the row order to count";
    }
}

// The PNG frames are the Targa frames: same pixels, rows top first as PNG
// has them.
TEST_F(ShowProgram, PngFramesHoldTheTargaPictures) {
    // The same two frames are rendered twice, once as Targa and once as PNG, into separate
    // folders.
    const std::string args = show() + "--music none --size 320x240 --frames 2 --fps 5 ";
    ASSERT_EQ(runPlayer(folder, args + "--render tga").status, 0);
    ASSERT_EQ(runPlayer(folder, args + "--render png --format png").status, 0);
    for (int f = 0; f < 2; ++f) {
        char tgaName[64], pngName[64];
        snprintf(tgaName, sizeof tgaName, "/tga/frame_%05d.tga", f);
        snprintf(pngName, sizeof pngName, "/png/frame_%05d.png", f);
        std::vector<uint8_t> tga = readAll(folder + tgaName), png = readAll(folder + pngName);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << pngName;
        ASSERT_EQ(image.width, 320u);
        ASSERT_EQ(image.height, 240u);
        image.format = PNG_FORMAT_RGB;
        // PNG_IMAGE_SIZE gives width x height x 3 bytes for PNG_FORMAT_RGB.
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        ASSERT_EQ(tga.size(), 18u + rgb.size());
        size_t mismatches = 0, distinctRows = 0;
        for (int row = 0; row < 240; ++row) {
            const uint8_t* source = &tga[18 + size_t(239 - row) * 320 * 3];
            const uint8_t* line = &rgb[size_t(row) * 320 * 3];
            for (int x = 0; x < 320; ++x)
                for (int c = 0; c < 3; ++c) mismatches += line[3 * x + c] != source[3 * x + 2 - c];
            if (row > 0 && memcmp(line, line - 320 * 3, 320 * 3) != 0) ++distinctRows;
        }
        EXPECT_EQ(mismatches, 0u) << pngName;
        EXPECT_GT(distinctRows, 30u) << "the frame must show the scene for the row order to count";
    }
}

// Every object of the show goes to the graphics side before the first frame:
// one that first appears later in the show must not wait on its upload then,
// nor add to the memory the player holds while it plays.
struct BufferSample {
    size_t buffers;
    size_t bytes;
};
std::vector<BufferSample> bufferSamples;
// Called once per rendered frame; a new upload during playing would show as a change in either
// count.
void sampleBuffers(int) { bufferSamples.push_back({liveVertexBuffers(), trackedExternalByteCount()}); }

// No --frames is given, so the whole show is rendered at one frame a second. Every frame's counts
// must equal those at frame 0, which would not hold if a mesh were uploaded later.
TEST(LauncherRun, ShowMeshesAreUploadedBeforeTheFirstFrame) {
    if (access(kShowArchive, R_OK) != 0) GTEST_SKIP() << "the show is not built (cmake --build build --target show)";
    logSetEcho(false);
    logShutdown();
    std::string folder = makeTempFolder();
    std::string out = folder + "/frames";
    LaunchOptions o;
    std::string problem;
    ASSERT_EQ(parse({"--render", out.c_str(), "--archive", kShowArchive, "--music", "none", "--size", "320x240",
                     "--fps", "1"},
                    &o, &problem),
              kActionRun);
    bufferSamples.clear();
    RunHooks hooks;
    hooks.observer = sampleBuffers;
    EXPECT_EQ(launcherRun(o, hooks), 0);
    ASSERT_GT(bufferSamples.size(), 30u) << "the whole show at one frame a second";
    // A first sample of zero buffers means nothing goes to buffer objects, so the comparison would
    // prove nothing.
    if (bufferSamples[0].buffers == 0) GTEST_SKIP() << "the context offers no buffer objects";
    for (size_t i = 1; i < bufferSamples.size(); ++i) {
        EXPECT_EQ(bufferSamples[i].buffers, bufferSamples[0].buffers) << "frame " << i;
        EXPECT_EQ(bufferSamples[i].bytes, bufferSamples[0].bytes) << "frame " << i;
    }
    removeFolder(folder);
}

// Splits on newlines. A final newline adds no empty line, but an empty line between two others is
// kept as "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The default show's log, line for line (the build date aside), and the two
// lines the particle set-up prints on standard output.
TEST_F(ShowProgram, DefaultShowLogStaysAsItIs) {
    // The link puts the default archive name in the working folder, so the run finds the show
    // without --archive.
    ASSERT_EQ(symlink(kShowArchive, (folder + "/QUENDAR.ZLV").c_str()), 0);
    ProgramRun run = runPlayerStdout(folder, "--render out --frames 2");
    ASSERT_EQ(run.status, 0);
    // Standard output carries exactly the two particle set-up lines; everything else goes to
    // standard error.
    EXPECT_EQ(run.output, "PARTICLE-> added texture\nPARTICLE-> scene grabbed\n");
    std::vector<uint8_t> err = readAll(folder + "/err.txt");
    std::vector<std::string> log = linesOf(std::string(err.begin(), err.end()));
    const std::vector<std::string> expected = {
        "Loading archive (QUENDAR.ZLV)",
        "Zelvor OpenGL player for LightWave 6+ scenes, version " ZELVOR_VERSION,
        "Real-time scenes, textures and music from one archive",
        "Build date: ",
        "Welcome !!",
        "",
        "Max texture size set to 512",
        "Registering TGA codec",
        "Registering JPG codec",
        "Registering PNG codec",
        "Registering IFF codec",
        "Registering LBM codec",
        "Registering TIF codec",
        "Registering BMP codec",
        "Registering PCX codec",
        "Registering snapshot codec",
        "Loading DATAS\\1.lws",
        "Precaching file found",
        "Initializing window",
        "Initializing font",
        "Managing textures",
        "Got particle emiter 0 at object 1 (particle_160_45_0.004_0.12_0_1.6_3_1)",
        "Got particle emiter 1 at object 2 (particle_90_80_0.002_0.2_0_1.2_3_2)",
        "Loading audio file",
        "Sound is off",
        "Playing",
        "Freeing DATAS\\1.lws",
        "textures",
        "misc",
        "Done.",
    };
    ASSERT_EQ(log.size(), expected.size()) << std::string(err.begin(), err.end());
    for (size_t i = 0; i < log.size(); ++i) {
        // The build date changes with each build, so only the line's prefix is compared.
        if (expected[i] == "Build date: ")
            EXPECT_EQ(log[i].rfind(expected[i], 0), 0u) << log[i];
        else
            EXPECT_EQ(log[i], expected[i]);
    }
}

// What a YUV4MPEG2 reader makes of a stream: the frame count when it is a
// header and whole frames and nothing else, -1 (and why) otherwise.
int y4mFrames(const std::string& stream, std::string* why) {
    // The header runs to the first newline and must start with "YUV4MPEG2 ".
    size_t end = stream.find('\n');
    if (stream.compare(0, 10, "YUV4MPEG2 ") != 0 || end == std::string::npos) {
        *why = "no YUV4MPEG2 header: " + stream.substr(0, 40);
        return -1;
    }
    int width = 0, height = 0;
    std::string chroma = "420jpeg";  // what readers assume without a C parameter
    size_t at = 10;
    while (at < end) {
        size_t next = stream.find(' ', at);
        // A parameter ends at the next space or at the header's newline.
        if (next == std::string::npos || next > end) next = end;
        std::string field = stream.substr(at, next - at);
        if (field[0] == 'W') width = atoi(field.c_str() + 1);
        if (field[0] == 'H') height = atoi(field.c_str() + 1);
        if (field[0] == 'C') chroma = field.substr(1);
        at = next + 1;
    }
    // Only C444 is accepted, because the frame size below assumes three full planes.
    if (width <= 0 || height <= 0 || chroma != "444") {
        *why = "header without a size or with chroma " + chroma;
        return -1;
    }
    const size_t planes = size_t(width) * size_t(height) * 3;
    int frames = 0;
    // Each frame is a line starting with FRAME, then width x height x 3 bytes; the count holds
    // only when the last frame ends exactly at the stream's end. For 640x480 that is the FRAME
    // line plus 921600 bytes.
    for (at = end + 1; at < stream.size(); ++frames) {
        end = stream.find('\n', at);
        if (stream.compare(at, 5, "FRAME") != 0 || end == std::string::npos) {
            *why = "frame " + std::to_string(frames) + " has no FRAME line";
            return -1;
        }
        at = end + 1 + planes;
        if (at > stream.size()) {
            *why = "frame " + std::to_string(frames) + " is cut short";
            return -1;
        }
    }
    return frames;
}

// The video pipe as the README shows it, on the default show and without -q:
// standard output carries the stream alone, whatever the other options, and
// the particle set-up's lines go to standard error (nowhere with -q).
TEST_F(ShowProgram, DefaultShowStreamsThroughAPipe) {
    // The link lets the default show run from the temporary folder.
    ASSERT_EQ(symlink(kShowArchive, (folder + "/QUENDAR.ZLV").c_str()), 0);
    const std::string lines = "PARTICLE-> added texture\nPARTICLE-> scene grabbed\n";
    const struct {
        const char* options;
        bool quiet;
    } cases[] = {
        {"--render - --frames 3 --music none", false},
        {"--lightwave --size 320x240 --render - --audio s.wav --frames 3 --fps 10", false},
        {"-q --render - --frames 3 --music none", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ProgramRun run = runPlayerStdout(folder, c.options);
        ASSERT_EQ(run.status, 0);
        std::string why;
        // Each stream holds exactly 3 whole frames under a 444 header, with nothing after them.
        EXPECT_EQ(y4mFrames(run.output, &why), 3) << why;
        std::vector<uint8_t> err = readAll(folder + "/err.txt");
        std::string log(err.begin(), err.end());
        // The particle lines appear on standard error in both cases without -q, and are absent
        // with -q.
        EXPECT_EQ(log.find(lines) != std::string::npos, !c.quiet) << log;
    }
    // And an encoder on the other end of the pipe, where one is installed.
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0) return;
    // ffmpeg reads the stream from the pipe and decodes it to nowhere; with -v error, any output
    // at all means it found a problem.
    ProgramRun piped = runCommand(folder, ZELVOR_BINARY_DIR
                                  "/zelvor --render - --frames 3 --music none 2>/dev/null | "
                                  "ffmpeg -v error -i - -f null -");
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(piped.output, "");
}

// A scene of the user's own, named on the command line without an archive:
// no particle sprite is looked for unless the scene has an emitter, a missing
// default music is one line, and -q leaves that line alone.
TEST_F(Program, LooseScenesLogOnlyWhatConcernsThem) {
    // A light of their own: a scene without one would be told it gets LightWave's.
    const std::string camera = "AddLight\nLightType 0\nAddCamera\nZoomFactor 3.2\nFrameSize 640 480\n";
    // Each scene file is a short text header plus a light and a camera; sparks.lws also adds a
    // null object, and the test treats its name as an emitter.
    const std::string header = "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 10\nFramesPerSecond 10\n";
    FILE* f = fopen((folder + "/plain.lws").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs((header + camera).c_str(), f);
    fclose(f);
    f = fopen((folder + "/sparks.lws").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs((header + "AddNullObject particle_10_20_0.01_1_0_1_4_1\n" + camera).c_str(), f);
    fclose(f);
    // The one line a run prints when no music is named and the default file is absent.
    const char* kNoMusic = "No music: TORVELIN.XM not found (--music FILE chooses one)";

    ProgramRun loud = runPlayerStdout(folder, "--render out --frames 1 plain.lws");
    ASSERT_EQ(loud.status, 0);
    // Without an emitter no texture is added, so only "scene grabbed" prints.
    EXPECT_EQ(loud.output, "PARTICLE-> scene grabbed\n");
    std::vector<uint8_t> err = readAll(folder + "/err.txt");
    std::string log(err.begin(), err.end());
    EXPECT_TRUE(hasLine(log, kNoMusic)) << log;
    // None of these appear: no sprite is looked for, no error is logged and no audio is loaded.
    for (const char* absent : {"particle.tga", "Error", "TORVELIN.XM !", "Loading audio file"})
        EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;

    ProgramRun quiet = runPlayerStdout(folder, "-q --render out --frames 1 plain.lws");
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "") << "-q silences the PARTICLE-> lines";
    err = readAll(folder + "/err.txt");
    // With -q, standard error holds this one line and nothing else.
    EXPECT_EQ(std::string(err.begin(), err.end()), std::string(kNoMusic) + "\n");

    // An emitter needs the sprite: it is looked for (and missed) as always.
    ProgramRun sparks = runPlayer(folder, "--render out --frames 1 sparks.lws");
    // The run names the sprite path it looked for, and the particle set-up still adds a texture.
    EXPECT_NE(sparks.output.find("c:\\tamsilo\\lw\\particle.tga"), std::string::npos) << sparks.output;
    EXPECT_NE(sparks.output.find("PARTICLE-> added texture"), std::string::npos);
    // --archive none opens no archive either: the same one line.
    ProgramRun named = runPlayer(folder, "--archive none --render out --frames 1 plain.lws");
    EXPECT_TRUE(hasLine(named.output, kNoMusic)) << named.output;
}

// Without --frames the render holds the show once: every entry for its
// playing time (a scene that did not load for its red screen's 2 s), at the
// first scene's rate unless --fps gives one.
TEST_F(Program, RenderWithoutFramesHoldsTheWholeShow) {
    const std::string camera = "AddCamera\nZoomFactor 3.2\nFrameSize 640 480\n";
    FILE* f = fopen((folder + "/a.lws").c_str(), "w");  // 1000 ms
    ASSERT_NE(f, nullptr);
    fputs(("LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 10\nPreviewFrameStep 1\nFramesPerSecond 10\n" +
           camera)
              .c_str(),
          f);
    fclose(f);
    f = fopen((folder + "/b.lws").c_str(), "w");  // 6 frames at 12 per second, every second one: 250 ms
    ASSERT_NE(f, nullptr);
    fputs(("LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 6\nPreviewFrameStep 2\nFramesPerSecond 12\n" +
           camera)
              .c_str(),
          f);
    fclose(f);
    // A half frame counts as a whole one. 1250 ms at 10 per second is 12.5 frames, giving 13. With
    // the 2000 ms red screen, 3250 ms gives 33.
    const struct {
        const char* args;
        int frames;
        int fps;
    } cases[] = {
        {"a.lws b.lws", 13, 10},              // 1250 ms at 10 per second
        {"--fps 24 a.lws b.lws", 30, 24},     // 1250 ms at 24
        {"b.lws a.lws", 15, 12},              // the first scene's rate
        {"a.lws missing.lws b.lws", 33, 10},  // and 2000 ms of red screen
        {"--frames 4 a.lws", 4, 25},          // --frames alone keeps 25 per second
    };
    for (const auto& c : cases) {
        ProgramRun run =
            runPlayer(folder, std::string("-q --music none --size 320x200 --render v.y4m ") + c.args);
        std::vector<uint8_t> video = readAll(folder + "/v.y4m");
        const std::string header = "YUV4MPEG2 W320 H200 F" + std::to_string(c.fps) + ":1 Ip A1:1 C444\n";
        ASSERT_GE(video.size(), header.size()) << c.args << "\n" << run.output;
        EXPECT_EQ(std::string(video.begin(), video.begin() + long(header.size())), header) << c.args;
        // Each frame adds "FRAME\n" and 320 x 200 x 3 bytes.
        EXPECT_EQ(video.size(), header.size() + size_t(c.frames) * (6 + 320 * 200 * 3)) << c.args;
    }
}

// A finished video in one command: ffmpeg encodes the frames and the music
// into the container the name asks for.
TEST_F(ShowProgram, FinishedVideoHoldsTheFramesAndTheMusic) {
    // Both programs must be on PATH: ffprobe reads back what ffmpeg wrote.
    if (findOnPath("ffmpeg").empty() || findOnPath("ffprobe").empty())
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
    const struct {
        const char* name;
        const char* video;
        const char* audio;
    } cases[] = {{"v/show.mp4", "h264", "aac"}, {"show.webm", "vp9", "opus"}, {"show.gif", "gif", nullptr}};
    for (const auto& c : cases) {
        ProgramRun run =
            runPlayer(folder, show() + "-q --size 320x240 --frames 12 --fps 6 --render " + c.name);
        ASSERT_EQ(run.status, 0) << run.output;
        // ffprobe counts decoded frames and prints one key=value line per field, so a stream's
        // lines can be matched as one block.
        ProgramRun probe =
            runCommand(folder, std::string("ffprobe -v error -count_frames -show_entries "
                                           "stream=codec_type,codec_name,nb_read_frames:format="
                                           "duration -of default=nw=1 ") +
                                   c.name);
        std::string p = probe.output;
        EXPECT_NE(p.find(std::string("codec_name=") + c.video + "\ncodec_type=video\nnb_read_frames=12\n"),
                  std::string::npos)
            << c.name << "\n"
            << p;
        if (c.audio) {
            EXPECT_NE(p.find(std::string("codec_name=") + c.audio + "\ncodec_type=audio"), std::string::npos)
                << c.name << "\n"
                << p;
        } else {
            EXPECT_EQ(p.find("codec_type=audio"), std::string::npos) << c.name;
        }
        size_t at = p.find("duration=");
        ASSERT_NE(at, std::string::npos) << p;
        EXPECT_NEAR(atof(p.c_str() + at + 9), 2.0, 0.06) << c.name << ": 12 frames at 6 per second";
    }
    // Without ffmpeg on PATH: one line, status 1, nothing written.
    ProgramRun none =
        runCommand(folder, "env PATH=/nonexistent " ZELVOR_BINARY_DIR "/zelvor --render out/x.mp4");
    // With ffmpeg off PATH, the run ends with status 1 and one line, before any folder is made.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(
        none.output,
        "ffmpeg is needed to write out/x.mp4 (Debian package ffmpeg); --render FILE.y4m writes the video "
        "without it\n");
    struct stat st;
    EXPECT_NE(stat((folder + "/out").c_str(), &st), 0);
}

// A 16:9 size renders as asked, and the Targa header holds the size as little-endian words at
// bytes 12 and 14.
TEST_F(ShowProgram, AnySizeRendersAt1280x720) {
    ProgramRun run = runPlayer(folder, show() + "--size 1280x720 --render out --frames 1");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> tga = readAll(folder + "/out/frame_00000.tga");
    ASSERT_EQ(tga.size(), 18u + 1280u * 720u * 3u);
    EXPECT_EQ(tga[12] | tga[13] << 8, 1280);
    EXPECT_EQ(tga[14] | tga[15] << 8, 720);
    // The scene fills the middle of the picture, not just a corner.
    size_t lit = 0;
    for (int y = 200; y < 520; ++y)
        for (int x = 300; x < 980; ++x) {
            const uint8_t* p = &tga[18 + (size_t(y) * 1280 + size_t(x)) * 3];
            if (p[0] + p[1] + p[2] > 30) ++lit;
        }
    // More than a quarter of the 680 x 320 central region must have a channel sum above 30.
    EXPECT_GT(lit, 320u * 680u / 4);
    ProgramRun video = runPlayerStdout(folder, show() + "-q --size 1280x720 --render - --frames 1");
    ASSERT_EQ(video.status, 0);
    // F25:1 is the rate used without --fps.
    EXPECT_EQ(video.output.rfind("YUV4MPEG2 W1280 H720 F25:1 Ip A1:1 C444\n", 0), 0u);
}

// With --render - and --audio, the WAV file is whole before anything of the
// stream goes out: a reader that opens it on the stream's first byte (as an
// encoder reading both does) finds every sample.
TEST_F(ShowProgram, SoundBesideAPipedStreamIsCompleteBeforeTheStream) {
    // Standard error is dropped so the pipe carries only the stream.
    FILE* pipe = popen(("cd '" + folder + "' && " ZELVOR_BINARY_DIR "/zelvor " + show() +
                        "-q --size 320x240 --render - --audio s.wav --frames 25 2>/dev/null")
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    // Reading the first byte waits until the program starts writing the stream; the WAV file is
    // checked at that moment.
    int first = fgetc(pipe);
    struct stat st;
    bool there = stat((folder + "/s.wav").c_str(), &st) == 0;
    char buffer[65536];
    // The rest is drained; without it the program could block on a full pipe while pclose waits
    // for it.
    while (fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    pclose(pipe);
    EXPECT_EQ(first, 'Y');
    ASSERT_TRUE(there);
    EXPECT_EQ(st.st_size, 44 + 44100 * 4) << "one second at 44.1 kHz, 16-bit stereo";
}

struct Wav {
    // rate, channels and bits stay 0 when the file is not a WAV file.
    int rate = 0, channels = 0, bits = 0;
    // Interleaved 16-bit samples, so stereo holds two per sound frame.
    std::vector<int16_t> samples;
};

// Reads the 44-byte header this player writes and checks its sizes agree.
Wav readWav(const std::string& path) {
    Wav wav;
    std::vector<uint8_t> b = readAll(path);
    // The top byte is widened to uint32_t before the shift, so a byte of 0x80 or more cannot land
    // in an int's sign bit.
    auto u32 = [&](size_t at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    auto u16 = [&](size_t at) { return int(b[at] | b[at + 1] << 8); };
    // The tags sit at fixed offsets of the 44-byte header: RIFF at 0, "WAVEfmt " at 8 and data at
    // 36.
    if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(&b[8], "WAVEfmt ", 8) != 0 ||
        memcmp(&b[36], "data", 4) != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return wav;
    }
    // The RIFF size covers everything after byte 8, and the data size everything after byte 44.
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(u32(40), b.size() - 44);
    // Format tag 1 is PCM.
    EXPECT_EQ(u16(20), 1);
    wav.channels = u16(22);
    wav.rate = int(u32(24));
    wav.bits = u16(34);
    // The byte rate is rate x 4: two channels of two bytes each.
    EXPECT_EQ(u32(28), uint32_t(wav.rate) * 4);
    // A trailing odd byte is left out.
    for (size_t at = 44; at + 1 < b.size(); at += 2) wav.samples.push_back(int16_t(b[at] | b[at + 1] << 8));
    return wav;
}

// 5 frames at 13 per second last 5 / 13 s, which is 16961.5 sound frames, stored as 16962; 1 frame
// at 1000 per second gives 44.1, stored as 44.
TEST_F(ShowProgram, AudioLastsExactlyAsLongAsTheFrames) {
    struct Case {
        int frames, fps;
        size_t soundFrames;  // frames / fps seconds at 44100 Hz, to the nearest sample
    } cases[] = {{5, 13, 16962}, {25, 25, 44100}, {3, 7, 18900}, {1, 1000, 44}};
    for (const Case& c : cases) {
        std::string args = "--render v.y4m --audio s.wav --frames " + std::to_string(c.frames) + " --fps " +
                           std::to_string(c.fps);
        ProgramRun run = runPlayer(folder, show() + args);
        ASSERT_EQ(run.status, 0) << run.output;
        Wav wav = readWav(folder + "/s.wav");
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.samples.size(), 2 * c.soundFrames) << c.frames << " at " << c.fps;
        int loudest = 0;
        for (int16_t v : wav.samples) loudest = std::max(loudest, std::abs(int(v)));
        if (c.soundFrames >= 16000) {
            EXPECT_GT(loudest, 1000) << "the tune plays";
        }

        ProgramRun silent = runPlayer(folder, show() + "--music none " + args);
        ASSERT_EQ(silent.status, 0) << silent.output;
        Wav quiet = readWav(folder + "/s.wav");
        EXPECT_EQ(quiet.samples.size(), 2 * c.soundFrames);
        // With --music none every sample is zero.
        EXPECT_EQ(std::count(quiet.samples.begin(), quiet.samples.end(), 0), long(quiet.samples.size()));
    }
}

TEST_F(Program, AudioOfAStreamIsItsSamplesThenSilence) {
    // 0.3 s of a stereo pattern at the output rate: nothing is resampled, so
    // the recording starts with exactly these samples.
    const int streamFrames = 13230;
    std::vector<int16_t> pattern(size_t(streamFrames) * 2);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = int16_t((i * 7919) % 20000 - 10000 + (i % 2) * 3);
    WavWriter writer;
    ASSERT_EQ(wavOpen(&writer, (folder + "/tone.wav").c_str(), 44100, streamFrames), 0);
    ASSERT_EQ(wavWrite(&writer, pattern.data(), streamFrames), 0);
    ASSERT_EQ(wavClose(&writer), 0);
    ProgramRun run =
        runPlayer(folder, "--archive none --music tone.wav --render v.y4m --audio s.wav --frames 10");
    ASSERT_EQ(run.status, 1) << run.output;  // no scene here: the sound is written all the same
    Wav wav = readWav(folder + "/s.wav");
    // 10 frames at 25 per second are 0.4 s: 17640 sound frames of two samples each.
    ASSERT_EQ(wav.samples.size(), 2u * 17640u);  // 10 frames at 25 per second
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), wav.samples.begin()));
    EXPECT_EQ(std::count(wav.samples.begin() + long(pattern.size()), wav.samples.end(), 0),
              long(wav.samples.size() - pattern.size()));
}

// Missing folders above every output are made; a file standing where a
// folder must be fails the run with one line naming the output.
TEST_F(Program, OutputsGetTheirFoldersOrFailTheRun) {
    // A plain file standing where later outputs need a folder.
    FILE* plain = fopen((folder + "/plain").c_str(), "w");
    ASSERT_NE(plain, nullptr);
    fclose(plain);
    const struct {
        const char* args;
        const char* line;
    } failures[] = {
        {"--render plain/v.y4m", "Cannot write the video plain/v.y4m"},
        {"--render v.y4m --audio plain/s.wav", "Cannot write the sound file plain/s.wav"},
        {"--render plain/frames", "Cannot create the frame folder plain/frames"},
        {"--render plain/x/v.mp4", "Cannot write the video plain/x/v.mp4"},
    };
    for (const auto& c : failures) {
        // Each case fails with status 1 and a line naming the output that could not be made.
        ProgramRun run = runPlayer(folder, std::string("--archive none --music none --frames 1 ") + c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    }
    // The missing folders a and b are made, and the frames are written even though no scene loads;
    // the PNG signature marks each file.
    ProgramRun made =
        runPlayer(folder, "--archive none --music none --frames 2 --render a/b/frames --format png");
    EXPECT_TRUE(hasLine(made.output, "1 of 1 scene failed to load")) << made.output;
    for (const char* name : {"a/b/frames/frame_00000.png", "a/b/frames/frame_00001.png"}) {
        std::vector<uint8_t> png = readAll(folder + "/" + name);
        ASSERT_GT(png.size(), 8u) << name;
        EXPECT_EQ(memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0) << name;
    }
    runPlayer(folder, "--archive none --music none --frames 1 --render c/d/v.y4m --audio e/f/s.wav");
    // The video is 39 bytes of header, "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C444\n", then "FRAME\n"
    // and three 640x480 planes. The sound is the 44-byte header plus 1764 frames of 4 bytes, one
    // 25th of a second at 44100 per second.
    EXPECT_EQ(readAll(folder + "/c/d/v.y4m").size(), 39u + 6u + 640u * 480u * 3u);
    EXPECT_EQ(readAll(folder + "/e/f/s.wav").size(), 44u + 1764u * 4u);
}

// Both runs print the error and the failure count; only the run without -q prints the banner and
// progress lines.
TEST_F(Program, QuietKeepsOnlyWarningsAndErrors) {
    ProgramRun loud = runPlayer(folder, "--archive none --music none --render out --frames 1");
    ProgramRun quiet = runPlayer(folder, "-q --archive none --music none --render out --frames 1");
    ASSERT_EQ(quiet.status, 1);  // no scene here
    for (const ProgramRun* run : {&loud, &quiet}) {
        EXPECT_NE(run->output.find("Error : DATAS\\1.lws can not be opened !"), std::string::npos)
            << run->output;
        EXPECT_NE(run->output.find("1 of 1 scene failed to load"), std::string::npos) << run->output;
    }
    for (const char* line : {"Welcome !!", "Loading DATAS", "Initializing window", "Playing", "Done."}) {
        EXPECT_NE(loud.output.find(line), std::string::npos) << line;
        EXPECT_EQ(quiet.output.find(line), std::string::npos) << line;
    }
}

}  // namespace
