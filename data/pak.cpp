// PAK1 decoding and packing. The code tree is built exactly as the format's
// reference walk builds it (later codes may turn a node into a leaf, a code
// may run through a leaf), then flattened into lookup tables of at most 12
// bits per level, so the table decoder gives the tree walk's output for any
// table. Where codes are short, one lookup yields up to three bytes. Tables
// and tree live only for the call that decodes one block.
#include "data/pak.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "data/byte_reader.h"

namespace {

constexpr int kTableBits = 12;
constexpr uint32_t kEntryLeaf = 0x80000000u;
constexpr uint32_t kEntrySub = 0x40000000u;
constexpr int32_t kNoChild = -1;

// Bits of the block after its 12-byte header, most significant bit first.
// Past the end a read yields 0 and sets `failed`.
struct BitReader {
    const uint8_t* data;
    uint64_t bitEnd;
    uint64_t pos;
    bool failed;
};

uint32_t takeBits(BitReader& r, int n) {
    if (n == 0) return 0;
    if (r.bitEnd - r.pos < uint64_t(n)) {
        r.pos = r.bitEnd;
        r.failed = true;
        return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t byte = r.data[r.pos >> 3];
        value = value << 1 | ((byte >> (7 - (r.pos & 7))) & 1);
        ++r.pos;
    }
    return uint32_t(value);
}

struct CodeTable {
    uint32_t length;
    uint8_t codeBits[256];
    uint32_t code[256];
    int codeCount;     // values with a code of at least one bit
    uint64_t dataBit;  // first bit of the coded bytes, from the block's start
    uint64_t bitEnd;   // bits in the block
};

int readHeader(const uint8_t* block, size_t blockSize, uint32_t* length) {
    ByteReader r = makeReader(block, blockSize);
    uint8_t magic[4];
    readBytes(r, magic, 4);
    readU4be(r);  // checksum: the reader does not verify it
    *length = readU4be(r);
    if (r.failed || memcmp(magic, "PAK1", 4) != 0) return kPakBadMagic;
    return kPakOk;
}

int readCodeTable(const uint8_t* block, size_t blockSize, CodeTable& t) {
    memset(&t, 0, sizeof t);
    int status = readHeader(block, blockSize, &t.length);
    if (status != kPakOk) return status;
    t.bitEnd = uint64_t(blockSize) * 8;
    BitReader r{block, t.bitEnd, kPakHeaderSize * 8, false};
    bool present[256];
    for (int v = 0; v < 256; ++v) present[v] = takeBits(r, 1) != 0;
    int width = int(takeBits(r, 8));
    if (r.failed || width == 0 || width > kPakMaxCodeBits) return kPakBadTable;
    for (int v = 0; v < 256; ++v) {
        if (!present[v]) continue;
        uint32_t bits = takeBits(r, width);
        if (bits > uint32_t(kPakMaxCodeBits)) return kPakBadTable;
        t.codeBits[v] = uint8_t(bits);
        t.code[v] = takeBits(r, int(bits));
        if (bits > 0) ++t.codeCount;
    }
    if (r.failed) return kPakBadTable;
    t.dataBit = r.pos;
    return kPakOk;
}

// Every code is at least one bit, so a length above the remaining bits can
// never decode; refusing it up front keeps a damaged length from becoming a
// multi-gigabyte allocation.
int checkLength(const CodeTable& t) {
    if (t.length == 0) return kPakOk;
    if (t.codeCount == 0) return kPakNoCode;
    if (uint64_t(t.length) > t.bitEnd - t.dataBit) return kPakTooLong;
    return kPakOk;
}

struct Node {
    int32_t child[2];
    int16_t value;  // -1 for an inner node
};

// Builds the tree in ascending value order, as the format's reader does: a
// shorter code later in the order turns an inner node into a leaf, and a
// longer one walks on through a leaf, so decoding stops at the shorter code.
std::vector<Node> buildTree(const CodeTable& t) {
    std::vector<Node> nodes;
    nodes.reserve(1 + size_t(t.codeCount) * kPakMaxCodeBits);
    nodes.push_back(Node{{kNoChild, kNoChild}, -1});
    for (int v = 0; v < 256; ++v) {
        int bits = t.codeBits[v];
        if (bits == 0) continue;
        int32_t n = 0;
        for (int b = bits - 1; b >= 0; --b) {
            int bit = (t.code[v] >> b) & 1;
            if (nodes[size_t(n)].child[bit] == kNoChild) {
                nodes[size_t(n)].child[bit] = int32_t(nodes.size());
                nodes.push_back(Node{{kNoChild, kNoChild}, -1});
            }
            n = nodes[size_t(n)].child[bit];
        }
        nodes[size_t(n)].value = int16_t(v);
    }
    return nodes;
}

// Depth of the deepest leaf below `n`, stopping at leaves (what lies under a
// leaf can never be reached).
int subtreeDepth(const std::vector<Node>& nodes, int32_t n) {
    if (n == kNoChild || nodes[size_t(n)].value >= 0) return 0;
    int d0 = subtreeDepth(nodes, nodes[size_t(n)].child[0]);
    int d1 = subtreeDepth(nodes, nodes[size_t(n)].child[1]);
    return 1 + std::max(d0, d1);
}

struct Tables {
    const std::vector<Node>& nodes;
    std::vector<uint32_t> entries;
};

uint32_t makeTable(Tables& t, int32_t root);

// Fills the entries of one table for the node `n`, reached `depth` bits below
// the table's root along the bits `prefix`. Missing children stay 0.
void fillTable(Tables& t, size_t base, int tableBits, int32_t n, int depth, uint32_t prefix) {
    if (n == kNoChild) return;
    const Node& node = t.nodes[size_t(n)];
    if (node.value >= 0) {
        int free = tableBits - depth;
        size_t first = base + (size_t(prefix) << free);
        uint32_t entry = kEntryLeaf | uint32_t(depth) << 8 | uint32_t(node.value);
        std::fill(t.entries.begin() + long(first), t.entries.begin() + long(first + (size_t(1) << free)),
                  entry);
        return;
    }
    if (depth == tableBits) {
        uint32_t sub = makeTable(t, n);
        t.entries[base + prefix] = sub;
        return;
    }
    int32_t c0 = node.child[0], c1 = node.child[1];
    fillTable(t, base, tableBits, c0, depth + 1, prefix << 1);
    fillTable(t, base, tableBits, c1, depth + 1, prefix << 1 | 1);
}

// A table for the inner node `root`; returns the entry that points to it.
uint32_t makeTable(Tables& t, int32_t root) {
    int bits = std::min(kTableBits, subtreeDepth(t.nodes, root));
    size_t base = t.entries.size();
    t.entries.resize(base + (size_t(1) << bits), 0);
    fillTable(t, base, bits, root, 0, 0);
    return kEntrySub | uint32_t(base) << 5 | uint32_t(bits);
}

inline uint64_t load64be(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

// One symbol from the tables; the caller guarantees at least 32 valid bits.
// Returns false on a missing child.
inline bool decodeSymbol(const uint32_t* entries, int rootBits, uint64_t& buf, int& count, uint8_t* out) {
    size_t base = 0;
    int bits = rootBits;
    for (;;) {
        uint32_t e = entries[base + size_t(buf >> (64 - bits))];
        if (e & kEntryLeaf) {
            int n = int(e >> 8 & 31);
            buf <<= n;
            count -= n;
            *out = uint8_t(e);
            return true;
        }
        if (!(e & kEntrySub)) return false;
        buf <<= bits;
        count -= bits;
        base = (e & 0x3FFFFFFFu) >> 5;
        bits = int(e & 31);
    }
}

// Lookups that yield up to three bytes at once: where the next kRunBits bits
// hold whole codes (found through the root table), one entry carries them
// all (bytes in bits 0-23, total bits in bits 24-28, count in bits 29-30).
// Count 0 (the first code is longer than the run width, or leads to a
// missing child) sends the decoder the general way. The run table is a bit wider than the root table (more short codes fit
// one lookup) and still fits the first-level cache; four runs must fit the
// 56 bits one refill guarantees.
constexpr int kMaxRunSymbols = 3;
constexpr int kRunBits = 13;
static_assert(4 * kRunBits <= 56, "four runs per refill");

std::vector<uint32_t> runTable(const uint32_t* root, int rootBits, int runBits) {
    size_t size = size_t(1) << runBits;
    std::vector<uint32_t> runs(size, 0);
    for (size_t i = 0; i < size; ++i) {
        uint32_t bytes = 0;
        int used = 0, count = 0;
        while (count < kMaxRunSymbols && used < runBits) {
            // The next root-width bits of the window, zeros past its end:
            // a code is taken only when it ends inside the window.
            size_t window = (i << used) & (size - 1);
            uint32_t e = root[rootBits <= runBits ? window >> (runBits - rootBits) : window << (rootBits - runBits)];
            if (!(e & kEntryLeaf)) break;
            int n = int(e >> 8 & 31);
            if (used + n > runBits) break;
            bytes |= (e & 0xFF) << (8 * count);
            used += n;
            ++count;
        }
        if (count) runs[i] = bytes | uint32_t(used) << 24 | uint32_t(count) << 29;
    }
    return runs;
}

inline void store32(uint8_t* o, uint32_t bytes) {
    // Little-endian order puts the first byte first.
    uint8_t b[4] = {uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), uint8_t(bytes >> 24)};
    memcpy(o, b, 4);
}

int decodeWithTables(const CodeTable& code, const uint8_t* block, size_t blockSize, uint8_t* out) {
    std::vector<Node> nodes = buildTree(code);
    Tables tables{nodes, {}};
    uint32_t rootEntry = makeTable(tables, 0);
    const uint32_t* entries = tables.entries.data();
    const int rootBits = int(rootEntry & 31);
    const int runBits = kRunBits;
    const std::vector<uint32_t> runs = runTable(entries + ((rootEntry & 0x3FFFFFFFu) >> 5), rootBits, runBits);

    // `buf` holds `count` bits at its top. Past the block it is fed zeros
    // (`padBits`); whether any of them were used is settled at the end, from
    // the bits loaded minus the bits still held.
    const uint8_t* const first = block + code.dataBit / 8;
    const uint8_t* p = first;
    const uint8_t* end = block + blockSize;
    const int skipBits = int(code.dataBit & 7);
    uint64_t buf = uint64_t(*p++) << (56 + skipBits);
    int count = 8 - skipBits;
    uint64_t padBits = 0;
    uint8_t* o = out;
    uint8_t* const oEnd = out + code.length;
    bool missingChild = false;
    while (o < oEnd) {
        // The main stretch: a refill gives at least 56 bits, enough for four
        // runs; each run stores four bytes and keeps up to three, so 16
        // bytes of room cover the stretch.
        while (end - p >= 8 && oEnd - o >= 16) {
            buf |= load64be(p) >> count;
            int bytes = (63 - count) >> 3;
            p += bytes;
            count += bytes * 8;
            int k = 0;
            for (int step = 0; step < 4; ++step) {
                uint32_t e = runs[size_t(buf >> (64 - runBits))];
                k = int(e >> 29);
                if (k == 0) break;
                int n = int(e >> 24 & 31);
                store32(o, e);
                o += k;
                buf <<= n;
                count -= n;
            }
            if (k == 0) {
                // A long code needs up to 32 bits: after runs, refill first.
                if (count < kPakMaxCodeBits) continue;
                if (!decodeSymbol(entries, rootBits, buf, count, o)) {
                    missingChild = true;
                    break;
                }
                ++o;
            }
        }
        if (missingChild || o >= oEnd) break;
        if (end - p >= 8) {
            buf |= load64be(p) >> count;
            int bytes = (63 - count) >> 3;
            p += bytes;
            count += bytes * 8;
        } else {
            while (count <= 56) {
                uint64_t byte = 0;
                if (p < end)
                    byte = *p++;
                else
                    padBits += 8;
                buf |= byte << (56 - count);
                count += 8;
            }
        }
        // At least 56 bits now: every symbol needs at most 32.
        while (count >= kPakMaxCodeBits && o < oEnd) {
            if (!decodeSymbol(entries, rootBits, buf, count, o)) {
                missingChild = true;
                break;
            }
            ++o;
        }
        if (missingChild) break;
    }
    uint64_t loaded = uint64_t(p - first) * 8 + padBits - uint64_t(skipBits);
    uint64_t consumed = loaded - uint64_t(count);
    uint64_t available = code.bitEnd - code.dataBit;
    if (consumed > available) return kPakTruncated;
    return missingChild ? kPakBadCode : kPakOk;
}

int prepare(const uint8_t* block, size_t blockSize, size_t outSize, CodeTable& table) {
    if (!block) return kPakBadMagic;
    int status = readCodeTable(block, blockSize, table);
    if (status != kPakOk) return status;
    status = checkLength(table);
    if (status != kPakOk) return status;
    if (table.length > outSize) return kPakSmallOutput;
    return kPakOk;
}

}  // namespace

uint32_t pakUnpackedSize(const uint8_t* block, size_t blockSize) {
    uint32_t length = 0;
    if (!block || readHeader(block, blockSize, &length) != kPakOk) return 0;
    return length;
}

int pakInspect(const uint8_t* block, size_t blockSize, uint32_t* length) {
    CodeTable table;
    int status = prepare(block, blockSize, SIZE_MAX, table);
    if (length) *length = status == kPakOk ? table.length : 0;
    return status;
}

int pakUnpack(const uint8_t* block, size_t blockSize, uint8_t* out, size_t outSize) {
    CodeTable table;
    int status = prepare(block, blockSize, outSize, table);
    if (status != kPakOk || table.length == 0) return status;
    return decodeWithTables(table, block, blockSize, out);
}

int pakUnpackTreeWalk(const uint8_t* block, size_t blockSize, uint8_t* out, size_t outSize) {
    CodeTable table;
    int status = prepare(block, blockSize, outSize, table);
    if (status != kPakOk || table.length == 0) return status;
    std::vector<Node> nodes = buildTree(table);
    BitReader r{block, table.bitEnd, table.dataBit, false};
    for (uint32_t i = 0; i < table.length; ++i) {
        int32_t n = 0;
        while (nodes[size_t(n)].value < 0) {
            int bit = int(takeBits(r, 1));
            if (r.failed) return kPakTruncated;
            n = nodes[size_t(n)].child[bit];
            if (n == kNoChild) return kPakBadCode;
        }
        out[i] = uint8_t(nodes[size_t(n)].value);
    }
    return kPakOk;
}

// ---- packing ----

namespace {

struct BitWriter {
    std::vector<uint8_t>& out;
    uint64_t acc = 0;
    int count = 0;

    void put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc = acc << 1 | ((value >> b) & 1);
            if (++count == 8) {
                out.push_back(uint8_t(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    // Whole codes at once: most of a block's bits go through here.
    void putCode(uint32_t code, int bits) {
        acc = acc << bits | code;
        count += bits;
        while (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(acc >> count));
        }
    }
    void flush() {
        if (count) out.push_back(uint8_t(acc << (8 - count)));
        acc = 0;
        count = 0;
    }
};

// Huffman code lengths for the counted values; 0 for absent values.
void huffmanLengths(const uint64_t freq[256], int lengths[256]) {
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    int parent[512];
    int next = 256;
    for (int v = 0; v < 256; ++v) {
        lengths[v] = 0;
        if (freq[v]) queue.push({freq[v], v});
    }
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        parent[a.second] = next;
        parent[b.second] = next;
        queue.push({a.first + b.first, next});
        ++next;
    }
    int root = next - 1;
    for (int v = 0; v < 256; ++v) {
        if (!freq[v]) continue;
        int depth = 0;
        for (int n = v; n != root; n = parent[n]) ++depth;
        lengths[v] = depth;
    }
}

// Lengths within 32 bits: flatten the counts until the tree is shallow enough
// (only very skewed data of many megabytes ever needs it).
void limitedLengths(const uint64_t counts[256], int lengths[256]) {
    uint64_t freq[256];
    memcpy(freq, counts, sizeof freq);
    for (;;) {
        huffmanLengths(freq, lengths);
        if (*std::max_element(lengths, lengths + 256) <= kPakMaxCodeBits) return;
        for (int v = 0; v < 256; ++v)
            if (freq[v]) freq[v] = (freq[v] >> 1) | 1;
    }
}

}  // namespace

uint32_t pakChecksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

bool pakPack(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (!data || size == 0 || size > UINT32_MAX) return false;
    uint64_t freq[256] = {};
    for (size_t i = 0; i < size; ++i) ++freq[data[i]];
    int distinct = 0;
    for (uint64_t f : freq) distinct += f != 0;
    if (distinct < 2) return false;

    int lengths[256];
    limitedLengths(freq, lengths);
    // Canonical codes: by length, then by value.
    int order[256];
    for (int v = 0; v < 256; ++v) order[v] = v;
    std::stable_sort(order, order + 256, [&](int a, int b) { return lengths[a] < lengths[b]; });
    uint32_t codes[256] = {};
    uint64_t code = 0;
    int previous = 0;
    for (int v : order) {
        if (!lengths[v]) continue;
        code <<= (lengths[v] - previous);
        codes[v] = uint32_t(code);
        previous = lengths[v];
        ++code;
    }
    int maxLength = *std::max_element(lengths, lengths + 256);
    int width = 1;
    while ((1 << width) <= maxLength) ++width;

    uint32_t sum = pakChecksum(data, size);
    uint32_t length = uint32_t(size);
    out.reserve(size / 2 + 256);
    const uint8_t magic[4] = {'P', 'A', 'K', '1'};
    out.insert(out.end(), magic, magic + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(sum >> shift));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
    BitWriter w{out};
    for (int v = 0; v < 256; ++v) w.put(freq[v] ? 1 : 0, 1);
    w.put(uint32_t(width), 8);
    for (int v = 0; v < 256; ++v) {
        if (!freq[v]) continue;
        w.put(uint32_t(lengths[v]), width);
        w.put(codes[v], lengths[v]);
    }
    for (size_t i = 0; i < size; ++i) w.putCode(codes[data[i]], lengths[data[i]]);
    w.put(0, 8);
    w.flush();
    return true;
}
