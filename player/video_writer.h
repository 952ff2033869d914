// Frames of the headless render mode as one YUV4MPEG2 stream, the plain video
// format every encoder reads from a file or a pipe: a text header, then per
// frame the line "FRAME" and the Y, Cb and Cr planes at full resolution
// (4:4:4), rows top first. Colours are converted with the BT.601 studio-range
// matrix, what readers assume when the header names none.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct VideoStream {
    FILE* file = nullptr;
    bool toStandardOutput = false;
    bool borrowed = false;  // the file belongs to the caller (an encoder's pipe)
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes;  // Y, Cb, Cr of one frame
};

// "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C444\n".
std::string y4mHeader(int width, int height, int fps);
// One RGB colour as studio-range BT.601 Y, Cb, Cr.
void rgbToYcbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr);

// Opens `path` ("-": standard output) and writes the header. While a stream
// goes to standard output, anything else the program prints there goes to
// standard error instead, so that the pipe carries nothing but the video.
// kOk, kErrBadValue for a bad size or rate, kErrWrite when the file cannot be
// written.
int videoOpen(VideoStream* video, const char* path, int width, int height, int fps);
// Writes the stream into `file`, which stays the caller's: videoClose flushes
// it and leaves it open. kOk, kErrBadValue or kErrWrite as videoOpen.
int videoAttach(VideoStream* video, FILE* file, int width, int height, int fps);
// `rgb` holds width x height pixels of R, G, B, rows packed, bottom row first
// (as glReadPixels gives them). kOk or kErrWrite.
int videoWriteFrame(VideoStream* video, const uint8_t* rgb);
// Flushes and closes; standard output is given back. kOk, or kErrWrite when the last
// bytes could not be written.
int videoClose(VideoStream* video);
