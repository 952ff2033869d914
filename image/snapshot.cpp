// Snapshot writer: an uncompressed 24-bit Targa file of the frame with the
// emblem stamped in its lower right corner, and the numbered snapshot name.
// The stamp is clipped to the picture, so a frame smaller than the emblem is
// never written outside its buffer. Names never replace an existing file
// (snapshots of earlier runs stay), and a write that does not complete is
// reported to the caller. The module's state (the writer, the counter, the
// folder) lives from snapshotSetup to snapshotShutdown.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/status.h"
#include "data/disk_path.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "image/targa_writer.h"

namespace {

// The emblem as drawn, top line first; '#' cells are 1. A turtle over the
// program's name.
// clang-format off
constexpr const char* kMarkArt[kMarkRows] = {
    ".............................................",
    "...............###########..........####.....",
    "............###..#..#..#..###......#....#....",
    "..........##..#...#.#.#...#..##...#..#..#....",
    ".........#...#....#.#.#....#...#.#.......#...",
    "........##############################..###..",
    ".......#.......#.........#.......#.####......",
    ".......#################################.....",
    "..........###......................###.......",
    "..........###......................###.......",
    "..........###......................###.......",
    ".............................................",
    "...#####.#####.#.....#...#..###..####........",
    "......#..#.....#.....#...#.#...#.#...#.......",
    ".....#...####..#.....#...#.#...#.####........",
    "....#....#.....#......#.#..#...#.#..#........",
    "...#####.#####.#####...#....###..#...#.......",
    ".............................................",
    ".............................................",
};
// clang-format on

struct MarkCells {
    uint8_t cells[kMarkRows * kMarkColumns];
};

// Row 0 of the table is the lowest on the picture, i.e. the last line drawn.
constexpr MarkCells buildMark() {
    MarkCells m{};
    for (int k = 0; k < kMarkRows; ++k)
        for (int j = 0; j < kMarkColumns; ++j)
            m.cells[k * kMarkColumns + j] = kMarkArt[kMarkRows - 1 - k][j] == '#' ? 1 : 0;
    return m;
}

constexpr MarkCells kMark = buildMark();
constexpr int kMarkLeftFromRight = 49;  // the mark's left column is width - 49
constexpr int kMarkBottomRow = 4;
constexpr char kSnapshotTemplate[] = "Zelvor_000.tga";
constexpr size_t kLastDigit = 9;  // the "0" before the dot

// Numbers tried past the counter before giving up: a folder holding that
// many snapshots is not searched further.
constexpr int kMaxNameTries = 100000;

struct SnapshotState {
    SnapshotWriter writer;
    int counter;
    char name[512];
    Text192 folder;  // replaces the program's folder when set (tests)
    bool folderSet;
};
SnapshotState g;

// The template with `number`'s digits written over it from its last "0"
// leftwards; numbers of more than three digits run over the underscore and
// the letters.
void numberedName(int number, char name[sizeof kSnapshotTemplate]) {
    memcpy(name, kSnapshotTemplate, sizeof kSnapshotTemplate);
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%d", number);
    if (n < 0) n = 0;
    for (int i = 0; i < n && i <= int(kLastDigit); ++i) name[kLastDigit - i] = digits[n - 1 - i];
}

// Where snapshots go: the program's folder when it can be written to, else
// the current folder (an installed, read-only program still takes them).
// Every full name must fit 191 characters; the current folder is named
// relatively when its own name is too long.
std::string snapshotFolder() {
    const size_t room = Text192::kCapacity - sizeof kSnapshotTemplate;
    std::string preferred = g.folderSet ? g.folder.c_str() : programFolder();
    if (!preferred.empty() && preferred.size() <= room && access(preferred.c_str(), W_OK) == 0)
        return preferred;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return "";
    std::string current = cwd;
    if (current.empty() || current.back() != '/') current += '/';
    return current.size() <= room ? current : "";
}

// Pale yellow, stored blue first like the frame: 0xE6, 0xFF, 0xFF.
void stampMark(uint8_t* pixels, int width, int height) {
    for (int k = 0; k < kMarkRows; ++k) {
        int row = k + kMarkBottomRow;
        if (row >= height) break;
        for (int j = 0; j < kMarkColumns; ++j) {
            int column = width - kMarkLeftFromRight + j;
            if (column < 0 || column >= width || !kMark.cells[k * kMarkColumns + j]) continue;
            uint8_t* p = pixels + (size_t(row) * size_t(width) + size_t(column)) * 3;
            p[0] = 0xE6;
            p[1] = 0xFF;
            p[2] = 0xFF;
        }
    }
}

}  // namespace

const uint8_t* snapshotMark() { return kMark.cells; }

int writeTargaSnapshot(Image* image) {
    if (!image || !image->pixels) return kErrMissing;
    // A snapshot is the frame as read back, 24 bits; a size the header cannot
    // hold cannot be written truthfully.
    size_t total = image->bitsPerPixel == 24 ? targaFileSize(image->width, image->height, 24) : 0;
    if (total == 0) return kErrUnsupportedPicture;
    stampMark(image->pixels, image->width, image->height);

    if (total > size_t(0x7FFFFFFF)) return kErrMemory;  // FileBuffer sizes are ints
    uint8_t* bytes = trackedArray<uint8_t>(total);
    if (!bytes) return kErrMemory;
    encodeTarga(bytes, image->pixels, image->width, image->height, 24);

    FileBuffer file{};
    file.path.set(image->path.c_str());
    file.size = int(total);
    file.data = bytes;
    // saveFile has logged "Cannot write file"; the caller must not report a
    // snapshot that is not whole on disk.
    int status = saveFile(&file);
    trackedFree(bytes);
    return status;
}

// The first number from the counter on whose file does not exist yet, in any
// letter case (the disk lookup would otherwise write over it).
const char* snapshotFileName() {
    const std::string folder = snapshotFolder();
    int number = snapshotCounter();
    for (int tries = 0; tries < kMaxNameTries && number < INT_MAX; ++tries, ++number) {
        char name[sizeof kSnapshotTemplate];
        numberedName(number, name);
        std::string path = folder + name;
        std::string existing;
        if (resolveDiskPath(path.c_str(), false, existing)) continue;
        snprintf(g.name, sizeof g.name, "%s", path.c_str());
        return g.name;
    }
    g.name[0] = 0;
    return g.name;
}

void snapshotSetup(SnapshotWriter writer) {
    logPrint("Registering snapshot codec");
    g.writer = writer;
    g.counter = 1;
}

void snapshotShutdown() { g = SnapshotState(); }

int writeSnapshot(Image* image) {
    if (!g.writer) return kErrNotStarted;
    int status = g.writer(image);
    ++g.counter;
    return status;
}

int snapshotCounter() { return g.counter; }

void setSnapshotFolder(const char* folder) {
    g.folderSet = folder != nullptr;
    g.folder.set(folder);
}
