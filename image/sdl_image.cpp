// The other pictures LightWave reads, through SDL2_image: TIFF (through
// libtiff), BMP and PCX (PNG and JPEG files under such names go to the
// player's own decoders), decoded
// from memory and turned into the player's R, G, B, A rows, bottom row first;
// IFF ILBM and PBM go to the reader of our own (ilbm.cpp). A picture of one
// of these kinds was never read by the original player: its name gave it an
// empty texture. So one that cannot be read still refuses nothing: it stays
// an empty texture, with a warning.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

constexpr int kMaxSide = 16384;
// The library allocates a picture's surface from the size its header
// claims, before it reads a pixel: a few damaged bytes must not make it ask
// for gigabytes. Larger than any texture the player draws anyway.
constexpr uint64_t kMaxLibraryPixels = uint64_t(8192) * 8192;

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// The first picture's width and height in a TIFF file's first directory.
bool tiffSize(const uint8_t* b, size_t size, uint64_t* w, uint64_t* h) {
    bool little = b[0] == 'I';
    auto u16 = [&](size_t at) { return little ? le16(b + at) : be16(b + at); };
    auto u32 = [&](size_t at) { return little ? le32(b + at) : be32(b + at); };
    size_t ifd = u32(4);
    if (ifd < 8 || ifd > size - 2) return false;
    size_t entries = u16(ifd);
    *w = *h = 0;
    for (size_t i = 0; i < entries; ++i) {
        size_t at = ifd + 2 + i * 12;
        if (at + 12 > size) return false;
        uint32_t tag = u16(at), type = u16(at + 2);
        uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256) *w = value;
        if (tag == 257) *h = value;
    }
    return *w && *h;
}

// Which kinds go to the library, with the size their header gives: BMP,
// PCX and TIFF, the kinds LightWave reads that this player does not read
// itself. Everything else is refused unread.
bool librarySize(const uint8_t* b, size_t size, uint64_t* w, uint64_t* h) {
    if (size >= 26 && b[0] == 'B' && b[1] == 'M') {
        bool core = le32(b + 14) == 12;
        *w = core ? le16(b + 18) : uint64_t(std::abs(int64_t(int32_t(le32(b + 18)))));
        *h = core ? le16(b + 20) : uint64_t(std::abs(int64_t(int32_t(le32(b + 22)))));
        return true;
    }
    if (size >= 128 && b[0] == 0x0A && b[2] <= 1) {
        *w = uint64_t(le16(b + 8)) - le16(b + 4) + 1;
        *h = uint64_t(le16(b + 10)) - le16(b + 6) + 1;
        return le16(b + 8) >= le16(b + 4) && le16(b + 10) >= le16(b + 6);
    }
    if (size >= 8 && (memcmp(b, "II*\0", 4) == 0 || memcmp(b, "MM\0*", 4) == 0))
        return tiffSize(b, size, w, h);
    return false;
}

// Whether any pixel shows through: the texture keeps an alpha channel then.
bool hasAlpha(const uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (pixels[i * 4 + 3] != 255) return true;
    return false;
}

bool isTiff(const uint8_t* bytes, size_t size) {
    return size >= 4 && (memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0);
}

// libtiff hands a picture with alpha over premultiplied by it (a stored
// unassociated alpha included); the player keeps colours as stored, which
// drawing then mixes by their alpha. Exact to a step of 255 / (2 alpha).
void unpremultiply(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        if (p[3] == 255 || p[3] == 0) continue;
        for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255, (p[k] * 255 + p[3] / 2) / p[3]));
    }
}

int decodeWithSdl(Image* image, const uint8_t* bytes, size_t size, Report* report) {
    uint64_t w = 0, h = 0;
    if (!librarySize(bytes, size, &w, &h) || w == 0 || h == 0 || w * h > kMaxLibraryPixels) {
        reportError(report, "Error : %s is not a picture this player reads !", image->path.c_str());
        return kErrGeneral;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!decoded) {
        reportError(report, "Error : %s is not a picture this player reads !", image->path.c_str());
        return kErrGeneral;
    }
    int status = kOk;
    SDL_Surface* rgba = nullptr;
    if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > kMaxSide || decoded->h > kMaxSide)
        status = kErrGeneral;
    else if (!(rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0)))
        status = kErrMemory;
    uint8_t* pixels = nullptr;
    if (status == kOk) {
        size_t row = size_t(rgba->w) * 4;
        pixels = trackedUnclearedArray<uint8_t>(row * size_t(rgba->h));
        if (!pixels) status = kErrMemory;
        for (int y = 0; pixels && y < rgba->h; ++y)
            memcpy(pixels + size_t(rgba->h - 1 - y) * row,
                   static_cast<uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch), row);
    }
    if (status == kOk) {
        image->pixels = pixels;
        image->width = rgba->w;
        image->height = rgba->h;
        size_t count = size_t(rgba->w) * size_t(rgba->h);
        image->bitsPerPixel = hasAlpha(pixels, count) ? 32 : 24;
        if (image->bitsPerPixel == 32 && isTiff(bytes, size)) unpremultiply(pixels, count);
    } else if (status == kErrGeneral) {
        reportError(report, "Error while reading %s !", image->path.c_str());
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(decoded);
    return status;
}

}  // namespace

int decodeLibraryPicture(Image* image, const uint8_t* bytes, size_t size, Report* report) {
    if (!image) return kErrMissing;
    image->pixels = nullptr;
    image->width = image->height = 0;
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) {
        reportError(report, "Error : %s is not a picture this player reads !", image->path.c_str());
        return kErrGeneral;
    }
    if (isIlbm(bytes, size)) return decodeIlbm(image, bytes, size, report);
    // PNG and JPEG under another name: the player's own decoders.
    if (size >= 8 && memcmp(bytes, "\x89PNG", 4) == 0) return decodePng(image, bytes, size, report);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJpeg(image, bytes, size, report);
    return decodeWithSdl(image, bytes, size, report);
}

int readLibraryPicture(Image* image, const ImageRequest& request) {
    int status = readImageFile(image, request, decodeLibraryPicture, false);
    if (status == kOk || status == kErrMemory) return status;
    // Nothing refused for a kind the original player never read: an empty
    // texture, as it had, and a warning.
    trackedFree(image->pixels);
    image->pixels = nullptr;
    image->width = image->height = 0;
    reportWarning(request.report, "Warning : %s can not be read, it is drawn as an empty texture !",
                  image->path.c_str());
    return kOk;
}

void startLibraryCodecs(ImageCodecs* codecs) {
    // Loading libtiff is SDL2_image's own lazy step, and the library's state
    // is the process's: done once, before any loading thread asks for a
    // picture, however many codec tables are started and on which threads.
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted, [] { IMG_Init(IMG_INIT_TIF); });
    for (const char* name : {"IFF", "LBM", "TIF", "BMP", "PCX"})
        registerCodec(codecs, name, readLibraryPicture);
}
