// The header and the "FRAME" lines are text; the planes go out in one write per
// frame. Standard output is swapped for standard error while a stream owns it
// because the particle set-up and other libraries print there.
#include "player/video_writer.h"

#include <unistd.h>

#include <cstring>

#include "base/status.h"

std::string y4mHeader(int width, int height, int fps) {
    char text[96];
    snprintf(text, sizeof text, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", width, height, fps);
    return text;
}

void rgbToYcbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    // BT.601, Y in 16..235 and Cb, Cr in 16..240, each rounded to nearest:
    // the results stay inside those ranges for every input, so no clamping.
    const float R = r, G = g, B = b;
    *y = uint8_t(16.5f + (65.481f * R + 128.553f * G + 24.966f * B) / 255.0f);
    *cb = uint8_t(128.5f + (-37.797f * R - 74.203f * G + 112.0f * B) / 255.0f);
    *cr = uint8_t(128.5f + (112.0f * R - 93.786f * G - 18.214f * B) / 255.0f);
}

namespace {
bool writeAll(FILE* file, const void* data, size_t size) { return fwrite(data, 1, size, file) == size; }
}  // namespace

namespace {
int startStream(VideoStream* video, int width, int height, int fps) {
    video->width = width;
    video->height = height;
    video->planes.resize(size_t(width) * size_t(height) * 3);
    std::string header = y4mHeader(width, height, fps);
    return writeAll(video->file, header.data(), header.size()) ? kOk : kErrWrite;
}
}  // namespace

int videoAttach(VideoStream* video, FILE* file, int width, int height, int fps) {
    if (!video || !file) return kErrMissing;
    if (width < 1 || height < 1 || fps < 1) return kErrBadValue;
    *video = VideoStream();
    video->file = file;
    video->borrowed = true;
    return startStream(video, width, height, fps);
}

int videoOpen(VideoStream* video, const char* path, int width, int height, int fps) {
    if (!video || !path) return kErrMissing;
    if (width < 1 || height < 1 || fps < 1) return kErrBadValue;
    *video = VideoStream();
    if (strcmp(path, "-") == 0) {
        fflush(stdout);
        int fd = dup(STDOUT_FILENO);
        if (fd < 0) return kErrWrite;
        video->file = fdopen(fd, "wb");
        if (!video->file) {
            close(fd);
            return kErrWrite;
        }
        dup2(STDERR_FILENO, STDOUT_FILENO);
        video->toStandardOutput = true;
    } else {
        video->file = fopen(path, "wb");
        if (!video->file) return kErrWrite;
    }
    return startStream(video, width, height, fps);
}

int videoWriteFrame(VideoStream* video, const uint8_t* rgb) {
    if (!video || !video->file || !rgb) return kErrWrite;
    size_t w = size_t(video->width), h = size_t(video->height), plane = w * h;
    uint8_t* y = video->planes.data();
    uint8_t* cb = y + plane;
    uint8_t* cr = cb + plane;
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* source = rgb + (h - 1 - row) * w * 3;  // the top row is the last one read
        size_t at = row * w;
        for (size_t x = 0; x < w; ++x, source += 3)
            rgbToYcbcr(source[0], source[1], source[2], &y[at + x], &cb[at + x], &cr[at + x]);
    }
    static const char kFrame[] = "FRAME\n";
    bool ok = writeAll(video->file, kFrame, sizeof kFrame - 1) && writeAll(video->file, y, plane * 3);
    return ok ? kOk : kErrWrite;
}

int videoClose(VideoStream* video) {
    if (!video || !video->file) return kOk;
    bool ok = fflush(video->file) == 0;
    if (video->toStandardOutput) {
        fflush(stdout);
        dup2(fileno(video->file), STDOUT_FILENO);
    }
    if (!video->borrowed && fclose(video->file) != 0) ok = false;
    *video = VideoStream();
    return ok ? kOk : kErrWrite;
}
