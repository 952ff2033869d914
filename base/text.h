// Fixed-size text fields. Paths and names live in fixed buffers (191 characters
// plus the terminator for most of them); every copy truncates instead of
// overrunning, and a zero-filled field is a valid empty text.
#pragma once
#include <cstddef>
#include <cstring>

template <size_t N>
struct FixedText {
    static constexpr size_t kCapacity = N;
    char s[N];

    // Copies at most N - 1 characters; returns false when the text was cut.
    bool set(const char* text) {
        if (!text) {
            s[0] = 0;
            return true;
        }
        size_t n = strnlen(text, N);
        bool fits = n < N;
        if (!fits) n = N - 1;
        memmove(s, text, n);
        s[n] = 0;
        return fits;
    }
    const char* c_str() const { return s; }
    size_t size() const { return strnlen(s, N); }
    bool empty() const { return s[0] == 0; }
    void clear() { s[0] = 0; }
    bool equals(const char* text) const { return text && strncmp(s, text, N) == 0; }
};

using Text192 = FixedText<192>;
using Text768 = FixedText<768>;
// A path on this machine's disk (PATH_MAX bytes), where a found file lies.
using DiskPath = FixedText<4096>;

// ASCII letters folded to lower case, every other byte as it is: file names
// are compared this way whatever the locale (and UTF-8 bytes stay whole).
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
inline bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (asciiLower(*a) != asciiLower(*b)) return false;
    return *a == *b;
}

// True when `text` fits a field of `capacity` bytes with its terminator.
inline bool textFits(const char* text, size_t capacity) { return text && strnlen(text, capacity) < capacity; }
