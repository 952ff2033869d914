// DAT1 archive container: walking its entry records over an archive image and
// building a new archive. The walk never reads outside the image and always
// ends: an entry whose fields reach outside the image is marked unreadable,
// and a record whose length cannot lead to the next one is still returned,
// then ends the walk (`remainingEntries` tells how many were never reached).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"

constexpr size_t kDat1HeaderSize = 8;
constexpr size_t kDat1RecordHeaderSize = 20;  // record length .. data offset
constexpr int kDat1Stored = 0;
constexpr int kDat1Packed = 1;

struct Dat1Entry {
    size_t recordOffset;
    int32_t recordLength;
    int32_t method;
    int32_t storedLength;
    int32_t reserved;  // the packer's own field; ours holds the packed size
    int32_t dataOffset;
    Text192 name;   // as stored, not normalised
    bool readable;  // name terminated and data range inside the image
};

struct Dat1Walk {
    const uint8_t* image;
    size_t size;
    int32_t remainingEntries;
    size_t next;  // offset of the next record
};

bool dat1HasMagic(const uint8_t* image, size_t size);
// Starts a walk; a negative entry count walks nothing.
Dat1Walk dat1Begin(const uint8_t* image, size_t size);
// The next entry, or false when the walk is over.
bool dat1Next(Dat1Walk& walk, Dat1Entry* entry);

// Bytes of a readable entry inside the image: the stored bytes for method 0,
// the whole rest of the image from the data offset for a PAK1 block (the
// block carries its own length).
const uint8_t* dat1EntryBytes(const Dat1Walk& walk, const Dat1Entry& entry, size_t* size);

// One entry for dat1Build: its name, method and the bytes to store (the PAK1
// block for method 1); `unpackedLength` is written as the stored length.
struct Dat1Input {
    const char* name;
    int32_t method;
    const uint8_t* bytes;
    size_t size;
    uint32_t unpackedLength;
};

// The whole archive: header, every record, then every entry's bytes. Returns
// false when a name does not fit 191 characters or the archive would pass the
// 2 GiB its 32-bit signed offsets can reach.
bool dat1Build(const std::vector<Dat1Input>& inputs, std::vector<uint8_t>& out);
