// JPEG reader over libjpeg-turbo's version 62 interface, decoding from the
// loaded bytes in memory. Library errors come back through setjmp/longjmp;
// after the jump only values that were fixed before setjmp, or that live in
// the decoder context, are used. Every scanline is written inside its own row
// of the width x height x 4 buffer, whatever component count the file has.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t undeclared
// clang-format on

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

struct JpegErrorManager {
    jpeg_error_mgr standard;  // first, so the library's pointer is also ours
    jmp_buf jump;
};

// The library's message goes to standard error through its own routine, then
// decoding unwinds to the jump point instead of ending the program.
void jumpOnError(j_common_ptr info) {
    info->err->output_message(info);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    uint8_t* pixels;
    bool created;
};

// Adobe's CMYK files store the inks inverted (255 = no ink); others store
// them plainly. Either way the light left is (1 - c)(1 - k) per channel.
inline uint8_t lightLeft(unsigned ink, unsigned black, bool inverted) {
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    unsigned t = ink * black + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

void cmykRowToRgba(const uint8_t* src, uint8_t* dst, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = lightLeft(src[0], src[3], inverted);
        dst[1] = lightLeft(src[1], src[3], inverted);
        dst[2] = lightLeft(src[2], src[3], inverted);
        dst[3] = 255;
    }
}

// Colour and grayscale files decode straight to R, G, B, 255 (grayscale as
// R = G = B); CMYK and YCCK come out as CMYK and are converted here.
bool chooseOutput(jpeg_decompress_struct* info, bool* cmyk) {
    *cmyk = false;
    switch (info->jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            info->out_color_space = JCS_EXT_RGBA;
            return true;
        case JCS_CMYK:
        case JCS_YCCK:
            info->out_color_space = JCS_CMYK;
            *cmyk = true;
            return true;
        default:
            return false;
    }
}

// Scanline n (0 = top of the picture) lands in buffer row height - 1 - n.
int decodeRows(JpegDecode* d, bool cmyk) {
    jpeg_decompress_struct* info = &d->info;
    size_t rowBytes = size_t(info->output_width) * 4;
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk)
        cmykRow = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                             info->output_width * 4, 1);
    auto bufferRow = [&](JDIMENSION scanline) {
        return d->pixels + size_t(info->output_height - 1 - scanline) * rowBytes;
    };
    if (cmyk) {
        while (info->output_scanline < info->output_height) {
            uint8_t* row = bufferRow(info->output_scanline);
            if (jpeg_read_scanlines(info, cmykRow, 1) != 1) break;
            cmykRowToRgba(cmykRow[0], row, info->output_width, info->saw_Adobe_marker);
        }
    } else {
        // Several rows a call: the library then hands over a whole row group
        // of its upsampler at once instead of buffering it.
        constexpr JDIMENSION kRowsPerCall = 16;
        JSAMPROW rows[kRowsPerCall];
        while (info->output_scanline < info->output_height) {
            JDIMENSION n = std::min(kRowsPerCall, info->output_height - info->output_scanline);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = bufferRow(info->output_scanline + i);
            if (jpeg_read_scanlines(info, rows, n) == 0) break;
        }
    }
    // The buffer is not cleared beforehand: rows a decoder that stopped early
    // never reached (buffer rows 0 up to here) are cleared now.
    size_t unread = info->output_height - info->output_scanline;
    memset(d->pixels, 0, unread * rowBytes);
    return kOk;
}

// Everything that touches the library; returns through the jump point on any
// library error with the decoder context holding what must be released.
int decodeWithLibrary(JpegDecode* d, Image* image, const uint8_t* bytes, size_t size, Report* report) {
    jpeg_decompress_struct* info = &d->info;
    jpeg_create_decompress(info);
    d->created = true;
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    bool cmyk = false;
    if (!chooseOutput(info, &cmyk)) {
        reportError(report, "Error while decompressing JPEG image with %s !", image->path.c_str());
        return kErrGeneral;
    }
    // A header can claim 65500 x 65500 in a few bytes: refuse a picture whose
    // pixels could never be held before the library sizes its own buffers.
    size_t count = size_t(info->image_width) * info->image_height;
    if (count > kMaxTrackedBlock / 4) return kErrMemory;
    // Huffman coding spends at least one bit on every 8 x 8 block, so a
    // complete file holds at least one byte per 512 pixels. A 700-byte file
    // claiming 30000 x 8000 would otherwise take a gigabyte of grey padding.
    // Arithmetic coding can go below a bit per block and is left alone.
    if (!info->arith_code && count / 1024 > size + 64) {
        reportError(report, "Error while decompressing JPEG image with %s !", image->path.c_str());
        return kErrGeneral;
    }
    jpeg_start_decompress(info);
    count = size_t(info->output_width) * info->output_height;
    d->pixels = count <= kMaxTrackedBlock / 4 ? trackedUnclearedArray<uint8_t>(count * 4) : nullptr;
    if (!d->pixels) return kErrMemory;
    image->width = int(info->output_width);
    image->height = int(info->output_height);
    decodeRows(d, cmyk);
    jpeg_finish_decompress(info);
    return kOk;
}

}  // namespace

int decodeJpeg(Image* image, const uint8_t* bytes, size_t size, Report* report) {
    if (!image) return kErrMissing;
    image->pixels = nullptr;
    image->width = image->height = 0;
    // Fields written between setjmp and longjmp (pixels, created) are read
    // after the jump, so the context lives in memory, never in registers.
    JpegDecode* d = trackedArray<JpegDecode>(1);
    if (!d) return kErrMemory;
    d->info.err = jpeg_std_error(&d->error.standard);
    d->error.standard.error_exit = jumpOnError;

    int status = kErrGeneral;
    if (setjmp(d->error.jump) == 0) {
        status = decodeWithLibrary(d, image, bytes, size, report);
    } else {
        reportError(report, "Error while decompressing JPEG image with %s !", image->path.c_str());
        status = kErrGeneral;
    }
    if (d->created) jpeg_destroy_decompress(&d->info);
    if (status == kOk) {
        image->pixels = d->pixels;
        image->bitsPerPixel = 32;
    } else {
        trackedFree(d->pixels);
        image->width = image->height = 0;
    }
    trackedFree(d);
    return status;
}

int readJpeg(Image* image, const ImageRequest& request) {
    return readImageFile(image, request, decodeJpeg, true);
}
