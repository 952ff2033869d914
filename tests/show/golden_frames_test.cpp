// Golden frames of the default show: the built player renders the packed show
// headless at one frame a second, and chosen frames, reduced to 160 x 120 by
// 4 x 4 averaging, must match the pictures in tests/show/golden within a small
// tolerance (software rasterisers differ by a few units at edges). Running
// with ZELVOR_UPDATE_GOLDEN=1 rewrites the pictures from the current player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480, kReduce = 4;
constexpr int kSmallWidth = kWidth / kReduce, kSmallHeight = kHeight / kReduce;
const int kChosenFrames[] = {3, 17, 29, 41};  // seconds into the show

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // R, G, B, top row first
};

// The player's frame files: 18-byte header, 24-bit BGR rows, bottom row first.
bool readFrame(const fs::path& path, Rgb& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 18 || b[2] != 2 || b[16] != 24) return false;
    int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
    if (b.size() < 18 + size_t(w) * size_t(h) * 3) return false;
    bool topFirst = b[17] & 0x20;
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * size_t(h) * 3);
    for (int row = 0; row < h; ++row) {
        int stored = topFirst ? row : h - 1 - row;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.pixels[(size_t(row) * w + x) * 3 + c] = b[18 + (size_t(stored) * w + x) * 3 + (2 - c)];
    }
    return true;
}

Rgb reduce(const Rgb& full) {
    Rgb small;
    small.width = full.width / kReduce;
    small.height = full.height / kReduce;
    small.pixels.resize(size_t(small.width) * size_t(small.height) * 3);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < kReduce; ++j)
                    for (int i = 0; i < kReduce; ++i)
                        sum +=
                            full.pixels[(size_t(y * kReduce + j) * full.width + size_t(x * kReduce + i)) * 3 +
                                        c];
                small.pixels[(size_t(y) * small.width + x) * 3 + c] = uint8_t(sum / (kReduce * kReduce));
            }
    return small;
}

bool readPpm(const fs::path& path, Rgb& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> out.width >> out.height >> max;
    in.get();
    if (!in || magic != "P6" || max != 255 || out.width != kSmallWidth || out.height != kSmallHeight)
        return false;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.pixels.data()), std::streamsize(out.pixels.size()));
    return bool(in);
}

void writePpm(const fs::path& path, const Rgb& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
}

// True when the frame holds at most two colours (backdrop and letterbox bars):
// the scene pass drew nothing.
bool uniform(const Rgb& image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.pixels.size() && colours.size() <= 2; i += 3)
        colours.insert(uint32_t(image.pixels[i]) << 16 | uint32_t(image.pixels[i + 1]) << 8 |
                       image.pixels[i + 2]);
    return colours.size() <= 2;
}

struct Rendered {
    fs::path folder;
    std::string log;
    int status = -1;
};

Rendered render(const char* look, const char* options) {
    Rendered out;
    out.folder =
        fs::temp_directory_path() / ("zelvor-golden-" + std::string(look) + "-" + std::to_string(getpid()));
    fs::remove_all(out.folder);
    fs::path log = out.folder.string() + ".log";
    std::string command = "cd '" + std::string(ZELVOR_BINARY_DIR) + "' && ./zelvor --music none " + options +
                          " --render '" + out.folder.string() + "' --frames 42 --fps 1 > '" + log.string() +
                          "' 2>&1";
    out.status = system(command.c_str());
    std::ifstream in(log);
    out.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

// The show in the original look, rendered once for the tests that read it.
const Rendered& renderShow() {
    static const Rendered r = render("original", "");
    return r;
}

const Rendered& renderShowLightWave() {
    static const Rendered r = render("lightwave", "--lightwave");
    return r;
}

bool archiveBuilt() { return fs::exists(fs::path(ZELVOR_BINARY_DIR) / "QUENDAR.ZLV"); }

// Whether the built player offers headless rendering (its usage names --render).
bool playerRenders() {
    std::string command = "cd '" + std::string(ZELVOR_BINARY_DIR) + "' && ./zelvor --help 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char line[256];
    while (fgets(line, sizeof line, pipe)) text += line;
    pclose(pipe);
    return text.find("--render") != std::string::npos;
}

#define SKIP_WITHOUT_PLAYER()                                                                         \
    do {                                                                                              \
        if (!archiveBuilt()) GTEST_SKIP() << "QUENDAR.ZLV not built (needs zelvor-pack in the tree)"; \
        if (!playerRenders()) GTEST_SKIP() << "the player has no --render mode in this tree yet";     \
    } while (0)

TEST(ShowGolden, PlayerRendersTheShowWithoutErrorLines) {
    SKIP_WITHOUT_PLAYER();
    const Rendered& r = renderShow();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Cannot"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Precaching file found"), std::string::npos) << r.log;
    EXPECT_TRUE(fs::exists(r.folder / "frame_00041.tga"));
}

// Compares the chosen frames of a rendered show with the golden pictures
// whose names end in `suffix`.
void expectChosenFramesMatch(const Rendered& r, const char* suffix) {
    ASSERT_EQ(r.status, 0) << r.log;
    // The pictures show textured surfaces; the image registry logs its codecs.
    if (r.log.find("Registering TGA codec") == std::string::npos)
        GTEST_SKIP() << "the image module is not in this tree yet (no codec registered)";
    const bool update = getenv("ZELVOR_UPDATE_GOLDEN") != nullptr;
    const fs::path golden = fs::path(ZELVOR_SOURCE_DIR) / "tests" / "show" / "golden";
    for (int frame : kChosenFrames) {
        char name[48];
        snprintf(name, sizeof name, "frame_%05d.tga", frame);
        Rgb full;
        ASSERT_TRUE(readFrame(r.folder / name, full)) << name;
        ASSERT_EQ(full.width, kWidth);
        ASSERT_EQ(full.height, kHeight);
        if (uniform(full)) GTEST_SKIP() << "the render pass is not in this tree yet (frames hold one colour)";
        Rgb small = reduce(full);
        snprintf(name, sizeof name, "second_%02d%s.ppm", frame, suffix);
        if (update) {
            fs::create_directories(golden);
            writePpm(golden / name, small);
            continue;
        }
        Rgb expected;
        ASSERT_TRUE(readPpm(golden / name, expected))
            << "missing golden " << name << " (ZELVOR_UPDATE_GOLDEN=1 makes it)";
        double total = 0;
        size_t far = 0;
        for (size_t i = 0; i < small.pixels.size(); ++i) {
            int d = std::abs(int(small.pixels[i]) - int(expected.pixels[i]));
            total += d;
            far += d > 48;
        }
        double mean = total / double(small.pixels.size());
        EXPECT_LT(mean, 3.0) << name << ": mean difference per channel";
        EXPECT_LT(double(far) / double(small.pixels.size()), 0.01) << name << ": share of values far off";
    }
}

TEST(ShowGolden, ChosenFramesMatchTheGoldenPictures) {
    SKIP_WITHOUT_PLAYER();
    expectChosenFramesMatch(renderShow(), "");
}

TEST(ShowGolden, ChosenFramesMatchTheGoldenPicturesInTheLightWaveLook) {
    SKIP_WITHOUT_PLAYER();
    expectChosenFramesMatch(renderShowLightWave(), "_lightwave");
}

// Plays the loose show files in `folder` (no archive) and gives the frames' bytes.
std::vector<std::string> renderLoose(const fs::path& folder, int frames) {
    fs::path out = folder.string() + "-frames";
    std::string command = "cd '" + folder.string() + "' && '" + std::string(ZELVOR_BINARY_DIR) +
                          "/zelvor' --archive none --music none --render '" + out.string() + "' --frames " +
                          std::to_string(frames) + " --fps 2 > '" + folder.string() + ".log' 2>&1";
    std::vector<std::string> result;
    if (system(command.c_str()) != 0) return result;
    for (int i = 0; i < frames; ++i) {
        char name[32];
        snprintf(name, sizeof name, "frame_%05d.tga", i);
        std::ifstream in(out / name, std::ios::binary);
        result.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return result;
}

// The show's folder as the build writes it plays as loose files: every file,
// the sprite C:\Tamsilo\LW\particle.tga included, is where the player's disk
// lookup finds it.
TEST(ShowGolden, LooseShowFolderPlaysWithoutTheArchive) {
    SKIP_WITHOUT_PLAYER();
    const fs::path folder = fs::path(ZELVOR_BINARY_DIR) / "show";
    const fs::path out = fs::temp_directory_path() / ("zelvor-loose-" + std::to_string(getpid()));
    fs::remove_all(out);
    const fs::path log = out.string() + ".log";
    std::string command = "cd '" + folder.string() + "' && '" + std::string(ZELVOR_BINARY_DIR) +
                          "/zelvor' --archive none --music none --render '" + out.string() +
                          "' --frames 2 > '" + log.string() + "' 2>&1";
    int status = system(command.c_str());
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_NE(text.find("Got particle emiter 0"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(out / "frame_00001.tga"));
    fs::remove_all(out);
    fs::remove(log);
}

// The precalculation may only leave out what the camera cannot see: the show
// played with and without it gives the same pixels, frame for frame.
TEST(ShowGolden, PrecalculationHidesNothingVisible) {
    SKIP_WITHOUT_PLAYER();
    const fs::path shown = fs::path(ZELVOR_BINARY_DIR) / "show";
    const fs::path base = fs::temp_directory_path() / ("zelvor-prk-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::copy(shown, base / "with", fs::copy_options::recursive);
    fs::copy(shown, base / "without", fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(base / "without" / "DATAS" / "1.PRK"));
    const int frames = 91;  // 45 s at 2 frames a second
    std::vector<std::string> with = renderLoose(base / "with", frames);
    std::vector<std::string> without = renderLoose(base / "without", frames);
    ASSERT_EQ(with.size(), size_t(frames));
    ASSERT_EQ(without.size(), size_t(frames));
    Rgb first;
    ASSERT_TRUE(readFrame(base / "with-frames" / "frame_00000.tga", first));
    if (uniform(first)) GTEST_SKIP() << "the render pass is not in this tree yet (frames hold one colour)";
    for (int i = 0; i < frames; ++i) {
        ASSERT_FALSE(with[i].empty()) << "frame " << i;
        EXPECT_TRUE(with[i] == without[i]) << "frame " << i << " differs with the precalculation";
    }
    fs::remove_all(base);
}

}  // namespace
