// cmake --install into a temporary prefix: the four programs land in bin/
// and run from there, their manual pages in share/man/man1 and format
// without warnings; the desktop entries, file types, icon, bash completion
// and the default show go below share/, with the three.js modules the export
// tool's pages hold, and nothing else is installed. The installed player finds
// the show from any folder, and the installed export tool makes a page of it; the desktop files pass
// desktop-file-validate, xdg-mime knows scenes and archives by the installed
// types, and the completion offers options and files by extension.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

class Install : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/zelvor-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        prefix = pattern;
        CommandRun install = run(std::string("'") + ZELVOR_CMAKE_COMMAND + "' --install '" +
                                 ZELVOR_BINARY_DIR + "' --prefix '" + prefix + "'");
        ASSERT_EQ(install.status, 0) << install.output;
    }
    static void TearDownTestSuite() {
        if (!prefix.empty()) fs::remove_all(prefix);
    }
    void SetUp() override {
        if (prefix.empty() || !fs::exists(prefix + "/bin/zelvor")) FAIL() << "cmake --install failed";
    }
    static std::string prefix;
};
std::string Install::prefix;

// A folder of its own for a test, removed with the prefix.
std::string workFolder(const std::string& prefix, const char* name) {
    std::string folder = prefix + "/../" + fs::path(prefix).filename().string() + "-" + name;
    fs::create_directories(folder);
    return fs::canonical(folder).string();
}

bool onPath(const char* program) {
    return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

TEST_F(Install, ProgramsAndManualPagesUnderThePrefix) {
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), prefix).string());
    std::sort(files.begin(), files.end());
    const std::vector<std::string> expected = {
        "bin/zelvor",
        "bin/zelvor-export",
        "bin/zelvor-info",
        "bin/zelvor-pack",
        "share/applications/zelvor-archive.desktop",
        "share/applications/zelvor.desktop",
        "share/bash-completion/completions/zelvor",
        "share/bash-completion/completions/zelvor-export",
        "share/bash-completion/completions/zelvor-info",
        "share/bash-completion/completions/zelvor-pack",
        "share/icons/hicolor/scalable/apps/zelvor.svg",
        "share/man/man1/zelvor-export.1",
        "share/man/man1/zelvor-info.1",
        "share/man/man1/zelvor-pack.1",
        "share/man/man1/zelvor.1",
        "share/mime/packages/zelvor.xml",
        "share/zelvor/QUENDAR.ZLV",
        "share/zelvor/three/LICENSE",
        "share/zelvor/three/build/three.core.js",
        "share/zelvor/three/build/three.module.js",
        "share/zelvor/three/examples/jsm/loaders/GLTFLoader.js",
        "share/zelvor/three/examples/jsm/utils/BufferGeometryUtils.js",
        "share/zelvor/three/examples/jsm/utils/SkeletonUtils.js",
    };
    EXPECT_EQ(files, expected);

    for (const char* program : {"zelvor", "zelvor-pack", "zelvor-info", "zelvor-export"}) {
        std::string path = prefix + "/bin/" + program;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
        CommandRun help = run("'" + path + "' --help");
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_EQ(help.output.rfind(std::string("usage: ") + program + " ", 0), 0u) << help.output;
    }
    CommandRun version = run("'" + prefix + "/bin/zelvor' --version");
    EXPECT_EQ(version.output, std::string("zelvor ") + ZELVOR_VERSION + "\n");

    if (!onPath("man")) GTEST_SKIP() << "man is not installed: the pages were not formatted";
    for (const char* page : {"zelvor", "zelvor-pack", "zelvor-info", "zelvor-export"}) {
        std::string path = prefix + "/share/man/man1/" + page + ".1";
        // man prints troff's warnings on standard error, the page on standard output.
        CommandRun warnings = run("MANWIDTH=80 man --warnings -l '" + path + "' >/dev/null");
        EXPECT_EQ(warnings.output, "") << page;
        CommandRun text = run("MANWIDTH=80 man -l '" + path + "'");
        EXPECT_EQ(text.status, 0);
        EXPECT_NE(text.output.find("SYNOPSIS"), std::string::npos) << page;
        EXPECT_NE(text.output.find("EXIT STATUS"), std::string::npos) << page;
    }
}

// From a folder without any show, the installed player plays the one
// installed beside it.
TEST_F(Install, InstalledPlayerFindsItsShowFromAnyFolder) {
    std::string folder = workFolder(prefix, "play");
    CommandRun render = run("cd '" + folder + "' && '" + prefix +
                            "/bin/zelvor' --music none --size 320x240 --render out --frames 1");
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_NE(render.output.find("Found QUENDAR.ZLV as " + prefix + "/bin/../share/zelvor/QUENDAR.ZLV\n"),
              std::string::npos)
        << render.output;
    EXPECT_TRUE(fs::exists(folder + "/out/frame_00000.tga"));
    fs::remove_all(folder);
}

// The installed export tool makes a page of the installed show with the
// three.js modules installed beside it; without them it says so in one line.
TEST_F(Install, InstalledExportToolMakesAPageOfTheShow) {
    std::string folder = workFolder(prefix, "export");
    CommandRun page = run("cd '" + folder + "' && env -u ZELVOR_THREE '" + prefix +
                          "/bin/zelvor-export' -q --music none -o show.html");
    EXPECT_EQ(page.status, 0) << page.output;
    std::ifstream in(folder + "/show.html");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"three/addons/loaders/GLTFLoader.js\":\"data:text/javascript;base64,"), std::string::npos);
    EXPECT_NE(text.find("<script id=\"show\" type=\"application/octet-stream\">Z2xURg"), std::string::npos);
    // A copy of the program without the modules beside it.
    fs::create_directories(folder + "/bin");
    fs::copy_file(prefix + "/bin/zelvor-export", folder + "/bin/zelvor-export");
    CommandRun missing = run("cd '" + folder + "' && env -u ZELVOR_THREE ./bin/zelvor-export -q -o other.html");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("zelvor-export: a page needs three.js (the npm package three)"), std::string::npos)
        << missing.output;
    EXPECT_EQ(std::count(missing.output.begin(), missing.output.end(), '\n'), 1) << missing.output;
    fs::remove_all(folder);
}

TEST_F(Install, DesktopKnowsScenesAndArchives) {
    if (!onPath("desktop-file-validate") || !onPath("xdg-mime") || !onPath("update-mime-database"))
        GTEST_SKIP() << "desktop-file-utils, xdg-utils or shared-mime-info is not installed";
    const std::string applications = prefix + "/share/applications/";
    CommandRun valid = run("desktop-file-validate '" + applications + "zelvor.desktop' '" + applications +
                           "zelvor-archive.desktop'");
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "");
    // The desktop's database of the prefix, as a package's triggers make it.
    CommandRun database = run("update-mime-database '" + prefix + "/share/mime'");
    ASSERT_EQ(database.status, 0) << database.output;
    std::string folder = workFolder(prefix, "files");
    std::ofstream(folder + "/ship.lws") << "LWSC\n3\n";
    std::ofstream(folder + "/SHOW.ZLV", std::ios::binary).write("DAT1\0\0\0\0", 8);
    std::ofstream(folder + "/noname", std::ios::binary).write("DAT1\0\0\0\0", 8);
    // xdg-mime reads the types through shared-mime-info outside a desktop session.
    const std::string query = "env XDG_CURRENT_DESKTOP= XDG_DATA_HOME='" + prefix + "/none' XDG_DATA_DIRS='" +
                              prefix + "/share:/usr/share' xdg-mime query filetype '" + folder + "/";
    const struct {
        const char* file;
        const char* type;
    } cases[] = {{"ship.lws", "image/x-lws"},
                 {"SHOW.ZLV", "application/x-zelvor-archive"},
                 {"noname", "application/x-zelvor-archive"}};  // by its signature
    for (const auto& c : cases) {
        CommandRun type = run(query + c.file + "'");
        EXPECT_EQ(type.output, std::string(c.type) + "\n") << c.file;
    }
    fs::remove_all(folder);
}

// The completion as bash runs it: the function of each program, called with
// the words typed so far, in a folder of files of every kind.
TEST_F(Install, BashCompletionOffersOptionsAndFilesByExtension) {
    if (!onPath("bash")) GTEST_SKIP() << "bash is not installed";
    std::string folder = workFolder(prefix, "complete");
    fs::create_directories(folder + "/Scenes");
    for (const char* name : {"a.lws", "B.LWS", "notes.txt", "show.zlv", "tune.xm", "take.wav"})
        std::ofstream(folder + "/" + name) << "x";
    const std::string script = prefix + "/share/bash-completion/completions/";
    const struct {
        const char* program;
        const char* words;  // the words typed, the last one being completed
        const char* offered;
    } cases[] = {
        {"zelvor", "zelvor ''", "B.LWS Scenes a.lws"},
        {"zelvor", "zelvor --ar", "--archive"},
        {"zelvor", "zelvor --archive ''", "Scenes none show.zlv"},
        {"zelvor", "zelvor --archive = ''", "Scenes none show.zlv"},
        {"zelvor", "zelvor --music t", "take.wav tune.xm"},
        {"zelvor", "zelvor --music n", "none"},  // not notes.txt
        {"zelvor", "zelvor --audio ''", "Scenes take.wav"},
        {"zelvor", "zelvor --format ''", "png tga"},
        {"zelvor", "zelvor --window --k", "--keep-going"},
        {"zelvor-pack", "zelvor-pack ''", "--help create extract list"},
        {"zelvor-pack", "zelvor-pack list ''", "Scenes show.zlv"},
        {"zelvor-pack", "zelvor-pack create x.zlv --s", "--store"},
        {"zelvor-info", "zelvor-info ''", "B.LWS Scenes a.lws show.zlv"},
        {"zelvor-info", "zelvor-info --j", "--json"},
        {"zelvor-export", "zelvor-export ''", "B.LWS Scenes a.lws"},
        {"zelvor-export", "zelvor-export --ke", "--keep-going"},
    };
    for (const auto& c : cases) {
        std::ofstream(folder + "/complete.sh")
            << "source '" << script << c.program << "'\n"
            << "COMP_WORDS=(" << c.words << ")\n"
            << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            << "function=$(complete -p " << c.program << " | sed 's/.*-F \\([^ ]*\\).*/\\1/')\n"
            << "$function\n"
            << "printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v complete.sh | sort | tr '\\n' ' '\n";
        CommandRun offered = run("cd '" + folder + "' && LC_ALL=C bash complete.sh");
        EXPECT_EQ(offered.output, std::string(c.offered) + " ") << c.words;
    }
    fs::remove_all(folder);
}

}  // namespace
