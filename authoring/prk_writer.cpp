// PRK precalculation writer. Layout: "PRK1", A (frames), B (frames per record),
// a table of N = A div B record positions (bit offsets from the start of the
// file), then the records. Within a record the flags follow the player's
// drawing order: per item of the opaque pass one flag, and for a drawn item per
// opaque surface a flag, a spare flag and one flag per triangle; then one flag
// per item for the additive pass. The file holds every bit plus one byte.
#include <cassert>

#include "authoring/authoring.h"

namespace authoring {

void BitWriter::put(uint32_t value, int bits) {
    assert(bits >= 1 && bits <= 32 && "put takes 1 to 32 bits");
    for (int i = bits - 1; i >= 0; --i) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= uint8_t(0x80u >> (bits_ % 8));
        ++bits_;
    }
}

void BitWriter::patch32(size_t position, uint32_t value) {
    assert(position + 32 <= bits_ && "patch only bits already written");
    for (int i = 31; i >= 0; --i, ++position) {
        uint8_t mask = uint8_t(0x80u >> (position % 8));
        if ((value >> i) & 1u)
            bytes_[position / 8] |= mask;
        else
            bytes_[position / 8] &= uint8_t(~mask);
    }
}

Bytes BitWriter::finish() const {
    Bytes out = bytes_;
    out.resize(bits_ / 8 + 1, 0);
    return out;
}

namespace {

void putRecord(BitWriter& w, const std::vector<PrkItem>& items, const std::vector<bool>& visible) {
    for (size_t i = 0; i < items.size(); ++i) {
        bool on = visible[i];
        w.bit(on);
        if (!on || !items[i].drawn) continue;
        for (int triangles : items[i].opaqueSurfaceTriangles) {
            w.bit(true);
            w.bit(true);  // read and not used by the player
            for (int t = 0; t < triangles; ++t) w.bit(true);
        }
    }
    for (size_t i = 0; i < items.size(); ++i) w.bit(visible[i]);
}

}  // namespace

Bytes writePrkRecords(const std::vector<PrkItem>& items, uint32_t frames, uint32_t framesPerRecord,
                      const std::vector<std::vector<bool>>& visibility) {
    if (framesPerRecord == 0 || frames / framesPerRecord == 0) return {};
    const uint32_t records = frames / framesPerRecord;
    if (visibility.size() != records) return {};
    for (const std::vector<bool>& row : visibility)
        if (row.size() != items.size()) return {};
    BitWriter w;
    w.put(0x50524B31u, 32);  // "PRK1"
    w.put(frames, 32);
    w.put(framesPerRecord, 32);
    const size_t table = w.bitCount();
    for (uint32_t k = 0; k < records; ++k) w.put(0, 32);
    for (uint32_t k = 0; k < records; ++k) {
        if (w.bitCount() > 0xFFFFFFFFu) return {};
        w.patch32(table + 32 * size_t(k), uint32_t(w.bitCount()));
        putRecord(w, items, visibility[k]);
    }
    return w.finish();
}

}  // namespace authoring
