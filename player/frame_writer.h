// Frames of the headless render mode as uncompressed 24-bit Targa files
// (image/targa_writer.h): an 18-byte header and the rows bottom first, blue,
// green, red per pixel, with nothing after them.
#pragma once
#include <cstdint>
#include <string>

// `bgr` holds width x height pixels of 3 bytes, rows packed, bottom row first.
// Returns kOk, kErrMissing for a missing picture or a size the format cannot
// hold (each side 1 to 65535), kErrWrite when the file cannot be written.
int writeFrameTarga(const char* path, const uint8_t* bgr, int width, int height);
// "DIR/frame_00042.tga" for frame 42 of `folder`.
std::string frameFileName(const char* folder, int index);
// Creates `folder` when it does not exist (its parent must). kOk, or kErrWrite.
int makeFrameFolder(const char* folder);
