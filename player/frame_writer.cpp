// The header is built field by field in little-endian order; the pixel rows go
// out in one write since the buffer already has the file's layout.
#include "player/frame_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/status.h"

int writeFrameTarga(const char* path, const uint8_t* bgr, int width, int height) {
    if (!path || !bgr) return kErrMissing;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return kErrMissing;
    uint8_t header[kTargaHeaderSize] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = uint8_t(width & 0xFF);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height & 0xFF);
    header[15] = uint8_t(height >> 8);
    header[16] = 24;
    header[17] = 0;  // bottom-left origin, no alpha bits
    FILE* file = fopen(path, "wb");
    if (!file) return kErrWrite;
    size_t bytes = size_t(width) * size_t(height) * 3;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header && fwrite(bgr, 1, bytes, file) == bytes;
    if (fclose(file) != 0) ok = false;
    return ok ? kOk : kErrWrite;
}

std::string frameFileName(const char* folder, int index) {
    std::string name = folder ? folder : ".";
    if (name.empty()) name = ".";
    if (name.back() != '/') name += '/';
    char file[32];
    snprintf(file, sizeof file, "frame_%05d.tga", index);
    return name + file;
}

int makeFrameFolder(const char* folder) {
    if (!folder || !*folder) return kErrWrite;
    struct stat st;
    if (stat(folder, &st) == 0) return S_ISDIR(st.st_mode) ? kOk : kErrWrite;
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) return kErrWrite;
    return 0;
}
