/*
 * Checks the byte reader's endian reads and its sticky failure flag, how a chunk is clamped to its
 * parent, truncation in fixed-size text, and the tracked allocator's zero fill and bulk release.
 */
#include "data/byte_reader.h"

#include <gtest/gtest.h>

#include "data/memory.h"
#include "base/text.h"

TEST(ByteReader, ReadsBigAndLittleEndianAndFailsPastTheEnd) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ByteReader r = makeReader(bytes, sizeof bytes);
    // 0x12 0x34 read big-endian gives 0x1234, then 0x56 0x78 read little-endian gives 0x7856,
    // which leaves one byte for the four-byte read below.
    EXPECT_EQ(readU2be(r), 0x1234);
    EXPECT_EQ(readU2le(r), 0x7856);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(readU4be(r), 0u);  // only one byte left: zeros, failure
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(atEnd(r));
}

TEST(ByteReader, ChunkNeverReadsPastItsParent) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    ByteReader r = makeReader(bytes, sizeof bytes);
    readU1(r);
    // After readU1 three bytes remain, so asking for 10 marks only the child as failed and gives
    // it those three; the parent is used up but not failed.
    ByteReader child = takeChunk(r, 10);
    EXPECT_TRUE(child.failed);
    EXPECT_EQ(remaining(child), 3u);
    EXPECT_TRUE(atEnd(r));
    EXPECT_FALSE(r.failed);
}

TEST(FixedText, TruncatesInsteadOfOverrunning) {
    FixedText<4> t{};
    EXPECT_TRUE(t.set("abc"));
    EXPECT_FALSE(t.set("abcdef"));
    EXPECT_STREQ(t.c_str(), "abc");
}

TEST(TrackedMemory, ZeroFilledAndReleasedTogether) {
    freeAllTracked();
    auto* a = static_cast<uint8_t*>(trackedAlloc(64));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(a[i], 0);
    int outside = 0;
    trackedFree(&outside);  // never tracked: ignored
    EXPECT_EQ(trackedBlockCount(), 1u);
    EXPECT_EQ(trackedArray<double>(SIZE_MAX / 4), nullptr);
    freeAllTracked();
    EXPECT_EQ(trackedBlockCount(), 0u);
}
