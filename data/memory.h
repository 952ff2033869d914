// Tracked memory: blocks recorded in one program-wide list, so a
// run can release everything it allocated in one call at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest single block handed out; a larger request (always a damaged file's
// count, never real content) fails as out of memory.
constexpr size_t kMaxTrackedBlock = size_t(1) << 30;

void* trackedAlloc(size_t size);
// A block the caller fills completely before reading it (a decoded picture):
// not cleared, and always from the ordinary heap, which hands a released
// block's pages to the next one of its size instead of faulting fresh ones in.
void* trackedAllocUncleared(size_t size);
void trackedFree(void* block);
// Releases every tracked block at once (the player's shutdown): every module
// that holds one must have been shut down first.
void freeAllTracked();

// Memory held outside the process's heap for tracked data (vertex buffers on
// the graphics side): its holder adds and removes it, and trackedByteCount
// includes it, so every report of tracked memory shows it. freeAllTracked
// leaves it alone: only the holder can release it.
void trackedExternalAdd(size_t bytes);
void trackedExternalRemove(size_t bytes);
size_t trackedExternalByteCount();

// For tests and diagnostics.
size_t trackedBlockCount();
size_t trackedByteCount();
// The tracked block that holds `address`: its start and size; false when no
// tracked block does. Tests compare loaded records by following their
// pointers into the blocks they point at.
bool trackedBlockOf(const void* address, const void** start, size_t* size);

// A zero-filled array of `count` records, or nullptr when the size overflows
// or memory runs out.
template <class T>
T* trackedArray(size_t count) {
    if (count > kMaxTrackedBlock / sizeof(T)) return nullptr;
    return static_cast<T*>(trackedAlloc(count * sizeof(T)));
}
template <class T>
T* trackedUnclearedArray(size_t count) {
    if (count > kMaxTrackedBlock / sizeof(T)) return nullptr;
    return static_cast<T*>(trackedAllocUncleared(count * sizeof(T)));
}
