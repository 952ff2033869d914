// Bounds-checked reading of outside data. A read past the end yields zeros and
// sets `failed`; the cursor never moves past `end`, so a parser can read a
// whole record and check `failed` once, right beside the reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteReader {
    const uint8_t* cur;
    const uint8_t* end;
    bool failed;
};

inline ByteReader makeReader(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) size = 0;
    return ByteReader{p, p + size, false};
}

inline size_t remaining(const ByteReader& r) { return static_cast<size_t>(r.end - r.cur); }
inline bool atEnd(const ByteReader& r) { return r.cur >= r.end; }

// Moves on by n bytes; past the end the reader fails and stops at the end.
inline bool skip(ByteReader& r, size_t n) {
    if (n > remaining(r)) { r.cur = r.end; r.failed = true; return false; }
    r.cur += n;
    return true;
}

inline bool readBytes(ByteReader& r, void* out, size_t n) {
    if (n > remaining(r)) {
        if (n) memset(out, 0, n);
        r.cur = r.end;
        r.failed = true;
        return false;
    }
    if (n) memcpy(out, r.cur, n);
    r.cur += n;
    return true;
}

inline uint8_t readU1(ByteReader& r) {
    if (r.cur >= r.end) { r.failed = true; return 0; }
    return *r.cur++;
}

inline uint16_t readU2be(ByteReader& r) {
    uint8_t b[2];
    readBytes(r, b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

inline uint32_t readU4be(ByteReader& r) {
    uint8_t b[4];
    readBytes(r, b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

inline uint16_t readU2le(ByteReader& r) {
    uint8_t b[2];
    readBytes(r, b, 2);
    return static_cast<uint16_t>(b[1] << 8 | b[0]);
}

inline uint32_t readU4le(ByteReader& r) {
    uint8_t b[4];
    readBytes(r, b, 4);
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

inline float readF4be(ByteReader& r) {
    uint32_t bits = readU4be(r);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A child view of the next n bytes; the parent moves past them. When fewer
// than n bytes remain, the child holds what is there and is marked failed.
inline ByteReader takeChunk(ByteReader& r, size_t n) {
    size_t avail = remaining(r);
    ByteReader child{r.cur, r.cur + (n < avail ? n : avail), n > avail};
    r.cur = child.end;
    return child;
}
