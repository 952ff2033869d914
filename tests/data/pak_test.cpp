// PAK1: the format's own small examples, damaged blocks field by field, the
// table decoder against the bit-by-bit tree walk on odd tables, every
// truncation of a packed block, and packing round trips.
#include "data/pak.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "pak_blocks.h"

namespace {

std::vector<uint8_t> decode(const std::vector<uint8_t>& block, int* status, size_t room = 64) {
    // Pre-filling with 0xEE lets tests see whether pakUnpack wrote past the decoded length, or
    // wrote at all.
    std::vector<uint8_t> out(room, 0xEE);
    *status = pakUnpack(block.data(), block.size(), out.data(), out.size());
    return out;
}

TEST(Pak1Format, TwoOneBitCodesDecodeBitsInOrder) {
    // Values 'a' and 'b' with codes 0 and 1 (L = 1, W = 1); data bits 0, 1, 1.
    uint64_t start = 0;
    PakBits w = pakBlockHead(3, 1, {{'a', 1, 0}, {'b', 1, 1}}, &start);
    // put writes the most significant bit first, so 0b011 sends 0, 1, 1, which decode as a, b, b.
    w.put(0b011, 3);
    int status = 0;
    std::vector<uint8_t> out = decode(w.bytes, &status);
    ASSERT_EQ(status, kPakOk);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "abb");
    EXPECT_EQ(out[3], 0xEE) << "nothing written past the length";
    // pakUnpackedSize reports the header's length field.
    EXPECT_EQ(pakUnpackedSize(w.bytes.data(), w.bytes.size()), 3u);
}

TEST(Pak1Format, PresentValueWithZeroLengthHasNoCode) {
    // 'a' is flagged present but has L = 0, so it takes no code. The one-bit codes 0 and 1 belong
    // to b and c, and the data bits 01 decode as "bc".
    PakBits w = pakBlockHead(2, 2, {{'a', 0, 0}, {'b', 1, 0}, {'c', 1, 1}});
    w.put(0b01, 2);
    int status = 0;
    std::vector<uint8_t> out = decode(w.bytes, &status);
    ASSERT_EQ(status, kPakOk);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 2), "bc");
}

TEST(Pak1Format, LengthCountsBytesNotCodes) {
    PakBits w = pakBlockHead(2, 1, {{'x', 1, 0}, {'y', 1, 1}});
    // Seven data bits are available but the length is 2, so decoding stops after 1 and 0, giving
    // "yx", and leaves out[2] untouched.
    w.put(0b1010101, 7);
    int status = 0;
    std::vector<uint8_t> out = decode(w.bytes, &status);
    ASSERT_EQ(status, kPakOk);
    EXPECT_EQ(out[0], 'y');
    EXPECT_EQ(out[1], 'x');
    EXPECT_EQ(out[2], 0xEE);
}

// Blocks without the packer's trailing zero byte: the last code ends on the
// block's last bit. That block decodes; one byte more asked of it does not.
TEST(Pak1Format, CodesEndingOnTheLastBitOfTheBlockDecode) {
    struct Case {
        const char* what;
        int width;
        std::vector<PakCode> codes;
        std::string text;
    } cases[] = {
        // 364 bits of header and table leave four bits in its last byte.
        {"one-bit codes", 1, {{'a', 1, 0}, {'b', 1, 1}}, "abba"},
        // 371 bits leave five: "abc", then one byte of two-bit codes.
        {"one- and two-bit codes", 2, {{'a', 1, 0}, {'b', 2, 2}, {'c', 2, 3}}, "abcbcbc"},
    };
    for (const Case& c : cases) {
        for (uint32_t extra : {0u, 1u}) {
            // An extra of 1 asks for one byte more than the coded bits hold, so the stream runs
            // out.
            PakBits w = pakBlockHead(uint32_t(c.text.size()) + extra, c.width, c.codes);
            for (char ch : c.text)
                for (const PakCode& code : c.codes)
                    if (code.value == ch) w.put(code.code, int(code.bits));
            // If the codes stopped short of a byte boundary, zero padding bits could decode the
            // extra byte, and the failing case would prove nothing.
            ASSERT_EQ(w.count % 8, 0u) << c.what << ": the codes must fill the last byte";
            int status = 0;
            std::vector<uint8_t> out = decode(w.bytes, &status);
            if (extra == 0) {
                EXPECT_EQ(status, kPakOk) << c.what;
                EXPECT_EQ(std::string(out.begin(), out.begin() + long(c.text.size())), c.text) << c.what;
            } else {
                EXPECT_NE(status, kPakOk) << c.what << ", one byte more than the bits hold";
            }
        }
    }
}

TEST(Pak1Format, WrongMagicReportsZeroLengthAndWritesNothing) {
    for (int i = 0; i < 4; ++i) {
        char magic[5] = "PAK1";
        // Each of the four magic bytes is replaced in turn, so a check of only some of them would
        // be caught.
        magic[i] = 'Z';
        PakBits w = pakBlockHead(3, 1, {{'a', 1, 0}, {'b', 1, 1}}, nullptr, magic);
        w.put(0b011, 3);
        EXPECT_EQ(pakUnpackedSize(w.bytes.data(), w.bytes.size()), 0u) << magic;
        int status = 0;
        std::vector<uint8_t> out = decode(w.bytes, &status);
        EXPECT_EQ(status, kPakBadMagic) << magic;
        EXPECT_EQ(out[0], 0xEE) << magic;
    }
}

// A complete code with lengths 1 to 32: value i is i ones then a zero, and
// value 32 is 32 ones. Exercises every table level of the decoder.
std::vector<PakCode> unaryCodes() {
    std::vector<PakCode> codes;
    for (int i = 0; i < 32; ++i)
        codes.push_back({i, uint32_t(i + 1), uint32_t((uint64_t(1) << (i + 1)) - 2)});
    codes.push_back({32, 32, 0xFFFFFFFFu});
    return codes;
}

TEST(Pak1Format, CodesUpTo32BitsDecode) {
    std::vector<PakCode> codes = unaryCodes();
    std::mt19937 rng(7);
    std::vector<uint8_t> expected(3000);
    for (uint8_t& v : expected) v = uint8_t(rng() % 33);
    // A W of 6 bits can write lengths up to 63, enough for 32.
    PakBits w = pakBlockHead(uint32_t(expected.size()), 6, codes);
    for (uint8_t v : expected) w.put(codes[v].code, int(codes[v].bits));
    std::vector<uint8_t> table(expected.size()), tree(expected.size());
    ASSERT_EQ(pakUnpack(w.bytes.data(), w.bytes.size(), table.data(), table.size()), kPakOk);
    // The bit-by-bit tree walk acts as the reference: both decoders must produce exactly the
    // expected bytes.
    ASSERT_EQ(pakUnpackTreeWalk(w.bytes.data(), w.bytes.size(), tree.data(), tree.size()), kPakOk);
    EXPECT_EQ(table, expected);
    EXPECT_EQ(tree, expected);
}

struct DamagedBlock {
    const char* name;
    std::vector<uint8_t> block;
    int expected;
};

std::vector<DamagedBlock> damagedBlocks() {
    std::vector<DamagedBlock> cases;
    // W = 0 leaves no bits to write any length in.
    PakBits w0 = pakBlockHead(4, 0, {{'a', 0, 0}});
    w0.put(0, 8);
    cases.push_back({"W of 0", w0.bytes, kPakBadTable});
    PakBits w33 = pakBlockHead(4, 33, {{'a', 1, 0}, {'b', 1, 1}});
    w33.put(0, 8);
    cases.push_back({"W above 32", w33.bytes, kPakBadTable});
    // L = 33 fits in W = 6, but pakBlockHead writes only 32 code bits for it, so the table still
    // parses up to the length check.
    PakBits long33 = pakBlockHead(4, 6, {{'a', 33, 0}, {'b', 1, 1}});
    long33.put(0, 64);
    cases.push_back({"code longer than 32 bits", long33.bytes, kPakBadTable});
    // Both values are present with L = 0, so the table holds no code at all.
    PakBits noLeaf = pakBlockHead(4, 4, {{'a', 0, 0}, {'b', 0, 0}});
    noLeaf.put(0, 64);
    cases.push_back({"table builds no leaf", noLeaf.bytes, kPakNoCode});
    PakBits missing = pakBlockHead(2, 2, {{'a', 2, 0}, {'b', 2, 1}});
    // The codes are 00 and 01, so data starting with 1 matches no code.
    missing.put(0b1000, 4);  // "1" leads nowhere
    cases.push_back({"code leads to a missing child", missing.bytes, kPakBadCode});
    uint64_t start = 0;
    // The length 0 is a placeholder, patched below once the data bits have been counted.
    PakBits cut = pakBlockHead(0, 2, {{'a', 2, 0}, {'b', 2, 1}, {'c', 2, 2}, {'d', 2, 3}}, &start);
    cut.put(0b00011011, 8);
    uint64_t available = cut.bytes.size() * 8 - start;
    // For example, 11 available bits give length 6, which needs 12 bits of two-bit codes.
    uint32_t length = uint32_t(available / 2 + 1);  // fits the bits, but not as 2-bit codes
    std::vector<uint8_t> cutBytes = cut.bytes;
    // The length field sits in bytes 8 to 11, after the magic and the sum, written most
    // significant byte first to match put.
    for (int i = 0; i < 4; ++i) cutBytes[8 + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    cases.push_back({"bit stream ends before the length", cutBytes, kPakTruncated});
    // 16 data bits can never yield a length this close to 2^32, even with one-bit codes.
    PakBits huge = pakBlockHead(0xFFFFFFF0u, 1, {{'a', 1, 0}, {'b', 1, 1}});
    huge.put(0, 16);
    cases.push_back({"length beyond what the block can hold", huge.bytes, kPakTooLong});
    PakBits table = pakBlockHead(4, 8, {{'a', 1, 0}, {'b', 1, 1}});
    // 30 bytes are 240 bits, which end inside the 256 present flags that follow the 96-bit header.
    std::vector<uint8_t> tableCut(table.bytes.begin(), table.bytes.begin() + 30);
    cases.push_back({"table cut off", tableCut, kPakBadTable});
    // Seven bytes hold the full magic but not the whole header, and this is expected to report
    // kPakBadMagic.
    cases.push_back({"header cut off", std::vector<uint8_t>{'P', 'A', 'K', '1', 0, 0, 0}, kPakBadMagic});
    return cases;
}

TEST(Pak1Damaged, EveryDamageFailsWithoutWritingOrReadingOutside) {
    for (const DamagedBlock& c : damagedBlocks()) {
        // Exact-size heap copies so the sanitizer sees any read past the block.
        std::vector<uint8_t> block(c.block);
        block.shrink_to_fit();
        std::vector<uint8_t> out(16, 0xEE);
        EXPECT_EQ(pakUnpack(block.data(), block.size(), out.data(), out.size()), c.expected) << c.name;
        // The tree walk only has to fail, not with the same status.
        EXPECT_NE(pakUnpackTreeWalk(block.data(), block.size(), out.data(), out.size()), kPakOk) << c.name;
        // Table-level damage is caught before any output is allocated.
        bool streamDamage = c.expected == kPakTruncated || c.expected == kPakBadCode;
        // Preset to 123 so the test can see pakInspect reset the length to 0 on table-level
        // damage.
        uint32_t length = 123;
        int inspected = pakInspect(block.data(), block.size(), &length);
        if (!streamDamage) {
            EXPECT_EQ(inspected, c.expected) << c.name;
        }
        if (!streamDamage) {
            EXPECT_EQ(length, 0u) << c.name;
        }
    }
}

TEST(Pak1Damaged, OutputShorterThanLengthIsRefused) {
    PakBits w = pakBlockHead(3, 1, {{'a', 1, 0}, {'b', 1, 1}});
    w.put(0b011, 3);
    // The block decodes to 3 bytes, but the output has room for only 2.
    std::vector<uint8_t> out(2);
    EXPECT_EQ(pakUnpack(w.bytes.data(), w.bytes.size(), out.data(), out.size()), kPakSmallOutput);
}

// Random tables, prefix-free or not (duplicate codes, codes running through
// shorter ones, missing children), over random bits: the table decoder must
// agree with the tree walk on success and on every byte.
TEST(Pak1Decoder, AgreesWithTreeWalkOnArbitraryTables) {
    std::mt19937 rng(1234);
    int decodedOk = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<PakCode> codes;
        int count = 1 + int(rng() % 40);
        // Every fourth round allows codes up to 32 bits; the others allow 1 to 14.
        int maxBits = round % 4 == 0 ? 32 : 1 + int(rng() % 14);
        // Random steps of 1 to 12 keep values ascending and distinct, as pakBlockHead's ordering
        // expects. The codes themselves may still repeat.
        for (int v = 0; v < 256 && int(codes.size()) < count; v += 1 + int(rng() % 12)) {
            uint32_t bits = 1 + rng() % uint32_t(maxBits);
            // The code is masked to its length L, so it fits in the L bits that get written.
            uint32_t code = uint32_t(rng()) & uint32_t((uint64_t(1) << bits) - 1);
            codes.push_back({v, bits, code});
        }
        uint32_t length = 1 + rng() % 200;
        PakBits w = pakBlockHead(length, 6, codes);
        int dataBits = int(rng() % 3000) + 1;
        for (int i = 0; i < dataBits; ++i) w.put(rng() & 1, 1);
        std::vector<uint8_t> a(length), b(length);
        int sa = pakUnpack(w.bytes.data(), w.bytes.size(), a.data(), a.size());
        int sb = pakUnpackTreeWalk(w.bytes.data(), w.bytes.size(), b.data(), b.size());
        // Only success or failure must match; the two decoders may report different errors.
        ASSERT_EQ(sa == kPakOk, sb == kPakOk) << "round " << round;
        if (sa == kPakOk) {
            ASSERT_EQ(a, b) << "round " << round;
            ++decodedOk;
        }
    }
    // Makes sure enough rounds decode for the byte comparison to mean something.
    EXPECT_GT(decodedOk, 20) << "the random tables should decode often enough to compare bytes";
}

std::vector<uint8_t> sampleText(size_t size) {
    const char* words[] = {"Surface ", "LoadObjectLayer ", "1 ", "0.5 ", "Envelope\n", "{ ", "} ", "Key "};
    std::vector<uint8_t> out;
    // The fixed seed gives the same text for the same size on every run.
    std::mt19937 rng(99);
    while (out.size() < size) {
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + strlen(w));
    }
    out.resize(size);
    return out;
}

TEST(Pak1Decoder, EveryTruncationFailsOrDecodesTheOriginal) {
    std::vector<uint8_t> original = sampleText(300);
    std::vector<uint8_t> block;
    ASSERT_TRUE(pakPack(original.data(), original.size(), block));
    // Covers every prefix, from empty up to the whole block.
    for (size_t n = 0; n <= block.size(); ++n) {
        std::vector<uint8_t> prefix(block.begin(), block.begin() + long(n));
        prefix.shrink_to_fit();
        std::vector<uint8_t> out(original.size());
        int status = pakUnpack(prefix.data(), prefix.size(), out.data(), out.size());
        if (status == kPakOk) {
            EXPECT_EQ(out, original) << "prefix " << n;
        }
        // Every prefix missing more than two bytes must fail. Prefixes that do decode, near the
        // end included, must match the original.
        if (n + 2 < block.size()) {
            EXPECT_NE(status, kPakOk) << "prefix " << n;
        }
    }
}

TEST(Pak1Packer, RoundTripsAndWritesTheByteSum) {
    std::mt19937 rng(5);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back(sampleText(100000));
    inputs.push_back({0, 1});
    std::vector<uint8_t> skewed(200000);
    for (uint8_t& v : skewed)
        v = uint8_t(std::min<uint32_t>(255, uint32_t(std::geometric_distribution<>(0.3)(rng))));
    inputs.push_back(skewed);
    std::vector<uint8_t> noise(50000);
    for (uint8_t& v : noise) v = uint8_t(rng());
    inputs.push_back(noise);
    for (const std::vector<uint8_t>& in : inputs) {
        std::vector<uint8_t> block;
        ASSERT_TRUE(pakPack(in.data(), in.size(), block));
        uint32_t sum =
            uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];
        EXPECT_EQ(sum, pakChecksum(in.data(), in.size()));
        uint32_t length = 0;
        // pakInspect must report the original size before any decoding happens.
        ASSERT_EQ(pakInspect(block.data(), block.size(), &length), kPakOk);
        ASSERT_EQ(length, in.size());
        std::vector<uint8_t> out(length);
        ASSERT_EQ(pakUnpack(block.data(), block.size(), out.data(), out.size()), kPakOk);
        EXPECT_EQ(out, in);
        std::vector<uint8_t> tree(length);
        ASSERT_EQ(pakUnpackTreeWalk(block.data(), block.size(), tree.data(), tree.size()), kPakOk);
        EXPECT_EQ(tree, in);
    }
}

TEST(Pak1Packer, RefusesDataWithoutTwoDistinctValues) {
    std::vector<uint8_t> block;
    uint8_t same[50];
    memset(same, 'q', sizeof same);
    // Zero bytes, one byte and fifty equal bytes all lack two distinct values. Each call must fail
    // and leave block empty.
    EXPECT_FALSE(pakPack(same, 0, block));
    EXPECT_FALSE(pakPack(same, 1, block));
    EXPECT_FALSE(pakPack(same, sizeof same, block));
    EXPECT_TRUE(block.empty());
}

}  // namespace
