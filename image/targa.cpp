// Targa reader. Every byte comes from a bounds-checked reader over the loaded
// file, and the pixel data is measured against the bytes that remain before
// the buffer is allocated, so a damaged header cannot make us allocate or read
// beyond the file. Rows are written straight into their place in the buffer
// (bottom row first), and no packet writes past width x height pixels.
#include <algorithm>
#include <cstring>

#include "base/status.h"
#include "data/byte_reader.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

enum TargaType : uint8_t { kColourMapped = 1, kTrueColour = 2, kGrayscale = 3, kRunLengthBit = 8 };
enum DescriptorBits : uint8_t { kRightToLeft = 0x10, kTopToBottom = 0x20 };

struct TargaHeader {
    uint8_t idLength;
    uint8_t mapType;
    uint8_t imageType;
    uint16_t mapFirst;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

// How one stored pixel (or palette index) becomes R, G, B, A.
enum class PixelFormat { kIndex8, kBgr555, kBgr24, kBgra32, kGray8, kGrayAlpha16 };

struct Palette {
    uint8_t rgba[256][4];
};

bool readHeader(ByteReader& r, TargaHeader* h) {
    h->idLength = readU1(r);
    h->mapType = readU1(r);
    h->imageType = readU1(r);
    h->mapFirst = readU2le(r);
    h->mapLength = readU2le(r);
    h->mapEntryBits = readU1(r);
    skip(r, 4);  // x and y origin: placement on a screen, not part of the picture
    h->width = readU2le(r);
    h->height = readU2le(r);
    h->depth = readU1(r);
    h->descriptor = readU1(r);
    return !r.failed;
}

// 5 bits per channel, blue lowest; bit 15 is not alpha here: stored textures
// use it inconsistently, so every 16-bit pixel is opaque and 31 becomes 248.
inline void bgr555(const uint8_t* s, uint8_t* d) {
    unsigned v = unsigned(s[0]) | unsigned(s[1]) << 8;
    d[0] = uint8_t(((v >> 10) & 31) << 3);
    d[1] = uint8_t(((v >> 5) & 31) << 3);
    d[2] = uint8_t((v & 31) << 3);
    d[3] = 255;
}

template <PixelFormat F>
struct Format;

template <>
struct Format<PixelFormat::kIndex8> {
    static constexpr size_t kBytes = 1;
    static void put(const uint8_t* s, uint8_t* d, const Palette* p) { memcpy(d, p->rgba[s[0]], 4); }
};
template <>
struct Format<PixelFormat::kBgr555> {
    static constexpr size_t kBytes = 2;
    static void put(const uint8_t* s, uint8_t* d, const Palette*) { bgr555(s, d); }
};
template <>
struct Format<PixelFormat::kBgr24> {
    static constexpr size_t kBytes = 3;
    static void put(const uint8_t* s, uint8_t* d, const Palette*) {
        uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = r;
        d[1] = g;
        d[2] = b;
        d[3] = 255;
    }
};
template <>
struct Format<PixelFormat::kBgra32> {
    static constexpr size_t kBytes = 4;
    static void put(const uint8_t* s, uint8_t* d, const Palette*) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // One word per pixel, blue and red exchanged: whole blocks of pixels
        // then go through vector registers.
        uint32_t v;
        memcpy(&v, s, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        memcpy(d, &v, 4);
#else
        uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
        d[0] = r;
        d[1] = g;
        d[2] = b;
        d[3] = a;
#endif
    }
};
template <>
struct Format<PixelFormat::kGray8> {
    static constexpr size_t kBytes = 1;
    static void put(const uint8_t* s, uint8_t* d, const Palette*) {
        d[0] = d[1] = d[2] = s[0];
        d[3] = 255;
    }
};
template <>
struct Format<PixelFormat::kGrayAlpha16> {
    static constexpr size_t kBytes = 2;
    static void put(const uint8_t* s, uint8_t* d, const Palette*) {
        uint8_t v = s[0], a = s[1];
        d[0] = d[1] = d[2] = v;
        d[3] = a;
    }
};

// Source and target never overlap (file bytes and a fresh buffer); saying so
// lets the compiler keep each pixel in registers.
// Blocks of a fixed count let the compiler turn the per-pixel work into
// vector operations.
template <PixelFormat F>
void convert(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t n, const Palette* palette) {
    constexpr size_t kBlock = 16;
    constexpr size_t kBytes = Format<F>::kBytes;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = 0; k < kBlock; ++k)
            Format<F>::put(src + (i + k) * kBytes, dst + (i + k) * 4, palette);
    for (; i < n; ++i) Format<F>::put(src + i * kBytes, dst + i * 4, palette);
}

// Where file row `fileRow` lands: the buffer always holds the bottom row first.
struct RowTarget {
    uint8_t* pixels;
    size_t rowBytes;
    int height;
    bool topFirst;
    uint8_t* row(int fileRow) const {
        int r = topFirst ? height - 1 - fileRow : fileRow;
        return pixels + size_t(r) * rowBytes;
    }
};

template <PixelFormat F>
int decodeRaw(ByteReader& r, const RowTarget& t, int width, const Palette* palette) {
    size_t rowSource = size_t(width) * Format<F>::kBytes;
    for (int y = 0; y < t.height; ++y) {
        const uint8_t* src = r.cur;
        if (!skip(r, rowSource)) return kErrGeneral;
        convert<F>(src, t.row(y), size_t(width), palette);
    }
    return kOk;
}

// Packets may cross row ends; a packet reaching past the last pixel is cut
// there, because the picture is complete and nothing after it is pixel data.
template <PixelFormat F>
int decodeRunLength(ByteReader& r, const RowTarget& t, int width, const Palette* palette) {
    constexpr size_t kBytes = Format<F>::kBytes;
    int y = 0;
    uint8_t* dst = t.row(0);
    size_t leftInRow = size_t(width);
    while (y < t.height) {
        uint8_t h = readU1(r);
        if (r.failed) return kErrGeneral;
        size_t n = size_t(h & 127) + 1;
        bool run = h & 128;
        uint8_t value[4] = {0, 0, 0, 0};
        if (run) {
            const uint8_t* src = r.cur;
            if (!skip(r, kBytes)) return kErrGeneral;
            Format<F>::put(src, value, palette);
        }
        while (n > 0 && y < t.height) {
            size_t k = std::min(n, leftInRow);
            if (run) {
                for (size_t i = 0; i < k; ++i) memcpy(dst + 4 * i, value, 4);
            } else {
                const uint8_t* src = r.cur;
                if (!skip(r, k * kBytes)) return kErrGeneral;
                convert<F>(src, dst, k, palette);
            }
            dst += 4 * k;
            n -= k;
            leftInRow -= k;
            if (leftInRow == 0 && ++y < t.height) {
                dst = t.row(y);
                leftInRow = size_t(width);
            }
        }
    }
    return kOk;
}

template <PixelFormat F>
int decodePixels(ByteReader& r, const RowTarget& t, int width, bool runLength, const Palette* palette) {
    return runLength ? decodeRunLength<F>(r, t, width, palette) : decodeRaw<F>(r, t, width, palette);
}

int decodeAs(PixelFormat f, ByteReader& r, const RowTarget& t, int width, bool runLength, const Palette* p) {
    switch (f) {
        case PixelFormat::kIndex8:
            return decodePixels<PixelFormat::kIndex8>(r, t, width, runLength, p);
        case PixelFormat::kBgr555:
            return decodePixels<PixelFormat::kBgr555>(r, t, width, runLength, p);
        case PixelFormat::kBgr24:
            return decodePixels<PixelFormat::kBgr24>(r, t, width, runLength, p);
        case PixelFormat::kBgra32:
            return decodePixels<PixelFormat::kBgra32>(r, t, width, runLength, p);
        case PixelFormat::kGray8:
            return decodePixels<PixelFormat::kGray8>(r, t, width, runLength, p);
        case PixelFormat::kGrayAlpha16:
            return decodePixels<PixelFormat::kGrayAlpha16>(r, t, width, runLength, p);
    }
    return kErrUnsupportedPicture;
}

// Which decoder a header asks for; false for kinds and depths we do not read.
// Depth 15 true colour stays refused as it always was.
bool pixelFormatOf(const TargaHeader& h, PixelFormat* f) {
    switch (h.imageType & ~kRunLengthBit) {
        case kColourMapped:
            *f = PixelFormat::kIndex8;
            return h.depth == 8 && h.mapType == 1 &&
                   (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 ||
                    h.mapEntryBits == 32);
        case kTrueColour:
            if (h.depth == 16)
                *f = PixelFormat::kBgr555;
            else if (h.depth == 24)
                *f = PixelFormat::kBgr24;
            else if (h.depth == 32)
                *f = PixelFormat::kBgra32;
            else
                return false;
            return true;
        case kGrayscale:
            if (h.depth == 8)
                *f = PixelFormat::kGray8;
            else if (h.depth == 16)
                *f = PixelFormat::kGrayAlpha16;
            else
                return false;
            return true;
    }
    return false;
}

size_t mapEntryBytes(uint8_t bits) { return (size_t(bits) + 7) / 8; }

// The colour map sits after the image ID. Entries are numbered from mapFirst;
// an index with no entry reads as opaque black. False when the file ends first.
bool readPalette(ByteReader& r, const TargaHeader& h, Palette* p) {
    size_t entryBytes = mapEntryBytes(h.mapEntryBits);
    ByteReader map = takeChunk(r, size_t(h.mapLength) * entryBytes);
    if (map.failed) return false;
    for (int i = 0; i < 256; ++i) {
        uint8_t* d = p->rgba[i];
        d[0] = d[1] = d[2] = 0;
        d[3] = 255;
        if (i < h.mapFirst || i - h.mapFirst >= h.mapLength) continue;
        const uint8_t* s = map.cur + size_t(i - h.mapFirst) * entryBytes;
        if (entryBytes == 2)
            bgr555(s, d);
        else if (entryBytes == 3)
            Format<PixelFormat::kBgr24>::put(s, d, nullptr);
        else
            Format<PixelFormat::kBgra32>::put(s, d, nullptr);
    }
    return true;
}

// The least number of file bytes that can hold `count` pixels: raw data is
// exact; run-length data needs one header and one value per 128 pixels.
size_t leastPixelBytes(size_t count, size_t pixelBytes, bool runLength) {
    if (!runLength) return count * pixelBytes;
    return (count + 127) / 128 * (1 + pixelBytes);
}

void mirrorRows(uint8_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* a = row + size_t(x) * 4;
            uint8_t* b = row + size_t(width - 1 - x) * 4;
            uint8_t t[4];
            memcpy(t, a, 4);
            memcpy(a, b, 4);
            memcpy(b, t, 4);
        }
    }
}

void clearPixels(Image* image) {
    image->pixels = nullptr;
    image->width = 0;
    image->height = 0;
}

}  // namespace

int decodeTarga(Image* image, const uint8_t* bytes, size_t size, Report*) {
    if (!image) return kErrMissing;
    clearPixels(image);
    ByteReader r = makeReader(bytes, size);
    TargaHeader h;
    if (!readHeader(r, &h)) return kErrGeneral;
    image->bitsPerPixel = h.depth;
    PixelFormat format;
    if (!pixelFormatOf(h, &format)) return kErrUnsupportedPicture;
    if (h.width == 0 || h.height == 0) return kErrUnsupportedPicture;
    if (!skip(r, h.idLength)) return kErrGeneral;

    Palette palette;
    if (format == PixelFormat::kIndex8) {
        if (!readPalette(r, h, &palette)) return kErrGeneral;
    } else if (h.mapType == 1 && !skip(r, size_t(h.mapLength) * mapEntryBytes(h.mapEntryBits))) {
        return kErrGeneral;
    }

    bool runLength = h.imageType & kRunLengthBit;
    size_t count = size_t(h.width) * h.height;  // at most 2^32 - 2^17 + 1
    if (remaining(r) < leastPixelBytes(count, h.depth / 8, runLength)) return kErrGeneral;
    // Every pixel is written before the picture is handed out, so the buffer
    // needs no clearing.
    uint8_t* pixels = count <= kMaxTrackedBlock / 4 ? trackedUnclearedArray<uint8_t>(count * 4) : nullptr;
    if (!pixels) return kErrMemory;

    RowTarget target{pixels, size_t(h.width) * 4, h.height, (h.descriptor & kTopToBottom) != 0};
    int status = decodeAs(format, r, target, h.width, runLength, &palette);
    if (status != kOk) {
        trackedFree(pixels);
        return status;
    }
    if (h.descriptor & kRightToLeft) mirrorRows(pixels, h.width, h.height);
    image->pixels = pixels;
    image->width = h.width;
    image->height = h.height;
    return kOk;
}

int readTarga(Image* image, const ImageRequest& request) {
    return readImageFile(image, request, decodeTarga, false);
}
