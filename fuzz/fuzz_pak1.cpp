// PAK1 blocks: inspection, then both decoders into buffers of exactly the
// announced length (and one byte short), which must agree with each other:
// the table decoder is kept equal to the bit-by-bit tree walk.
#include <vector>

#include "data/pak.h"
#include "fuzz_common.h"

namespace {

// The announced length is bounded by the block's bits, so this only keeps a
// single input from taking seconds.
constexpr uint32_t kMaxLength = 1u << 24;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: the caller's size is the only bound the decoder has.
    std::vector<uint8_t> block(data, data + size);
    uint32_t announced = pakUnpackedSize(block.data(), block.size());
    uint32_t length = 0;
    int inspected = pakInspect(block.data(), block.size(), &length);
    if (inspected == kPakOk && announced != length) __builtin_trap();
    if (inspected != kPakOk || length > kMaxLength) return 0;
    std::vector<uint8_t> table(length), walk(length);
    int a = pakUnpack(block.data(), block.size(), table.data(), table.size());
    int b = pakUnpackTreeWalk(block.data(), block.size(), walk.data(), walk.size());
    // Both decoders must accept or refuse the same blocks, and agree on the bytes.
    if ((a == kPakOk) != (b == kPakOk)) __builtin_trap();
    if (a == kPakOk && table != walk) __builtin_trap();
    if (length > 0) {
        std::vector<uint8_t> shorter(length - 1);
        if (pakUnpack(block.data(), block.size(), shorter.data(), shorter.size()) == kPakOk) __builtin_trap();
    }
    return 0;
}
