// PNG reader over libpng, decoding from the loaded bytes in memory. Every
// colour type and depth (grey, grey + alpha, palette, RGB, RGBA; 1 to 16 bits;
// interlaced or not) is expanded to R, G, B, A bytes, 16-bit samples keeping
// their high byte. Library errors come back through setjmp/longjmp; the
// decoder context lives in a tracked block so what it holds survives the jump.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

struct PngSource {
    const uint8_t* cur;
    const uint8_t* end;
};

struct PngDecode {
    png_structp png;
    png_infop info;
    PngSource source;
    uint8_t* pixels;
    png_bytep* rows;
};

// Reading past the end of the bytes is a library error, never a read outside them.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > size_t(source->end - source->cur)) png_error(png, "file cut short");
    memcpy(out, source->cur, length);
    source->cur += length;
}

// Warnings (unknown chunks, bad CRCs in ancillary chunks) do not stop a picture.
void ignoreWarning(png_structp, png_const_charp) {}

// The error comes back as a status and one log line of our own; libpng's
// default handler would print it to standard error first.
void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Deflate expands a byte to at most about 1032 bytes: a file whose claimed
// rows could never come out of its size is refused before any allocation.
bool sizePlausible(png_uint_32 width, png_uint_32 height, int bitDepth, int channels, size_t fileSize) {
    double rowBytes = (double(width) * bitDepth * channels + 7) / 8 + 1;
    return rowBytes * double(height) <= 1100.0 * double(fileSize) + 65536.0;
}

void requestRgba(png_structp png, png_infop info) {
    int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

int decodeWithLibrary(PngDecode* d, Image* image, size_t size) {
    png_structp png = d->png;
    png_infop info = d->info;
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0) return kErrGeneral;
    if (!sizePlausible(width, height, png_get_bit_depth(png, info), png_get_channels(png, info), size))
        return kErrGeneral;
    size_t count = size_t(width) * size_t(height);
    if (count > kMaxTrackedBlock / 4) return kErrMemory;
    requestRgba(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return kErrGeneral;
    d->pixels = trackedArray<uint8_t>(count * 4);
    d->rows = trackedArray<png_bytep>(height);
    if (!d->pixels || !d->rows) return kErrMemory;
    // Row 0 of the file is the top of the picture; ours is the bottom.
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + size_t(height - 1 - y) * width * 4;
    png_read_image(png, d->rows);
    png_read_end(png, nullptr);
    image->width = int(width);
    image->height = int(height);
    return kOk;
}

}  // namespace

int decodePng(Image* image, const uint8_t* bytes, size_t size, Report* report) {
    if (!image) return kErrMissing;
    image->pixels = nullptr;
    image->width = image->height = 0;
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        reportError(report, "Error : %s is not a PNG file !", image->path.c_str());
        return kErrGeneral;
    }
    PngDecode* d = trackedArray<PngDecode>(1);
    if (!d) return kErrMemory;
    d->source = PngSource{bytes, bytes + size};
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    if (d->png) d->info = png_create_info_struct(d->png);
    int status = kErrMemory;
    if (d->png && d->info) {
        if (setjmp(png_jmpbuf(d->png)) == 0) {
            png_set_read_fn(d->png, &d->source, readFromMemory);
            status = decodeWithLibrary(d, image, size);
        } else {
            status = kErrGeneral;
        }
    }
    png_destroy_read_struct(d->png ? &d->png : nullptr, d->info ? &d->info : nullptr, nullptr);
    if (status == kOk) {
        image->pixels = d->pixels;
        image->bitsPerPixel = 32;
    } else {
        if (status == kErrGeneral)
            reportError(report, "Error while decompressing PNG image with %s !", image->path.c_str());
        trackedFree(d->pixels);
        image->width = image->height = 0;
    }
    trackedFree(d->rows);
    trackedFree(d);
    return status;
}

int readPng(Image* image, const ImageRequest& request) {
    return readImageFile(image, request, decodePng, true);
}
