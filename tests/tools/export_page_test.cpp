// Exported pages opened in headless Chromium (Debian's chromium, driven once
// per page through the project's npm folder) at "#t=SECONDS&paused" for three
// moments each, against `zelvor --lightwave --render` frames of the same
// moments: the objects' silhouettes agree (intersection over union at least
// 0.95) and a luminous textured surface shows the same colours within 8
// levels. A page with music holds the whole show's length of it.
#include <sys/stat.h>

#include "image/image.h"
#include "base/log.h"
#include "support/testdata.h"
#include "support/work_folder.h"
#include "tests/tools/export_fixtures.h"
#include "tests/tools/export_support.h"

namespace {

using namespace exportfx;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

bool readPng(const std::string& path, Frame* frame) {
    std::vector<uint8_t> bytes = readBytes(path);
    Image image{};
    if (bytes.empty() || decodePng(&image, bytes.data(), bytes.size()) != 0) return false;
    frame->width = image.width;
    frame->height = image.height;
    frame->rgba.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) * 4);
    return true;
}

// The commonest colour of the frame: its backdrop.
uint32_t backdropOf(const Frame& f, int rowFrom, int rowTo) {
    std::map<uint32_t, int> counts;
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* p = f.at(x, y);
            ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        }
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Pixels of the frame's band (between the letterbox bars) that are not the
// backdrop.
std::vector<bool> silhouette(const Frame& f, int rowFrom, int rowTo) {
    uint32_t b = backdropOf(f, rowFrom, rowTo);
    const int back[3] = {int(b >> 16), int((b >> 8) & 255), int(b & 255)};
    std::vector<bool> out(size_t(f.width) * size_t(f.height), false);
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* p = f.at(x, y);
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - back[c]));
            out[size_t(y) * size_t(f.width) + size_t(x)] = d > 12;
        }
    return out;
}

double intersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 1.0;
}

// Inside both silhouettes by `margin` pixels: away from edges, where
// rasterisers and texture filters may differ.
std::vector<bool> interior(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height, int margin) {
    std::vector<bool> out(a.size(), false);
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x) {
            bool inside = true;
            for (int dy = -margin; dy <= margin && inside; ++dy)
                for (int dx = -margin; dx <= margin && inside; ++dx) {
                    size_t i = size_t(y + dy) * size_t(width) + size_t(x + dx);
                    inside = a[i] && b[i];
                }
            out[size_t(y) * size_t(width) + size_t(x)] = inside;
        }
    return out;
}

// A tracker module of a few notes, long enough to play under any scene here.
std::vector<uint8_t> tune() {
    authoring::XmSong song;
    song.channels = 2;
    song.order = {0, 0, 0, 0};
    authoring::XmPattern pattern;
    pattern.rows = 16;
    pattern.cells.resize(32);
    for (int row = 0; row < 16; row += 4) pattern.cells[size_t(row) * 2] = {uint8_t(49 + row), 1, 0, 0, 0};
    song.patterns.push_back(pattern);
    authoring::XmInstrument instrument;
    instrument.name = "sine";
    for (int i = 0; i < 256; ++i) instrument.sample.data.push_back(int16_t(12000 * std::sin(i * 2 * 3.14159265 / 32)));
    instrument.sample.loopLength = 256;
    song.instruments.push_back(instrument);
    return authoring::writeXm(song);
}

class ExportPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(work.enter("zelvor-export-page"));
        // The pages are made in this process, far from the program's folder.
        setenv("ZELVOR_THREE", ZELVOR_WEB_MODULES "/three", 1);
        if (!webModulesPresent("playwright-core") || !webModulesPresent("three"))
            FAIL() << "npm packages missing from " ZELVOR_WEB_MODULES ": run scripts/install-web-deps.sh";
    }
    void TearDown() override {
        work.leave();
    }

    // Every page photographed at its moments, in one Chromium start; what
    // each page said, one JSON line each.
    std::string photograph(const std::vector<std::pair<std::string, std::vector<float>>>& pages) {
        std::string command = nodeCommand("page_shots.mjs") + " " + std::to_string(kWidth) + " " + std::to_string(kHeight);
        for (const auto& page : pages) {
            command += " '" + page.first + "=";
            for (size_t i = 0; i < page.second.size(); ++i) command += (i ? "," : "") + std::to_string(page.second[i]);
            command += "'";
        }
        std::string said;
        int status = runCommand(command + " 2>&1", &said);
        EXPECT_EQ(status, 0) << said;
        std::cout << said;
        return said;
    }

    // The player's frames at `moments`, all whole multiples of 1 / fps.
    void playerFrames(const std::string& scene, int fps, int frames) {
        std::string said;
        std::string command = std::string("'") + ZELVOR_BINARY_DIR + "/zelvor' -q --lightwave --archive none --render frames --format png --fps " +
                              std::to_string(fps) + " --frames " + std::to_string(frames) + " '" + scene + "'";
        ASSERT_EQ(runCommand(command + " 2>&1", &said), 0) << said;
    }

    WorkFolder work;
};

struct PageCase {
    const char* what;
    std::string scene;
    std::vector<float> moments;  // seconds, multiples of 1/4
    int bar;                     // rows of each letterbox bar: 60 for a 640 x 360 frame
    bool luminous;               // the frame shows a luminous textured surface
};

// Whether the player's frame is one flat colour around (x, y): texture
// filters differ at the picture's own colour edges.
bool flatAround(const Frame& f, int x, int y) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(f.at(x + dx, y + dy)[c]) - int(f.at(x, y)[c])) > 4) return false;
    return true;
}

void expectSameColours(const Frame& shown, const Frame& played, const std::vector<bool>& inside) {
    size_t count = 0, far = 0;
    double sum[3] = {0, 0, 0};
    for (int y = 3; y < kHeight - 3; ++y)
        for (int x = 3; x < kWidth - 3; ++x) {
            if (!inside[size_t(y) * kWidth + size_t(x)] || !flatAround(played, x, y)) continue;
            ++count;
            int worst = 0;
            for (int ch = 0; ch < 3; ++ch) {
                int d = std::abs(int(shown.at(x, y)[ch]) - int(played.at(x, y)[ch]));
                sum[ch] += d;
                worst = std::max(worst, d);
            }
            far += worst > 8;
        }
    ASSERT_GT(count, 10000u);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(sum[ch] / double(count), 8.0) << "channel " << ch;
    std::cout << "  colours: " << far << " of " << count << " flat pixels differ by more than 8 levels\n";
    EXPECT_EQ(far, 0u);
}

// Five scenes and a two-scene show with music, photographed in one browser.
TEST_F(ExportPageTest, PagesShowWhatThePlayerShowsAndPlayTheWholeMusic) {
    SKIP_WITHOUT_TESTDATA();
    const PageCase cases[] = {
        {"TCB-moved object", testdataPath("lws/assimp-LWS/move_xz_spline.lws"), {0.5f, 1.75f, 3.5f}, 0, false},
        {"parented chain with pivots", writeChainScene(), {0.25f, 1.0f, 1.75f}, 60, false},
        {"morphing", writeMorphScene(), {0.5f, 1.0f, 1.75f}, 60, false},
        {"Targa-textured luminous square", writeTexturedScene(), {0.25f, 1.0f, 1.75f}, 60, true},
        {"camera zoom", writeZoomScene(), {0.25f, 1.0f, 1.75f}, 60, false},
    };
    std::vector<std::pair<std::string, std::vector<float>>> pages;
    for (size_t n = 0; n < std::size(cases); ++n) {
        std::string page = "page" + std::to_string(n) + ".html";
        ToolRun run = runExport({"--archive", "none", cases[n].scene, "-o", page});
        ASSERT_EQ(run.status, 0) << run.errors;
        pages.push_back({page, cases[n].moments});
    }
    // The show of the square then the zoom, with a tune: at 2.5 s the second
    // scene plays.
    writeFile("tune.xm", tune());
    ToolRun run = runExport({"--archive", "none", "textured.lws", "zoom.lws", "--music", "tune.xm", "-o", "music.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    pages.push_back({"music.html", {2.5f}});
    std::string said = photograph(pages);
    // Every page played without an error, and only the last one has music.
    for (size_t n = 0; n + 1 < pages.size(); ++n)
        EXPECT_NE(said.find("{\"page\":\"" + pages[n].first + "\",\"music\":null,\"errors\":[]}"), std::string::npos)
            << pages[n].first;
    EXPECT_NE(said.find("\"errors\":[]}", said.find("music.html\"")), std::string::npos) << said;

    for (size_t n = 0; n < std::size(cases); ++n) {
        const PageCase& c = cases[n];
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("frames");
        playerFrames(c.scene, 4, int(c.moments.back() * 4) + 1);
        for (size_t m = 0; m < c.moments.size(); ++m) {
            Frame shown, played;
            ASSERT_TRUE(readPng(pages[n].first + "_" + std::to_string(m) + ".png", &shown));
            char name[64];
            snprintf(name, sizeof name, "frames/frame_%05d.png", int(c.moments[m] * 4 + 0.5f));
            ASSERT_TRUE(readPng(name, &played)) << name;
            ASSERT_EQ(shown.width, played.width);
            ASSERT_EQ(shown.height, played.height);
            std::vector<bool> a = silhouette(shown, c.bar, kHeight - c.bar);
            std::vector<bool> b = silhouette(played, c.bar, kHeight - c.bar);
            double iou = intersectionOverUnion(a, b);
            std::cout << c.what << " at " << c.moments[m] << " s: silhouettes agree " << iou << "\n";
            EXPECT_GE(iou, 0.95) << "at " << c.moments[m] << " s";
            if (c.luminous) expectSameColours(shown, played, interior(a, b, kWidth, kHeight, 3));
        }
    }

    // Two scenes of 2 s: the page holds 4 s of music (a Vorbis stream may
    // carry a few ms of padding).
    const std::string key = "\"page\":\"music.html\",\"music\":";
    size_t at = said.find(key);
    ASSERT_NE(at, std::string::npos) << said;
    double seconds = atof(said.c_str() + at + key.size());
    EXPECT_GE(seconds, 4.0 - 1e-3);
    EXPECT_LE(seconds, 4.0 + 0.01);
    Frame shown, played;
    ASSERT_TRUE(readPng("music.html_0.png", &shown));
    std::filesystem::remove_all("frames");
    playerFrames("zoom.lws", 4, 3);
    ASSERT_TRUE(readPng("frames/frame_00002.png", &played));
    EXPECT_GE(intersectionOverUnion(silhouette(shown, 60, kHeight - 60), silhouette(played, 60, kHeight - 60)), 0.95);
}

}  // namespace
