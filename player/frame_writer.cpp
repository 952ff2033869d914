// A frame is encoded whole and goes out in one write.
#include "player/frame_writer.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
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

namespace {
// libpng reports errors through longjmp; nothing with a destructor lives in
// the function that sets the jump point.
bool writePngRows(FILE* file, const uint8_t* rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Frames are written often and read once: light compression keeps a long
    // render from spending its time in zlib.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = size_t(width) * 3;
    for (int row = height - 1; row >= 0; --row)  // the picture's rows are bottom first
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(row) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int makeOneFolder(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kOk : kErrWrite;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return kErrWrite;
    return kOk;
}
}  // namespace

int writeFramePng(const char* path, const uint8_t* rgb, int width, int height) {
    if (!path || !rgb) return kErrMissing;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return kErrMissing;
    FILE* file = fopen(path, "wb");
    if (!file) return kErrWrite;
    bool ok = writePngRows(file, rgb, width, height);
    if (fclose(file) != 0) ok = false;
    return ok ? kOk : kErrWrite;
}

std::string frameFileName(const char* folder, int index, const char* extension) {
    std::string name = folder ? folder : ".";
    if (name.empty()) name = ".";
    if (name.back() != '/') name += '/';
    char file[32];
    snprintf(file, sizeof file, "frame_%05d.%.4s", index, extension ? extension : "tga");
    return name + file;
}

int makeFrameFolder(const char* folder) {
    if (!folder || !*folder) return kErrWrite;
    // Each folder on the way down, as mkdir -p makes them.
    std::string path = folder;
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (path[at - 1] != '/' && makeOneFolder(path.substr(0, at)) != 0) return kErrWrite;
    return makeOneFolder(path);
}

int makeParentFolders(const char* path) {
    if (!path) return kErrWrite;
    std::string parent = path;
    size_t slash = parent.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return kOk;
    return makeFrameFolder(parent.substr(0, slash).c_str());
}
