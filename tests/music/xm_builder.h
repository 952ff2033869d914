// Builds a minimal XM module in memory for the music tests: one pattern of 16
// rows on two channels, one instrument with one looped 8-bit sine sample of
// 256 bytes, and a few notes. Every field is written explicitly, little-endian,
// in the order the XM header, pattern and instrument blocks lay them out.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace xmtest {

inline void put1(std::vector<uint8_t>& out, unsigned v) { out.push_back(uint8_t(v)); }
inline void put2(std::vector<uint8_t>& out, unsigned v) {
    put1(out, v & 0xff);
    put1(out, (v >> 8) & 0xff);
}
inline void put4(std::vector<uint8_t>& out, uint32_t v) {
    put2(out, v & 0xffff);
    put2(out, v >> 16);
}
inline void putText(std::vector<uint8_t>& out, const char* text, size_t width) {
    size_t n = strnlen(text, width);
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), width - n, uint8_t(0));
}

constexpr int kRows = 16;
constexpr int kChannels = 2;
constexpr int kSampleLength = 256;

// Note numbers: 1 is C-0, 49 is C-4, 97 is key off; 0 leaves the cell empty.
inline std::vector<uint8_t> minimalXm() {
    std::vector<uint8_t> out;
    // Module header: 60 fixed bytes, then a header of 276 bytes counted from
    // its own size field.
    putText(out, "Extended Module: ", 17);
    putText(out, "music test", 20);
    put1(out, 0x1a);
    putText(out, "zelvor tests", 20);
    put2(out, 0x0104);
    put4(out, 276);
    put2(out, 1);  // song length in orders
    put2(out, 0);  // restart position
    put2(out, kChannels);
    put2(out, 1);                            // patterns
    put2(out, 1);                            // instruments
    put2(out, 1);                            // linear frequency table
    put2(out, 6);                            // ticks per row
    put2(out, 125);                          // beats per minute
    out.insert(out.end(), 256, uint8_t(0));  // order table: pattern 0

    // Pattern 0, unpacked: five bytes per cell (note, instrument, volume,
    // effect, parameter).
    static const uint8_t kNotes[kRows] = {61, 0, 0, 0, 65, 0, 0, 0, 68, 0, 0, 0, 73, 0, 0, 97};
    put4(out, 9);
    put1(out, 0);
    put2(out, kRows);
    put2(out, kRows * kChannels * 5);
    for (int row = 0; row < kRows; ++row) {
        for (int channel = 0; channel < kChannels; ++channel) {
            uint8_t note = channel == 0 ? kNotes[row] : (row == 0 ? 49 : 0);
            put1(out, note);
            put1(out, note && note < 97 ? 1 : 0);
            put1(out, 0);
            put1(out, 0);
            put1(out, 0);
        }
    }

    // Instrument 1: 29 bytes of name and sample count, then the extended part
    // (sample header size, key map, envelopes, vibrato, fade-out, reserved).
    put4(out, 263);
    putText(out, "sine", 22);
    put1(out, 0);
    put2(out, 1);
    put4(out, 40);
    out.insert(out.end(), 96, uint8_t(0));       // every key plays sample 0
    out.insert(out.end(), 48 + 48, uint8_t(0));  // volume and panning envelopes
    out.insert(out.end(), 14, uint8_t(0));       // envelope counts, loops, vibrato
    put2(out, 0);                                // fade-out
    out.insert(out.end(), 22, uint8_t(0));       // reserved

    // Sample header: forward loop over the whole 8-bit sample.
    put4(out, kSampleLength);
    put4(out, 0);
    put4(out, kSampleLength);
    put1(out, 48);   // volume
    put1(out, 0);    // finetune
    put1(out, 1);    // forward loop, 8-bit
    put1(out, 128);  // panning
    put1(out, 0);    // relative note
    put1(out, 0);
    putText(out, "sine", 22);

    // Sample data, delta-coded: four periods of a sine.
    int8_t previous = 0;
    for (int i = 0; i < kSampleLength; ++i) {
        int8_t value = int8_t(std::lround(100.0 * std::sin(i * 4 * 2 * M_PI / kSampleLength)));
        put1(out, uint8_t(int8_t(value - previous)));
        previous = value;
    }
    return out;
}

}  // namespace xmtest
