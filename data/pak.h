// PAK1 blocks: a byte-wise prefix code with its code table written in the
// block. Every reader here takes the block's size and never reads past it;
// decoding writes at most `outSize` bytes and reports a damaged block as a
// failure instead of handing back partial output as success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPakHeaderSize = 12;  // "PAK1", checksum, length
constexpr int kPakMaxCodeBits = 32;

// Result of decoding or inspecting a block.
enum PakResult : int {
    kPakOk = 0,
    kPakBadMagic = -1,     // not a PAK1 block (or shorter than its header)
    kPakBadTable = -2,     // truncated table, W of 0 or above 32, code above 32 bits
    kPakNoCode = -3,       // the table gives no value a code, yet bytes are asked for
    kPakTooLong = -4,      // the length cannot fit the bits left in the block
    kPakBadCode = -5,      // a code leads to a missing child
    kPakTruncated = -6,    // the bit stream ends before the length is reached
    kPakSmallOutput = -7,  // the caller's output is shorter than the length
};

// The length field, or 0 when the magic is wrong or the header is cut short.
uint32_t pakUnpackedSize(const uint8_t* block, size_t blockSize);

// Reads the header and the code table and checks that the length could be
// decoded from the bits that remain (every code is at least one bit long),
// so a caller may allocate `*length` bytes without trusting the block blindly.
int pakInspect(const uint8_t* block, size_t blockSize, uint32_t* length);

// Table-driven decoder: same output as walking the code tree bit by bit.
int pakUnpack(const uint8_t* block, size_t blockSize, uint8_t* out, size_t outSize);

// The bit-by-bit tree walk, kept as the reference the table decoder is
// checked and measured against.
int pakUnpackTreeWalk(const uint8_t* block, size_t blockSize, uint8_t* out, size_t outSize);

// Packs `size` bytes into a PAK1 block with canonical Huffman codes of at most
// 32 bits and the byte sum as checksum. Returns false (and leaves `out`
// empty) for data the format cannot pack usefully: empty data, a single
// distinct byte value (its only code would be 0 bits long), or more than
// 2^32 - 1 bytes.
bool pakPack(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// The byte sum modulo 2^32 that the checksum field holds.
uint32_t pakChecksum(const uint8_t* data, size_t size);
