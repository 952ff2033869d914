// Helpers shared by the image tests: small Targa and JPEG files built in
// memory, temporary files, and access to an independent decoder (stb_image)
// for comparing pixels.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t undeclared
// clang-format on

#include "data/memory.h"
#include "support/jpeg_encode.h"
#include "image/image.h"
#include "support/loading.h"
#include "base/log.h"

using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

inline Rgba pixelAt(const Image& image, int x, int y) {
    const uint8_t* p = image.pixels + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

inline std::vector<Rgba> allPixels(const Image& image) {
    std::vector<Rgba> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(pixelAt(image, x, y));
    return out;
}

// The 18-byte Targa header, fields little-endian.
struct TargaFields {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
};

inline void putU2(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t(v >> 8));
}

inline Bytes targaHeader(const TargaFields& f) {
    Bytes b = {f.idLength, f.mapType, f.imageType};
    putU2(b, f.mapFirst);
    putU2(b, f.mapLength);
    b.push_back(f.mapBits);
    putU2(b, 0);
    putU2(b, 0);
    putU2(b, f.width);
    putU2(b, f.height);
    b.push_back(f.depth);
    b.push_back(f.descriptor);
    return b;
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Decodes from an exactly sized heap copy, so any read past the end is seen
// by AddressSanitizer.
inline int decodeTargaCopy(Image* image, const Bytes& file, size_t length) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(length ? length : 1));
    if (length) memcpy(copy, file.data(), length);
    int status = decodeTarga(image, copy, length);
    free(copy);
    return status;
}

// A fresh temporary folder, removed with its files at the end of the test.
class TempFolder {
  public:
    // Digits only: loadImage lower-cases paths, so the folder name must
    // already be lower-case.
    TempFolder() {
        static int serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = "/tmp/zelvor-image-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
            if (mkdir(path_.c_str(), 0700) == 0) return;
        }
        ADD_FAILURE() << "cannot make a temporary folder";
    }
    ~TempFolder() {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(path_.c_str());
    }
    std::string file(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        std::string p = file(name);
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return p;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

inline Bytes readWholeFile(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

// Pixels of another decoder, converted to our layout (bottom row first, RGBA).
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // bottom row first
    bool ok() const { return width > 0 && height > 0; }
    Rgba at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Reference stbDecode(const Bytes& file);            // image_stb.cpp
Reference stbDecodeFile(const std::string& path);  // image_stb.cpp

// Largest per-channel difference and the mean absolute difference over all
// channels of two pictures of the same size.
struct PixelDifference {
    int largest = 0;
    double mean = 0;
};

inline PixelDifference compareToReference(const Image& image, const Reference& ref, bool mirrored = false) {
    PixelDifference d;
    long long sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgba a = pixelAt(image, x, y);
            Rgba b = ref.at(mirrored ? image.width - 1 - x : x, y);
            int diffs[4] = {abs(a.r - b.r), abs(a.g - b.g), abs(a.b - b.b), abs(a.a - b.a)};
            for (int v : diffs) {
                sum += v;
                if (v > d.largest) d.largest = v;
            }
        }
    d.mean = double(sum) / (4.0 * image.width * image.height);
    return d;
}

// Keeps the log quiet and empty for a test of its own.
inline void freshImageModule() {
    logSetEcho(false);
    logClear();
}
