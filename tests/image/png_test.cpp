// PNG reader: every colour type, bit depth and interlacing written here with
// libpng's encoder and checked against the samples it was given and against
// stb_image; the real reference pictures of the shared test data checked
// pixel for pixel against stb_image and against the Targa files they show;
// damaged and cut files; and the codec in the registry.
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "base/status.h"
#include "image_test_support.h"
#include "support/testdata.h"

namespace {

// A PNG written by libpng from 16-bit samples (each below 2^depth).
struct PngLayout {
    const char* name;
    int colorType;
    int depth;
    bool interlaced;
    bool transparent;  // a tRNS chunk
    int width = 13;    // odd sizes put pixels in every Adam7 pass
    int height = 7;
};

struct PngPicture {
    Bytes file;
    std::vector<Rgba> expected;  // bottom row first
};

int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Scales a depth-bit sample to 8 bits. At depth 16 it keeps the high byte; otherwise it maps
// 0..2^depth-1 onto 0..255, so a 2-bit 2 gives 2*255/3 = 170 and a 1-bit 1 gives 255.
uint8_t to8(unsigned v, int depth) {
    return depth == 16 ? uint8_t(v >> 8) : uint8_t(v * 255 / ((1u << depth) - 1));
}

// Builds the PNG file with libpng and, alongside it, the RGBA pixels a decoder must return for it,
// from one deterministic sample pattern.
PngPicture makePng(const PngLayout& layout) {
    const int w = layout.width, h = layout.height, n = channelsOf(layout.colorType), depth = layout.depth;
    const unsigned top = (1u << depth) - 1;
    // Gives each sample from a fixed pattern reduced modulo 2^depth, so it always fits the bit
    // depth; x=1, y=2, c=0 gives 37+182+2 = 221, which stays 221 at depth 8 and becomes 1 at depth
    // 1.
    auto sample = [&](int x, int y, int c) {
        return unsigned(x * 37 + y * 91 + c * 53 + (x * y) % 7) % (top + 1);
    };
    // A palette gets 2^depth entries so that every index a sample can take has a colour; at depth
    // 8 that is 256 entries.
    const int entries = layout.colorType == PNG_COLOR_TYPE_PALETTE ? int(top + 1) : 0;
    // Holds one unused entry when the layout has no palette.
    std::vector<png_color> palette(size_t(entries > 0 ? entries : 1));
    for (int i = 0; i < entries; ++i)
        palette[size_t(i)] = png_color{uint8_t(i * 7), uint8_t(i * 13 + 5), uint8_t(255 - i * 29)};
    std::vector<uint8_t> paletteAlpha = {0, 61, 122, 183, 244};
    if (entries > 0 && paletteAlpha.size() > size_t(entries)) paletteAlpha.resize(size_t(entries));
    png_color_16 greyKey{};
    // sample(0, 0, 0) is 0 at every depth, so the grey key is 0, and pixels whose grey sample is 0
    // expect alpha 0.
    greyKey.gray = png_uint_16(sample(0, 0, 0));

    PngPicture out;
    out.expected.resize(size_t(w) * size_t(h));
    // Holds one packed byte row per image row, filled below and handed to libpng through row
    // pointers.
    std::vector<std::vector<uint8_t>> rows{size_t(h)};
    for (int y = 0; y < h; ++y) {
        // Collects the row's raw samples in file order, interleaved pixel by pixel, before
        // packing.
        std::vector<unsigned> values;
        for (int x = 0; x < w; ++x) {
            Rgba e{0, 0, 0, 255};
            unsigned v[4];
            for (int c = 0; c < n; ++c) v[c] = sample(x, y, c);
            if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
                const png_color& p = palette[v[0]];
                e = Rgba{p.red, p.green, p.blue, 255};
                // tRNS alpha applies only when the layout is transparent and the index is covered
                // by the trimmed alpha list.
                if (layout.transparent && v[0] < paletteAlpha.size()) e.a = paletteAlpha[v[0]];
            } else if (n <= 2) {
                uint8_t g = to8(v[0], depth);
                e = Rgba{g, g, g, n == 2 ? to8(v[1], depth) : uint8_t(255)};
                // The key applies only to grey without alpha. It is compared with the raw sample
                // before scaling to 8 bits.
                if (layout.transparent && n == 1 && v[0] == greyKey.gray) e.a = 0;
            } else {
                e = Rgba{to8(v[0], depth), to8(v[1], depth), to8(v[2], depth),
                         n == 4 ? to8(v[3], depth) : uint8_t(255)};
            }
            // With h = 7, file row 0 lands in expected row 6.
            out.expected[size_t(h - 1 - y) * size_t(w) + size_t(x)] = e;  // file rows run top down
            for (int c = 0; c < n; ++c) values.push_back(v[c]);
        }
        // Pack the row: 16-bit big-endian, or depth bits per sample, high bits first.
        std::vector<uint8_t>& row = rows[size_t(y)];
        if (depth == 16) {
            for (unsigned v : values) {
                row.push_back(uint8_t(v >> 8));
                row.push_back(uint8_t(v));
            }
        } else {
            // Depths below 16, including 8, share this path. The byte count is rounded up, so 13
            // one-bit samples take 2 bytes.
            row.assign((values.size() * size_t(depth) + 7) / 8, 0);
            for (size_t i = 0; i < values.size(); ++i) {
                size_t bit = i * size_t(depth);
                // Shifts each sample to its place from the high end of its byte. At depth 2,
                // sample 1 starts at bit 2 and is shifted by 8-2-2 = 4. A sample below 2^depth
                // never spills into its neighbours.
                row[bit / 8] |= uint8_t(values[i] << (8 - depth - bit % 8));
            }
        }
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports write errors by jumping back here. The test records a failure, frees both
    // structs and returns an empty picture, which the callers' non-empty assertion then stops on.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << layout.name;
        png_destroy_write_struct(&png, &info);
        return PngPicture{};
    }
    // Makes out.file the I/O pointer, so appendBytes collects the encoded bytes there.
    png_set_write_fn(png, &out.file, appendBytes, flushNothing);
    // Requests Adam7 for interlaced layouts. The rows handed over are still whole image rows.
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (entries > 0) png_set_PLTE(png, info, palette.data(), entries);
    if (layout.transparent && entries > 0)
        png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    if (layout.transparent && layout.colorType == PNG_COLOR_TYPE_GRAY)
        png_set_tRNS(png, info, nullptr, 0, &greyKey);
    // The row vectors and this pointer array must outlive png_write_png, which reads the rows
    // through them.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Decodes from an exactly sized heap copy, so a read past the end is seen
// by AddressSanitizer.
int decodePngCopy(Image* image, const Bytes& file, size_t length, Report* report = nullptr) {
    // Copies only the first length bytes, so a shorter length gives a truncated file. A zero
    // length still allocates one byte and skips the memcpy.
    uint8_t* copy = static_cast<uint8_t*>(malloc(length ? length : 1));
    if (length) memcpy(copy, file.data(), length);
    int status = decodePng(image, copy, length, report);
    free(copy);
    return status;
}

// Each test starts from a fresh image module, and every tracked allocation left behind is freed
// afterwards.
class PngDecode : public ::testing::Test {
  protected:
    void SetUp() override { freshImageModule(); }
    void TearDown() override { freeAllTracked(); }
};

// Each layout must decode to 32-bit pixels equal both to the expected pixels makePng built and to
// stb_image's decode of the same file.
TEST_F(PngDecode, EveryColourTypeDepthAndInterlacing) {
    const PngLayout layouts[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey 4 interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 8 key", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette 2 tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"palette 4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette 8 tRNS interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba 16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"rgba 8 one pixel", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 1, 1},
    };
    for (const PngLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        PngPicture picture = makePng(layout);
        ASSERT_FALSE(picture.file.empty());
        Image image{};
        image.path.set("fixture.png");
        ASSERT_EQ(decodePngCopy(&image, picture.file, picture.file.size()), kOk);
        ASSERT_EQ(image.width, layout.width);
        ASSERT_EQ(image.height, layout.height);
        EXPECT_EQ(image.bitsPerPixel, 32);
        // Both sides are ordered bottom row first.
        EXPECT_EQ(allPixels(image), picture.expected);
        Reference ref = stbDecode(picture.file);
        ASSERT_TRUE(ref.ok());
        EXPECT_EQ(compareToReference(image, ref).largest, 0);
        trackedFree(image.pixels);
    }
}

// Every prefix of the file, from empty up to one byte short, must fail, leave no pixels, leave
// width zero and leave no tracked block allocated.
TEST_F(PngDecode, EveryTruncationFailsCleanly) {
    PngPicture picture = makePng({"rgba interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false});
    for (size_t length = 0; length < picture.file.size(); ++length) {
        Image image{};
        EXPECT_NE(decodePngCopy(&image, picture.file, length), kOk) << length;
        EXPECT_EQ(image.pixels, nullptr) << length;
        EXPECT_EQ(image.width, 0) << length;
    }
    EXPECT_EQ(trackedBlockCount(), 0u);
}

// Offsets into a PNG: signature 0..7, IHDR length 8, type 12, width 16,
// height 20, depth 24, colour type 25, CRC 29..32.
TEST_F(PngDecode, DamagedFieldsAreRefused) {
    const PngPicture picture = makePng({"rgb", PNG_COLOR_TYPE_RGB, 8, false, false});
    // Copies the file and overwrites bytes at an offset. When fixCrc is set, it recomputes the
    // IHDR CRC over the type and 13 data bytes (offsets 12 to 28) and stores it big-endian at 29.
    // A fixed CRC means the decoder must refuse the field itself.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes, bool fixCrc) {
        Bytes file = picture.file;
        for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
        if (fixCrc) {
            uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
            for (int i = 0; i < 4; ++i) file[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        }
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        int status;
    } cases[] = {
        {"signature", patched(1, {'J'}, false), kErrGeneral},
        {"IHDR checksum", patched(16, {0, 0, 0, 14}, false), kErrGeneral},
        {"zero width", patched(16, {0, 0, 0, 0}, true), kErrGeneral},
        {"bit depth 3", patched(24, {3}, true), kErrGeneral},
        {"colour type 5", patched(25, {5}, true), kErrGeneral},
        // 60000 x 60000 claimed by a file of a few hundred bytes: refused
        // before the pixels are allocated.
        {"claimed size", patched(16, {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60}, true), kErrGeneral},
        {"empty", Bytes(), kErrGeneral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        Image image{};
        image.path.set("bad.png");
        EXPECT_EQ(decodePngCopy(&image, c.file, c.file.size(), &report), c.status);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(trackedBlockCount(), 0u);
        // Every refusal must name the file's path in the report.
        EXPECT_TRUE(reportSays(report, "bad.png"));
    }
}

// Writes a real PNG to a temporary folder and loads it by name through the registry. A missing
// file fails with kErrGeneral, a read error in the report and no pixels.
TEST_F(PngDecode, TheRegistryHandsPngNamesToTheCodec) {
    TempFolder folder;
    PngPicture picture = makePng({"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false});
    std::string path = folder.write("tex.png", picture.file);
    TestLoading loading;
    Report report;
    ImageRequest request = imageRequest(loading.context(&report), LoadHint());
    Image image{};
    image.path.set(path.c_str());
    ASSERT_EQ(loadImage(&image, request), kOk);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(allPixels(image), picture.expected);
    Image missing{};
    missing.path.set((folder.path() + "/gone.png").c_str());
    EXPECT_EQ(loadImage(&missing, request), kErrGeneral);
    EXPECT_TRUE(reportSays(report, "Error while reading "));
    EXPECT_EQ(missing.pixels, nullptr);
}

// Each picture must match stb_image exactly. The Targa-derived ones must also equal their Targa
// source.
TEST_F(PngDecode, RealReferencePicturesMatchStbAndTheirTargas) {
    SKIP_WITHOUT_TESTDATA();
    const char* pictures[] = {
        "images/pillow/tga/common/1x1_l.png",
        "images/pillow/tga/common/200x32_l.png",
        "images/pillow/tga/common/200x32_la.png",
        "images/pillow/tga/common/200x32_p.png",
        "images/pillow/tga/common/200x32_rgb.png",
        "images/pillow/tga/common/200x32_rgba.png",
        "images/image-rs/reference/jpg/progressive/cat.jpg.png",
        "images/image-rs/reference/jpg/progressive/3.jpg.png",
        "images/image-rs/reference/jpg/progressive/test.jpg.png",
        "lwo/blender-import-lwo/LWO2/box/cc0.png",
    };
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        Bytes file = readWholeFile(testdataPath(name));
        ASSERT_FALSE(file.empty());
        Image image{};
        ASSERT_EQ(decodePngCopy(&image, file, file.size()), kOk);
        Reference ref = stbDecode(file);
        ASSERT_TRUE(ref.ok());
        ASSERT_EQ(image.width, ref.width);
        ASSERT_EQ(image.height, ref.height);
        EXPECT_EQ(compareToReference(image, ref).largest, 0);
        // The pillow pictures show what their Targa files hold.
        std::string png = name;
        if (png.find("pillow") != std::string::npos) {
            // Drops ".png" and appends "_bl_raw.tga", so "200x32_l.png" pairs with
            // "200x32_l_bl_raw.tga".
            Bytes tga = readWholeFile(testdataPath(png.substr(0, png.size() - 4) + "_bl_raw.tga"));
            Image targa{};
            ASSERT_EQ(decodeTarga(&targa, tga.data(), tga.size()), kOk);
            EXPECT_EQ(allPixels(targa), allPixels(image));
            trackedFree(targa.pixels);
        }
        trackedFree(image.pixels);
    }
}

}  // namespace
