// The header is built field by field in little-endian order; the pixels are
// copied as they are, since the callers hand them over in the file's layout.
#include "image/targa_writer.h"

#include <cassert>
#include <cstring>

namespace {

constexpr uint8_t kUncompressedTrueColour = 2;
constexpr int kMaxSide = 0xFFFF;

void putU2le(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

}  // namespace

size_t targaFileSize(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return 0;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
    return kTargaHeaderSize + size_t(width) * size_t(height) * size_t(bitsPerPixel / 8);
}

void encodeTarga(uint8_t* file, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    const size_t size = targaFileSize(width, height, bitsPerPixel);
    assert(file && pixels && size > 0 && "encodeTarga needs a picture the format holds");
    memset(file, 0, kTargaHeaderSize);
    file[2] = kUncompressedTrueColour;
    putU2le(file + 12, width);
    putU2le(file + 14, height);
    file[16] = uint8_t(bitsPerPixel);
    // The descriptor: the alpha bits per pixel; origin bits clear (bottom left).
    file[17] = bitsPerPixel == 32 ? 8 : 0;
    memcpy(file + kTargaHeaderSize, pixels, size - kTargaHeaderSize);
}
