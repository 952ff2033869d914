// The WAV writer: the header fields a reader goes by, the samples in
// little-endian order, a header put right when fewer frames came than
// announced, and lengths a RIFF file cannot hold refused.
#include "base/status.h"
#include "music/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the file one byte at a time and returns an empty vector when it cannot be opened, so the
// size assertions that follow are what catch a missing file.
std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

// Assembles four bytes lowest first: the bytes 0x34, 0x12, 0x00, 0x00 at `at` give 0x1234.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Two-byte form of u32, also lowest byte first.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

class WavWriterTest : public ::testing::Test {
  protected:
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; each test
    // gets a folder of its own.
    void SetUp() override {
        char pattern[] = "/tmp/zelvor-wav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/s.wav";
    }
    // The file goes first because rmdir only removes an empty folder.
    void TearDown() override {
        remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_, path_;
};

TEST_F(WavWriterTest, HeaderAndSamplesAsAnnounced) {
    WavWriter wav;
    // Announces 3 frames, then writes them as one frame and then two; at 2 channels of 16 bits
    // that is 6 samples, or 12 data bytes.
    ASSERT_EQ(wavOpen(&wav, path_.c_str(), 44100, 3), 0);
    const int16_t samples[] = {1, -1, 0x1234, -32768, 32767, 0};
    ASSERT_EQ(wavWrite(&wav, samples, 1), 0);
    ASSERT_EQ(wavWrite(&wav, samples + 2, 2), 0);
    ASSERT_EQ(wavClose(&wav), 0);
    std::vector<uint8_t> b = readAll(path_);
    ASSERT_EQ(b.size(), size_t(kWavHeaderSize + 12));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes of id and length: 44 - 8 = 36 for the header, plus
    // 12 of data.
    EXPECT_EQ(u32(b, 4), 36u + 12u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);  // PCM
    EXPECT_EQ(u16(b, 22), 2);
    EXPECT_EQ(u32(b, 24), 44100u);
    // Byte rate is the rate times the block align: 2 channels times 2 bytes gives 4.
    EXPECT_EQ(u32(b, 28), 44100u * 4);
    EXPECT_EQ(u16(b, 32), 4);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), 12u);
    // Each sample is written low byte first: -1 gives FF FF, 0x1234 gives 34 12, -32768 gives 00
    // 80 and 32767 gives FF 7F.
    const uint8_t data[] = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), std::vector<uint8_t>(data, data + 12));
}

TEST_F(WavWriterTest, ShortRecordingGetsItsRealLength) {
    WavWriter wav;
    // 1000 frames are announced but only 2 are written, so closing must rewrite both sizes: the
    // data is 8 bytes and the RIFF size is 44.
    ASSERT_EQ(wavOpen(&wav, path_.c_str(), 22050, 1000), 0);
    const int16_t samples[4] = {5, 6, 7, 8};
    ASSERT_EQ(wavWrite(&wav, samples, 2), 0);
    ASSERT_EQ(wavClose(&wav), 0);
    std::vector<uint8_t> b = readAll(path_);
    ASSERT_EQ(b.size(), size_t(kWavHeaderSize + 8));
    EXPECT_EQ(u32(b, 4), 36u + 8u);
    EXPECT_EQ(u32(b, 40), 8u);
    EXPECT_EQ(u32(b, 24), 22050u);
}

TEST_F(WavWriterTest, RefusesWhatRiffCannotHold) {
    WavWriter wav;
    // 4 bytes a frame and a 32-bit size that also counts the header.
    const uint64_t most = (0xFFFFFFFFull - kWavHeaderSize) / 4;
    // One frame past the largest count that fits is refused, as is a rate of 0 and a path whose
    // folder does not exist.
    EXPECT_EQ(wavOpen(&wav, path_.c_str(), 44100, most + 1), kErrBadValue);
    EXPECT_EQ(wavOpen(&wav, path_.c_str(), 0, 1), kErrBadValue);
    EXPECT_EQ(wavOpen(&wav, (folder_ + "/no/such/folder.wav").c_str(), 44100, 1), kErrWrite);
    // Exactly the largest count is accepted. Closing with nothing written leaves the data size at
    // 0 rather than at the announced length.
    ASSERT_EQ(wavOpen(&wav, path_.c_str(), 44100, most), 0);
    EXPECT_EQ(wavClose(&wav), 0);
    std::vector<uint8_t> b = readAll(path_);
    EXPECT_EQ(u32(b, 40), 0u);  // nothing written: the header says so
}

}  // namespace
