// JPEG reader: layout of the decoded pixels, grayscale and CMYK files,
// truncated and foreign files, and the reader's own failures.
#include "base/status.h"
#include "image_test_support.h"
#include "support/testdata.h"

namespace {

class JpegDecode : public ::testing::Test {
  protected:
    void SetUp() override { freshImageModule(); }
    void TearDown() override { trackedFree(image.pixels); }
    Image image{};
};

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance &&
           a.a == b.a;
}

// Rewrites the picture size in the frame header (SOF0: length, precision,
// then height and width); false when the file has no such header.
bool patchFrameSize(Bytes& file, int width, int height) {
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            return true;
        }
    return false;
}

TEST_F(JpegDecode, ColourPictureIsBottomRowFirstWithOpaqueAlpha) {
    // Top row red, green, blue; bottom row white, black, gray (as stored, top first).
    const Bytes samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    Bytes file = encodeJpeg(3, 2, 3, samples);
    ASSERT_EQ(decodeJpeg(&image, file.data(), file.size()), 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 32);
    const Rgba expected[2][3] = {{{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}},
                                 {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(near(pixelAt(image, x, y), expected[y][x], 24))
                << "pixel " << x << ", " << y << " is " << pixelAt(image, x, y);
}

TEST_F(JpegDecode, GrayscaleExpandsToEqualChannels) {
    Bytes samples;
    for (int i = 0; i < 16 * 9; ++i) samples.push_back(uint8_t(i * 7 % 256));
    Bytes file = encodeJpeg(16, 9, 1, samples, 95);
    ASSERT_EQ(decodeJpeg(&image, file.data(), file.size()), 0);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 9);
    Reference ref = stbDecode(file);
    ASSERT_TRUE(ref.ok());
    for (const Rgba& p : allPixels(image)) {
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.r, p.b);
        EXPECT_EQ(p.a, 255);
    }
    // Whole picture, not just the first third of it.
    EXPECT_LE(compareToReference(image, ref).largest, 2);
}

TEST_F(JpegDecode, CmykBecomesRgb) {
    SKIP_WITHOUT_TESTDATA();
    Bytes cmyk = readWholeFile(testdataPath("images/pillow/pil_sample_cmyk.jpg"));
    ASSERT_FALSE(cmyk.empty());
    ASSERT_EQ(decodeJpeg(&image, cmyk.data(), cmyk.size()), 0);
    Reference ref = stbDecode(cmyk);
    ASSERT_TRUE(ref.ok());
    ASSERT_EQ(image.width, ref.width);
    ASSERT_EQ(image.height, ref.height);
    PixelDifference d = compareToReference(image, ref);
    EXPECT_LE(d.largest, 4);
    EXPECT_LT(d.mean, 0.25);

    // The same picture saved as RGB looks the same.
    Bytes rgb = readWholeFile(testdataPath("images/pillow/pil_sample_rgb.jpg"));
    Image other{};
    ASSERT_EQ(decodeJpeg(&other, rgb.data(), rgb.size()), 0);
    ASSERT_EQ(other.width, image.width);
    long long sum = 0;
    for (size_t i = 0; i < size_t(image.width) * image.height * 4; ++i)
        sum += abs(image.pixels[i] - other.pixels[i]);
    EXPECT_LT(double(sum) / (double(image.width) * image.height * 4), 6.0);
    trackedFree(other.pixels);
}

TEST_F(JpegDecode, TruncatedFileDecodesWithPadding) {
    Bytes samples;
    for (int i = 0; i < 64 * 64 * 3; ++i) samples.push_back(uint8_t(i * 13 % 251));
    Bytes file = encodeJpeg(64, 64, 3, samples, 90);
    file.resize(file.size() * 2 / 3);
    Report report;
    ASSERT_EQ(decodeJpeg(&image, file.data(), file.size(), &report), 0);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_FALSE(reportSays(report, "Error while decompressing"));
}

TEST_F(JpegDecode, ForeignBytesFailWithTheLibraryError) {
    TargaFields f;
    Bytes notJpeg = targaHeader(f);
    append(notJpeg, {1, 2, 3});
    image.path.set("textures\\fake.jpg");
    size_t blocks = trackedBlockCount();
    Report report;
    EXPECT_EQ(decodeJpeg(&image, notJpeg.data(), notJpeg.size(), &report), kErrGeneral);
    EXPECT_TRUE(reportSays(report, "Error while decompressing JPEG image with textures\\fake.jpg !"));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(trackedBlockCount(), blocks);
    report = Report();
    EXPECT_EQ(decodeJpeg(&image, nullptr, 0, &report), kErrGeneral);
    EXPECT_TRUE(reportSays(report, "Error while decompressing JPEG image with"));
}

// A few bytes of frame header can claim a picture of gigabytes.
TEST_F(JpegDecode, HugeClaimedSizeIsRefusedAsOutOfMemory) {
    Bytes file = encodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
    ASSERT_TRUE(patchFrameSize(file, 60000, 60000));
    size_t blocks = trackedBlockCount();
    EXPECT_EQ(decodeJpeg(&image, file.data(), file.size()), kErrMemory);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(trackedBlockCount(), blocks);
}

// A size that memory could hold but the file's bytes could never fill: a
// Huffman-coded file spends at least a bit per 8 x 8 block, so 30000 x 8000
// in a few hundred bytes is refused before a gigabyte of padding is made.
TEST_F(JpegDecode, ClaimedSizeFarBeyondTheDataIsRefused) {
    Bytes file = encodeJpeg(16, 8, 3, Bytes(16 * 8 * 3, 90));
    ASSERT_TRUE(patchFrameSize(file, 30000, 8000));
    image.path.set("huge.jpg");
    size_t blocks = trackedBlockCount();
    Report report;
    EXPECT_EQ(decodeJpeg(&image, file.data(), file.size(), &report), kErrGeneral);
    EXPECT_TRUE(reportSays(report, "Error while decompressing JPEG image with huge.jpg !"));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(trackedBlockCount(), blocks);
}

// Every cut of a small file either decodes (libjpeg pads what is missing) or
// fails with -1; nothing is read past the copy.
TEST_F(JpegDecode, EveryTruncationEndsCleanly) {
    Bytes samples;
    for (int i = 0; i < 8 * 8 * 3; ++i) samples.push_back(uint8_t(i * 29 % 256));
    Bytes file = encodeJpeg(8, 8, 3, samples, 75);
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        uint8_t* copy = static_cast<uint8_t*>(malloc(length ? length : 1));
        memcpy(copy, file.data(), length);
        Image out{};
        int status = decodeJpeg(&out, copy, length);
        free(copy);
        if (status == 0) {
            EXPECT_EQ(out.width, 8);
            EXPECT_NE(out.pixels, nullptr);
        } else {
            EXPECT_EQ(status, kErrGeneral);
            EXPECT_EQ(out.pixels, nullptr);
        }
        trackedFree(out.pixels);
    }
}

TEST_F(JpegDecode, ReadJpegFailures) {
    EXPECT_EQ(readJpeg(nullptr, ImageRequest()), kErrMissing);
    TempFolder folder;
    std::string absent = folder.file("absent.jpg");
    image.path.set(absent.c_str());
    Report report;
    ImageRequest request;
    request.report = &report;
    EXPECT_EQ(readJpeg(&image, request), kErrOpen);
    EXPECT_TRUE(reportSays(report, ("Error : can not open " + absent + " !").c_str()));

    Bytes samples(4 * 4 * 3, 200);
    std::string path = folder.write("ok.jpg", encodeJpeg(4, 4, 3, samples));
    image.path.set(path.c_str());
    ASSERT_EQ(readJpeg(&image, ImageRequest()), 0);
    EXPECT_TRUE(near(pixelAt(image, 3, 3), Rgba{200, 200, 200, 255}, 2));
}

}  // namespace
