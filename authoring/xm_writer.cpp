// XM module writer (format version 1.04): header, packed patterns, one sample
// per instrument stored as delta-coded 16-bit PCM. Sample lengths and loop
// points are counted in bytes in the file, as 16-bit samples require.
#include <cstring>

#include "authoring/authoring.h"

namespace authoring {
namespace {

// Writes little-endian values, low byte first, so putU2(0x0104) pushes 0x04 then 0x01.
void putU1(Bytes& b, uint8_t v) { b.push_back(v); }
void putU2(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putU4(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Fills exactly `width` bytes: a shorter string is padded with zero bytes, and a longer one is cut
// with no terminator.
void putText(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

// Writes one packed cell: a flag byte with bit 7 set, where bits 0 to 4 say which of note,
// instrument, volume, effect and parameter follow, and a field that is zero is left out. For
// example, note 49 and instrument 1 alone give the bytes 0x83, 49, 1.
void putCell(Bytes& b, const XmCell& c) {
    uint8_t flags = 0x80;
    if (c.note) flags |= 1;
    if (c.instrument) flags |= 2;
    if (c.volume) flags |= 4;
    if (c.effect) flags |= 8;
    if (c.param) flags |= 16;
    putU1(b, flags);
    if (c.note) putU1(b, c.note);
    if (c.instrument) putU1(b, c.instrument);
    if (c.volume) putU1(b, c.volume);
    if (c.effect) putU1(b, c.effect);
    if (c.param) putU1(b, c.param);
}

// Cells are written in their stored order, which the file reads as each row's channels in turn.
// Rows must be 1 to 256, notes at most 97, and the packed data must fit the 16-bit size field. On
// failure, nothing is appended to `b`.
bool putPattern(Bytes& b, const XmPattern& p, int channels) {
    if (p.rows < 1 || p.rows > 256 || p.cells.size() != size_t(p.rows) * size_t(channels)) return false;
    Bytes data;
    for (const XmCell& c : p.cells) {
        if (c.note > 97) return false;
        putCell(data, c);
    }
    if (data.size() > 0xFFFF) return false;
    // The header length is 9 because the field counts itself: 4 + 1 + 2 + 2 bytes.
    putU4(b, 9);  // pattern header length
    putU1(b, 0);  // packing type
    putU2(b, uint16_t(p.rows));
    putU2(b, uint16_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return true;
}

bool putInstrument(Bytes& b, const XmInstrument& in) {
    const XmSample& s = in.sample;
    // The length cap keeps the byte length (samples × 2) within 31 bits, and a loop must end
    // inside the data.
    if (in.volumeEnvelope.size() > 12 || s.data.size() > 0x7FFFFFFF / 2) return false;
    if (s.loopLength && (s.loopStart + uint64_t(s.loopLength) > s.data.size())) return false;
    putU4(b, 263);
    putText(b, in.name, 22);
    putU1(b, 0);
    putU2(b, 1);   // one sample
    putU4(b, 40);  // sample header size
    // Each of the 96 key-map bytes is zero, so every note plays the one sample.
    for (int i = 0; i < 96; ++i) putU1(b, 0);
    for (size_t i = 0; i < 12; ++i) {
        XmEnvelopePoint p = i < in.volumeEnvelope.size() ? in.volumeEnvelope[i] : XmEnvelopePoint{0, 0};
        putU2(b, p.frame);
        putU2(b, p.value);
    }
    for (int i = 0; i < 24; ++i) putU2(b, 0);  // panning envelope
    putU1(b, uint8_t(in.volumeEnvelope.size()));
    putU1(b, 0);
    putU1(b, uint8_t(in.volumeSustain < 0 ? 0 : in.volumeSustain));
    putU1(b, 0);
    putU1(b, 0);
    putU1(b, 0);
    putU1(b, 0);
    putU1(b, 0);
    // Bit 0 turns the envelope on and bit 1 turns sustain on. An envelope with sustain point 2
    // gives 3; no envelope gives 0.
    uint8_t volumeType = in.volumeEnvelope.empty() ? 0 : uint8_t(1 | (in.volumeSustain >= 0 ? 2 : 0));
    putU1(b, volumeType);
    putU1(b, 0);
    for (int i = 0; i < 4; ++i) putU1(b, 0);  // vibrato
    putU2(b, in.fadeout);
    for (int i = 0; i < 22; ++i) putU1(b, 0);
    // Lengths and loop points are counted in bytes: 1000 samples are written as 2000.
    putU4(b, uint32_t(s.data.size() * 2));
    putU4(b, s.loopStart * 2);
    putU4(b, s.loopLength * 2);
    putU1(b, s.volume > 64 ? 64 : s.volume);
    putU1(b, uint8_t(s.finetune));
    // 0x10 marks 16-bit data; bit 0 adds a forward loop when the loop length is nonzero.
    putU1(b, uint8_t(0x10 | (s.loopLength ? 1 : 0)));
    putU1(b, s.panning);
    putU1(b, uint8_t(s.relativeNote));
    putU1(b, 0);
    putText(b, s.name, 22);
    // Each value is stored as the difference from the one before it, wrapped to 16 bits. For
    // example, 100, 300, −200 is stored as 100, 200, −500, and 30000 followed by −30000 is stored
    // as 30000 and 5536.
    int16_t previous = 0;
    for (int16_t v : s.data) {
        putU2(b, uint16_t(int16_t(v - previous)));
        previous = v;
    }
    return true;
}

}  // namespace

// Checks the limits first: an even channel count from 2 to 32, 1 to 256 orders and patterns, 1 to
// 128 instruments, and every order entry naming an existing pattern. A pattern or instrument that
// fails later drops the partly built buffer and returns empty.
Bytes writeXm(const XmSong& song) {
    if (song.channels < 2 || song.channels > 32 || song.channels % 2) return {};
    if (song.order.empty() || song.order.size() > 256 || song.patterns.empty() || song.patterns.size() > 256)
        return {};
    if (song.instruments.empty() || song.instruments.size() > 128) return {};
    for (uint8_t p : song.order)
        if (p >= song.patterns.size()) return {};
    Bytes b;
    putText(b, "Extended Module: ", 17);
    putText(b, song.name, 20);
    putU1(b, 0x1A);
    putText(b, "zelvor-show", 20);
    putU2(b, 0x0104);
    // The header size is 276, counted from this field: 20 bytes of fields plus the 256-byte order
    // table.
    putU4(b, 276);
    putU2(b, uint16_t(song.order.size()));
    putU2(b, uint16_t(song.restart));
    putU2(b, uint16_t(song.channels));
    putU2(b, uint16_t(song.patterns.size()));
    putU2(b, uint16_t(song.instruments.size()));
    putU2(b, 1);  // linear frequency table
    putU2(b, uint16_t(song.tempo));
    putU2(b, uint16_t(song.bpm));
    // The order table is always 256 bytes, with zeros after the song's own entries.
    for (size_t i = 0; i < 256; ++i) putU1(b, i < song.order.size() ? song.order[i] : 0);
    for (const XmPattern& p : song.patterns)
        if (!putPattern(b, p, song.channels)) return {};
    for (const XmInstrument& in : song.instruments)
        if (!putInstrument(b, in)) return {};
    return b;
}

}  // namespace authoring
