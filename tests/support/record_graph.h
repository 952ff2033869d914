// Whole records compared as loaded: two records are the same when every
// byte is, except where both hold pointers into tracked blocks, which must
// point at the same place of blocks that are themselves the same (compared
// the same way, each pair of blocks once). So two loads of one scene compare
// whole, every array and record they reach included, with no list of fields
// to keep up to date.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "data/memory.h"

class RecordGraph {
  public:
    // Compares `size` bytes at `a` with those at `b`; on a difference,
    // `why()` says where it was found.
    bool same(const void* a, const void* b, size_t size) { return compare(a, b, size, "record"); }
    const std::string& why() const { return why_; }

  private:
    bool compare(const void* a, const void* b, size_t size, const std::string& where) {
        const uint8_t* pa = static_cast<const uint8_t*>(a);
        const uint8_t* pb = static_cast<const uint8_t*>(b);
        size_t at = 0;
        while (at < size) {
            // Words at pointer alignment may be pointers; anything else is bytes.
            bool word = (uintptr_t(pa + at) % sizeof(void*)) == 0 && size - at >= sizeof(void*);
            size_t n = word ? sizeof(void*) : 1;
            if (memcmp(pa + at, pb + at, n) != 0 && !(word && samePointers(pa + at, pb + at, where, at)))
                return fail(where + " differs at byte " + std::to_string(at));
            at += n;
        }
        return true;
    }

    // Two different words are the same when each points into a tracked
    // block, at the same offset of blocks of the same size and content.
    bool samePointers(const uint8_t* wa, const uint8_t* wb, const std::string& where, size_t at) {
        const void* a;
        const void* b;
        memcpy(&a, wa, sizeof a);
        memcpy(&b, wb, sizeof b);
        const void *startA, *startB;
        size_t sizeA, sizeB;
        if (!trackedBlockOf(a, &startA, &sizeA) || !trackedBlockOf(b, &startB, &sizeB)) return false;
        if (sizeA != sizeB) return false;
        if (uintptr_t(a) - uintptr_t(startA) != uintptr_t(b) - uintptr_t(startB)) return false;
        auto paired = pairs_.find(startA);
        if (paired != pairs_.end()) return paired->second == startB;
        pairs_[startA] = startB;
        return compare(startA, startB, sizeA, where + " @" + std::to_string(at));
    }

    bool fail(const std::string& why) {
        if (why_.empty()) why_ = why;
        return false;
    }

    std::map<const void*, const void*> pairs_;
    std::string why_;
};
