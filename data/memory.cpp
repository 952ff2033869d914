// Tracked blocks are kept in a hash map from block to size: allocation and
// release are constant-time, and freeAllTracked walks the map once. When the
// record cannot be stored the block is released and the call fails as out of
// memory, so every block handed out is always in the list.
#include "data/memory.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

namespace {
struct MemoryState {
    std::unordered_map<void*, size_t> blocks;
    size_t bytes = 0;
    uint64_t epoch = 0;
};

MemoryState& state() {
    static MemoryState s;
    return s;
}
}  // namespace

void* trackedAlloc(size_t size) {
    if (size > kMaxTrackedBlock) return nullptr;
    void* block = calloc(1, size ? size : 1);
    if (!block) return nullptr;
    MemoryState& s = state();
    try {
        s.blocks.emplace(block, size);
    } catch (const std::bad_alloc&) {
        free(block);
        return nullptr;
    }
    s.bytes += size;
    return block;
}

void trackedFree(void* block) {
    if (!block) return;
    MemoryState& s = state();
    auto it = s.blocks.find(block);
    if (it == s.blocks.end()) return;
    s.bytes -= it->second;
    s.blocks.erase(it);
    free(block);
}

void freeAllTracked() {
    MemoryState& s = state();
    for (auto& entry : s.blocks) free(entry.first);
    s.blocks.clear();
    s.bytes = 0;
    ++s.epoch;
}

void resetTracker() {
    MemoryState& s = state();
    if (s.blocks.empty()) {
        s.blocks = std::unordered_map<void*, size_t>();
        s.bytes = 0;
    }
}

size_t trackedBlockCount() { return state().blocks.size(); }
size_t trackedByteCount() { return state().bytes; }
uint64_t trackedEpoch() { return state().epoch; }
