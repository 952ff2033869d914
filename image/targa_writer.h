// The one Targa writer, for snapshots, --render frames and the content
// writers' pictures: uncompressed true colour (type 2), an 18-byte header with
// no identification field and no colour map, bottom-left origin, then the
// pixels as the file keeps them: blue, green, red (and alpha) per pixel, rows
// packed, bottom row first. Frames read back with GL_BGR already have that
// order, so they go out without a conversion.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kTargaHeaderSize = 18;

// Bytes of the whole file, or 0 when the format cannot hold the picture: a
// depth other than 24 or 32 bits, or a side outside 1..65535 (the header
// keeps 16-bit sizes).
size_t targaFileSize(int width, int height, int bitsPerPixel);

// Writes the whole file into `file`, which holds targaFileSize bytes: the
// header, then width x height pixels of bitsPerPixel / 8 bytes from `pixels`,
// in the file's order.
void encodeTarga(uint8_t* file, const uint8_t* pixels, int width, int height, int bitsPerPixel);
