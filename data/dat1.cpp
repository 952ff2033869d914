// DAT1 record walk and archive building. Every field is read through a
// ByteReader over the image; offsets are checked against the image size in
// 64-bit arithmetic before anything is dereferenced.
#include "data/dat1.h"

#include <climits>
#include <cstring>

#include "data/byte_reader.h"

namespace {

// A step to the next record must pass this record's 20 header bytes and at
// least the name's terminator; anything shorter cannot lead to a real record
// and would let the walk crawl through the image a byte at a time.
constexpr int32_t kMinRecordLength = int32_t(kDat1RecordHeaderSize) + 1;

bool rangeInside(int64_t offset, int64_t length, size_t size) {
    return offset >= 0 && length >= 0 && offset <= int64_t(size) && length <= int64_t(size) - offset;
}

void putU4le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool dat1HasMagic(const uint8_t* image, size_t size) {
    return image && size >= 4 && memcmp(image, "DAT1", 4) == 0;
}

Dat1Walk dat1Begin(const uint8_t* image, size_t size) {
    Dat1Walk walk{image, size, 0, kDat1HeaderSize};
    if (!dat1HasMagic(image, size)) return walk;
    ByteReader r = makeReader(image, size);
    skip(r, 4);
    int32_t count = int32_t(readU4le(r));
    walk.remainingEntries = r.failed || count < 0 ? 0 : count;
    return walk;
}

bool dat1Next(Dat1Walk& walk, Dat1Entry* entry) {
    if (walk.remainingEntries <= 0 || walk.next >= walk.size) return false;
    ByteReader r = makeReader(walk.image + walk.next, walk.size - walk.next);
    Dat1Entry e{};
    e.recordOffset = walk.next;
    e.recordLength = int32_t(readU4le(r));
    e.method = int32_t(readU4le(r));
    e.storedLength = int32_t(readU4le(r));
    e.reserved = int32_t(readU4le(r));
    e.dataOffset = int32_t(readU4le(r));
    if (r.failed) return false;  // the record header itself is cut off

    // The name ends within 192 bytes and within the image, or the entry is unreadable.
    size_t nameRoom = remaining(r) < Text192::kCapacity ? remaining(r) : Text192::kCapacity;
    const char* name = reinterpret_cast<const char*>(r.cur);
    bool terminated = memchr(name, 0, nameRoom) != nullptr;
    if (terminated) e.name.set(name);

    bool dataInside = e.method == kDat1Stored ? rangeInside(e.dataOffset, e.storedLength, walk.size)
                                              : rangeInside(e.dataOffset, 0, walk.size);
    e.readable = terminated && dataInside;

    // The record length only leads to the next record: a length that cannot
    // (0, negative, past the image) still leaves this entry whole, and ends
    // the walk here with the later entries counted as missing.
    bool stepUsable =
        e.recordLength >= kMinRecordLength && rangeInside(int64_t(walk.next), e.recordLength, walk.size);
    walk.next = stepUsable ? walk.next + size_t(e.recordLength) : walk.size;
    --walk.remainingEntries;
    *entry = e;
    return true;
}

const uint8_t* dat1EntryBytes(const Dat1Walk& walk, const Dat1Entry& entry, size_t* size) {
    if (!entry.readable) {
        *size = 0;
        return nullptr;
    }
    size_t offset = size_t(entry.dataOffset);
    *size = entry.method == kDat1Stored ? size_t(entry.storedLength) : walk.size - offset;
    return walk.image + offset;
}

bool dat1Build(const std::vector<Dat1Input>& inputs, std::vector<uint8_t>& out) {
    out.clear();
    uint64_t recordsEnd = kDat1HeaderSize;
    uint64_t dataEnd = 0;
    for (const Dat1Input& in : inputs) {
        if (!in.name || !textFits(in.name, Text192::kCapacity)) return false;
        recordsEnd += kDat1RecordHeaderSize + strlen(in.name) + 1;
        dataEnd += in.size;
    }
    if (recordsEnd + dataEnd > uint64_t(INT32_MAX) || inputs.size() > size_t(INT32_MAX)) return false;

    out.reserve(size_t(recordsEnd + dataEnd));
    out.insert(out.end(), {'D', 'A', 'T', '1'});
    putU4le(out, uint32_t(inputs.size()));
    uint64_t dataOffset = recordsEnd;
    for (const Dat1Input& in : inputs) {
        size_t nameLength = strlen(in.name) + 1;
        putU4le(out, uint32_t(kDat1RecordHeaderSize + nameLength));
        putU4le(out, uint32_t(in.method));
        putU4le(out, in.method == kDat1Stored ? uint32_t(in.size) : in.unpackedLength);
        putU4le(out, uint32_t(in.size));
        putU4le(out, uint32_t(dataOffset));
        out.insert(out.end(), in.name, in.name + nameLength);
        dataOffset += in.size;
    }
    for (const Dat1Input& in : inputs)
        if (in.size) out.insert(out.end(), in.bytes, in.bytes + in.size);
    return true;
}
