// A frame is encoded whole and goes out in one write.
#include "player/frame_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/status.h"
#include "image/targa_writer.h"

int writeFrameTarga(const char* path, const uint8_t* bgr, int width, int height) {
    if (!path || !bgr) return kErrMissing;
    const size_t size = targaFileSize(width, height, 24);
    if (size == 0) return kErrMissing;
    std::vector<uint8_t> bytes(size);
    encodeTarga(bytes.data(), bgr, width, height, 24);
    FILE* file = fopen(path, "wb");
    if (!file) return kErrWrite;
    bool ok = fwrite(bytes.data(), 1, size, file) == size;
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
    return kOk;
}
