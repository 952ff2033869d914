// The Targa writer shared by snapshots, frames and the content writers: which
// sizes and depths it takes, and that an independent decoder (stb_image) and
// our own reader see the pixels it was given, alpha included.
#include "image/targa_writer.h"

#include "image_test_support.h"

namespace {

TEST(TargaWriter, FileSizeOnlyForWhatTheHeaderHolds) {
    struct Case {
        int width, height, bits;
        size_t size;
    };
    const Case cases[] = {
        {1, 1, 24, 18 + 3},
        {3, 2, 32, 18 + 24},
        {65535, 1, 24, 18 + 65535 * 3},
        {1, 65535, 32, 18 + 65535 * 4},
        {0, 1, 24, 0},
        {1, 0, 24, 0},
        {-1, 1, 24, 0},
        {65536, 1, 24, 0},
        {1, 65536, 32, 0},
        {2, 2, 16, 0},
        {2, 2, 8, 0},
        {2, 2, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(targaFileSize(c.width, c.height, c.bits), c.size)
            << c.width << "x" << c.height << " at " << c.bits << " bits";
}

// Every pixel distinct, alpha varying: a swapped channel, a flipped row order
// or a wrong alpha flag shows in the decoded pictures.
Bytes filePixels(int width, int height, int bytesPerPixel) {
    Bytes pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 11);
    return pixels;
}

TEST(TargaWriter, DecodersSeeThePixelsGivenInFileOrder) {
    freshImageModule();
    // Wider than 255 so that the high byte of the width counts.
    const int width = 258, height = 3;
    for (int bits : {24, 32}) {
        const int bytesPerPixel = bits / 8;
        const Bytes pixels = filePixels(width, height, bytesPerPixel);
        Bytes file(targaFileSize(width, height, bits));
        ASSERT_FALSE(file.empty());
        encodeTarga(file.data(), pixels.data(), width, height, bits);
        const Bytes header(file.begin(), file.begin() + kTargaHeaderSize);
        TargaFields fields;
        fields.width = width;
        fields.height = height;
        fields.depth = uint8_t(bits);
        fields.descriptor = bits == 32 ? 8 : 0;  // alpha bits; origin bottom left
        EXPECT_EQ(header, targaHeader(fields)) << bits;

        Reference stb = stbDecode(file);
        Image ours{};
        ASSERT_EQ(decodeTarga(&ours, file.data(), file.size()), 0) << bits;
        ASSERT_TRUE(stb.ok()) << bits;
        ASSERT_EQ(stb.width, width);
        ASSERT_EQ(stb.height, height);
        ASSERT_EQ(ours.width, width);
        ASSERT_EQ(ours.height, height);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Row 0 of the pixels is the bottom row, blue first.
                const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bytesPerPixel)];
                const Rgba given{p[2], p[1], p[0], bytesPerPixel == 4 ? p[3] : uint8_t(255)};
                if (!(stb.at(x, y) == given) || !(pixelAt(ours, x, y) == given)) {
                    if (wrong++ == 0)
                        ADD_FAILURE() << bits << " bits, pixel " << x << ", " << y << ": given " << given
                                      << ", stb_image " << stb.at(x, y) << ", ours " << pixelAt(ours, x, y);
                }
            }
        EXPECT_EQ(wrong, 0) << bits << " bits";
        trackedFree(ours.pixels);
    }
}

}  // namespace
