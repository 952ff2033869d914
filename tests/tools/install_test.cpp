// cmake --install into a temporary prefix: the three programs land in bin/
// and run from there, their manual pages in share/man/man1 and format
// without warnings, and nothing else is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CommandRun {
    int status;
    std::string output;
};

CommandRun run(const std::string& command) {
    CommandRun r{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Install, ProgramsAndManualPagesUnderThePrefix) {
    char pattern[] = "/tmp/zelvor-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string prefix = pattern;
    CommandRun install = run(std::string("'") + ZELVOR_CMAKE_COMMAND + "' --install '" + ZELVOR_BINARY_DIR +
                             "' --prefix '" + prefix + "'");
    ASSERT_EQ(install.status, 0) << install.output;

    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), prefix).string());
    std::sort(files.begin(), files.end());
    const std::vector<std::string> expected = {
        "bin/zelvor",
        "bin/zelvor-info",
        "bin/zelvor-pack",
        "share/man/man1/zelvor-info.1",
        "share/man/man1/zelvor-pack.1",
        "share/man/man1/zelvor.1",
    };
    EXPECT_EQ(files, expected);

    for (const char* program : {"zelvor", "zelvor-pack", "zelvor-info"}) {
        std::string path = prefix + "/bin/" + program;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
        CommandRun help = run("'" + path + "' --help");
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_EQ(help.output.rfind(std::string("usage: ") + program + " ", 0), 0u) << help.output;
    }
    CommandRun version = run("'" + prefix + "/bin/zelvor' --version");
    EXPECT_EQ(version.output, std::string("zelvor ") + ZELVOR_VERSION + "\n");

    if (run("command -v man").status != 0) {
        fs::remove_all(prefix);
        GTEST_SKIP() << "man is not installed: the pages were not formatted";
    }
    for (const char* page : {"zelvor", "zelvor-pack", "zelvor-info"}) {
        std::string path = prefix + "/share/man/man1/" + page + ".1";
        // man prints troff's warnings on standard error, the page on standard output.
        CommandRun warnings = run("MANWIDTH=80 man --warnings -l '" + path + "' >/dev/null");
        EXPECT_EQ(warnings.output, "") << page;
        CommandRun text = run("MANWIDTH=80 man -l '" + path + "'");
        EXPECT_EQ(text.status, 0);
        EXPECT_NE(text.output.find("SYNOPSIS"), std::string::npos) << page;
        EXPECT_NE(text.output.find("EXIT STATUS"), std::string::npos) << page;
    }
    fs::remove_all(prefix);
}

}  // namespace
