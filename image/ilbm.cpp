// IFF ILBM pictures, the format LightWave wrote by default for years, and the
// chunky PBM form: planar rows of up to 8 planes through the colour map
// (CMAP), extra-half-brite (CAMG 0x80), hold-and-modify with 6 or 8 planes
// (CAMG 0x800), deep pictures of 24 planes (RGB) and 32 planes (RGBA), each
// row of each plane uncompressed or ByteRun1, with a mask plane or a
// transparent colour. Written here rather than taken from SDL2_image, whose
// reader pads every row to 16 pixels, shifts HAM values instead of scaling
// them and misreads masked pictures (checked against netpbm's own ILBM
// writer and reader). Every read is bounded by its chunk; a body too short
// for the picture is refused.
#include <cstring>
#include <vector>

#include "base/status.h"
#include "data/byte_reader.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kCamgHam = 0x800;
constexpr uint32_t kCamgEhb = 0x80;

constexpr uint32_t id4(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

struct Header {
    uint32_t width = 0, height = 0;
    int planes = 0;
    int masking = 0;      // 0 none, 1 mask plane, 2 transparent colour, 3 lasso
    int compression = 0;  // 0 none, 1 ByteRun1
    uint32_t transparent = 0;
};

struct Picture {
    Header header;
    bool chunky = false;  // PBM: one byte per pixel
    bool seenHeader = false;
    std::vector<uint8_t> colours;  // CMAP, RGB triples
    uint32_t camg = 0;
    ByteReader body{};
    bool seenBody = false;
};

// One row of one plane, unpacked: ByteRun1 runs may not cross into the next.
bool unpackRow(ByteReader& r, int compression, uint8_t* out, size_t length) {
    if (compression == 0) {
        if (remaining(r) < length) return false;
        memcpy(out, r.cur, length);
        r.cur += length;
        return true;
    }
    size_t done = 0;
    while (done < length) {
        if (atEnd(r)) return false;
        int8_t n = int8_t(readU1(r));
        if (n >= 0) {
            size_t count = size_t(n) + 1;
            if (count > length - done || remaining(r) < count) return false;
            memcpy(out + done, r.cur, count);
            r.cur += count;
            done += count;
        } else if (n != -128) {
            size_t count = size_t(1 - n);
            if (count > length - done || atEnd(r)) return false;
            memset(out + done, readU1(r), count);
            done += count;
        }
    }
    return true;
}

bool readHeader(ByteReader body, Header* h) {
    h->width = readU2be(body);
    h->height = readU2be(body);
    skip(body, 4);  // position
    h->planes = readU1(body);
    h->masking = readU1(body);
    h->compression = readU1(body);
    readU1(body);
    h->transparent = readU2be(body);
    return !body.failed;
}

bool readChunks(ByteReader r, Picture* p) {
    if (readU4be(r) != id4("FORM")) return false;
    ByteReader form = takeChunk(r, readU4be(r));
    form.failed = false;
    uint32_t type = readU4be(form);
    if (type != id4("ILBM") && type != id4("PBM ")) return false;
    p->chunky = type == id4("PBM ");
    while (remaining(form) >= 8) {
        uint32_t id = readU4be(form);
        uint32_t length = readU4be(form);
        ByteReader chunk = takeChunk(form, length);
        chunk.failed = false;
        if (length % 2 && !atEnd(form)) readU1(form);
        if (id == id4("BMHD")) {
            p->seenHeader = readHeader(chunk, &p->header);
        } else if (id == id4("CMAP")) {
            p->colours.assign(chunk.cur, chunk.cur + remaining(chunk) / 3 * 3);
        } else if (id == id4("CAMG")) {
            p->camg = readU4be(chunk);
        } else if (id == id4("BODY")) {
            p->body = chunk;
            p->seenBody = true;
        }
    }
    return p->seenHeader && p->seenBody;
}

bool plausible(const Picture& p) {
    const Header& h = p.header;
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) return false;
    if (h.compression > 1) return false;
    if (p.chunky) return h.planes == 8;
    return (h.planes >= 1 && h.planes <= 8) || h.planes == 24 || h.planes == 32;
}

struct Rgba {
    uint8_t c[4];
};

Rgba colourAt(const Picture& p, uint32_t index) {
    size_t count = p.colours.size() / 3;
    bool ehb = (p.camg & kCamgEhb) && p.header.planes == 6 && index >= 32 && index - 32 < count;
    uint32_t i = ehb ? index - 32 : index;
    if (i >= count) return Rgba{{0, 0, 0, 255}};
    const uint8_t* c = &p.colours[i * 3];
    if (ehb) return Rgba{{uint8_t(c[0] >> 1), uint8_t(c[1] >> 1), uint8_t(c[2] >> 1), 255}};
    return Rgba{{c[0], c[1], c[2], 255}};
}

// HAM: the top two bits of a pixel say whether its low bits pick a colour of
// the map (0) or modify the blue (1), red (2) or green (3) of the pixel
// before it; each row starts from colour 0. As the display hardware does
// (and netpbm's reader), a modification replaces the high bits of the
// component and keeps its low bits from the pixel before.
void hamRow(const Picture& p, const uint32_t* indices, Rgba* out) {
    int bits = p.header.planes - 2;
    uint32_t mask = (1u << bits) - 1;
    uint8_t low = uint8_t((1u << (8 - bits)) - 1);
    Rgba previous = colourAt(p, 0);
    for (uint32_t x = 0; x < p.header.width; ++x) {
        uint32_t value = indices[x] & mask, control = indices[x] >> bits;
        int component = control == 1 ? 2 : control == 2 ? 0 : 1;
        if (control == 0)
            previous = colourAt(p, value);
        else
            previous.c[component] = uint8_t(value << (8 - bits)) | (previous.c[component] & low);
        out[x] = previous;
    }
}

// The picture's rows, top first as the file stores them, into `pixels`
// bottom row first. False when the body ends before the picture does.
bool decodeBody(const Picture& p, uint8_t* pixels) {
    const Header& h = p.header;
    const uint32_t w = h.width;
    const size_t rowBytes = p.chunky ? (w + 1) & ~1u : ((w + 15) / 16) * 2;
    const int planes = p.chunky ? 1 : h.planes + (h.masking == 1 ? 1 : 0);
    std::vector<uint8_t> row(rowBytes * size_t(planes));
    std::vector<uint32_t> indices(w);
    std::vector<Rgba> colours(w);
    ByteReader r = p.body;
    bool ham = (p.camg & kCamgHam) && (h.planes == 6 || h.planes == 8);
    for (uint32_t y = 0; y < h.height; ++y) {
        for (int plane = 0; plane < planes; ++plane)
            if (!unpackRow(r, h.compression, &row[size_t(plane) * rowBytes], rowBytes)) return false;
        uint8_t* out = pixels + size_t(h.height - 1 - y) * w * 4;
        if (p.chunky) {
            for (uint32_t x = 0; x < w; ++x) indices[x] = row[x];
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t value = 0;
                for (int plane = 0; plane < h.planes; ++plane)
                    value |= uint32_t((row[size_t(plane) * rowBytes + x / 8] >> (7 - x % 8)) & 1) << plane;
                indices[x] = value;
            }
        }
        if (h.planes >= 24) {
            for (uint32_t x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    out[x * 4 + k] = k < h.planes / 8 ? uint8_t(indices[x] >> (8 * k)) : 255;
        } else {
            if (ham)
                hamRow(p, indices.data(), colours.data());
            else
                for (uint32_t x = 0; x < w; ++x) colours[x] = colourAt(p, indices[x]);
            for (uint32_t x = 0; x < w; ++x) {
                memcpy(out + x * 4, colours[x].c, 4);
                if (h.masking == 2 && indices[x] == h.transparent) out[x * 4 + 3] = 0;
            }
        }
        if (h.masking == 1 && !p.chunky) {
            const uint8_t* mask = &row[size_t(h.planes) * rowBytes];
            for (uint32_t x = 0; x < w; ++x)
                if (!((mask[x / 8] >> (7 - x % 8)) & 1)) out[x * 4 + 3] = 0;
        }
    }
    return true;
}

}  // namespace

bool isIlbm(const uint8_t* bytes, size_t size) {
    return bytes && size >= 12 && memcmp(bytes, "FORM", 4) == 0 &&
           (memcmp(bytes + 8, "ILBM", 4) == 0 || memcmp(bytes + 8, "PBM ", 4) == 0);
}

int decodeIlbm(Image* image, const uint8_t* bytes, size_t size, Report* report) {
    if (!image) return kErrMissing;
    image->pixels = nullptr;
    image->width = image->height = 0;
    Picture p;
    if (!isIlbm(bytes, size) || !readChunks(makeReader(bytes, size), &p) || !plausible(p)) {
        reportError(report, "Error : %s is not an IFF picture this player reads !", image->path.c_str());
        return kErrGeneral;
    }
    const Header& h = p.header;
    // A ByteRun1 pair unpacks to at most 128 bytes: a body that cannot hold
    // the picture even so is refused before anything is allocated for it.
    size_t rowBytes = p.chunky ? (h.width + 1) & ~1u : ((h.width + 15) / 16) * 2;
    size_t planes = p.chunky ? 1 : size_t(h.planes) + (h.masking == 1 ? 1 : 0);
    size_t packed = rowBytes * planes * h.height / (h.compression ? 64 : 1);
    if (packed > remaining(p.body) || size_t(h.height) > remaining(p.body)) {
        reportError(report, "Error while reading %s !", image->path.c_str());
        return kErrGeneral;
    }
    uint8_t* pixels = trackedUnclearedArray<uint8_t>(size_t(h.width) * size_t(h.height) * 4);
    if (!pixels) return kErrMemory;
    if (!decodeBody(p, pixels)) {
        trackedFree(pixels);
        reportError(report, "Error : %s is cut short !", image->path.c_str());
        return kErrGeneral;
    }
    image->pixels = pixels;
    image->width = int(h.width);
    image->height = int(h.height);
    bool alpha = h.planes == 32 || h.masking == 1 || h.masking == 2;
    image->bitsPerPixel = alpha ? 32 : 24;
    return kOk;
}
