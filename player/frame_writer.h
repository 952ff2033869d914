// Frames of the headless render mode as uncompressed 24-bit Targa files
// (image/targa_writer.h): an 18-byte header and the rows bottom first, blue,
// green, red per pixel, with nothing after them; or as 8-bit RGB PNG files
// (rows top first, as PNG has them).
#pragma once
#include <cstdint>
#include <string>

// `bgr` holds width x height pixels of 3 bytes, rows packed, bottom row first.
// Returns kOk, kErrMissing for a missing picture or a size the format cannot
// hold (each side 1 to 65535), kErrWrite when the file cannot be written.
int writeFrameTarga(const char* path, const uint8_t* bgr, int width, int height);
// `rgb` holds width x height pixels of R, G, B, rows packed, bottom row first
// (as glReadPixels gives them). kOk, kErrMissing or kErrWrite as above.
int writeFramePng(const char* path, const uint8_t* rgb, int width, int height);
// "DIR/frame_00042.tga" for frame 42 of `folder` (`extension` "png" gives
// "DIR/frame_00042.png").
std::string frameFileName(const char* folder, int index, const char* extension = "tga");
// Creates `folder` and every missing folder above it. kOk, or kErrWrite when one
// cannot be made or a file stands in the way.
int makeFrameFolder(const char* folder);
// Creates the missing folders above the file `path`. kOk, or kErrWrite.
int makeParentFolders(const char* path);
