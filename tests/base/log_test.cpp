// The log: kept lines and their 191-byte limit, the progress value and its
// terminal bar, the program folder, and the Zelvor.log permission step.
#include "base/status.h"
#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both hooks turn echo off and shut the log down, so each test starts with no kept lines, no
// once-per-run memory and quiet cleared, whatever the test before it left behind.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logShutdown();
    }
    void TearDown() override {
        logSetEcho(false);
        logShutdown();
    }
};

// A --keep-going note about a picture many objects use shows once per run:
// a second print of the same text adds nothing until the log is shut down.
TEST_F(LogTest, OncePerRunLinesShowOnceUntilShutdown) {
    // A repeated text returns kOk just like a new one, so the result cannot tell a caller whether
    // the line was added.
    EXPECT_EQ(logPrintOnce("Warning : a.tga can not be read !"), kOk);
    EXPECT_EQ(logPrintOnce("Warning : a.tga can not be read !"), kOk);
    EXPECT_EQ(logPrintOnce("Warning : b.tga can not be read !"), kOk);
    // Only a.tga's first print and b.tga's print are kept, in print order, which puts b.tga at
    // index 1.
    ASSERT_EQ(logLineCount(), 2u);
    EXPECT_STREQ(logLine(1), "Warning : b.tga can not be read !");
    // logClear empties the kept lines but keeps the once-per-run memory, so a.tga stays
    // suppressed; only logShutdown at 223 forgets it.
    logClear();
    logPrintOnce("Warning : a.tga can not be read !");
    EXPECT_EQ(logLineCount(), 0u) << "clearing the lines does not forget them";
    logShutdown();
    logPrintOnce("Warning : a.tga can not be read !");
    EXPECT_EQ(logLineCount(), 1u) << "a new run shows it again";
    EXPECT_EQ(logPrintOnce(nullptr), kErrMissing);
}

TEST_F(LogTest, SetupTakesEverySettingAndShutdownPutsThemBack) {
    LogConfig config;
    config.echo = false;
    config.quiet = true;
    // quiet is set through the config here, and the next check shows that messages are still kept
    // while quiet.
    logSetup(config);
    EXPECT_TRUE(logQuiet());
    logPrint("kept while quiet");
    EXPECT_TRUE(logContains("kept while quiet"));
    logShutdown();
    EXPECT_FALSE(logQuiet());
    EXPECT_EQ(logLineCount(), 0u);
}

// Loads on other threads log while the main thread does: every line stays
// whole and none is lost.
TEST_F(LogTest, ThreadsLogWholeLines) {
    // Expected count: 4 threads × 200 numbered lines = 800, plus the shared note printed 800 times
    // but kept once, giving 801.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                logPrint("thread %d line %d", t, i);
                logPrintOnce("the same note from every thread");
            }
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(logLineCount(), size_t(kThreads * kLines + 1));
    int notes = 0;
    for (size_t i = 0; i < logLineCount(); ++i) {
        std::string line = logLine(i);
        notes += line == "the same note from every thread";
        // A line torn apart by interleaved writes would start with neither prefix and fail here.
        EXPECT_TRUE(line.rfind("thread ", 0) == 0 || line == "the same note from every thread") << line;
    }
    EXPECT_EQ(notes, 1);
}

TEST_F(LogTest, KeepsEachMessageAsOneLine) {
    // A success returns 0, and the backslash passes through %s unchanged.
    EXPECT_EQ(logPrint("Loading %s", "DATAS\\1.lws"), 0);
    EXPECT_EQ(logPrint("%s", ""), 0);
    EXPECT_EQ(logPrint("%d triangles", 12), 0);
    ASSERT_EQ(logLineCount(), 3u);
    EXPECT_STREQ(logLine(0), "Loading DATAS\\1.lws");
    EXPECT_STREQ(logLine(1), "");  // an empty format adds an empty line
    EXPECT_STREQ(logLine(2), "12 triangles");
    // An index past the last line yields nullptr rather than failing.
    EXPECT_EQ(logLine(3), nullptr);
    EXPECT_TRUE(logContains("triangles"));
    EXPECT_FALSE(logContains("quads"));
}

TEST_F(LogTest, RefusesAMissingFormat) {
    EXPECT_EQ(logPrint(nullptr), kErrMissing);
    EXPECT_EQ(logLineCount(), 0u);
}

TEST_F(LogTest, CutsLongMessagesAtACharacterBoundary) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    // The limit is 191 bytes, and a UTF-8 character that would cross it is dropped whole. For
    // example, "Loading " is 8 bytes, leaving 183 'p's. 190 'a's plus the 2-byte é would need 192
    // bytes, so é goes. 189 + 2 = 191 fits exactly. 189 + 3 for € is 192, so € goes.
    const std::string a190(190, 'a');
    const Case cases[] = {
        {"fits exactly", std::string(191, 'x'), std::string(191, 'x')},
        {"one byte over", std::string(192, 'x'), std::string(191, 'x')},
        {"a long path", "Loading " + std::string(900, 'p'), "Loading " + std::string(183, 'p')},
        {"two-byte character cut in half", a190 + "\xC3\xA9" + "tail", a190},
        {"two-byte character that fits", std::string(189, 'a') + "\xC3\xA9" + "tail",
         std::string(189, 'a') + "\xC3\xA9"},
        {"three-byte character cut", std::string(189, 'a') + "\xE2\x82\xAC" + "x", std::string(189, 'a')},
    };
    for (const Case& c : cases) {
        logClear();
        logPrint("%s", c.text.c_str());
        ASSERT_EQ(logLineCount(), 1u);
        EXPECT_EQ(std::string(logLine(0)), c.kept) << c.name;
    }
}

TEST_F(LogTest, ProgressIsClampedToZeroToHundred) {
    // The minimum int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int.
    const int cases[][2] = {{-5, 0}, {0, 0}, {42, 42}, {100, 100}, {150, 100}, {-2147483647 - 1, 0}};
    for (const auto& c : cases) {
        // The call returns 0 even when the value is clamped.
        EXPECT_EQ(setProgress(c[0]), 0);
        EXPECT_EQ(progressValue(), c[1]) << c[0];
    }
}

// The loop stops when read returns 0 or -1. On the non-blocking descriptors used here, an empty
// buffer gives -1, so the drain ends instead of waiting. A blocking descriptor would hang it.
std::string drain(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

TEST_F(LogTest, ProgressBarIsDrawnOnATerminalOnly) {
    int master = -1, slave = -1;
    // Output written to the slave side appears on the master side, so the log sees a real
    // terminal.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    logSetEcho(true);
    logSetOutput(slave);
    setProgress(40);
    logPrint("Loading scene");
    setProgress(0);
    // The pause gives the bytes time to cross the pty before the non-blocking drain reads them.
    usleep(20000);
    std::string terminal = drain(master);
    EXPECT_NE(terminal.find("[################"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" 40 %"), std::string::npos);
    EXPECT_NE(terminal.find("Loading scene"), std::string::npos);
    // The message erased the bar first and the bar came back after it.
    size_t message = terminal.find("Loading scene");
    // "\r\033[K" returns the cursor and erases to the end of the line. Finding it before the
    // message, and the bar after it, shows the order erase, message, redraw.
    EXPECT_NE(terminal.rfind("\r\033[K", message), std::string::npos);
    EXPECT_NE(terminal.find(" 40 %", message), std::string::npos);
    close(master);
    close(slave);

    // A pipe is not a terminal, so the expected output is the bare message with "\n" and no bar or
    // escape codes. The pty tests expect "\r\n" because the terminal translates newlines.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    logSetOutput(pipeFds[1]);
    setProgress(40);
    logPrint("Loading scene");
    std::string piped = drain(pipeFds[0]);
    EXPECT_EQ(piped, "Loading scene\n");
    close(pipeFds[0]);
    close(pipeFds[1]);
    logSetOutput(-1);
}

// In quiet mode, only lines that logIsWarningOrError accepts reach the terminal, and no bar is
// drawn. The kept lines still hold everything.
TEST_F(LogTest, QuietShowsOnlyWarningsAndErrorsAndNoBar) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    logSetEcho(true);
    logSetOutput(slave);
    logSetQuiet(true);
    setProgress(40);
    logPrint("Loading scene");
    logPrint("Error while opening %s !", "a.lwo");
    logPrint("Warning : %s is cut short, its last chunk is read as far as it goes !", "b.lwo");
    setProgress(0);
    usleep(20000);
    std::string terminal = drain(master);
    EXPECT_EQ(terminal,
              "Error while opening a.lwo !\r\n"
              "Warning : b.lwo is cut short, its last chunk is read as far as it goes !\r\n");
    // Every message is still kept.
    EXPECT_TRUE(logContains("Loading scene"));
    // Progress was set back to 0 at 371, and the exact match here shows that no bar is drawn at
    // zero.
    logSetQuiet(false);
    logPrint("Loading scene");
    usleep(20000);
    EXPECT_EQ(drain(master), "Loading scene\r\n");
    close(master);
    close(slave);
    logSetOutput(-1);
}

// The cases pair near neighbours, such as "Sound is off" (not shown) and "No audio device: sound
// is off" (shown). A change to the classifier must keep both sides of each pair.
TEST(LogLines, WarningsAndErrorsAreTold) {
    struct Case {
        const char* line;
        bool shown;
    } cases[] = {
        {"Error while opening DATAS\\1.lws !", true},
        {"Error : x.lws can not be opened !", true},
        {"Warning : a.lwo has clip 1 twice, the second is ignored !", true},
        {"Cannot write frame out/frame_00000.tga", true},
        {"Can't grab scene !", true},
        {"No audio device: sound is off", true},
        {"Not enough memory", true},
        {"Path too long : aaaa... !", true},
        {"Archive x.zlv not opened: files come from the disk", true},
        {"Scene a.lws not added", true},
        {"Archive x.zlv is not a DAT1 archive", true},
        {"2 of 3 scenes failed to load", true},
        {"Font DejaVu Sans Bold not found: the overlay stays empty", true},
        {"Particle emiter at object 3 (a) skipped : bad name !", true},
        {"Welcome !!", false},
        {"Loading DATAS\\1.lws", false},
        {"Loading audio file", false},
        {"Sound is off", false},
        {"Precaching file found", false},
        {"Got particle emiter 1 at object 2 (particle_1)", false},
        {"Snapshot created (Zelvor_001.tga)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(logIsWarningOrError(c.line), c.shown) << c.line;
    // A null line counts as neither a warning nor an error.
    EXPECT_FALSE(logIsWarningOrError(nullptr));
}

TEST_F(LogTest, ProgramFolderIsTheTestProgramsFolder) {
    std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char exe[4096];
    // readlink does not add a terminator, which is why it reads at most size-1 bytes and 427
    // writes the zero.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    // The two checks together require the folder to be exactly the directory holding the
    // executable: a prefix of its path with no further slash after it.
    EXPECT_EQ(std::string(exe).rfind(folder, 0), 0u);
    EXPECT_EQ(std::string(exe).find('/', folder.size()), std::string::npos);
}

// Each test gets a fresh mkdtemp folder that the log is pointed at. TearDown removes both possible
// files before rmdir, which needs an empty folder, and then unsets the folder.
class LogFileTest : public LogTest {
  protected:
    std::string folder;
    std::string file;
    void SetUp() override {
        LogTest::SetUp();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/zelvor_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/Zelvor.log";
        logSetFolder(folder.c_str());
    }
    void TearDown() override {
        unlink(file.c_str());
        unlink((folder + "/target").c_str());
        rmdir(folder.c_str());
        logSetFolder(nullptr);
        LogTest::TearDown();
    }
    mode_t modeOf(const std::string& path) {
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        // lstat examines a symbolic link itself. The 07777 mask keeps the permission and special
        // bits and drops the file type.
        return st.st_mode & 07777;
    }
    void writeFile(const std::string& path, const char* text, mode_t mode) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        // The mode is set after writing, so a read-only mode cannot stop the text from being
        // written.
        chmod(path.c_str(), mode);
    }
};

// Mode 0444 becomes 0644 while the size stays 3, so the permission step adds owner write and
// appends nothing.
TEST_F(LogFileTest, ReadOnlyLogFileGetsWritePermissionAndNoText) {
    writeFile(file, "old", 0444);
    logPrint("Welcome !!");
    EXPECT_EQ(modeOf(file), mode_t(0644));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);  // nothing written to it
}

// The log adds write permission only to an existing Zelvor.log and never creates one.
TEST_F(LogFileTest, MissingLogFileIsNotCreated) {
    logPrint("Welcome !!");
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

// The target keeps 0400, so the permission step does not follow a link named Zelvor.log through to
// its target.
TEST_F(LogFileTest, SymbolicLinkNamedLikeTheLogIsLeftAlone) {
    std::string target = folder + "/target";
    writeFile(target, "x", 0400);
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    logPrint("Welcome !!");
    EXPECT_EQ(modeOf(target), mode_t(0400));
}

}  // namespace
