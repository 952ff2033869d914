// Picture writers: uncompressed true-colour Targa (through the player's own
// Targa writer) and baseline JPEG. Pictures arrive top row first; a Targa is
// written bottom row first (descriptor origin bit clear), the order every
// Targa reader takes without flipping.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

#include "authoring/authoring.h"
#include "image/targa_writer.h"

namespace authoring {

Bytes writeTarga(const Picture& picture, int bitsPerPixel) {
    const int w = picture.width, h = picture.height;
    const size_t size = targaFileSize(w, h, bitsPerPixel);
    if (size == 0 || picture.rgba.size() != size_t(w) * size_t(h) * 4) return {};
    // The file's order: blue, green, red (, alpha), bottom row first.
    const size_t pixelBytes = size_t(bitsPerPixel / 8);
    Bytes pixels;
    pixels.reserve(size - kTargaHeaderSize);
    for (int row = h - 1; row >= 0; --row) {
        const uint8_t* p = &picture.rgba[size_t(row) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            pixels.push_back(p[2]);
            pixels.push_back(p[1]);
            pixels.push_back(p[0]);
            if (pixelBytes == 4) pixels.push_back(p[3]);
        }
    }
    Bytes file(size);
    encodeTarga(file.data(), pixels.data(), w, h, bitsPerPixel);
    return file;
}

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf escape;
};

void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->escape, 1); }

}  // namespace

Bytes writeJpeg(const Picture& picture, int quality) {
    const int w = picture.width, h = picture.height;
    if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF) return {};
    if (picture.rgba.size() != size_t(w) * size_t(h) * 4) return {};
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // libjpeg reports failures by longjmp; everything the jump skips is plain data.
    if (setjmp(error.escape)) {
        jpeg_destroy_compress(&info);
        free(memory);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&picture.rgba[size_t(info.next_scanline) * size_t(w) * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(memory, memory + size);
    free(memory);
    return out;
}

}  // namespace authoring
