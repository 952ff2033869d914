// Real Targa and JPEG files made by other programs: each decodes, or fails
// cleanly where the file is cut short, and gives the pixels of an independent
// decoder (stb_image) and of the reference PNGs saved beside them.
#include <dirent.h>

#include <algorithm>
#include <string>

#include "base/status.h"
#include "image_test_support.h"
#include "support/testdata.h"

namespace {

std::vector<std::string> filesUnder(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& f : filesUnder(path, suffix)) out.push_back(f);
        } else if (name.size() > suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(path);
        }
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

class RealImages : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TESTDATA();
        freshImageModule();
    }
};

// Files we refuse: one cut short by its maker, and one whose colour map has
// 8-bit entries (Targa's entry sizes are 15, 16, 24 and 32 bits; the file is
// also only its header).
int expectedTargaFailure(const std::string& path) {
    if (contains(path, "cross_scan_line_truncated")) return kErrGeneral;
    if (contains(path, "/p_8.tga")) return kErrUnsupportedPicture;
    return 0;
}

// Five bits per channel: stb scales to 0..255, we shift (31 -> 248).
bool hasFiveBitChannels(const std::string& path) {
    return contains(path, "rgba16") || contains(path, "p_16.tga");
}

TEST_F(RealImages, EveryTargaMatchesStbImage) {
    std::vector<std::string> files = filesUnder(testdataPath("images"), ".tga");
    ASSERT_GT(files.size(), 20u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Bytes file = readWholeFile(path);
        Image image{};
        int status = decodeTargaCopy(&image, file, file.size());
        if (int failure = expectedTargaFailure(path)) {
            EXPECT_EQ(status, failure);
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        ASSERT_EQ(status, 0);
        Reference ref = stbDecode(file);
        ASSERT_TRUE(ref.ok());
        ASSERT_EQ(image.width, ref.width);
        ASSERT_EQ(image.height, ref.height);
        // stb does not mirror right-to-left files.
        bool mirrored = contains(path, "_right");
        PixelDifference d = compareToReference(image, ref, mirrored);
        EXPECT_LE(d.largest, hasFiveBitChannels(path) ? 7 : 0);
        trackedFree(image.pixels);
    }
}

// The pillow suite saves each picture as PNG too: {size}_{mode}.png beside
// {size}_{mode}_{origin}_{compression}.tga.
TEST_F(RealImages, TargaMatchesItsReferencePng) {
    int compared = 0;
    for (const std::string& path : filesUnder(testdataPath("images/pillow/tga/common"), ".tga")) {
        SCOPED_TRACE(path);
        size_t cut = path.rfind('_');
        cut = path.rfind('_', cut - 1);
        Reference png = stbDecodeFile(path.substr(0, cut) + ".png");
        ASSERT_TRUE(png.ok());
        Bytes file = readWholeFile(path);
        Image image{};
        ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
        ASSERT_EQ(image.width, png.width);
        ASSERT_EQ(image.height, png.height);
        EXPECT_EQ(compareToReference(image, png).largest, 0);
        trackedFree(image.pixels);
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

TEST_F(RealImages, TargaWithAnOriginOffsetReadsLikeWithout) {
    Bytes a = readWholeFile(testdataPath("images/pillow/200x32_p_bl_raw_origin.tga"));
    Bytes b = readWholeFile(testdataPath("images/pillow/tga/common/200x32_p_bl_raw.tga"));
    Image ia{}, ib{};
    ASSERT_EQ(decodeTargaCopy(&ia, a, a.size()), 0);
    ASSERT_EQ(decodeTargaCopy(&ib, b, b.size()), 0);
    EXPECT_EQ(allPixels(ia), allPixels(ib));
    trackedFree(ia.pixels);
    trackedFree(ib.pixels);
}

TEST_F(RealImages, RightOriginFilesAreMirrorImages) {
    Bytes plain = readWholeFile(testdataPath("images/pillow/rgb32rle.tga"));
    Image base{};
    ASSERT_EQ(decodeTargaCopy(&base, plain, plain.size()), 0);
    for (const char* name : {"rgb32rle_bottom_right.tga", "rgb32rle_top_right.tga"}) {
        SCOPED_TRACE(name);
        Bytes file = readWholeFile(testdataPath(std::string("images/pillow/") + name));
        Image image{};
        ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
        Reference ref = stbDecode(file);
        // Same stored rows; only the placement differs from the plain file.
        bool top = contains(name, "top");
        int differing = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                differing += !(pixelAt(image, image.width - 1 - x, top ? image.height - 1 - y : y) ==
                               pixelAt(base, x, y));
        EXPECT_EQ(differing, 0);
        trackedFree(image.pixels);
    }
    trackedFree(base.pixels);
}

// libjpeg-turbo and stb_image use different inverse transforms and
// upsampling, so pixels differ by a few units (up to 4 on these files).
TEST_F(RealImages, EveryJpegMatchesStbImage) {
    std::vector<std::string> files = filesUnder(testdataPath("images"), ".jpg");
    ASSERT_GT(files.size(), 10u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Bytes file = readWholeFile(path);
        Image image{};
        ASSERT_EQ(decodeJpeg(&image, file.data(), file.size()), 0);
        Reference ref = stbDecode(file);
        if (!ref.ok()) {
            // stb refuses some files libjpeg reads (noted per file below).
            EXPECT_TRUE(contains(path, "truncated")) << "stb could not read it";
            EXPECT_GT(image.width, 0);
            trackedFree(image.pixels);
            continue;
        }
        ASSERT_EQ(image.width, ref.width);
        ASSERT_EQ(image.height, ref.height);
        PixelDifference d = compareToReference(image, ref);
        EXPECT_LE(d.largest, 6);
        EXPECT_LT(d.mean, 0.25);
        trackedFree(image.pixels);
    }
}

TEST_F(RealImages, ProgressiveJpegsMatchTheirReferencePngs) {
    std::vector<std::string> files = filesUnder(testdataPath("images/image-rs/jpg/progressive"), ".jpg");
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::string name = path.substr(path.rfind('/') + 1);
        Reference png =
            stbDecodeFile(testdataPath("images/image-rs/reference/jpg/progressive/" + name + ".png"));
        ASSERT_TRUE(png.ok());
        Bytes file = readWholeFile(path);
        Image image{};
        ASSERT_EQ(decodeJpeg(&image, file.data(), file.size()), 0);
        ASSERT_EQ(image.width, png.width);
        ASSERT_EQ(image.height, png.height);
        PixelDifference d = compareToReference(image, png);
        EXPECT_LE(d.largest, 6);
        EXPECT_LT(d.mean, 0.25);
        trackedFree(image.pixels);
    }
}

// Through the registry as the player sets it up, from the file on disk.
TEST_F(RealImages, LoadImageWithBothCodecs) {
    TestLoading loading;
    Report report;
    ImageRequest request = imageRequest(loading.context(&report), LoadHint());
    Image tga{}, jpg{}, cut{};
    tga.path.set(testdataPath("images/pillow/tga/common/200x32_rgba_tl_rle.tga").c_str());
    jpg.path.set(testdataPath("images/pillow/hopper.jpg").c_str());
    cut.path.set(testdataPath("images/pillow/cross_scan_line_truncated.tga").c_str());
    ASSERT_EQ(loadImage(&tga, request), 0);
    ASSERT_EQ(loadImage(&jpg, request), 0);
    EXPECT_EQ(loadImage(&cut, request), kErrGeneral);
    EXPECT_TRUE(reportSays(report, "Error while reading"));
    EXPECT_EQ(tga.bitsPerPixel, 32);
    EXPECT_EQ(tga.width, 200);
    EXPECT_EQ(jpg.bitsPerPixel, 32);
    EXPECT_EQ(jpg.width, 128);
    EXPECT_EQ(loading.images().count, 2);
    dropImages(&loading.images());
}

}  // namespace
