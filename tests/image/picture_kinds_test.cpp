// The pictures LightWave reads beside Targa, JPEG and PNG: every kind of IFF
// ILBM (planar with a colour map, extra-half-brite, HAM6, HAM8, 24- and
// 32-bit deep, ByteRun1, a mask plane, a transparent colour, chunky PBM)
// written by the test's own builder, and TIFF pictures of several kinds
// written with libtiff, each decoded and compared with the same picture
// written as Targa. ILBM pictures made by netpbm are decoded as netpbm's
// own reader decodes them. Names route pictures to the codecs, pictures
// load from an archive, and one that cannot be read refuses nothing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "image/targa_writer.h"
#include "support/ilbm_builder.h"
#include "support/loading.h"
#include "support/work_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture as the test means it: RGBA, rows top first.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
    // Returns the pixel's 4 bytes with row y counted from the top; nothing checks x or y against
    // the size.
    uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The same picture through a 32-bit Targa file and the Targa reader.
Image viaTarga(const Picture& p) {
    // Targa stores rows bottom first and in BGRA order, so output row y takes source row
    // height-1-y and swaps red with blue; with height 7, output row 0 is picture row 6.
    Bytes bgra(p.rgba.size());
    for (int y = 0; y < p.height; ++y)  // Targa rows bottom first
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = &p.rgba[(size_t(p.height - 1 - y) * size_t(p.width) + size_t(x)) * 4];
            uint8_t* d = &bgra[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    Bytes file(targaFileSize(p.width, p.height, 32));
    encodeTarga(file.data(), bgra.data(), p.width, p.height, 32);
    Image image{};
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that returns
    // a value; a failed decode is recorded and the image is still returned.
    EXPECT_EQ(decodeTarga(&image, file.data(), file.size()), kOk);
    return image;
}

// Sizes are asserted first so the loop never indexes two buffers of different lengths. Each byte
// may differ by up to tolerance.
void expectSamePixels(const Image& got, const Image& want, int tolerance = 0) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_NE(got.pixels, nullptr);
    int wrong = 0;
    // Because of the short-circuit, wrong grows only for bytes beyond the tolerance; only the
    // first five of them are reported, but all are counted.
    for (size_t i = 0; i < size_t(got.width) * size_t(got.height) * 4; ++i)
        if (std::abs(int(got.pixels[i]) - int(want.pixels[i])) > tolerance && wrong++ < 5)
            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 << "): " << int(got.pixels[i]) << " against "
                          << int(want.pixels[i]);
    EXPECT_EQ(wrong, 0);
}

// Nulling the pointer lets release run twice on the same image, as happens after a failed decode.
void release(Image& image) {
    trackedFree(image.pixels);
    image.pixels = nullptr;
}

// Returns count RGB triples whose values wrap into a byte, e.g. index 1 gives (48, 232, 96) and
// index 12 gives a green of 255-276, wrapped to 235.
std::vector<uint8_t> palette(int count) {
    std::vector<uint8_t> c;
    for (int i = 0; i < count; ++i) {
        c.push_back(uint8_t(i * 37 + 11));
        c.push_back(uint8_t(255 - i * 23));
        c.push_back(uint8_t(i * 91 + 5));
    }
    return c;
}

// Every byte is 255, so a blank picture is opaque white; the kinds below rely on alpha already
// being 255 and only overwrite it where they mean transparency.
Picture blank(int w, int h) { return Picture{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)}; }

// Writes red, green and blue only and leaves alpha as it is.
void setColour(uint8_t* out, const std::vector<uint8_t>& map, uint32_t index) {
    for (int k = 0; k < 3; ++k) out[k] = map[index * 3 + size_t(k)];
}

// One row per kind: the file the builder writes and the picture it means.
struct Kind {
    std::string name;
    ilbm::Spec spec;
    Picture expected;
};

// The picture is 21 x 7 and the index is taken modulo 1 << planes, so it always names a colour of
// the map; with 3 planes, pixel (5, 1) gives (15 + 5 + 9) % 8 = 5.
Kind planar(int planes, int compression) {
    const int w = 21, h = 7;
    Kind k{"planar " + std::to_string(planes) + (compression ? " ByteRun1" : ""), {}, blank(w, h)};
    k.spec.width = w;
    k.spec.height = h;
    k.spec.planes = planes;
    k.spec.compression = compression;
    k.spec.colours = palette(1 << planes);
    k.spec.value = [planes](int x, int y) { return uint32_t((x * 3 + y * 5 + (x / 4) * 9) % (1 << planes)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setColour(k.expected.at(x, y), k.spec.colours, k.spec.value(x, y));
    return k;
}

// Keeps the 6-plane picture but sets the CAMG bit 0x80 and gives only 32 colours: an index of 32
// or more shows colour i % 32 at half brightness, so index 40 is colour 8 halved per channel.
Kind extraHalfBrite() {
    Kind k = planar(6, 1);
    k.name = "extra-half-brite";
    k.spec.camg = 0x80;
    k.spec.colours = palette(32);
    for (int y = 0; y < k.expected.height; ++y)
        for (int x = 0; x < k.expected.width; ++x) {
            uint32_t i = k.spec.value(x, y);
            uint8_t* out = k.expected.at(x, y);
            setColour(out, k.spec.colours, i % 32);
            if (i >= 32)
                for (int c = 0; c < 3; ++c) out[c] = uint8_t(out[c] / 2);
        }
    return k;
}

// HAM: codes whose top two bits pick a colour of the map (0) or set the high
// bits of the blue (1), red (2) or green (3) of the colour before to the
// low bits, keeping that colour's own low bits; each row starts from
// colour 0.
Kind holdAndModify(int planes) {
    // bits is the number of value bits under the two control bits, and top masks them: HAM6 has
    // bits 4 and top 15, HAM8 has bits 6 and top 63.
    const int w = 19, h = 5, bits = planes - 2, top = (1 << bits) - 1;
    Kind k{"HAM" + std::to_string(planes), {}, blank(w, h)};
    k.spec.width = w;
    k.spec.height = h;
    k.spec.planes = planes;
    k.spec.compression = 1;
    k.spec.camg = 0x800;
    k.spec.colours = palette(1 << bits);
    k.spec.value = [bits, top](int x, int y) {
        // The control code cycles 0 to 3 along each diagonal, so every kind of code appears in
        // every row and column.
        uint32_t control = uint32_t((x + y) % 4), value = uint32_t((x * 11 + y * 7) % (top + 1));
        return (control << bits) | value;
    };
    for (int y = 0; y < h; ++y) {
        // Each row starts again from colour 0 of the map.
        uint8_t colour[3] = {k.spec.colours[0], k.spec.colours[1], k.spec.colours[2]};
        for (int x = 0; x < w; ++x) {
            uint32_t code = k.spec.value(x, y), control = code >> bits, value = code & uint32_t(top);
            if (control == 0) {
                for (int c = 0; c < 3; ++c) colour[c] = k.spec.colours[value * 3 + uint32_t(c)];
            } else {
                // Control 1 changes blue (channel 2), 2 changes red (channel 0) and 3 changes
                // green (channel 1).
                uint8_t& c = colour[control == 1 ? 2 : control == 2 ? 0 : 1];
                // The value becomes the high bits and the old low 8-bits bits stay: for HAM6,
                // value 9 on a channel of 200 gives 144 + 200 % 16 = 152.
                c = uint8_t(value << (8 - bits)) | uint8_t(c % (1 << (8 - bits)));
            }
            for (int c = 0; c < 3; ++c) k.expected.at(x, y)[c] = colour[c];
        }
    }
    return k;
}

// Each pixel's value packs red in the lowest byte, then green, blue and alpha; with 24 planes
// alpha is 0 in the value, and the expected alpha stays 255 because only planes/8 channels are
// copied. With 32 planes, pixel (3, 2) is (45, 80, 6, 65).
Kind deep(int planes) {
    const int w = 17, h = 6;
    Kind k{"deep " + std::to_string(planes), {}, blank(w, h)};
    k.spec.width = w;
    k.spec.height = h;
    k.spec.planes = planes;
    k.spec.compression = 1;
    k.spec.value = [planes](int x, int y) {
        uint32_t r = uint32_t(x * 15), g = uint32_t(y * 40), b = uint32_t((x * y) % 256);
        uint32_t a = planes == 32 ? uint32_t((x + y) * 13 % 256) : 0;
        return r | g << 8 | b << 16 | a << 24;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = k.spec.value(x, y);
            for (int c = 0; c < 4; ++c) k.expected.at(x, y)[c] = c < planes / 8 ? uint8_t(v >> (8 * c)) : 255;
        }
    return k;
}

// masking 1 adds a mask plane; opaque pixels form bands three columns wide that alternate from row
// to row, and the rest get alpha 0 while keeping their colour.
Kind masked() {
    Kind k = planar(2, 1);
    k.name = "mask plane";
    k.spec.masking = 1;
    k.spec.opaque = [](int x, int y) { return (x / 3 + y) % 2 == 0; };
    for (int y = 0; y < k.expected.height; ++y)
        for (int x = 0; x < k.expected.width; ++x) k.expected.at(x, y)[3] = k.spec.opaque(x, y) ? 255 : 0;
    return k;
}

// masking 2 makes colour index 5 transparent: those pixels get alpha 0 and keep the colour of
// entry 5.
Kind transparentColour() {
    Kind k = planar(3, 0);
    k.name = "transparent colour";
    k.spec.masking = 2;
    k.spec.transparent = 5;
    for (int y = 0; y < k.expected.height; ++y)
        for (int x = 0; x < k.expected.width; ++x)
            if (k.spec.value(x, y) == 5) k.expected.at(x, y)[3] = 0;
    return k;
}

// The same 8-plane picture with spec.chunky set, so the expected pixels stay those of planar(8,
// 1); only the builder's layout of the body changes.
Kind chunky() {
    Kind k = planar(8, 1);
    k.name = "PBM";
    k.spec.chunky = true;
    return k;
}

// Every kind goes through decodeLibraryPicture and must match its Targa twin exactly (tolerance
// 0).
TEST(IlbmPictures, EveryKindAgainstTheSamePictureAsTarga) {
    std::vector<Kind> kinds = {planar(1, 0),     planar(3, 0),     planar(5, 1),        planar(8, 1),
                               extraHalfBrite(), holdAndModify(6), holdAndModify(8),    deep(24),
                               deep(32),         masked(),         transparentColour(), chunky()};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Bytes file = ilbm::write(k.spec);
        Image got{};
        ASSERT_EQ(decodeLibraryPicture(&got, file.data(), file.size()), kOk);
        Image want = viaTarga(k.expected);
        expectSamePixels(got, want);
        // A 32-bit result is expected only for 32 planes or any masking; HAM, extra-half-brite and
        // 24-bit deep pictures come out at 24 bits.
        bool alpha = k.spec.planes == 32 || k.spec.masking != 0;
        EXPECT_EQ(got.bitsPerPixel, alpha ? 32 : 24);
        release(got);
        release(want);
    }
}

// Every cut of a compressed and an uncompressed picture is refused or read,
// never read past its bytes (run under AddressSanitizer).
TEST(IlbmPictures, EveryTruncationIsRefusedCleanly) {
    // A compressed planar, a HAM8, a 32-bit deep and a masked picture, each cut to every length
    // from 0 up to one byte short of the whole.
    for (const Kind& k : {planar(5, 1), holdAndModify(8), deep(32), masked()}) {
        Bytes whole = ilbm::write(k.spec);
        for (size_t n = 0; n < whole.size(); ++n) {
            // The cut is its own vector holding exactly n bytes; at length 0 cut.data() may be
            // null.
            Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            Image image{};
            int status = decodeIlbm(&image, cut.data(), cut.size());
            // A cut may still decode; only a refusal is checked, and it must leave no pixels.
            if (status != kOk) {
                EXPECT_EQ(image.pixels, nullptr) << n;
            }
            release(image);
        }
    }
}

// ---- pictures made by another tool -----------------------------------------

bool haveNetpbm() {
    // The shell's command -v makes system return 0 only when both programs are found.
    return system("command -v ppmtoilbm >/dev/null 2>&1 && command -v ilbmtoppm >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty vector.
Bytes fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A binary PPM (P6) as a picture, rows top first.
Picture readPpm(const std::string& path) {
    Bytes b = fileBytes(path);
    int w = 0, h = 0, max = 0, used = 0;
    // %n records the offset just after the maximum value; the +1 below skips the single whitespace
    // byte that ends a PPM header. Samples are read one byte each, so a maximum of 255 is assumed.
    EXPECT_EQ(sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", &w, &h, &max, &used), 3);
    Picture p = blank(w, h);
    // Alpha stays 255 from blank, as PPM has none.
    const uint8_t* data = b.data() + used + 1;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) p.rgba[size_t(i) * 4 + size_t(c)] = data[i * 3 + c];
    return p;
}

TEST(IlbmPictures, PicturesMadeByNetpbmDecodeAsNetpbmReadsThem) {
    if (!haveNetpbm()) GTEST_SKIP() << "netpbm's ppmtoilbm and ilbmtoppm are not installed";
    WorkFolder folder;
    ASSERT_TRUE(folder.enter("zelvor_ilbm"));
    // A smooth picture of 37 x 23 (a width that is no multiple of 16).
    std::string ppm = "P6\n37 23\n255\n";
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ppm += {char(x * 7), char(y * 11), char((x + y) * 5)};
    // The temporary stream is flushed and closed at the end of this statement, before ppmtoilbm
    // reads the file.
    std::ofstream("source.ppm", std::ios::binary) << ppm;
    struct Made {
        const char* options;
        const char* name;
    } made[] = {{"", "planar"},
                {"-ham6", "HAM6"},
                {"-ham8", "HAM8"},
                {"-24force", "deep 24"},
                {"-24force -nocompress", "deep 24 uncompressed"}};
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        // made.iff and back.ppm are overwritten on each round; netpbm's messages are discarded.
        std::string make = std::string("ppmtoilbm ") + m.options + " source.ppm > made.iff 2>/dev/null";
        ASSERT_EQ(system(make.c_str()), 0);
        // The expected picture is netpbm's own reading of the file it made, not source.ppm, so any
        // loss in ppmtoilbm's conversion is shared by both sides.
        ASSERT_EQ(system("ilbmtoppm made.iff > back.ppm 2>/dev/null"), 0);
        Bytes file = fileBytes("made.iff");
        Image got{};
        ASSERT_EQ(decodeIlbm(&got, file.data(), file.size()), kOk);
        Image want = viaTarga(readPpm("back.ppm"));
        expectSamePixels(got, want);
        release(got);
        release(want);
    }
    folder.leave();
}

// ---- TIFF -----------------------------------------------------------------

struct TiffKind {
    const char* name;
    int samples;  // 1 grey or palette, 3 RGB, 4 RGBA
    int bits;     // per sample
    bool palette;
    // A libtiff COMPRESSION_ constant.
    uint16_t compression;
    // True for 16 x 16 tiles, false for strips of 4 rows.
    bool tiled;
};

// Writes `p` as TIFF of that kind (greys and palettes from the red channel);
// returns the picture as the file holds it.
Picture writeTiff(const std::string& path, const TiffKind& k) {
    // The picture is 32 x 16; alpha falls from 255 to 131 across the width (255 - 31 * 4), the
    // bound the tolerance below depends on.
    const int w = 32, h = 16;
    Picture p = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(x * 8);
            px[1] = uint8_t(y * 16);
            px[2] = uint8_t((x + y) * 5);
            px[3] = k.samples == 4 ? uint8_t(255 - x * 4) : 255;
            // Grey files can hold only one value per pixel, so green and blue copy red.
            if (k.samples == 1 && !k.palette) px[1] = px[2] = px[0];
            // A palette picture uses the 8 colours chosen by x % 8, the same entries the colour
            // map below holds.
            if (k.palette) {
                px[0] = uint8_t((x % 8) * 32);
                px[1] = uint8_t(255 - (x % 8) * 32);
                px[2] = 128;
            }
        }
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    uint16_t photometric = k.palette        ? PHOTOMETRIC_PALETTE
                           : k.samples >= 3 ? PHOTOMETRIC_RGB
                                            : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    if (k.samples == 4) {
        // The fourth sample is declared as unassociated alpha.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (k.palette) {
        // The map has 256 entries per channel, as 8-bit indices need, and only the first 8 are
        // set. Entries are 16-bit, so * 257 spreads 0..255 over 0..65535: entry 1 has red 32 * 257
        // = 8224.
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 8; ++i) {
            r[size_t(i)] = uint16_t(i * 32 * 257);
            g[size_t(i)] = uint16_t((255 - i * 32) * 257);
            b[size_t(i)] = uint16_t(128 * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    int bytesPerSample = k.bits / 8;
    // A palette file stores the index itself; 16-bit samples are widened by * 257, so their high
    // byte equals the 8-bit value.
    auto sample = [&](int x, int y, int s) -> uint32_t {
        if (k.palette) return uint32_t(x % 8);
        uint32_t v = p.at(x, y)[s];
        return bytesPerSample == 2 ? v * 257 : v;
    };
    // Emits count pixels from column x0 with their samples interleaved, as PLANARCONFIG_CONTIG
    // needs; columns at or past w are padded with 0. 16-bit samples go out in the machine's byte
    // order, which is what libtiff expects of the buffers it is given.
    auto rowBytes = [&](int y, int x0, int count, Bytes& out) {
        for (int x = x0; x < x0 + count; ++x)
            for (int s = 0; s < k.samples; ++s) {
                uint32_t v = x < w ? sample(x, y, s) : 0;
                if (bytesPerSample == 2) {
                    uint16_t v16 = uint16_t(v);
                    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&v16);
                    out.insert(out.end(), raw, raw + 2);
                } else {
                    out.push_back(uint8_t(v));
                }
            }
    };
    // Tiles must be whole 16 x 16 blocks: the 32-pixel width gives two tiles across and the height
    // one row of tiles.
    if (k.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        for (int tx = 0; tx < w; tx += 16) {
            Bytes tile;
            for (int y = 0; y < 16; ++y) rowBytes(y, tx, 16, tile);
            TIFFWriteTile(t, tile.data(), uint32_t(tx), 0, 0, 0);
        }
    } else {
        // Scanlines are written in row order, grouped into strips of 4 rows.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < h; ++y) {
            Bytes row;
            rowBytes(y, 0, w, row);
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        }
    }
    TIFFClose(t);
    return p;
}

TEST(TiffPictures, EveryKindAgainstTheSamePictureAsTarga) {
    WorkFolder folder;
    ASSERT_TRUE(folder.enter("zelvor_tiff"));
    const TiffKind kinds[] = {
        {"RGB", 3, 8, false, COMPRESSION_NONE, false},
        {"RGBA, LZW", 4, 8, false, COMPRESSION_LZW, false},
        {"grey, PackBits", 1, 8, false, COMPRESSION_PACKBITS, false},
        {"palette", 1, 8, true, COMPRESSION_NONE, false},
        {"RGB 16 bits, deflate", 3, 16, false, COMPRESSION_ADOBE_DEFLATE, false},
        {"RGB tiled", 3, 8, false, COMPRESSION_LZW, true},
    };
    for (const TiffKind& k : kinds) {
        SCOPED_TRACE(k.name);
        Picture p = writeTiff("picture.tif", k);
        Bytes file = fileBytes("picture.tif");
        Image got{};
        ASSERT_EQ(decodeLibraryPicture(&got, file.data(), file.size()), kOk);
        Image want = viaTarga(p);
        // Alpha comes from libtiff premultiplied and is divided out again: a
        // step at most (the alpha here is 131 or more).
        expectSamePixels(got, want, k.samples == 4 ? 1 : 0);
        EXPECT_EQ(got.bitsPerPixel, k.samples == 4 ? 32 : 24);
        release(got);
        release(want);
    }
    folder.leave();
}

// ---- the codecs by name, archives, pictures that cannot be read ------------

// Pictures load as the player loads them: through a load session with the
// player's codecs, their lines in the test's report.
class PictureCodecs : public ::testing::Test {
  protected:
    // A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        logSetEcho(false);
        loading_.reset(new TestLoading());
        ASSERT_TRUE(folder_.enter("zelvor_codecs"));
    }
    // Images are dropped while the loading they belong to still exists; freeAllTracked then
    // releases the tracked blocks left over, including the Image records the tests make with
    // trackedArray.
    void TearDown() override {
        folder_.leave();
        dropImages(&loading_->images());
        loading_.reset();
        freeAllTracked();
    }
    // The load context carries report_, so the loaders' messages land in the test's report.
    int load(Image* image) { return loadImage(image, imageRequest(loading_->context(&report_), LoadHint())); }
    bool said(const char* text) const { return reportSays(report_, text); }
    WorkFolder folder_;
    std::unique_ptr<TestLoading> loading_;
    Report report_;
};

// The file is written as ham.iff and loaded as HAM.IFF, so the lookup must not depend on case. The
// widths are the HAM picture's 19 and writeTiff's 32.
TEST_F(PictureCodecs, NamesRouteToTheCodecsAndArchivesServeThem) {
    Kind k = holdAndModify(8);
    Bytes iff = ilbm::write(k.spec);
    folder_.write("ham.iff", iff);
    Bytes tif;
    {
        TiffKind kind{"RGB", 3, 8, false, COMPRESSION_LZW, false};
        // writeTiff writes into the current folder, the one SetUp entered.
        writeTiff("disk.tif", kind);
        tif = fileBytes("disk.tif");
    }
    struct Case {
        const char* name;
        int width;
    } cases[] = {{"HAM.IFF", 19}, {"disk.tif", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* image = trackedArray<Image>(1);
        image->path.set(c.name);
        ASSERT_EQ(load(image), kOk);
        EXPECT_EQ(image->width, c.width);
        EXPECT_NE(image->pixels, nullptr);
    }
    // From a DAT1 archive, as the player reads a show.
    std::vector<Dat1Input> inputs = {
        {"DATAS\\Pictures\\Ham.iff", kDat1Stored, iff.data(), iff.size(), uint32_t(iff.size())},
        {"DATAS\\Pictures\\Photo.tif", kDat1Stored, tif.data(), tif.size(), uint32_t(tif.size())}};
    Bytes archive;
    ASSERT_TRUE(dat1Build(inputs, archive));
    folder_.write("show.zlv", archive);
    ASSERT_EQ(openArchive(&loading_->archive(), "show.zlv", &report_), kOk);
    for (const char* name : {"Pictures\\Ham.iff", "Pictures\\Photo.tif"}) {
        SCOPED_TRACE(name);
        Image* image = trackedArray<Image>(1);
        image->path.set(name);
        ASSERT_EQ(load(image), kOk);
        EXPECT_GT(image->width, 0);
        EXPECT_NE(image->pixels, nullptr);
    }
}

TEST_F(PictureCodecs, APictureOfTheseKindsThatCannotBeReadRefusesNothing) {
    // A FORM header that claims 4 bytes, holding only the ILBM type and no chunks.
    folder_.write("broken.iff", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'});
    for (const char* name : {"missing.iff", "broken.iff", "missing.tif"}) {
        SCOPED_TRACE(name);
        // The report is cleared for each name, so the warning checked belongs to that name.
        report_ = Report();
        Image* image = trackedArray<Image>(1);
        image->path.set(name);
        // For IFF and TIFF names, a picture that cannot be read still loads as kOk, with no
        // pixels, width 0 and a warning.
        EXPECT_EQ(load(image), kOk);
        EXPECT_EQ(image->pixels, nullptr);
        EXPECT_EQ(image->width, 0);
        EXPECT_TRUE(
            said((std::string("Warning : ") + name + " can not be read, it is drawn as an empty texture !")
                     .c_str()))
            << reportText(report_);
    }
    // Targa keeps its refusal.
    Image* targa = trackedArray<Image>(1);
    targa->path.set("missing.tga");
    // A missing Targa, unlike the kinds above, makes the load fail.
    EXPECT_NE(load(targa), kOk);
}

}  // namespace
