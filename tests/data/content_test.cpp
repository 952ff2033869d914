// Content-folder lookup: the order of the candidates, the content directory
// given or taken from the scene's layout, foreign drives and separators,
// letter case, names alone by kind, regular files only, and its place in
// loadFile (after the plain lookups, logged, never with an archive open).
#include "data/content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "support/loading.h"
#include "data/memory.h"

namespace fs = std::filesystem;

namespace {

class ContentLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        files_.archive = &archive_;
        char pattern[] = "/tmp/zelvor-content-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        // Each file holds its own path, so a load shows which one was found.
        for (const char* f :
             {"proj/Scenes/s.lws", "proj/Scenes/Objects/Ship.lwo", "proj/Objects/Ship.lwo",
              "proj/Objects/cc0.png", "proj/Objects/Sub/tex.tga", "proj/Images/Wood.TGA",
              "proj/LightWave/boxi.lwo", "proj/LWO/Far.lwo", "proj/Other/t.lws", "proj/Other/near.lwo",
              "proj/Scenes/only_beside.lwo", "DATAS/datas.lwo", "Objects/cwd.lwo"})
            write(f, f);
        fs::create_directories("proj/Objects/Folder.lwo");
    }
    void TearDown() override {
        closeArchive(&archive_);
        freeAllTracked();
        EXPECT_EQ(chdir(previous_), 0);
        fs::remove_all(folder_);
    }
    static void write(const std::string& path, const std::string& text) {
        if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The --content of the loads (nullptr: none).
    void setContentDirectory(const char* folder) { files_.contentDirectory = folder ? folder : ""; }
    Archive archive_;
    FileSource files_;
    std::string folder_;
    char previous_[PATH_MAX];
};

// The found path, relative to the test's folder ("" when nothing was found).
std::string found(const char* path, const std::string& given, const LoadHint& hint) {
    std::string where;
    if (!findInContent(path, given, hint, where)) return "";
    std::error_code error;
    return fs::relative(where, fs::current_path(), error).generic_string();
}

TEST_F(ContentLookup, CandidatesInOrder) {
    struct Case {
        const char* given;   // --content, or "" to take it from the scene
        const char* scene;   // where the scene was found
        const char* object;  // the object whose pictures load, or ""
        const char* path;
        ContentKind kind;
        const char* expected;  // "" for nothing
    } cases[] = {
        // content directory + path wins over the scene's folder + path
        {"proj", "proj/Scenes/s.lws", "", "Objects\\Ship.lwo", kContentObject, "proj/Objects/Ship.lwo"},
        // taken from the scene: the folder above "Scenes", any letter case
        {"", "proj/Scenes/s.lws", "", "Objects\\Ship.lwo", kContentObject, "proj/Objects/Ship.lwo"},
        {"", "proj/SCENES/s.lws", "", "OBJECTS\\SHIP.LWO", kContentObject, "proj/Objects/Ship.lwo"},
        // a scene elsewhere is its own content directory
        {"", "proj/Other/t.lws", "", "near.lwo", kContentObject, "proj/Other/near.lwo"},
        // relative to the scene's folder
        {"", "proj/Scenes/s.lws", "", "../LWO/Far.lwo", kContentObject, "proj/LWO/Far.lwo"},
        {"", "proj/Scenes/s.lws", "", "only_beside.lwo", kContentObject, "proj/Scenes/only_beside.lwo"},
        // foreign drives: the path below the content directory, then the name alone
        {"proj", "", "", "E:\\LightWave\\boxi.lwo", kContentObject, "proj/LightWave/boxi.lwo"},
        {"proj", "", "", "C:\\Other\\place\\ship.lwo", kContentObject, "proj/Objects/Ship.lwo"},
        {"proj", "", "", "\\\\server\\share\\WOOD.tga", kContentPicture, "proj/Images/Wood.TGA"},
        // pictures relative to their object's folder, or beside it by name
        {"", "proj/Other/t.lws", "proj/Objects/x.lwo", "Sub/tex.tga", kContentPicture,
         "proj/Objects/Sub/tex.tga"},
        {"", "proj/Other/t.lws", "proj/Objects/x.lwo", "c:\\storage\\3d\\box\\cc0.png", kContentPicture,
         "proj/Objects/cc0.png"},
        // names alone look in the folder of their kind only
        {"proj", "", "", "D:\\x\\Wood.TGA", kContentObject, ""},
        {"proj", "", "", "D:\\x\\Ship.lwo", kContentPicture, ""},
        {"proj", "", "", "Scenes/s.lws", kContentScene, "proj/Scenes/s.lws"},
        {"proj", "", "", "s.lws", kContentScene, "proj/Scenes/s.lws"},
        // a folder of that name is not a file; nothing at all without folders
        {"proj", "", "", "Objects/Folder.lwo", kContentObject, ""},
        {"", "", "", "Objects\\Ship.lwo", kContentObject, ""},
        {"proj", "", "", "", kContentObject, ""},
        {"proj", "", "", "Objects\\", kContentObject, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " given '" + c.given + "' scene '" + c.scene + "'");
        setContentDirectory(c.given);
        LoadHint hint{c.kind, c.scene, c.object};
        EXPECT_EQ(found(c.path, files_.contentDirectory, hint), c.expected);
    }
}

TEST_F(ContentLookup, ContentDirectoryGivenOrFromTheScene) {
    auto ofScene = [this](const char* scene) {
        return contentDirectory(files_.contentDirectory, LoadHint{kContentObject, scene, nullptr});
    };
    EXPECT_EQ(ofScene(nullptr), "");
    EXPECT_EQ(ofScene(""), "");
    EXPECT_EQ(ofScene("proj/Scenes/s.lws"), "proj");
    EXPECT_EQ(ofScene("Scenes/s.lws"), ".");
    EXPECT_EQ(ofScene("proj/Other/t.lws"), "proj/Other");
    EXPECT_EQ(ofScene("s.lws"), ".");
    // Named from inside Scenes/, the folder is judged on the absolute path.
    ASSERT_EQ(chdir("proj/Scenes"), 0);
    for (const char* scene : {"s.lws", "./s.lws", "../Scenes/./s.lws", "Objects/../s.lws"})
        EXPECT_EQ(ofScene(scene), folder_ + "/proj") << scene;
    EXPECT_EQ(ofScene("Objects/s.lws"), "Objects");
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    setContentDirectory("given");
    EXPECT_EQ(ofScene("proj/Scenes/s.lws"), "given");
    EXPECT_EQ(ofScene(nullptr), "given");
    setContentDirectory(nullptr);
    EXPECT_EQ(ofScene(nullptr), "");
}

TEST_F(ContentLookup, PlainLookupsComeFirst) {
    setContentDirectory("proj");
    struct Case {
        const char* path;
        ContentFound how;
        const char* expected;
    } cases[] = {
        {"Objects\\cwd.lwo", kFoundAsNamed, "Objects/cwd.lwo"},  // as named, below the current folder
        {"datas.lwo", kFoundAsNamed, "DATAS/datas.lwo"},         // DATAS\ + path
        {"Objects\\Ship.lwo", kFoundInContent, "proj/Objects/Ship.lwo"},
        {"nowhere.lwo", kNotFound, ""},
    };
    for (const Case& c : cases) {
        std::string where;
        EXPECT_EQ(locateFile(c.path, files_.contentDirectory, LoadHint{kContentObject, nullptr, nullptr}, where),
                  c.how)
            << c.path;
        std::error_code error;
        std::string relative =
            where.empty() ? "" : fs::relative(where, fs::current_path(), error).generic_string();
        EXPECT_EQ(relative, c.expected) << c.path;
    }
}

TEST_F(ContentLookup, LoadFileLogsTheSubstitution) {
    setContentDirectory("proj");
    const LoadHint object{kContentObject, nullptr, nullptr};
    FileBuffer b{};
    ASSERT_EQ(loadFile(&b, "E:\\Objects\\Ship.lwo", &files_, object), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), size_t(b.size)), "proj/Objects/Ship.lwo");
    EXPECT_STREQ(b.path.c_str(), "E:\\Objects\\Ship.lwo");
    EXPECT_TRUE(logContains("Found E:\\Objects\\Ship.lwo as ")) << logLine(logLineCount() - 1);
    EXPECT_NE(std::string(b.foundAt.c_str()).find("proj/Objects/Ship.lwo"), std::string::npos);
    freeFileBuffer(&b);
    EXPECT_TRUE(b.foundAt.empty());

    // Found as named: no line; nowhere: the usual refusal.
    logClear();
    ASSERT_EQ(loadFile(&b, "Objects\\cwd.lwo", &files_, object), kOk);
    EXPECT_EQ(logLineCount(), 0u);
    EXPECT_NE(std::string(b.foundAt.c_str()).find("Objects/cwd.lwo"), std::string::npos);
    freeFileBuffer(&b);
    EXPECT_EQ(loadFile(&b, "E:\\gone.lwo", &files_, object), kErrOpen);
    EXPECT_TRUE(logContains("Error while opening E:\\gone.lwo !"));
    EXPECT_FALSE(logContains("Found"));
    EXPECT_TRUE(b.foundAt.empty());
}

// With a report, a load's lines are kept in order as values (a note for the
// substitution, an error for the refusal) and nothing reaches the log until
// the caller logs the report.
TEST_F(ContentLookup, LoadFileReportsInsteadOfLogging) {
    setContentDirectory("proj");
    const LoadHint object{kContentObject, nullptr, nullptr};
    Report report;
    FileBuffer b{};
    logClear();
    ASSERT_EQ(loadFile(&b, "E:\\Objects\\Ship.lwo", &files_, object, &report), kOk);
    freeFileBuffer(&b);
    EXPECT_EQ(loadFile(&b, "E:\\gone.lwo", &files_, object, &report), kErrOpen);
    EXPECT_EQ(logLineCount(), 0u);
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0].kind, ReportKind::kNote);
    EXPECT_EQ(std::string(report.lines[0].text.c_str()).rfind("Found E:\\Objects\\Ship.lwo as ", 0), 0u);
    EXPECT_EQ(report.lines[1].kind, ReportKind::kError);
    EXPECT_STREQ(report.lines[1].text.c_str(), "Error while opening E:\\gone.lwo !");
    logReport(&report);
    EXPECT_TRUE(report.lines.empty());
    ASSERT_EQ(logLineCount(), 2u);
    EXPECT_STREQ(logLine(1), "Error while opening E:\\gone.lwo !");
}

TEST_F(ContentLookup, AnOpenArchiveIsTheOnlySource) {
    // An archive with one entry; everything else is not in it, whatever the disk holds.
    const char entryName[] = "x";
    std::string image = "DAT1";
    auto u4 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) image += char((v >> (8 * i)) & 0xFF);
    };
    u4(1);
    u4(20 + sizeof entryName);  // record length
    u4(0);                      // stored
    u4(1);                      // length
    u4(0);
    u4(8 + 20 + sizeof entryName);  // data offset
    image.append(entryName, sizeof entryName);
    image += "X";
    write("a.zlv", image);
    ASSERT_EQ(openArchive(&archive_, "a.zlv"), kOk);
    setContentDirectory("proj");
    const LoadHint object{kContentObject, "proj/Scenes/s.lws", nullptr};
    FileBuffer b{};
    Report report;
    EXPECT_EQ(loadFile(&b, "Objects\\Ship.lwo", &files_, object, &report), kErrNotInArchive);
    EXPECT_FALSE(reportSays(report, "Found"));
    EXPECT_TRUE(reportSays(report, "Error while getting Objects\\Ship.lwo from archive file !"));
    ASSERT_EQ(loadFile(&b, "x", &files_, object, &report), kOk);
    EXPECT_TRUE(b.foundAt.empty());
    freeFileBuffer(&b);
}

}  // namespace
