// zelvor-pack run in-process: a corpus packed with `create` comes back byte
// for byte through loadFile and through `extract`; extraction never writes
// outside its folder; mistakes and damaged archives give exit status 2 and 1.
#include "tools/zelvor-pack/pack_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "base/log.h"
#include "base/status.h"
#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"

namespace fs = std::filesystem;

namespace {

// Prepends the program name so packToolRun sees argv[0] as a real run would. args is taken by
// value, so the strings whose buffers argv points into live for the whole call. The trailing
// nullptr keeps argv[argc] null, as the C convention requires.
int runTool(std::vector<std::string> args) {
    args.insert(args.begin(), "zelvor-pack");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return packToolRun(int(args.size()), argv.data());
}

// A file that cannot be opened gives an empty vector rather than an error, so a comparison with
// expected bytes fails instead of throwing.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::path p(path);
    // Missing parent folders are created first, so nested corpus paths such as
    // content/Same/Repeated.BIN can be written in one call.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test runs with a fresh temporary folder as its current directory, so every relative archive
// and folder name the tests use lands there and is removed afterwards.
class PackToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        // mkdtemp replaces the X characters in place, so after the call pattern holds the name of
        // the folder it created.
        char pattern[] = "/tmp/zelvor-pack-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The starting directory is saved so TearDown can go back to it before deleting the
        // temporary folder.
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        // Closing archive_ here covers tests that stop early on an ASSERT before reaching their
        // own closeArchive call.
        closeArchive(&archive_);
        freeAllTracked();
        // The test leaves the temporary folder before removing it, so the process never keeps a
        // deleted folder as its working directory.
        EXPECT_EQ(chdir(previous_), 0);
        fs::remove_all(folder_);
    }
    // Used only by tests that read entries back through loadFile.
    Archive archive_;
    // Reads the archive image with the dat1 walker instead of the tool and maps each entry name to
    // its recorded method. If two entries shared a name, only the last one's method would remain.
    std::map<std::string, int> methods(const std::string& archive) {
        std::vector<uint8_t> image = readAll(archive);
        std::map<std::string, int> out;
        Dat1Walk walk = dat1Begin(image.data(), image.size());
        Dat1Entry e;
        while (dat1Next(walk, &e)) out[e.name.c_str()] = e.method;
        return out;
    }

    std::string folder_;
    char previous_[PATH_MAX];
};

// One input file with the method the packer is expected to record for it.
struct CorpusFile {
    const char* path;  // below content/
    std::vector<uint8_t> bytes;
    int method;
};

std::vector<CorpusFile> corpus() {
    // The fixed seed makes the corpus, and so the expected methods, the same on every run.
    std::mt19937 rng(42);
    std::vector<uint8_t> noise(70000);
    for (uint8_t& b : noise) b = uint8_t(rng());
    // Repeating two script lines gives text with few distinct byte values, listed below as packed.
    std::string text;
    while (text.size() < 50000) text += "LoadObjectLayer 1 Objects\\Ship.lwo\nShowObject 6 3\n";
    // 32 MiB of skewed bytes: long enough to need the second-level tables.
    std::vector<uint8_t> big(size_t(32) << 20);
    // With p = 0.08, small byte values are by far the most common. std::min caps draws at 255 so
    // the uint8_t conversion never wraps.
    std::geometric_distribution<int> skew(0.08);
    for (uint8_t& b : big) b = uint8_t(std::min(skew(rng), 255));
    // The cases cover an empty file, a single byte, 5000 copies of one byte, random noise, text
    // and the large skewed file. The mixed-case paths check that names keep their letter case.
    return {
        {"empty.bin", {}, kDat1Stored},
        {"one.bin", {0x5A}, kDat1Stored},
        {"Same/Repeated.BIN", std::vector<uint8_t>(5000, 'r'), kDat1Stored},
        {"noise.raw", noise, kDat1Stored},
        {"Scenes/Intro.LWS", std::vector<uint8_t>(text.begin(), text.end()), kDat1Packed},
        {"Big/Skewed.dat", big, kDat1Packed},
    };
}

TEST_F(PackToolTest, CorpusRoundTripsThroughLoadFileAndExtract) {
    std::vector<CorpusFile> files = corpus();
    for (const CorpusFile& f : files) writeAll(std::string("content/") + f.path, f.bytes);
    ASSERT_EQ(runTool({"create", "SHOW.ZLV", "--name-prefix", "DATAS\\", "content"}), kPackExitOk);

    std::map<std::string, int> stored = methods("SHOW.ZLV");
    for (const CorpusFile& f : files) {
        std::string name = std::string("DATAS\\") + f.path;
        // Builds the expected name with backslashes, e.g. Same/Repeated.BIN becomes
        // DATAS\Same\Repeated.BIN.
        for (char& c : name) c = c == '/' ? '\\' : c;
        ASSERT_EQ(stored.count(name), 1u) << name;
        EXPECT_EQ(stored[name], f.method) << name;
    }

    // The archive was written as SHOW.ZLV, so opening show.zlv only succeeds if openArchive finds
    // it regardless of letter case.
    ASSERT_EQ(openArchive(&archive_, "show.zlv"), kOk);
    FileSource source;
    source.archive = &archive_;
    for (const CorpusFile& f : files) {
        std::string request = f.path;  // found as DATAS\ + path, in another letter case
        for (char& c : request) c = c == '/' ? '\\' : char(toupper(c));
        FileBuffer b{};
        ASSERT_EQ(loadFile(&b, request.c_str(), &source), kOk) << request;
        ASSERT_EQ(size_t(b.size), f.bytes.size()) << request;
        // memcmp is skipped for the empty file, whose buffer pointer may be null; its size check
        // above is enough.
        EXPECT_TRUE(f.bytes.empty() || memcmp(b.data, f.bytes.data(), f.bytes.size()) == 0) << request;
        freeFileBuffer(&b);
    }
    closeArchive(&archive_);

    // Extraction turns backslashes into folders, so DATAS\Big\Skewed.dat lands at
    // out/DATAS/Big/Skewed.dat.
    ASSERT_EQ(runTool({"extract", "SHOW.ZLV", "-C", "out"}), kPackExitOk);
    for (const CorpusFile& f : files)
        EXPECT_EQ(readAll(std::string("out/DATAS/") + f.path), f.bytes) << f.path;
    // Here list only has to succeed; its output is examined in later tests.
    EXPECT_EQ(runTool({"list", "SHOW.ZLV"}), kPackExitOk);
}

TEST_F(PackToolTest, NamesAreThePathsAsGivenOrPrefixedAndStoreKeepsBytes) {
    writeAll("Sub/Mixed.TXT", std::vector<uint8_t>(3000, 'a'));
    std::vector<uint8_t> text(3000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcab"[i % 5]);
    writeAll("Sub/Text.txt", text);
    // Files given one by one keep their folder in the name. The ./ in front of the second path is
    // dropped, giving Sub\Text.txt.
    ASSERT_EQ(runTool({"create", "a.zlv", "Sub/Mixed.TXT", "./Sub/Text.txt"}), kPackExitOk);
    std::map<std::string, int> a = methods("a.zlv");
    EXPECT_EQ(a.count("Sub\\Mixed.TXT"), 1u);
    // The period-5 text is expected to be packed; the same file under --store below must be stored
    // instead.
    EXPECT_EQ(a["Sub\\Text.txt"], kDat1Packed);
    // When a prefix is given, a folder argument's own name is left out: Sub/Text.txt becomes
    // X\Text.txt.
    ASSERT_EQ(runTool({"create", "b.zlv", "--store", "--name-prefix", "X\\", "Sub"}), kPackExitOk);
    std::map<std::string, int> b = methods("b.zlv");
    EXPECT_EQ(b["X\\Text.txt"], kDat1Stored);
    EXPECT_EQ(b.count("X\\Mixed.TXT"), 1u);
    // The request x\text.TXT matches X\Text.txt regardless of letter case, and only that one entry
    // is written.
    ASSERT_EQ(runTool({"extract", "b.zlv", "x\\text.TXT", "-C", "one"}), kPackExitOk);
    EXPECT_EQ(readAll("one/X/Text.txt"), text);
    EXPECT_FALSE(fs::exists("one/X/Mixed.TXT"));
    // Without a prefix, the folder's own name stays in the entry name, and both the leading ./ and
    // the trailing slash vanish.
    ASSERT_EQ(runTool({"create", "d.zlv", "./Sub/"}), kPackExitOk);
    std::map<std::string, int> d = methods("d.zlv");
    EXPECT_EQ(d.count("Sub\\Mixed.TXT"), 1u) << "a leading ./ is no part of the name";
    // The file's own name and the folder's entry would both be X\Text.txt.
    EXPECT_EQ(runTool({"create", "c.zlv", "--name-prefix", "X\\", "Sub/Text.txt", "Sub"}), kPackExitUsage);
}

TEST_F(PackToolTest, ExtractRefusesNamesThatLeaveTheFolder) {
    std::vector<uint8_t> payload = {'p'};
    // Five of these names climb out of the target, start at the root, or carry two drives or a
    // drive followed by "..". The other three (ok\.\fine.txt, C:\drive.txt, \lead.txt) resolve
    // inside the target.
    const char* names[] = {"..\\evil.txt",      "/abs.txt",        "C:\\..\\climb.txt", "C:D:\\two.txt",
                           "a\\..\\..\\up.txt", "ok\\.\\fine.txt", "C:\\drive.txt",     "\\lead.txt"};
    std::vector<Dat1Input> inputs;
    for (const char* n : names) inputs.push_back({n, kDat1Stored, payload.data(), payload.size(), 1});
    std::vector<uint8_t> image;
    ASSERT_TRUE(dat1Build(inputs, image));
    writeAll("bad.zlv", image);
    fs::create_directories("target");
    // One refused name makes the whole run report kPackExitDamaged, but the acceptable entries are
    // still written, as the loop below checks.
    EXPECT_EQ(runTool({"extract", "bad.zlv", "-C", "target"}), kPackExitDamaged);
    // A drive, and a leading backslash (which the player reads as "C:\\"),
    // stand for the folder the player runs in: below the target here.
    for (const char* written : {"target/ok/fine.txt", "target/drive.txt", "target/lead.txt"})
        EXPECT_TRUE(fs::exists(written)) << written;
    // Counts regular files across the whole temporary folder, not just target, so a file written
    // above target through a climbing name would push the count past 4.
    size_t written = 0;
    for (auto& entry : fs::recursive_directory_iterator(folder_))
        if (entry.is_regular_file()) ++written;
    EXPECT_EQ(written, 4u) << "only bad.zlv and the three files below target exist";
}

// The default show's sprite is named C:\\Tamsilo\\LW\\particle.tga. Packed from
// where the player reads it on disk and extracted again, the loose copy loads
// under that name without an archive.
TEST_F(PackToolTest, DriveNamesGoWhereThePlayerReadsThemOnDisk) {
    const std::vector<uint8_t> sprite = {'T', 'G', 'A', 1, 2, 3};
    writeAll("Tamsilo/LW/particle.tga", sprite);
    // The tool finds the file at Tamsilo/LW/particle.tga on disk, yet the entry keeps the drive
    // name exactly as typed.
    ASSERT_EQ(runTool({"create", "s.zlv", "C:\\Tamsilo\\LW\\particle.tga"}), kPackExitOk);
    EXPECT_EQ(methods("s.zlv").count("C:\\Tamsilo\\LW\\particle.tga"), 1u) << "named as given";
    ASSERT_EQ(runTool({"extract", "s.zlv", "-C", "loose"}), kPackExitOk);
    EXPECT_EQ(readAll("loose/Tamsilo/LW/particle.tga"), sprite);
    // On extract the drive part is dropped, so C:\Tamsilo\LW\particle.tga becomes
    // loose/Tamsilo/LW/particle.tga.
    EXPECT_FALSE(fs::exists("loose/C:")) << "no folder named after the drive";

    // Moving into the extracted folder lets loadFile, given a null source and so no archive,
    // resolve the drive name against it.
    ASSERT_EQ(chdir("loose"), 0);
    FileBuffer b{};
    ASSERT_EQ(loadFile(&b, "C:\\Tamsilo\\LW\\particle.tga", nullptr), kOk);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + b.size), sprite);
    freeFileBuffer(&b);
    ASSERT_EQ(chdir(".."), 0);
}

// Only the step to the next record needs a usable record length: the last
// entry is listed whatever its own length says.
TEST_F(PackToolTest, ListShowsTheLastEntryWhateverItsRecordLength) {
    std::vector<uint8_t> payload = {'x'};
    std::vector<Dat1Input> inputs = {{"first.txt", kDat1Stored, payload.data(), 1, 1},
                                     {"last.txt", kDat1Stored, payload.data(), 1, 1}};
    std::vector<uint8_t> valid;
    ASSERT_TRUE(dat1Build(inputs, valid));
    // Offset of the second record, assuming the first is its fixed header followed by "first.txt"
    // and a zero byte, which is 10 bytes.
    const size_t lastRecord = kDat1HeaderSize + kDat1RecordHeaderSize + strlen("first.txt") + 1;
    // Each case gives the record offset whose length field is overwritten, the new value, whether
    // each name should be listed, and the expected exit status. The fourth case damages the first
    // record, so the second can no longer be reached.
    struct Case {
        size_t record;
        int32_t length;
        bool firstListed, lastListed;
        int status;
    } cases[] = {
        {lastRecord, 0, true, true, kPackExitOk},
        {lastRecord, -7, true, true, kPackExitOk},
        {lastRecord, 0x7FFFFF00, true, true, kPackExitOk},
        {kDat1HeaderSize, 0, true, false, kPackExitDamaged},  // the last one cannot be reached
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = valid;
        // Writes the length little-endian, byte i getting bits 8i to 8i+7; for example, -7 becomes
        // F9 FF FF FF.
        for (int i = 0; i < 4; ++i) image[c.record + size_t(i)] = uint8_t(uint32_t(c.length) >> (8 * i));
        writeAll("r.zlv", image);
        testing::internal::CaptureStdout();
        int status = runTool({"list", "r.zlv"});
        std::string listed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.length;
        EXPECT_EQ(listed.find("first.txt") != std::string::npos, c.firstListed) << listed;
        EXPECT_EQ(listed.find("last.txt") != std::string::npos, c.lastListed) << listed;
        // extract must agree with list: it returns the same status and writes last.txt exactly
        // when list showed it.
        ASSERT_EQ(runTool({"extract", "r.zlv", "-C", "x"}), c.status) << c.length;
        EXPECT_EQ(fs::exists("x/last.txt"), c.lastListed) << c.length;
        // Removed so the next case starts without an x folder.
        fs::remove_all("x");
    }
}

TEST_F(PackToolTest, ExitStatusTellsUsageFromDamage) {
    writeAll("f.txt", {'h', 'i', '!'});
    writeAll("junk.zlv", {'J', 'U', 'N', 'K'});
    ASSERT_EQ(runTool({"create", "good.zlv", "f.txt"}), kPackExitOk);
    std::vector<uint8_t> cut = readAll("good.zlv");
    // Keeps only the first 20 bytes: the start of a valid archive with the rest missing.
    cut.resize(20);
    writeAll("cut.zlv", cut);
    // Missing or unknown arguments, a dangling option and the same file given twice are usage
    // mistakes. A missing input (including the 200-character name), an unreadable or cut archive,
    // and an absent requested name count as damage.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, kPackExitUsage},
        {{"frobnicate"}, kPackExitUsage},
        {{"create"}, kPackExitUsage},
        {{"create", "x.zlv"}, kPackExitUsage},
        {{"create", "x.zlv", "--bogus", "f.txt"}, kPackExitUsage},
        {{"create", "x.zlv", "f.txt", "--name-prefix"}, kPackExitUsage},
        {{"create", "x.zlv", std::string(200, 'n')}, kPackExitDamaged},
        {{"create", "x.zlv", "f.txt", "f.txt"}, kPackExitUsage},
        {{"list"}, kPackExitUsage},
        {{"extract"}, kPackExitUsage},
        {{"extract", "good.zlv", "-C"}, kPackExitUsage},
        {{"list", "missing.zlv"}, kPackExitDamaged},
        {{"list", "junk.zlv"}, kPackExitDamaged},
        {{"list", "cut.zlv"}, kPackExitDamaged},
        {{"extract", "cut.zlv", "-C", "o"}, kPackExitDamaged},
        {{"extract", "good.zlv", "nothere", "-C", "o"}, kPackExitDamaged},
        {{"list", "good.zlv"}, kPackExitOk},
        {{"extract", "good.zlv", "F.TXT", "-C", "o"}, kPackExitOk},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Each argument is cut to 20 characters in the failure message, so the 200-character name
        // stays readable.
        for (const std::string& a : c.args) shown += a.substr(0, 20) + " ";
        EXPECT_EQ(runTool(c.args), c.status) << shown;
    }
    // The last case extracted F.TXT, matched regardless of letter case, into o/f.txt with its
    // original bytes.
    EXPECT_EQ(readAll("o/f.txt"), (std::vector<uint8_t>{'h', 'i', '!'}));
}

struct Captured {
    int status;
    std::string out, err;
};

std::string readBack(FILE* f) {
    std::string text;
    // The tool's writes leave the position at the end, so it is moved back to the start before
    // reading. The file is closed here, once.
    rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// The tool with its standard output and standard error caught.
Captured runCaptured(std::vector<std::string> args) {
    // Flushing before redirecting keeps output buffered earlier out of the capture.
    fflush(stdout);
    fflush(stderr);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // Duplicates of the real descriptors are kept so dup2 can point stdout and stderr at the
    // temporary files and later restore them.
    int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    int status = runTool(std::move(args));
    // Flushing again pushes the tool's still-buffered output into the temporary files before the
    // originals come back.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    return {status, readBack(out), readBack(err)};
}

TEST_F(PackToolTest, HelpAndOneLineErrorsWithTheSystemsReason) {
    for (const char* flag : {"--help", "-h"}) {
        Captured help = runCaptured({flag});
        EXPECT_EQ(help.status, kPackExitOk);
        // rfind with position 0 checks that the output starts with the usage line.
        EXPECT_EQ(help.out.rfind("usage: zelvor-pack create ARCHIVE", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("extract ARCHIVE [NAME ...] [-C DIR]"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    writeAll("f.txt", {'x'});
    fs::create_directories("folder");
    // Each error is a single line starting with the program name. Read and write failures end with
    // the system's reason, and usage errors add a help hint. A failed create names the .part file
    // rather than the archive itself.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"list", "missing.zlv"},
         kPackExitDamaged,
         "zelvor-pack: cannot read archive missing.zlv: No such file or directory\n"},
        {{"create", "x.zlv", "nothere.txt"},
         kPackExitDamaged,
         "zelvor-pack: cannot read nothere.txt: No such file or directory\n"},
        {{"create", "nofolder/x.zlv", "f.txt"},
         kPackExitDamaged,
         "zelvor-pack: cannot write nofolder/x.zlv.part: No such file or directory\n"},
        {{"create", "folder", "f.txt"},
         kPackExitDamaged,
         "zelvor-pack: cannot write folder: Is a directory\n"},
        {{"frobnicate"},
         kPackExitUsage,
         "zelvor-pack: unknown command frobnicate\nTry 'zelvor-pack --help'.\n"},
        {{"list"},
         kPackExitUsage,
         "zelvor-pack: list takes exactly one archive\nTry 'zelvor-pack --help'.\n"},
    };
    for (const Case& c : cases) {
        Captured run = runCaptured(c.args);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(PackToolTest, ExtractWritesIntoTheCurrentFolderByDefault) {
    writeAll("in/a.txt", {'a'});
    writeAll("in/sub/b.txt", {'b', 'b'});
    ASSERT_EQ(runTool({"create", "x.zlv", "in"}), kPackExitOk);
    fs::create_directories("here");
    ASSERT_EQ(chdir("here"), 0);
    // Without -C, entries go below the current folder: in\a.txt becomes here/in/a.txt.
    EXPECT_EQ(runTool({"extract", "../x.zlv"}), kPackExitOk);
    EXPECT_EQ(readAll("in/a.txt"), (std::vector<uint8_t>{'a'}));
    EXPECT_EQ(readAll("in/sub/b.txt"), (std::vector<uint8_t>{'b', 'b'}));
    // The requested name matches regardless of letter case, and only that entry is extracted.
    EXPECT_EQ(runTool({"extract", "../x.zlv", "in\\sub\\B.TXT", "-C", "only"}), kPackExitOk);
    EXPECT_TRUE(fs::exists("only/in/sub/b.txt"));
    EXPECT_FALSE(fs::exists("only/in/a.txt"));
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(PackToolTest, ListAlignsColumnsByDisplayWidth) {
    // Two-byte, three-byte wide and combining characters, and a Latin-1 byte
    // that is not UTF-8 at all: each name takes the columns a terminal gives it.
    struct Name {
        std::string name;
        size_t columns;
    } names[] = {
        {"plain.txt", 9},     {"caf\xC3\xA9.txt", 8}, {"\xE6\xBC\xA2\xE5\xAD\x97.txt", 8},
        {"e\xCC\x81.txt", 5}, {"latin\xE9.txt", 10},
    };
    // --store makes every row's method read "stored", which the padding measurement below searches
    // for.
    std::vector<std::string> args = {"create", "u.zlv", "--store"};
    for (const Name& n : names) {
        writeAll("u/" + n.name, {'1'});
        args.push_back("u/" + n.name);
    }
    ASSERT_EQ(runTool(args), kPackExitOk);
    Captured list = runCaptured({"list", "u.zlv"});
    ASSERT_EQ(list.status, kPackExitOk) << list.err;
    std::vector<std::string> rows;
    for (size_t start = 0, end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(list.out.substr(start, end - start));
    // One header row plus one row per name. A last line without a newline would not be collected.
    ASSERT_EQ(rows.size(), 1 + std::size(names));
    // The method column starts where the widest name ends plus two blanks:
    // "u\\latin" + one byte + ".txt" is 12 columns.
    EXPECT_EQ(rows[0].rfind("name", 0), 0u);
    // The name column is 12 columns wide, followed directly by two blanks and "method".
    EXPECT_EQ(rows[0].substr(12, 8), "  method");
    for (const Name& n : names) {
        std::string entry = "u\\" + n.name;
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const std::string& r) { return r.rfind(entry, 0) == 0; });
        ASSERT_NE(row, rows.end()) << entry;
        // The padding is the run of blanks between the name's bytes and "stored". Because bytes
        // and display columns differ, only columns plus padding is the same on every row.
        size_t padding = row->find("stored") - entry.size();
        // The 2 covers the "u\" prefix. For plain.txt, the entry is 11 bytes and "stored" begins
        // at byte 14, so the padding is 3 and 2 + 9 + 3 = 14.
        EXPECT_EQ(2 + n.columns + padding, 12u + 2u) << entry;
    }
}

}  // namespace
