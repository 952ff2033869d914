// Snapshot writer and snapshot names: the file layout, where the emblem is
// stamped, frames smaller than the emblem, the numbering rule, names that
// never replace an existing file, the folder they go to, and writes that do
// not complete.
#include <climits>

#include "base/status.h"
#include "image_test_support.h"

namespace {

constexpr size_t kHeaderSize = 18;

class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        freshImageModule();
        // Snapshots of the tests go to their own folder, never beside the
        // test program.
        setSnapshotFolder((folder.path() + "/").c_str());
    }
    void TearDown() override {
        snapshotShutdown();
        trackedFree(frame.pixels);
    }

    // A black frame, 3 bytes per pixel as glReadPixels gives it.
    void makeFrame(int width, int height, const std::string& path) {
        frame = Image{};
        frame.width = width;
        frame.height = height;
        frame.bitsPerPixel = 24;
        frame.pixels = trackedArray<uint8_t>(size_t(width) * size_t(height) * 3);
        frame.path.set(path.c_str());
    }
    Image frame{};
    TempFolder folder;
};

TEST_F(Snapshot, FileIsHeaderAndPackedRowsOfBlueGreenRed) {
    std::string path = folder.file("shot.tga");
    makeFrame(640, 480, path);
    frame.pixels[0] = 11;  // blue of the bottom left pixel
    frame.pixels[1] = 22;
    frame.pixels[2] = 33;
    ASSERT_EQ(writeTargaSnapshot(&frame), 0);
    Bytes file = readWholeFile(path);
    ASSERT_EQ(file.size(), 921618u);
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 24, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + kHeaderSize), header);
    EXPECT_EQ(file[18], 11);
    EXPECT_EQ(file[19], 22);
    EXPECT_EQ(file[20], 33);

    // Our own reader sees the same picture, red first.
    Image back{};
    ASSERT_EQ(decodeTarga(&back, file.data(), file.size()), 0);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(pixelAt(back, 0, 0), (Rgba{33, 22, 11, 255}));
    trackedFree(back.pixels);
}

// Every pixel of a black frame is pale yellow exactly where a mark cell is 1,
// and black everywhere else; checked for the player's sizes and for frames
// smaller than the mark (clipped, nothing written outside).
TEST_F(Snapshot, MarkLandsExactlyOnItsCells) {
    const uint8_t* mark = snapshotMark();
    int ones = 0;
    for (int i = 0; i < kMarkRows * kMarkColumns; ++i) ones += mark[i];
    ASSERT_GT(ones, 50);
    ASSERT_LT(ones, kMarkRows * kMarkColumns / 2);

    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {320, 240}, {49, 23}, {30, 10}, {1, 1}, {60, 5}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        std::string path = folder.file("mark" + std::to_string(s.width) + ".tga");
        makeFrame(s.width, s.height, path);
        ASSERT_EQ(writeTargaSnapshot(&frame), 0);
        Bytes file = readWholeFile(path);
        ASSERT_EQ(file.size(), kHeaderSize + size_t(s.width) * s.height * 3);
        int stamped = 0;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                int k = y - 4, j = x - (s.width - 49);
                bool cell =
                    k >= 0 && k < kMarkRows && j >= 0 && j < kMarkColumns && mark[k * kMarkColumns + j];
                const uint8_t* p = &file[kHeaderSize + (size_t(y) * s.width + x) * 3];
                Bytes expected = cell ? Bytes{0xE6, 0xFF, 0xFF} : Bytes{0, 0, 0};
                ASSERT_EQ(Bytes(p, p + 3), expected) << "pixel " << x << ", " << y;
                stamped += cell;
            }
        }
        if (s.width >= 49 && s.height >= 23) {
            EXPECT_EQ(stamped, ones);
        }
        trackedFree(frame.pixels);
        frame.pixels = nullptr;
    }
}

TEST_F(Snapshot, RefusedFrames) {
    EXPECT_EQ(writeTargaSnapshot(nullptr), kErrMissing);
    Image empty{};
    empty.bitsPerPixel = 24;
    empty.width = 4;
    empty.height = 4;
    EXPECT_EQ(writeTargaSnapshot(&empty), kErrMissing);

    std::string path = folder.file("never.tga");
    makeFrame(64, 32, path);
    frame.bitsPerPixel = 32;
    EXPECT_EQ(writeTargaSnapshot(&frame), kErrUnsupportedPicture);
    frame.bitsPerPixel = 24;
    frame.width = 0;
    EXPECT_EQ(writeTargaSnapshot(&frame), kErrUnsupportedPicture);
    frame.width = 70000;  // does not fit the header's 16 bits
    frame.height = 1;
    EXPECT_EQ(writeTargaSnapshot(&frame), kErrUnsupportedPicture);
    EXPECT_TRUE(readWholeFile(path).empty());
}

// A snapshot that is not whole on disk is a failure for the caller to report,
// not a success: a file that cannot be created, and a full disk (the write
// or the close fails).
TEST_F(Snapshot, WritesThatDoNotCompleteAreReported) {
    std::vector<std::string> paths = {folder.path() + "/no/such/folder/shot.tga"};
    if (access("/dev/full", W_OK) == 0) paths.push_back("/dev/full");
    for (const std::string& path : paths) {
        logClear();
        makeFrame(64, 32, path);
        EXPECT_EQ(writeTargaSnapshot(&frame), kErrWrite) << path;
        EXPECT_TRUE(logContains("Cannot write file")) << path;
        trackedFree(frame.pixels);
        frame.pixels = nullptr;
    }
    // The registry passes the writer's status on.
    snapshotSetup(writeTargaSnapshot);
    makeFrame(64, 32, paths[0]);
    EXPECT_EQ(writeSnapshot(&frame), kErrWrite);
}

TEST_F(Snapshot, NamesFollowTheCounter) {
    const struct {
        int counter;
        const char* name;
    } cases[] = {
        {1, "Zelvor_001.tga"},    {42, "Zelvor_042.tga"},     {123, "Zelvor_123.tga"},
        {1234, "Zelvor1234.tga"}, {123456, "Zelv123456.tga"},
    };
    snapshotSetup([](Image*) { return 0; });
    int counter = 1;
    Image unused{};
    for (const auto& c : cases) {
        while (counter < c.counter) {
            writeSnapshot(&unused);
            ++counter;
        }
        ASSERT_EQ(snapshotCounter(), c.counter);
        EXPECT_EQ(std::string(snapshotFileName()), folder.path() + "/" + c.name);
    }
}

TEST_F(Snapshot, WriterRegisteredWithTheRegistryWritesNumberedFiles) {
    snapshotSetup(writeTargaSnapshot);
    std::string expected = folder.file("Zelvor_001.tga");
    makeFrame(64, 48, snapshotFileName());
    EXPECT_STREQ(frame.path.c_str(), expected.c_str());
    ASSERT_EQ(writeSnapshot(&frame), 0);
    EXPECT_EQ(readWholeFile(expected).size(), kHeaderSize + 64u * 48u * 3u);
    EXPECT_EQ(snapshotCounter(), 2);
}

// Snapshots of an earlier run (or any file of such a name, in any letter
// case) are never written over: each snapshot takes the next free number.
TEST_F(Snapshot, NamesSkipFilesThatAlreadyExist) {
    const Bytes earlier = {'o', 'l', 'd'};
    for (const char* name : {"Zelvor_001.tga", "ZELVOR_002.TGA", "Zelvor_004.tga"})
        folder.write(name, earlier);
    snapshotSetup(writeTargaSnapshot);
    for (const char* expected : {"Zelvor_003.tga", "Zelvor_005.tga", "Zelvor_006.tga"}) {
        std::string path = folder.file(expected);
        makeFrame(64, 48, snapshotFileName());
        EXPECT_EQ(std::string(frame.path.c_str()), path);
        ASSERT_EQ(writeSnapshot(&frame), 0);
        EXPECT_EQ(readWholeFile(path).size(), kHeaderSize + 64u * 48u * 3u);
        trackedFree(frame.pixels);
        frame.pixels = nullptr;
    }
    for (const char* name : {"Zelvor_001.tga", "ZELVOR_002.TGA", "Zelvor_004.tga"})
        EXPECT_EQ(readWholeFile(folder.path() + "/" + name), earlier) << name;
}

// A program folder that cannot be written to (here one that does not exist;
// a read-only one when not running as root) sends snapshots to the current
// folder.
TEST_F(Snapshot, UnwritableFolderFallsBackToTheCurrentFolder) {
    snapshotSetup(writeTargaSnapshot);
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    TempFolder current;
    ASSERT_EQ(chdir(current.path().c_str()), 0);
    std::vector<std::string> unwritable = {folder.path() + "/gone/"};
    std::string readOnly = folder.path() + "/readonly/";
    if (geteuid() != 0 && mkdir(readOnly.c_str(), 0500) == 0) unwritable.push_back(readOnly);
    for (const std::string& preferred : unwritable) {
        setSnapshotFolder(preferred.c_str());
        EXPECT_EQ(std::string(snapshotFileName()), current.path() + "/Zelvor_001.tga") << preferred;
    }
    setSnapshotFolder((folder.path() + "/").c_str());
    EXPECT_EQ(std::string(snapshotFileName()), folder.path() + "/Zelvor_001.tga") << "writable: used";
    rmdir(readOnly.c_str());
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
