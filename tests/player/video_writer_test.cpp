// The YUV4MPEG2 writer: header text, plane layout with rows top first, and the
// studio-range colours of the corners of the RGB cube.
#include "base/status.h"
#include "player/video_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(VideoWriter, HeaderNamesSizeRateAndSampling) {
    // W and H give the size, F the rate over 1, Ip progressive frames, A1:1 square pixels and C444
    // full-size chroma planes.
    EXPECT_EQ(y4mHeader(640, 480, 25), "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C444\n");
    EXPECT_EQ(y4mHeader(1280, 720, 60), "YUV4MPEG2 W1280 H720 F60:1 Ip A1:1 C444\n");
}

// Studio range puts Y in 16 to 235 and Cb, Cr in 16 to 240, with 128 for grey.
TEST(VideoWriter, CornersOfTheColourCube) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {
        // BT.601's own figures, rounded.
        {0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 240},
        {0, 255, 0, 145, 54, 34},    {0, 0, 255, 41, 240, 110},      {128, 128, 128, 126, 128, 128},
        {255, 255, 0, 210, 16, 146}, {0, 255, 255, 170, 166, 16},
    };
    for (const Case& c : cases) {
        uint8_t y, cb, cr;
        rgbToYcbcr(c.r, c.g, c.b, &y, &cb, &cr);
        EXPECT_EQ(int(y), int(c.y)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(cb), int(c.cb)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(cr), int(c.cr)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(VideoWriter, PlanesFollowTheHeaderRowsTopFirst) {
    char pattern[] = "/tmp/zelvor-y4m-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/v.y4m";
    // 2 x 2 pixels, bottom row first as glReadPixels gives them:
    // bottom black, white; top red, blue.
    const uint8_t rgb[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    // A 2 by 2 picture at 30 frames a second; the same frame is written twice.
    VideoStream video;
    ASSERT_EQ(videoOpen(&video, path.c_str(), 2, 2, 30), 0);
    ASSERT_EQ(videoWriteFrame(&video, rgb), 0);
    ASSERT_EQ(videoWriteFrame(&video, rgb), 0);
    ASSERT_EQ(videoClose(&video), 0);
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    const std::string header = "YUV4MPEG2 W2 H2 F30:1 Ip A1:1 C444\n";
    // After FRAME come the Y, Cb and Cr planes, 4 bytes each; the top row, red then blue, comes
    // first.
    const uint8_t frame[] = {'F', 'R', 'A', 'M', 'E', '\n', 81, 41, 16, 235,  // Y: red, blue, black, white
                             90,  240, 128, 128,                              // Cb
                             240, 110, 128, 128};                             // Cr
    std::vector<uint8_t> expected(header.begin(), header.end());
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), frame, frame + sizeof frame);
    EXPECT_EQ(bytes, expected);
    // A folder that does not exist gives a write error, and a zero width gives a bad-value error.
    EXPECT_EQ(videoOpen(&video, (std::string(pattern) + "/no/v.y4m").c_str(), 2, 2, 30), kErrWrite);
    EXPECT_EQ(videoOpen(&video, path.c_str(), 0, 2, 30), kErrBadValue);
    remove(path.c_str());
    rmdir(pattern);
}

}  // namespace
