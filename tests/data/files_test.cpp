// loadFile and the archive: name normalisation, the three archive lookups and
// the remembered folder, the drive rewrite within the caller's buffer, the
// disk lookup of Windows paths with the DATAS fallback, quiet precalculation
// misses, long paths, and damaged archives. Each test runs in its own folder.
#include "data/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/log.h"
#include "base/status.h"
#include "data/dat1.h"
#include "data/memory.h"
#include "data/pak.h"
#include "pak_blocks.h"
#include "support/loading.h"

namespace fs = std::filesystem;

namespace {

// One entry for the archive builder: its stored name, the DAT1 method, the bytes as stored (raw
// for a stored entry, a PAK1 block for a packed one) and the unpacked length written to its
// record.
struct Entry {
    std::string name;
    int method;
    std::vector<uint8_t> bytes;  // the PAK1 block for method 1
    uint32_t unpacked = 0;
};

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A stored entry keeps its contents unchanged, so the unpacked length equals the byte count.
Entry stored(const std::string& name, const std::string& contents) {
    return {name, kDat1Stored, bytesOf(contents), uint32_t(contents.size())};
}

// The unpacked length is the length of the original text, not of the packed block; a failed
// pakPack fails the test under the entry's name.
Entry packed(const std::string& name, const std::string& contents) {
    Entry e{name, kDat1Packed, {}, uint32_t(contents.size())};
    std::vector<uint8_t> raw = bytesOf(contents);
    EXPECT_TRUE(pakPack(raw.data(), raw.size(), e.bytes)) << name;
    return e;
}

// The Dat1Input values point into the entries' strings and vectors, which stay alive until
// dat1Build returns; a build failure fails the test.
std::vector<uint8_t> buildArchive(const std::vector<Entry>& entries) {
    std::vector<Dat1Input> inputs;
    for (const Entry& e : entries)
        inputs.push_back({e.name.c_str(), e.method, e.bytes.data(), e.bytes.size(), e.unpacked});
    std::vector<uint8_t> image;
    EXPECT_TRUE(dat1Build(inputs, image));
    return image;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, bytesOf(text)); }

// A buffer without data gives "", so a failed load compares equal to an empty expected text.
std::string contentsOf(const FileBuffer& b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), size_t(b.size)) : std::string();
}

// Each test runs with a fresh temporary folder as its current directory, so relative writes and
// loads land there. TearDown closes the archive and frees every tracked block before it restores
// the old folder and deletes the temporary one.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        // Loads through files_ use archive_, so opening the archive changes where the fixture's
        // loads look.
        files_.archive = &archive_;
        char pattern[] = "/tmp/zelvor-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        closeArchive(&archive_);
        freeAllTracked();
        EXPECT_EQ(chdir(previous_), 0);
        fs::remove_all(folder_);
    }
    // Tests that open a second image call closeArchive before this.
    void openArchiveOf(const std::vector<uint8_t>& image) {
        writeFile("test.zlv", image);
        ASSERT_EQ(openArchive(&archive_, "test.zlv"), kOk);
    }
    // Loads `path` from the fixture's source, what it says in report_.
    int load(const char* path, std::string* contents = nullptr) {
        // The default hint and the fixture's report are passed, so messages collect in report_ and
        // not in the log; the checks below require a failed load to leave the buffer empty.
        FileBuffer b{};
        int status = loadFile(&b, path, &files_, LoadHint(), &report_);
        if (contents) *contents = contentsOf(b);
        if (status != kOk) {
            EXPECT_EQ(b.size, 0) << path;
            EXPECT_EQ(b.data, nullptr) << path;
        }
        // The contents are copied out first, so the buffer can be released here whatever the
        // status.
        freeFileBuffer(&b);
        return status;
    }

    bool said(const char* text) const { return reportSays(report_, text); }
    const char* rememberedFolder() const { return files_.rememberedFolder.c_str(); }

    Archive archive_;
    FileSource files_;
    Report report_;
    std::string folder_;
    char previous_[PATH_MAX];
};

// Normalising drops a leading drive letter and its colon, turns backslashes into slashes and
// lowers ASCII letters. For example, "C:\Demo\Scene.LWS" loses "C:" and keeps the slash that
// followed it, giving "/demo/scene.lws". ":ab" has no letter before its colon, so it stays as it
// is.
TEST(EntryNames, NormaliseDropsDriveAndFoldsSeparatorsAndCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Demo\\Scene.LWS", "/demo/scene.lws"},
        {"DATAS\\Objects\\Ship.LWO", "datas/objects/ship.lwo"},
        {"datas/objects/ship.lwo", "datas/objects/ship.lwo"},
        {"demo\\scene.lws", "demo/scene.lws"},
        {"d:x.tga", "x.tga"},
        {"C:", ""},
        {"", ""},
        {":ab", ":ab"},
        {"x:", ""},
        {"\xC4Z\\\xE9", "\xC4z/\xE9"},  // only ASCII letters change case
    };
    for (const Case& c : cases) {
        // normaliseEntryName rewrites the text in place, so each name is copied into a writable
        // buffer of the path capacity.
        char text[Text192::kCapacity];
        snprintf(text, sizeof text, "%s", c.in);
        normaliseEntryName(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST_F(FilesTest, ArchiveLookupsFollowNormalisedNames) {
    // The packed entry's raw name "C:\Demo\Scene.LWS" normalises to "/demo/scene.lws". Only a
    // request that also keeps a leading separator matches it.
    openArchiveOf(buildArchive({stored("datas/objects/ship.lwo", "ship"),
                                packed("C:\\Demo\\Scene.LWS", "scene scene"), stored("Top.lws", "top")}));
    struct Case {
        const char* request;
        int status;
        const char* contents;
    } cases[] = {
        {"DATAS\\Objects\\Ship.LWO", kOk, "ship"},
        {"\\demo\\scene.lws", kOk, "scene scene"},  // becomes C:\demo\scene.lws
        {"demo\\scene.lws", kErrNotInArchive, ""},  // the stored name keeps its leading slash
        {"objects\\ship.lwo", kOk, "ship"},         // found as DATAS\objects\ship.lwo
        {"TOP.LWS", kOk, "top"},
        {"missing.lws", kErrNotInArchive, ""},
    };
    for (const Case& c : cases) {
        std::string contents;
        EXPECT_EQ(load(c.request, &contents), c.status) << c.request;
        EXPECT_EQ(contents, c.contents) << c.request;
    }
    // The refusal names the request as the caller wrote it.
    EXPECT_TRUE(said("Error while getting missing.lws from archive file !"));
}

// A direct hit stores the request's text up to and including its last separator, with the
// separators as written. A hit through DATAS or the remembered folder keeps the old value, and so
// does a miss. A direct hit with no separator, or with its only separator at the start, clears the
// value.
TEST_F(FilesTest, RememberedFolderIsSetOnlyByADirectHit) {
    openArchiveOf(
        buildArchive({stored("Scenes\\Intro\\1.lws", "scene"), stored("Scenes\\Intro\\a.lwo", "object"),
                      stored("datas\\b.lwo", "b"), stored("c.lwo", "c"), stored("/d.lwo", "d")}));
    struct Step {
        const char* request;
        int status;
        const char* folderAfter;
    } steps[] = {
        {"Scenes\\Intro\\1.lws", kOk, "Scenes\\Intro\\"},
        {"a.lwo", kOk, "Scenes\\Intro\\"},  // found as remembered folder + path
        {"b.lwo", kOk, "Scenes\\Intro\\"},  // found as DATAS\b.lwo
        {"nothing.lwo", kErrNotInArchive, "Scenes\\Intro\\"},
        {"c.lwo", kOk, ""},  // no separator
        {"Scenes/Intro/a.lwo", kOk, "Scenes/Intro/"},
        {"/d.lwo", kOk, ""},  // its only separator comes first
    };
    for (const Step& s : steps) {
        EXPECT_EQ(load(s.request), s.status) << s.request;
        EXPECT_STREQ(rememberedFolder(), s.folderAfter) << s.request;
    }
}

// A name stored in more than one of the three places comes from the first
// place in the order: as given, DATAS\ + name, remembered folder + name.
TEST_F(FilesTest, LookupTriesThePathThenDatasThenTheRememberedFolder) {
    // "y" is not stored as given, so the DATAS copy wins over the folder copy. "z" exists only
    // under the folder. "x" exists in all three places, and the name as given wins.
    openArchiveOf(buildArchive({stored("Scenes\\1.lws", "scene"), stored("x.lwo", "as given"),
                                stored("DATAS\\x.lwo", "datas x"), stored("Scenes\\x.lwo", "folder x"),
                                stored("DATAS\\y.lwo", "datas y"), stored("Scenes\\y.lwo", "folder y"),
                                stored("Scenes\\z.lwo", "folder z")}));
    // This direct hit sets the remembered folder that the "z" lookup below depends on.
    ASSERT_EQ(load("Scenes\\1.lws"), kOk);
    ASSERT_STREQ(rememberedFolder(), "Scenes\\");
    struct Case {
        const char* request;
        const char* contents;
    } cases[] = {{"y.lwo", "datas y"}, {"z.lwo", "folder z"}, {"x.lwo", "as given"}};
    for (const Case& c : cases) {
        std::string contents;
        EXPECT_EQ(load(c.request, &contents), kOk) << c.request;
        EXPECT_EQ(contents, c.contents) << c.request;
    }
}

// A leading backslash gets "C:" in front of it, and a bare drive gets a backslash after its colon.
// The rewritten text goes back into the caller's buffer only when the stated capacity holds it,
// and b.path records the rewritten form in every case shown here.
TEST_F(FilesTest, DriveRewriteChangesTheCallersTextOnlyWithinItsCapacity) {
    writeFile("x.tga", "pixels");
    struct Case {
        const char* path;
        const char* rewritten;
    } cases[] = {
        {"\\x.tga", "C:\\x.tga"},
        {"D:x.tga", "D:\\x.tga"},
        {"C:\\x.tga", "C:\\x.tga"},
        {"x.tga", "x.tga"},
    };
    for (const Case& c : cases) {
        // 64 bytes is enough for every rewritten form, so each rewrite is written back.
        char roomy[64];
        snprintf(roomy, sizeof roomy, "%s", c.path);
        FileBuffer b{};
        EXPECT_EQ(loadFile(&b, roomy, sizeof roomy, &files_), kOk) << c.path;
        EXPECT_STREQ(roomy, c.rewritten);
        EXPECT_STREQ(b.path.c_str(), c.rewritten);
        EXPECT_EQ(contentsOf(b), "pixels");
        freeFileBuffer(&b);
    }
    // Exactly the text's own bytes: the longer form goes to b.path only.
    struct {
        // "\x.tga" is 6 characters plus a terminator, which makes exactly 7 bytes. "C:\x.tga"
        // needs 9, so it cannot be written back, and guard shows that nothing past text was
        // touched.
        char text[7];
        char guard[8];
    } tight = {"\\x.tga", "GUARDED"};
    FileBuffer b{};
    EXPECT_EQ(loadFile(&b, tight.text, sizeof tight.text, &files_), kOk);
    EXPECT_STREQ(tight.text, "\\x.tga");
    EXPECT_STREQ(tight.guard, "GUARDED");
    EXPECT_STREQ(b.path.c_str(), "C:\\x.tga");
    freeFileBuffer(&b);
    // A const path with no capacity cannot receive the rewrite, so only b.path carries the drive.
    const char* constant = "\\x.tga";
    EXPECT_EQ(loadFile(&b, constant, &files_), kOk);
    EXPECT_STREQ(b.path.c_str(), "C:\\x.tga");
    freeFileBuffer(&b);
}

// Disk lookups treat backslashes as separators and ignore letter case. A "C:" drive or a leading
// backslash means the current folder. A path that is missing as given is tried again under DATAS.
// When several spellings match and none matches exactly, the load fails instead of picking one.
TEST_F(FilesTest, DiskLookupReadsWindowsPathsAndFallsBackToDatas) {
    writeFile("Objects/Ship.lwo", "ship");
    writeFile("DATAS/Scenes/a.lws", "scene");
    writeFile("datas2/only.txt", "lower");
    // These two files differ only in case. A request spelled exactly like one of them gets that
    // file; a request matching neither exactly is ambiguous.
    writeFile("Twin/File.txt", "exact");
    writeFile("Twin/FILE.txt", "upper");
    struct Case {
        const char* request;
        int status;
        const char* contents;
    } cases[] = {
        {"Objects\\Ship.lwo", kOk, "ship"},
        {"objects\\SHIP.LWO", kOk, "ship"},
        {"C:\\OBJECTS\\ship.lwo", kOk, "ship"},  // the drive means the current folder
        {"\\objects\\ship.lwo", kOk, "ship"},    // C: put in front, then the same
        {"C:objects\\ship.lwo", kOk, "ship"},
        {"scenes\\A.LWS", kOk, "scene"},   // only under DATAS
        {"Twin\\File.txt", kOk, "exact"},  // the exact case wins
        {"twin\\file.txt", kErrOpen, ""},  // two candidates: no guess
        {"Objects", kErrOpen, ""},         // a folder is not a file
        {"nowhere\\x.lws", kErrOpen, ""},
    };
    for (const Case& c : cases) {
        std::string contents;
        EXPECT_EQ(load(c.request, &contents), c.status) << c.request;
        EXPECT_EQ(contents, c.contents) << c.request;
    }
    EXPECT_TRUE(said("Error while opening nowhere\\x.lws !"));
    EXPECT_EQ(std::string(rememberedFolder()), "") << "the disk never sets the remembered folder";
}

// A miss on a name ending in ".prk" or ".PRK" adds no report line, whether the lookup went to the
// disk or to the archive. Mixed case such as ".Prk", and any other extension, is reported.
TEST_F(FilesTest, PrecalcMissesAreSilentOtherMissesAreLogged) {
    struct Case {
        const char* request;
        bool logged;
    } cases[] = {{"scene.prk", false}, {"SCENE.PRK", false}, {"scene.Prk", true}, {"scene.lws", true}};
    // The disk pass comes first, because once the archive is open every load in the second pass
    // goes through it.
    for (bool withArchive : {false, true}) {
        if (withArchive) openArchiveOf(buildArchive({stored("other", "x")}));
        for (const Case& c : cases) {
            // Each case starts with an empty report, so the check sees only that case's lines.
            report_ = Report();
            EXPECT_EQ(load(c.request), withArchive ? kErrNotInArchive : kErrOpen) << c.request;
            EXPECT_EQ(!report_.lines.empty(), c.logged) << c.request << (withArchive ? " (archive)" : " (disk)");
        }
    }
}

// An entry whose method is neither stored nor packed (2 here) loads with success, no data and size
// 0.
TEST_F(FilesTest, UnknownMethodLoadsEmptyWithSuccess) {
    Entry odd = stored("odd.bin", "abc");
    odd.method = 2;
    openArchiveOf(buildArchive({odd}));
    FileBuffer b{};
    EXPECT_EQ(loadFile(&b, "odd.bin", &files_), kOk);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.data, nullptr);
}

// openArchive accepts a file without the DAT1 signature. Asking archiveIsDat1 or calling
// archiveGet leaves it open. The first loadFile through the source fails with the archive error
// and closes the archive, so the next load reads the disk.
TEST_F(FilesTest, NonDat1ArchiveIsDroppedAtTheFirstLookup) {
    writeFile("junk.zlv", "JUNK and more bytes");
    writeFile("b.txt", "disk");
    ASSERT_EQ(openArchive(&archive_, "junk.zlv"), kOk);
    EXPECT_TRUE(archiveIsOpen(&archive_));
    EXPECT_FALSE(archiveIsDat1(&archive_));
    EXPECT_TRUE(archiveIsOpen(&archive_)) << "asking does not close it";
    // bytes starts as a non-null dummy, so the check shows that a failed archiveGet sets it to
    // nullptr.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    int length = 0;
    EXPECT_EQ(archiveGet(&archive_, "b.txt", &bytes, &length), kErrNotDat1) << "a lookup does not close it";
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(load("b.txt"), kErrNotInArchive);
    EXPECT_TRUE(said("Error while getting b.txt from archive file !"));
    EXPECT_FALSE(archiveIsOpen(&archive_));
    std::string contents;
    EXPECT_EQ(load("b.txt", &contents), kOk);
    EXPECT_EQ(contents, "disk");
    // Once the archive is closed, archiveGet answers kErrGeneral instead of kErrNotDat1.
    EXPECT_EQ(archiveGet(&archive_, "b.txt", &bytes, &length), kErrGeneral);
}

// A file the user named is read from the disk as given although an archive
// is open; a miss is left to the caller, without a log line.
TEST_F(FilesTest, DiskFilesAreReadWhileAnArchiveIsOpen) {
    openArchiveOf(buildArchive({stored("tune.xm", "archived")}));
    EXPECT_TRUE(archiveIsDat1(&archive_));
    writeFile("Music/Tune.XM", "on disk");
    FileBuffer b{};
    // The lowercase, backslashed request matches Music/Tune.XM on disk, while the archive's own
    // tune.xm is ignored.
    ASSERT_EQ(loadDiskFile(&b, "music\\tune.xm"), kOk);
    EXPECT_EQ(contentsOf(b), "on disk");
    freeFileBuffer(&b);
    logClear();
    EXPECT_EQ(loadDiskFile(&b, "tune.xm"), kErrOpen) << "the disk only: the archive is not asked";
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(logLineCount(), 0u);
    // A null destination buffer is refused with kErrMissing.
    EXPECT_EQ(loadDiskFile(nullptr, "tune.xm"), kErrMissing);
}

// A failed open reports both the attempt and the failure. Closing an archive that never opened
// fails with kErrGeneral.
TEST_F(FilesTest, ArchiveFileErrorsAreLogged) {
    EXPECT_EQ(openArchive(&archive_, "nope.zlv", &report_), kErrOpen);
    EXPECT_TRUE(said("Loading archive (nope.zlv)"));
    EXPECT_TRUE(said("Cannot open archive file (nope.zlv)"));
    EXPECT_EQ(closeArchive(&archive_), kErrGeneral);
    writeFile("QUENDAR.ZLV", buildArchive({stored("a", "1")}));
    EXPECT_EQ(openArchive(&archive_, "quendar.zlv"), kOk) << "found ignoring case like every disk path";
    EXPECT_EQ(closeArchive(&archive_), kOk);
}

// The archive belongs to whoever opened it: closing it releases its image,
// and the loads through the source read the disk from then on.
TEST_F(FilesTest, ClosingTheArchiveReleasesItsImage) {
    // The count before opening includes any earlier blocks. Opening adds exactly one block, the
    // archive image, and closing takes the count back down.
    size_t before = trackedBlockCount();
    openArchiveOf(buildArchive({stored("a", "1")}));
    EXPECT_EQ(trackedBlockCount(), before + 1);
    EXPECT_EQ(load("a"), kOk);
    EXPECT_EQ(closeArchive(&archive_), kOk);
    EXPECT_FALSE(archiveIsOpen(&archive_));
    EXPECT_EQ(trackedBlockCount(), before);
    // No file named "a" exists on disk, so after the close the miss is a disk error and not an
    // archive error.
    EXPECT_EQ(load("a"), kErrOpen);
}

// Stored and packed entries alike are copied into a new block on each load. So two loads of one
// name have distinct data, and freeing one leaves the other readable.
TEST_F(FilesTest, EveryLookupMakesAFreshCopy) {
    openArchiveOf(buildArchive({stored("a", "same"), packed("p", "packed text packed")}));
    for (const char* name : {"a", "p"}) {
        FileBuffer one{}, two{};
        ASSERT_EQ(loadFile(&one, name, &files_), kOk);
        ASSERT_EQ(loadFile(&two, name, &files_), kOk);
        EXPECT_NE(one.data, two.data);
        EXPECT_EQ(contentsOf(one), contentsOf(two));
        EXPECT_EQ(freeFileBuffer(&one), kOk);
        EXPECT_EQ(freeFileBuffer(&one), kOk) << "a second release is harmless";
        EXPECT_EQ(freeFileBuffer(&two), kOk);
    }
    EXPECT_EQ(freeFileBuffer(nullptr), kErrMissing);
}

// A null buffer or a null path is refused with kErrMissing, for both loadFile overloads and for
// saveFile.
TEST_F(FilesTest, MissingArgumentsAreRefused) {
    FileBuffer b{};
    char text[8] = "a";
    EXPECT_EQ(loadFile(nullptr, "a", &files_), kErrMissing);
    EXPECT_EQ(loadFile(&b, static_cast<const char*>(nullptr), &files_), kErrMissing);
    EXPECT_EQ(loadFile(nullptr, text, sizeof text, &files_), kErrMissing);
    EXPECT_EQ(saveFile(nullptr), kErrMissing);
}

// A path holds 191 characters plus a terminator. Cutting the 195-character request to 191 would
// open the file written here under exactly that name, so the check shows the request is refused
// whole.
TEST_F(FilesTest, PathsBeyond191CharactersAreRefusedNotCut) {
    std::string exact191(191, 'p');
    writeFile(exact191, "a file whose name is the first 191 characters");
    std::string longer = exact191 + ".lws";
    for (bool withArchive : {false, true}) {
        if (withArchive) openArchiveOf(buildArchive({stored("x", "x")}));
        report_ = Report();
        FileBuffer b{};
        EXPECT_EQ(loadFile(&b, longer.c_str(), &files_, LoadHint(), &report_),
                  withArchive ? kErrNotInArchive : kErrOpen);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_STREQ(b.path.c_str(), "");
        EXPECT_TRUE(said("Path too long"));
        // A caller buffer without a terminator inside its capacity is no path.
        char unterminated[4] = {'a', 'b', 'c', 'd'};
        EXPECT_EQ(loadFile(&b, unterminated, sizeof unterminated, &files_),
                  withArchive ? kErrNotInArchive : kErrOpen);
    }
    // Closing the archive sends the last two loads to the disk.
    closeArchive(&archive_);
    // 191 characters is still a path; with "\" in front it needs 193 and is refused.
    EXPECT_EQ(load(exact191.c_str()), kOk);
    // The request itself is 191 characters, which fits. The rewrite adds the drive and pushes it
    // over the limit, so the length must be judged after the rewrite.
    std::string slashed = "\\" + std::string(190, 'p');
    EXPECT_EQ(load(slashed.c_str()), kErrOpen);
}

// saveFile resolves the Windows path against existing folders regardless of case, so
// "out\Saved.BIN" lands in Out/. A chain of folders that does not exist fails with kErrWrite and a
// log line.
TEST_F(FilesTest, SaveFileWritesThroughWindowsPaths) {
    fs::create_directories("Out");
    FileBuffer b{};
    b.path.set("out\\Saved.BIN");
    uint8_t bytes[] = {1, 2, 3};
    // b.data points at a stack array and b is never passed to freeFileBuffer.
    b.data = bytes;
    b.size = 3;
    ASSERT_EQ(saveFile(&b), kOk);
    FileBuffer back{};
    ASSERT_EQ(loadFile(&back, "Out/Saved.BIN", &files_), kOk);
    EXPECT_EQ(back.size, 3);
    EXPECT_EQ(memcmp(back.data, bytes, 3), 0);
    b.path.set("no\\such\\folder\\x.bin");
    logClear();
    EXPECT_EQ(saveFile(&b), kErrWrite);
    EXPECT_TRUE(logContains("Cannot write file"));
}

// Four packed entries carry hand-built blocks that are invalid in different ways, one of them with
// the magic "PAK2". Each must fail with the archive error and a report line, while a properly
// packed entry in the same archive still loads.
TEST_F(FilesTest, DamagedPak1EntriesLoadAsFailures) {
    PakBits w0 = pakBlockHead(4, 0, {{'a', 0, 0}});
    w0.put(0, 16);
    PakBits missing = pakBlockHead(2, 2, {{'a', 2, 0}, {'b', 2, 1}});
    missing.put(0b1000, 4);
    PakBits huge = pakBlockHead(0x7FFFFFF0u, 1, {{'a', 1, 0}, {'b', 1, 1}});
    huge.put(0, 16);
    PakBits magic = pakBlockHead(2, 1, {{'a', 1, 0}, {'b', 1, 1}}, nullptr, "PAK2");
    magic.put(0, 8);
    std::vector<Entry> entries = {{"w0", kDat1Packed, w0.bytes, 4},
                                  {"missing", kDat1Packed, missing.bytes, 2},
                                  {"huge", kDat1Packed, huge.bytes, 0},
                                  {"magic", kDat1Packed, magic.bytes, 2},
                                  packed("good", "good good data")};
    openArchiveOf(buildArchive(entries));
    for (const char* name : {"w0", "missing", "huge", "magic"}) {
        // A fresh report for each entry, so each error line is checked on its own.
        report_ = Report();
        EXPECT_EQ(load(name), kErrNotInArchive) << name;
        EXPECT_TRUE(
            said((std::string("Error while getting ") + name + " from archive file !").c_str()));
    }
    std::string contents;
    EXPECT_EQ(load("good", &contents), kOk);
    EXPECT_EQ(contents, "good good data");
}

// Field offsets within a record.
constexpr size_t kRecordLength = 0, kStoredLength = 8, kDataOffset = 16;

// Writes the value as four little-endian bytes starting at at. A negative value goes in as its
// two's-complement bit pattern, so -1 becomes four 0xFF bytes.
void patchU4(std::vector<uint8_t>& image, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Each case patches one field of a valid two-entry archive. A lookup walks the records in order,
// so a bad record length hides only the records after it, and a bad data field loses only its own
// entry. The last record's length is never needed to reach anything, so it may be damaged freely.
TEST_F(FilesTest, DamagedArchiveRecordsNeverReadOutsideTheImage) {
    std::vector<uint8_t> valid = buildArchive({stored("first", "1111"), stored("second", "2222")});
    // The records start after the 8-byte header, which holds the signature and the entry count. r1
    // is therefore 8 + header size + 6, the 6 bytes being "first" and its terminator.
    const size_t r0 = 8;
    const size_t r1 = r0 + kDat1RecordHeaderSize + strlen("first") + 1;
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
        bool firstFound, secondFound;
    } cases[] = {
        {"negative entry count", 4, -3, false, false},
        {"entry count beyond the records", 4, 0x7FFFFFFF, true, true},
        // A record length only leads to the next record: the entry itself is
        // still found, the ones after it cannot be reached.
        {"record length 0", r0 + kRecordLength, 0, true, false},
        {"negative record length", r0 + kRecordLength, -20, true, false},
        {"record length past the image", r0 + kRecordLength, 0x7FFFFF00, true, false},
        {"record length shorter than a record", r0 + kRecordLength, 20, true, false},
        {"data offset past the image", r0 + kDataOffset, 0x7FFFFF00, false, true},
        {"negative data offset", r0 + kDataOffset, -1, false, true},
        {"stored length past the image", r0 + kStoredLength, 0x7FFFFF00, false, true},
        {"negative stored length", r0 + kStoredLength, -4, false, true},
        {"last record's length past the image", r1 + kRecordLength, 1000, true, true},
        {"last record's length 0", r1 + kRecordLength, 0, true, true},
        {"last record's length negative", r1 + kRecordLength, -1, true, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = valid;
        patchU4(image, c.at, c.value);
        closeArchive(&archive_);
        openArchiveOf(image);
        // Each patched image is reopened from scratch, so one case's damage never carries into the
        // next.
        EXPECT_EQ(load("first") == kOk, c.firstFound) << c.name;
        EXPECT_EQ(load("second") == kOk, c.secondFound) << c.name;
    }
}

TEST_F(FilesTest, UnterminatedNamesArePassedOver) {
    // Entry 0's name runs 200 bytes before its terminator; entry 1 is fine;
    // entry 2 is the last record and its name runs into the image end.
    std::vector<uint8_t> image = {'D', 'A', 'T', '1', 3, 0, 0, 0};
    auto record = [&](const std::string& name, bool terminate, int32_t dataOffset) {
        size_t at = image.size();
        image.resize(at + kDat1RecordHeaderSize);
        // The record length counts the header, the name and one terminator byte, even for the tail
        // record that leaves the terminator out. That record's length therefore reaches one byte
        // past the image.
        patchU4(image, at, int32_t(kDat1RecordHeaderSize + name.size() + 1));
        patchU4(image, at + kStoredLength, 1);
        patchU4(image, at + kDataOffset, dataOffset);
        image.insert(image.end(), name.begin(), name.end());
        if (terminate) image.push_back(0);
    };
    record(std::string(200, 'n'), true, 0);
    record("ok", true, 0);
    record("tail", false, 0);
    openArchiveOf(image);
    std::string contents;
    EXPECT_EQ(load("ok", &contents), kOk);
    EXPECT_EQ(contents, "D");
    // The first 191 characters of the 200-byte name are still not the whole name, so they do not
    // match it.
    EXPECT_EQ(load(std::string(191, 'n').c_str()), kErrNotInArchive);
    EXPECT_EQ(load("tail"), kErrNotInArchive);
}

// The archive is cut at every length from 0 up to its full size. Each load must either fail or
// return the exact contents. The last pass leaves the full image open for the final check.
TEST_F(FilesTest, EveryTruncatedArchiveLoadsOrFailsCleanly) {
    std::vector<uint8_t> valid =
        buildArchive({stored("a.txt", "alpha"), packed("b.txt", "beta beta beta gamma")});
    for (size_t n = 0; n <= valid.size(); ++n) {
        closeArchive(&archive_);
        openArchiveOf(std::vector<uint8_t>(valid.begin(), valid.begin() + long(n)));
        std::string a, b;
        if (load("a.txt", &a) == kOk) {
            EXPECT_EQ(a, "alpha") << n;
        }
        if (load("b.txt", &b) == kOk) {
            EXPECT_EQ(b, "beta beta beta gamma") << n;
        }
    }
    EXPECT_EQ(load("b.txt"), kOk) << "the whole archive still loads";
}

// readSetting ignores every write and every key and gives "DATAS". A 5-byte buffer cannot hold
// those 5 characters plus a terminator, so the read fails with kErrMissing and leaves an empty
// string.
TEST(Settings, ContentFolderForEveryKeyNothingKept) {
    char text[16];
    for (int key : {0, 1, 2, 4, 5, 99}) {
        EXPECT_EQ(writeSetting(key, "elsewhere"), kOk);
        EXPECT_EQ(readSetting(key, text, sizeof text), kOk);
        EXPECT_STREQ(text, "DATAS");
    }
    char small[5] = "xxxx";
    EXPECT_EQ(readSetting(0, small, sizeof small), kErrMissing);
    EXPECT_STREQ(small, "");
}

TEST(TrackedBlocks, FreeOfUntrackedBlockChangesNothingAndBlocksAreFoundByAddress) {
    freeAllTracked();
    void* a = trackedAlloc(10);
    // A zero-byte request still yields a recorded non-null block, and it adds 0 to the byte count,
    // so the total is 10.
    void* b = trackedAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int local = 0;
    trackedFree(&local);
    trackedFree(nullptr);
    EXPECT_EQ(trackedBlockCount(), 2u);
    EXPECT_EQ(trackedByteCount(), 10u);
    EXPECT_EQ(trackedBlockCount(), 2u);
    // The block that holds an address, for tests that follow pointers.
    const void* start = nullptr;
    size_t size = 0;
    // a + 9 is the last byte of the 10-byte block, so it maps back to a with size 10.
    ASSERT_TRUE(trackedBlockOf(static_cast<char*>(a) + 9, &start, &size));
    EXPECT_EQ(start, a);
    EXPECT_EQ(size, 10u);
    EXPECT_FALSE(trackedBlockOf(static_cast<char*>(a) + 10, &start, &size)) << "one past the end";
    EXPECT_FALSE(trackedBlockOf(&local, &start, &size));
    trackedFree(a);
    // The second free of a is ignored, which leaves only b recorded.
    trackedFree(a);
    EXPECT_EQ(trackedBlockCount(), 1u);
    // Any request above kMaxTrackedBlock is refused with nullptr.
    EXPECT_EQ(trackedAlloc(kMaxTrackedBlock + 1), nullptr);
    EXPECT_EQ(trackedBlockCount(), 1u) << "a refused block is not recorded";
    freeAllTracked();
    EXPECT_EQ(trackedBlockCount(), 0u);
    EXPECT_EQ(trackedByteCount(), 0u);
}

// Pictures take uncleared heap blocks and object arrays cleared (large ones
// mapped) blocks; both kinds are recorded alike and released by either call.
TEST(TrackedBlocks, ClearedAndUnclearedBlocksOfEverySizeAreRecordedAndReleased) {
    freeAllTracked();
    // 3 << 20 is 3145728 bytes, which is large enough to take the mapped path for cleared blocks.
    const size_t big = size_t(3) << 20;
    auto* cleared = static_cast<uint8_t*>(trackedAlloc(big));
    auto* uncleared = static_cast<uint8_t*>(trackedAllocUncleared(big));
    // Five uint32_t values are 20 bytes, the + 20 in the byte counts below.
    auto* small = trackedUnclearedArray<uint32_t>(5);
    ASSERT_TRUE(cleared && uncleared && small);
    EXPECT_EQ(cleared[0], 0);
    EXPECT_EQ(cleared[big - 1], 0);
    // Filling every byte shows that the whole uncleared block is usable.
    memset(uncleared, 7, big);
    EXPECT_EQ(trackedBlockCount(), 3u);
    EXPECT_EQ(trackedByteCount(), 2 * big + 20);
    trackedFree(uncleared);
    EXPECT_EQ(trackedByteCount(), big + 20);
    // kMaxTrackedBlock / 4 + 1 elements of 4 bytes exceed the limit, so the array is refused like
    // the oversized byte request.
    EXPECT_EQ(trackedUnclearedArray<uint32_t>(kMaxTrackedBlock / 4 + 1), nullptr);
    EXPECT_EQ(trackedAllocUncleared(kMaxTrackedBlock + 1), nullptr);
    // A second uncleared block of the same size after a release still works whole.
    uncleared = static_cast<uint8_t*>(trackedAllocUncleared(big));
    ASSERT_NE(uncleared, nullptr);
    memset(uncleared, 9, big);
    freeAllTracked();
    EXPECT_EQ(trackedBlockCount(), 0u);
    EXPECT_EQ(trackedByteCount(), 0u);
}

}  // namespace
