// Tracked blocks are kept in a hash map from block to its size and kind
// (mapped or from the heap): allocation and release are constant-time, and
// freeAllTracked walks the map once. When the record cannot be stored the
// block is released and the call fails as out of memory, so every block
// handed out is always in the list.
//
// Blocks of 256 KB or more (an object's point, triangle, normal and index
// arrays) get a mapping of their own, filled by the kernel in one call:
// faulting such an array in 4 KB at a time costs more than parsing and
// preparing what goes into it, and more again when objects load on several
// threads at once. Those of 2 MB or more are aligned to 2 MB and marked for
// transparent huge pages. Fresh mappings are zero-filled by the kernel, so
// they need no clearing. Under AddressSanitizer every block comes from calloc,
// so overruns of large arrays are caught too.
#include "data/memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
constexpr size_t kLargeBlock = size_t(256) << 10;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

bool wantsMapping(size_t size) { return kMapLargeBlocks && size >= kLargeBlock; }

// A block of 2 MB or more starts on a 2 MB boundary, so every whole 2 MB of it
// can be one huge page; the reserve around it is given back at once.
void* mapLarge(size_t size) {
    size_t length = roundUp(size, kPage);
    bool huge = length >= kHugePage;
    size_t reserved = length + (huge ? kHugePage : 0);
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = huge ? roundUp(uintptr_t(raw), kHugePage) : uintptr_t(raw);
    size_t head = start - uintptr_t(raw);
    if (head) munmap(raw, head);
    size_t tail = reserved - head - length;
    if (tail) munmap(reinterpret_cast<void*>(start + length), tail);
    void* block = reinterpret_cast<void*>(start);
    madvise(block, length, MADV_HUGEPAGE);  // only a hint: the block is good without it
#ifdef MADV_POPULATE_WRITE
    // Every page is about to be written anyway: the kernel fills them all in
    // one call (a third of a large object's load time went to taking the
    // faults one by one). Older kernels refuse it, and the pages then come
    // one fault at a time as before.
    madvise(block, length, MADV_POPULATE_WRITE);
#endif
    return block;
}

struct BlockRecord {
    size_t size;
    bool mapped;
};

void release(void* block, const BlockRecord& record) {
    if (record.mapped)
        munmap(block, roundUp(record.size, kPage));
    else
        free(block);
}

// Objects of a scene load on several threads at once: the list is guarded,
// while allocation and release themselves run outside the lock.
struct MemoryState {
    std::mutex lock;
    std::unordered_map<void*, BlockRecord> blocks;
    size_t bytes = 0;
    size_t externalBytes = 0;
};

MemoryState& state() {
    static MemoryState s;
    return s;
}

// Enters a fresh block in the list; a block that cannot be entered is
// released and the allocation fails.
void* record(void* block, BlockRecord r) {
    if (!block) return nullptr;
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    try {
        s.blocks.emplace(block, r);
    } catch (const std::bad_alloc&) {
        release(block, r);
        return nullptr;
    }
    s.bytes += r.size;
    return block;
}
}  // namespace

void* trackedAlloc(size_t size) {
    if (size > kMaxTrackedBlock) return nullptr;
    if (wantsMapping(size)) return record(mapLarge(size), BlockRecord{size, true});
    return record(calloc(1, size ? size : 1), BlockRecord{size, false});
}

void* trackedAllocUncleared(size_t size) {
    if (size > kMaxTrackedBlock) return nullptr;
    return record(malloc(size ? size : 1), BlockRecord{size, false});
}

void trackedFree(void* block) {
    if (!block) return;
    MemoryState& s = state();
    BlockRecord r;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.blocks.find(block);
        if (it == s.blocks.end()) return;
        r = it->second;
        s.bytes -= r.size;
        s.blocks.erase(it);
    }
    release(block, r);
}

void freeAllTracked() {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& entry : s.blocks) release(entry.first, entry.second);
    // A fresh map: the old one's buckets, sized for the run's largest count
    // of blocks, go back too.
    s.blocks = std::unordered_map<void*, BlockRecord>();
    s.bytes = 0;
}

void trackedExternalAdd(size_t bytes) {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.externalBytes += bytes;
}

void trackedExternalRemove(size_t bytes) {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.externalBytes -= bytes < s.externalBytes ? bytes : s.externalBytes;
}

size_t trackedExternalByteCount() {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.externalBytes;
}

size_t trackedBlockCount() {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.blocks.size();
}

bool trackedBlockOf(const void* address, const void** start, size_t* size) {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    uintptr_t at = uintptr_t(address);
    for (const auto& entry : s.blocks) {
        uintptr_t begin = uintptr_t(entry.first);
        if (at < begin || at >= begin + (entry.second.size ? entry.second.size : 1)) continue;
        *start = entry.first;
        *size = entry.second.size;
        return true;
    }
    return false;
}

size_t trackedByteCount() {
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bytes + s.externalBytes;
}

