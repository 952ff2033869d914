// Targa reader: every supported kind, depth, compression and origin from
// small files built here, the exact pixels they give, and damaged files that
// must fail without reading or writing outside a buffer.
#include <functional>
#include <map>

#include "base/status.h"
#include "image_test_support.h"

namespace {

// Stored pixel bytes for one picture value, by the file's pixel format.
using Encoder = std::function<Bytes(const Rgba&)>;

// Pixel bytes in the file go blue, green, red, so a decoder that forgets to swap to red-first
// fails every kind that uses this encoder.
Bytes bgr24(const Rgba& p) { return {p.b, p.g, p.r}; }
Bytes bgra32(const Rgba& p) { return {p.b, p.g, p.r, p.a}; }
// Only red is stored, which is why the gray constants below have equal red, green and blue.
Bytes gray8(const Rgba& p) { return {p.r}; }
Bytes grayAlpha16(const Rgba& p) { return {p.r, p.a}; }
// Five bits per channel: red in bits 10 to 14, green 5 to 9, blue 0 to 4, top bit clear, low byte
// first. For kA {248, 0, 8}: 31 << 10 | 0 | 1 = 0x7C01, stored as 0x01, 0x7C.
Bytes bgr555(const Rgba& p) {
    unsigned v = unsigned(p.r >> 3) << 10 | unsigned(p.g >> 3) << 5 | unsigned(p.b >> 3);
    return {uint8_t(v & 0xFF), uint8_t(v >> 8)};
}

// Run-length packets as a writer would make them: runs of two or more equal
// values become run packets, everything else raw packets; packets ignore row
// ends, so runs cross them.
Bytes runLengthEncode(const std::vector<Bytes>& values) {
    Bytes out;
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            append(out, values[i]);
            i += run;
            continue;
        }
        // Traced for A A B B B C: 0x81 A, then 0x82 B, then a raw packet 0x00 C, because the lone
        // C reaches this branch.
        size_t start = i;
        // A raw packet stops before any value that begins a run of two, leaving that run to the
        // next pass, and holds at most 128 values.
        while (i < values.size() && i - start < 128 && !(i + 1 < values.size() && values[i + 1] == values[i]))
            ++i;
        // Guarantees the raw packet takes at least one value, so the outer loop always advances.
        if (i == start) ++i;
        out.push_back(uint8_t(i - start - 1));
        for (size_t k = start; k < i; ++k) append(out, values[k]);
    }
    return out;
}

// Channels are multiples of 8, so they survive the 5-bit colour16 packing. The alphas 10, 128 and
// 255 differ, so a decoder that drops alpha shows.
const Rgba kA{248, 0, 8, 10};
const Rgba kB{16, 128, 200, 128};
const Rgba kC{0, 248, 96, 255};
const Rgba kGa{200, 200, 200, 40};
const Rgba kGb{7, 7, 7, 255};
const Rgba kGc{90, 90, 90, 0};

// Kinds that store no alpha decode with alpha 255, so their expected pixels pass through this.
Rgba opaque(Rgba p) { return Rgba{p.r, p.g, p.b, 255}; }

struct KindCase {
    const char* name;
    // 1 colour-mapped, 2 true colour, 3 grayscale; adding 8 makes the run-length types 9, 10 and
    // 11.
    uint8_t imageType;  // without the run-length bit
    uint8_t depth;
    // True when decoding should return the given alpha rather than 255.
    bool keepsAlpha;
    Encoder encode;
    Rgba a, b, c;
};

// Palette indices chosen far apart so a wrong entry size or offset shows.
const std::map<uint32_t, uint8_t> kIndexOf = {{0xF800080A, 5}, {0x1080C880, 200}, {0x00F860FF, 0}};
// For kA this packs 248, 0, 8, 10 into 0xF800080A, which kIndexOf sends to index 5.
uint32_t key(const Rgba& p) { return uint32_t(p.r) << 24 | uint32_t(p.g) << 16 | uint32_t(p.b) << 8 | p.a; }
// at() throws for any colour outside kIndexOf, so only kA, kB and kC can be encoded this way.
Bytes index8(const Rgba& p) { return {kIndexOf.at(key(p))}; }

Bytes palette24() {
    // There are 256 entries of three bytes, all black except the three used indices. With no alpha
    // in the entries, mapped8 does not keep alpha.
    Bytes pal(256 * 3, 0);
    for (const Rgba& p : {kA, kB, kC}) {
        uint8_t i = kIndexOf.at(key(p));
        pal[3 * i] = p.b;
        pal[3 * i + 1] = p.g;
        pal[3 * i + 2] = p.r;
    }
    return pal;
}

std::vector<KindCase> kindCases() {
    return {
        {"mapped8", 1, 8, false, index8, kA, kB, kC},
        {"colour16", 2, 16, false, bgr555, kA, kB, kC},
        {"colour24", 2, 24, false, bgr24, kA, kB, kC},
        {"colour32", 2, 32, true, bgra32, kA, kB, kC},
        {"gray8", 3, 8, false, gray8, kGa, kGb, kGc},
        {"grayAlpha16", 3, 16, true, grayAlpha16, kGa, kGb, kGc},
    };
}

// A 3 x 2 picture; bottom row A A B, top row B B C (as the buffer must hold
// it). In file order a bottom-left file gives A A B B B C, whose run of B
// crosses the row end.
Bytes buildPicture(const KindCase& k, bool runLength, bool topFirst) {
    std::vector<Rgba> bottom = {k.a, k.a, k.b}, top = {k.b, k.b, k.c};
    std::vector<Rgba> order = bottom;
    // Files with the top row first store B B C A A B; bottom-first files store A A B B B C.
    order.insert(topFirst ? order.begin() : order.end(), top.begin(), top.end());
    TargaFields f;
    f.imageType = uint8_t(k.imageType | (runLength ? 8 : 0));
    f.depth = k.depth;
    f.width = 3;
    f.height = 2;
    // 0x20 is the descriptor bit for a top-left origin.
    f.descriptor = topFirst ? 0x20 : 0;
    if (k.imageType == 1) {
        f.mapType = 1;
        f.mapLength = 256;
        f.mapBits = 24;
    }
    Bytes file = targaHeader(f);
    // No image ID is set, so the palette sits directly after the header.
    if (k.imageType == 1) append(file, palette24());
    std::vector<Bytes> values;
    for (const Rgba& p : order) values.push_back(k.encode(p));
    if (runLength) {
        append(file, runLengthEncode(values));
    } else {
        for (const Bytes& v : values) append(file, v);
    }
    return file;
}

class TargaDecode : public ::testing::Test {
  protected:
    void SetUp() override { freshImageModule(); }
    void TearDown() override { trackedFree(image.pixels); }
    Image image{};
};

TEST_F(TargaDecode, EveryKindDepthCompressionAndOrigin) {
    // Six kinds, two compressions and two origins give 24 files, each holding the same picture.
    for (const KindCase& k : kindCases())
        for (bool runLength : {false, true})
            for (bool topFirst : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + (runLength ? " rle" : " raw") +
                             (topFirst ? " top" : " bottom"));
                Bytes file = buildPicture(k, runLength, topFirst);
                Image out{};
                ASSERT_EQ(decodeTargaCopy(&out, file, file.size()), 0);
                EXPECT_EQ(out.width, 3);
                EXPECT_EQ(out.height, 2);
                // The depth reported is the file's own, for example 16 for colour16, even though
                // the pixels come out as Rgba.
                EXPECT_EQ(out.bitsPerPixel, k.depth);
                auto fix = [&](Rgba p) { return k.keepsAlpha ? p : opaque(p); };
                // These are in buffer order, bottom row first, whatever the origin in the file.
                std::vector<Rgba> expected = {fix(k.a), fix(k.a), fix(k.b), fix(k.b), fix(k.b), fix(k.c)};
                EXPECT_EQ(allPixels(out), expected);
                trackedFree(out.pixels);
            }
}

TEST_F(TargaDecode, RunPacketRepeatsOnePixel) {
    TargaFields f;
    f.imageType = 10;
    f.width = 2;
    Bytes file = targaHeader(f);
    // Header 0x81 is a run packet (top bit) of two pixels, one stored blue-green-red value filling
    // the width of 2.
    append(file, {0x81, 0x10, 0x20, 0x30});
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(allPixels(image), (std::vector<Rgba>{{0x30, 0x20, 0x10, 0xFF}, {0x30, 0x20, 0x10, 0xFF}}));
}

Bytes mappedFile(uint8_t imageType, const Bytes& pixelData, uint16_t width) {
    TargaFields f;
    f.imageType = imageType;
    f.mapType = 1;
    f.mapLength = 256;
    f.mapBits = 24;
    f.depth = 8;
    f.width = width;
    Bytes file = targaHeader(f);
    Bytes pal(768, 0);
    // Entry 5 begins at byte 15 (5 x 3). It is stored blue 10, green 20, red 30, and every other
    // entry stays black.
    pal[15] = 10;
    pal[16] = 20;
    pal[17] = 30;
    append(file, pal);
    append(file, pixelData);
    return file;
}

TEST_F(TargaDecode, PaletteEntryIsBlueGreenRed) {
    Bytes raw = mappedFile(1, {5}, 1);
    ASSERT_EQ(decodeTargaCopy(&image, raw, raw.size()), 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{30, 20, 10, 255}));
    trackedFree(image.pixels);

    // Type 9: packets of one index byte.
    Bytes packed = mappedFile(9, {0x82, 5, 0x00, 0}, 4);
    ASSERT_EQ(decodeTargaCopy(&image, packed, packed.size()), 0);
    EXPECT_EQ(allPixels(image),
              (std::vector<Rgba>{{30, 20, 10, 255}, {30, 20, 10, 255}, {30, 20, 10, 255}, {0, 0, 0, 255}}));
}

TEST_F(TargaDecode, SixteenBitHasNoAlphaAndNoLowBits) {
    TargaFields f;
    f.depth = 16;
    f.width = 3;
    Bytes file = targaHeader(f);
    // 0x7FFF has every channel at 31, which becomes 248 and not 255 since the low three bits stay
    // zero. 0x8000 has only the top bit, which gives black with alpha still 255. 0x7C1F is red and
    // blue at full.
    append(file, {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x7C});  // 0x7FFF, 0x8000, 0x7C1F
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(allPixels(image),
              (std::vector<Rgba>{{248, 248, 248, 255}, {0, 0, 0, 255}, {248, 0, 248, 255}}));
}

TEST_F(TargaDecode, TopLeftOriginSwapsRows) {
    TargaFields f;
    f.width = 2;
    f.height = 2;
    Bytes first = {1, 2, 3, 4, 5, 6}, second = {7, 8, 9, 10, 11, 12};
    for (uint8_t descriptor : {uint8_t(0), uint8_t(0x20)}) {
        f.descriptor = descriptor;
        Bytes file = targaHeader(f);
        append(file, first);
        append(file, second);
        Image out{};
        ASSERT_EQ(decodeTargaCopy(&out, file, file.size()), 0);
        Rgba fileRow0 = {3, 2, 1, 255};
        // With descriptor 0 the first stored row is y 0; with 0x20 it lands at y 1. Its first
        // pixel, bytes 1, 2, 3, reads as red 3, green 2, blue 1.
        EXPECT_EQ(pixelAt(out, 0, descriptor ? 1 : 0), fileRow0);
        EXPECT_EQ(pixelAt(out, 1, descriptor ? 0 : 1), (Rgba{12, 11, 10, 255}));
        trackedFree(out.pixels);
    }
}

TEST_F(TargaDecode, RightToLeftRowsAreMirrored) {
    TargaFields f;
    f.width = 3;
    // 0x10 marks right-to-left rows, so the first stored pixel must end up at x 2.
    f.descriptor = 0x10;
    Bytes file = targaHeader(f);
    append(file, {1, 1, 1, 2, 2, 2, 3, 3, 3});
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(allPixels(image), (std::vector<Rgba>{{3, 3, 3, 255}, {2, 2, 2, 255}, {1, 1, 1, 255}}));
}

TEST_F(TargaDecode, ImageIdAndColourMapAreSkippedOrHonoured) {
    // True colour with a 6-byte ID and a colour map it does not use.
    TargaFields f;
    f.idLength = 6;
    f.mapType = 1;
    f.mapLength = 4;
    f.mapBits = 24;
    Bytes file = targaHeader(f);
    append(file, Bytes(6, 0xEE));
    // A true-colour file still carries its map: 4 entries x 3 bytes = 12 bytes to skip after the 6
    // ID bytes, or the pixel is read from the wrong offset.
    append(file, Bytes(12, 0xDD));
    append(file, {1, 2, 3});
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{3, 2, 1, 255}));
    trackedFree(image.pixels);

    // Colour-mapped with 16-bit entries numbered from 3; index 9 has no entry.
    f = TargaFields{};
    f.idLength = 2;
    f.mapType = 1;
    f.imageType = 1;
    f.mapFirst = 3;
    f.mapLength = 2;
    f.mapBits = 16;
    f.depth = 8;
    f.width = 4;
    file = targaHeader(f);
    append(file, {0xAA, 0xBB});
    append(file, {0x1F, 0x00, 0x00, 0x7C});  // entry 3 blue, entry 4 red
    // With mapFirst 3, indices 3 and 4 are the two stored entries; 9 lies past them and 2 before
    // them, and both decode as opaque black.
    append(file, {3, 4, 9, 2});
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(allPixels(image),
              (std::vector<Rgba>{{0, 0, 248, 255}, {248, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}));
    trackedFree(image.pixels);

    // 32-bit entries carry alpha.
    f.mapBits = 32;
    f.idLength = 0;
    f.width = 1;
    file = targaHeader(f);
    append(file, {1, 2, 3, 4, 5, 6, 7, 8});
    append(file, {4});
    ASSERT_EQ(decodeTargaCopy(&image, file, file.size()), 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{7, 6, 5, 8}));
}

TEST_F(TargaDecode, PacketsReachingPastTheLastPixelAreCut) {
    TargaFields f;
    f.imageType = 10;
    f.width = 2;
    f.height = 1;
    Bytes run = targaHeader(f);
    // Only two of the 128 copies fit, and the rest must be dropped without writing past the
    // 2-pixel buffer.
    append(run, {0xFF, 9, 8, 7});  // 128 copies for a 2-pixel picture
    ASSERT_EQ(decodeTargaCopy(&image, run, run.size()), 0);
    EXPECT_EQ(allPixels(image), (std::vector<Rgba>{{7, 8, 9, 255}, {7, 8, 9, 255}}));
    trackedFree(image.pixels);

    Bytes raw = targaHeader(f);
    // Decoding succeeds because reading stops once the picture is full, never needing the 126
    // missing values.
    raw.push_back(0x7F);  // 128 raw values, of which two are needed and present
    append(raw, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(decodeTargaCopy(&image, raw, raw.size()), 0);
    EXPECT_EQ(allPixels(image), (std::vector<Rgba>{{3, 2, 1, 255}, {6, 5, 4, 255}}));
}

struct BadHeader {
    const char* name;
    TargaFields fields;
    // Filler after the header, enough to be the pixel data in most cases, so that the failure
    // comes from what the header says.
    size_t extraBytes;
    int expected;
};

TEST_F(TargaDecode, UnreadableHeadersFailBeforeAllocating) {
    auto fields = [](uint8_t type, uint8_t depth, uint16_t w, uint16_t h) {
        TargaFields f;
        f.imageType = type;
        f.depth = depth;
        f.width = w;
        f.height = h;
        return f;
    };
    TargaFields mapped8Bit = fields(1, 8, 1, 1);
    mapped8Bit.mapType = 1;
    mapped8Bit.mapLength = 256;
    mapped8Bit.mapBits = 8;
    const BadHeader cases[] = {
        {"depth 15", fields(2, 15, 1, 1), 2, kErrUnsupportedPicture},
        {"depth 0", fields(2, 0, 1, 1), 4, kErrUnsupportedPicture},
        {"depth 64", fields(2, 64, 1, 1), 8, kErrUnsupportedPicture},
        {"no image (type 0)", fields(0, 24, 1, 1), 3, kErrUnsupportedPicture},
        {"unknown type 5", fields(5, 24, 1, 1), 3, kErrUnsupportedPicture},
        {"grayscale of 24 bits", fields(3, 24, 1, 1), 3, kErrUnsupportedPicture},
        {"colour-mapped without a map", fields(1, 8, 1, 1), 1, kErrUnsupportedPicture},
        {"colour map of 8-bit entries", mapped8Bit, 257, kErrUnsupportedPicture},
        {"width 0", fields(2, 24, 0, 5), 3, kErrUnsupportedPicture},
        {"height 0", fields(2, 24, 5, 0), 3, kErrUnsupportedPicture},
        {"65535 x 65535 raw in a tiny file", fields(2, 32, 65535, 65535), 64, kErrGeneral},
        {"65535 x 65535 run-length in a tiny file", fields(10, 32, 65535, 65535), 64, kErrGeneral},
        {"one pixel short", fields(2, 24, 4, 4), 47, kErrGeneral},
    };
    for (const BadHeader& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = targaHeader(c.fields);
        append(file, Bytes(c.extraBytes, 0x42));
        // Comparing tracked allocations before and after shows that a failed decode leaves no
        // block behind.
        size_t blocks = trackedBlockCount();
        Image out{};
        EXPECT_EQ(decodeTargaCopy(&out, file, file.size()), c.expected);
        EXPECT_EQ(out.pixels, nullptr);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_EQ(trackedBlockCount(), blocks);
    }
}

TEST_F(TargaDecode, EveryTruncationFailsCleanly) {
    // mapped8, colour32 and grayAlpha16: a palette kind, one with 4-byte pixels and one with
    // 2-byte pixels.
    const KindCase kinds[] = {kindCases()[0], kindCases()[3], kindCases()[5]};
    for (const KindCase& k : kinds)
        for (bool runLength : {false, true}) {
            Bytes file = buildPicture(k, runLength, true);
            // Every length short of the whole file, from an empty buffer up to one byte short,
            // must give a negative status.
            for (size_t length = 0; length < file.size(); ++length) {
                SCOPED_TRACE(std::string(k.name) + (runLength ? " rle" : " raw") + " cut at " +
                             std::to_string(length));
                size_t blocks = trackedBlockCount();
                Image out{};
                EXPECT_LT(decodeTargaCopy(&out, file, length), 0);
                EXPECT_EQ(out.pixels, nullptr);
                EXPECT_EQ(trackedBlockCount(), blocks);
            }
        }
}

TEST_F(TargaDecode, ReadTargaLoadsTheNamedFile) {
    TempFolder folder;
    // colour24, run-length, bottom row first; pixel (2, 1) is the top row's last pixel, C.
    Bytes file = buildPicture(kindCases()[2], true, false);
    image.path.set(folder.write("pic.tga", file).c_str());
    ASSERT_EQ(readTarga(&image, ImageRequest()), 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(pixelAt(image, 2, 1), opaque(kC));

    Image missing{};
    missing.path.set(folder.file("absent.tga").c_str());
    EXPECT_EQ(readTarga(&missing, ImageRequest()), kErrOpen);
    EXPECT_EQ(readTarga(nullptr, ImageRequest()), kErrMissing);
}

TEST_F(TargaDecode, LoadImageReportsADamagedFile) {
    TempFolder folder;
    Bytes file = buildPicture(kindCases()[2], false, false);
    // Dropping the last byte leaves the final pixel incomplete, so loading fails with kErrGeneral,
    // reports the path and records no image.
    file.resize(file.size() - 1);
    TestLoading loading;
    Report report;
    std::string path = folder.write("cut.tga", file);
    image.path.set(path.c_str());
    EXPECT_EQ(loadImage(&image, imageRequest(loading.context(&report), LoadHint())), kErrGeneral);
    EXPECT_TRUE(reportSays(report, ("Error while reading " + path + " !").c_str()));
    EXPECT_EQ(loading.images().count, 0);
}

}  // namespace
