// Precalculation files: the PRK name, finding and checking the file, the
// record table, the bit reader, and damaged files treated as absent.
#include <cmath>
#include <string>
#include <vector>

#include "base/status.h"
#include "scene_fixture.h"

namespace {

// Writes numbers most significant bit first, as the reader reads them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if (bits / 8 >= bytes.size()) bytes.push_back(0);
            if ((value >> i) & 1) bytes[bits / 8] |= uint8_t(0x80 >> (bits % 8));
        }
    }
    // The stored length: whole bytes of all bits, plus one.
    std::string file() const {
        std::string out(bytes.begin(), bytes.end());
        out.resize(bits / 8 + 1, '\0');
        return out;
    }
};

// A = 100, B = 4: a 25-entry table; record k is 32 bits holding k, except
// record 12, which holds the bytes 00 00 01 2C.
std::string tableFile() {
    BitWriter w;
    w.put(0x50524B31, 32);
    w.put(100, 32);
    w.put(4, 32);
    const uint32_t first = 96 + 32 * 25;
    for (uint32_t k = 0; k < 25; ++k) w.put(first + 32 * k, 32);
    for (uint32_t k = 0; k < 25; ++k) w.put(k == 12 ? 300 : k, 32);
    return w.file();
}

FileBuffer viewOf(std::string& bytes) {
    FileBuffer file{};
    file.size = int(bytes.size());
    file.data = reinterpret_cast<uint8_t*>(&bytes[0]);
    return file;
}

using Precalc = SceneFolder;

TEST_F(Precalc, FileNameReplacesTheLastThreeCharacters) {
    struct Case {
        std::string path, name;
    } cases[] = {
        {"DATAS\\1.lws", "DATAS\\1.PRK"},
        {"scene.LWS", "scene.PRK"},
        {"abc", "PRK"},
        {"ab", ""},  // no room for the three characters: no file
        {"", ""},
        {std::string(187, 'a') + ".lws", std::string(187, 'a') + ".PRK"},
        {std::string(188, 'a') + ".lws", ""},  // 192 characters do not fit a name
    };
    for (const Case& c : cases) EXPECT_EQ(precalcFileName(c.path.c_str()).c_str(), c.name) << c.path;
    EXPECT_STREQ(precalcFileName(nullptr).c_str(), "");
}

TEST_F(Precalc, TableSelectsTheRecordOfTheProgress) {
    std::string bytes = tableFile();
    FileBuffer file = viewOf(bytes);
    struct Case {
        float progress;
        uint32_t value;
    } cases[] = {
        // 25 x 0.04f is just below 1 in single precision: record 0.
        {0, 0},     {0.5f, 300}, {0.05f, 1}, {0.04f, 0}, {0.999f, 24},
        {1.0f, 24}, {7.0f, 24},  {-0.5f, 0}, {NAN, 0},
    };
    for (const Case& c : cases) {
        PrecalcStream stream = precalcStream(&file, c.progress);
        EXPECT_EQ(readBits(&stream, 32), c.value) << c.progress;
    }
}

TEST_F(Precalc, ReadBitsTakesTheMostSignificantBitFirst) {
    std::string bytes = tableFile();
    FileBuffer file = viewOf(bytes);
    PrecalcStream stream = precalcStream(&file, 0.5f);  // record 12: 00 00 01 2C
    EXPECT_EQ(readBits(&stream, 0), 0u);                // reads nothing
    EXPECT_EQ(readBits(&stream, -3), 0u);
    EXPECT_EQ(readBits(&stream, 23), 0u);
    EXPECT_EQ(readBits(&stream, 1), 1u);
    EXPECT_EQ(readBits(&stream, 4), 0x2u);
    EXPECT_EQ(readBits(&stream, 4), 0xCu);
    EXPECT_EQ(readBits(&stream, 32), 13u);  // record 13 follows
}

TEST_F(Precalc, FlagsPastTheEndReadAsZero) {
    // One record whose table entry points at the last byte, all ones.
    std::string bytes = std::string("PRK1") + std::string("\0\0\0\1\0\0\0\1\0\0\0\x80\xff", 13);
    FileBuffer file = viewOf(bytes);
    PrecalcStream stream = precalcStream(&file, 0.3f);
    EXPECT_EQ(readBits(&stream, 8), 0xFFu);
    EXPECT_EQ(readBits(&stream, 32), 0u);
    EXPECT_EQ(readBits(&stream, 1), 0u);
    // A stream over no bytes at all, and no stream.
    FileBuffer empty{};
    stream = precalcStream(&empty, 0.5f);
    EXPECT_EQ(readBits(&stream, 32), 0u);
    stream = precalcStream(nullptr, 0.5f);
    EXPECT_EQ(readBits(&stream, 8), 0u);
    EXPECT_EQ(readBits(nullptr, 8), 0u);
}

TEST_F(Precalc, FindLoadsTheFileAndSaysSo) {
    write("scene.PRK", tableFile());
    EXPECT_EQ(findPrecalc(scene_, "scene.PRK", &loading_->files(), &report_), kOk);
    EXPECT_EQ(scene_->hasPrecalc, 1);
    EXPECT_TRUE(said("Precaching file found"));
    PrecalcStream stream = precalcStream(&scene_->precalcFile, 0.5f);
    EXPECT_EQ(readBits(&stream, 32), 300u);
    size_t before = trackedBlockCount();
    EXPECT_EQ(freeScene(scene_), kOk);
    EXPECT_EQ(trackedBlockCount(), before - 1);
    EXPECT_EQ(scene_->hasPrecalc, 0);
    EXPECT_EQ(scene_->precalcFile.data, nullptr);
    EXPECT_EQ(freeScene(scene_), kOk);  // twice releases nothing twice
}

TEST_F(Precalc, AMissingOrEmptyNameIsNotAnError) {
    FileSource* files = &loading_->files();
    EXPECT_EQ(findPrecalc(nullptr, "x.PRK", files, &report_), kErrMissing);
    EXPECT_EQ(findPrecalc(scene_, nullptr, files, &report_), kErrMissing);
    EXPECT_EQ(findPrecalc(scene_, "", files, &report_), kOk);
    EXPECT_EQ(findPrecalc(scene_, "absent.PRK", files, &report_), kOk);
    EXPECT_EQ(scene_->hasPrecalc, 0);
    EXPECT_TRUE(report_.lines.empty()) << reportText(report_);  // the file loader stays silent for PRK names
}

TEST_F(Precalc, DamagedFilesAreTreatedAsAbsent) {
    auto header = [](uint32_t a, uint32_t b) {
        BitWriter w;
        w.put(0x50524B31, 32);
        w.put(a, 32);
        w.put(b, 32);
        return w;
    };
    BitWriter zeroB = header(100, 0), zeroN = header(3, 4), shortTable = header(100, 1),
              farEntry = header(8, 4);
    zeroB.put(0, 32);
    zeroN.put(0, 32);
    shortTable.put(96 + 32 * 100, 32);  // 100 entries announced, one written
    farEntry.put(96 + 64, 32);
    farEntry.put(100000, 32);  // record 1 begins far past the end
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than 12 bytes", std::string("PRK1\0\0\0\1\0\0\0", 11)},
        {"B = 0", zeroB.file()},
        {"N = 0", zeroN.file()},
        {"table past the end", shortTable.file()},
        {"entry past the end", farEntry.file()},
    };
    for (const Case& c : cases) {
        report_ = Report();
        write("bad.PRK", c.bytes);
        EXPECT_EQ(findPrecalc(scene_, "bad.PRK", &loading_->files(), &report_), kOk) << c.name;
        EXPECT_EQ(scene_->hasPrecalc, 0) << c.name;
        EXPECT_EQ(scene_->precalcFile.data, nullptr) << c.name;
        EXPECT_FALSE(said("Precaching file found")) << c.name;
    }
    // Seeking in such bytes anyway reads zeros, never past them.
    std::string bytes = zeroB.file();
    FileBuffer file = viewOf(bytes);
    PrecalcStream stream = precalcStream(&file, 0.5f);
    EXPECT_EQ(readBits(&stream, 32), 0u);
}

}  // namespace
