// Hand-built PAK1 blocks for the tests: any code table (prefix-free or not,
// any W) and any data bits, so damaged blocks can be written field by field.
#pragma once
#include <cstdint>
#include <vector>

struct PakCode {
    int value;
    uint32_t bits;  // L, written in W bits (may exceed 32 on purpose)
    uint32_t code;
};

struct PakBits {
    std::vector<uint8_t> bytes;
    uint64_t count = 0;

    void put(uint64_t value, int n) {
        for (int b = n - 1; b >= 0; --b) {
            if (count % 8 == 0) bytes.push_back(0);
            if ((value >> b) & 1) bytes.back() |= uint8_t(0x80 >> (count % 8));
            ++count;
        }
    }
};

// Header, present flags for the listed values, W, then each listed value's L
// and code in ascending value order; `dataStart` receives the bit where the
// coded bytes begin.
inline PakBits pakBlockHead(uint32_t length, int width, const std::vector<PakCode>& codes,
                            uint64_t* dataStart = nullptr, const char* magic = "PAK1") {
    PakBits w;
    for (int i = 0; i < 4; ++i) w.put(uint8_t(magic[i]), 8);
    w.put(0, 32);
    w.put(length, 32);
    for (int v = 0; v < 256; ++v) {
        bool present = false;
        for (const PakCode& c : codes) present |= c.value == v;
        w.put(present ? 1 : 0, 1);
    }
    w.put(uint32_t(width), 8);
    for (int v = 0; v < 256; ++v)
        for (const PakCode& c : codes)
            if (c.value == v) {
                w.put(c.bits, width);
                w.put(c.code, c.bits > 32 ? 32 : int(c.bits));
            }
    if (dataStart) *dataStart = w.count;
    return w;
}
