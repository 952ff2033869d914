// The writer never holds more than one block of samples: the recording mode
// appends each frame's share of the music as it goes.
#include "music/wav_writer.h"

#include <cstring>

#include "base/status.h"

namespace {
constexpr uint32_t kBytesPerFrame = 4;  // two 16-bit channels
// RIFF sizes are 32-bit: the data must leave room for the header.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - kWavHeaderSize) / kBytesPerFrame;

// Stores the low 16 bits of v little-endian, low byte first; higher bits are dropped.
void put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
// Little-endian 32-bit: 0x12345678 becomes the bytes 78 56 34 12.
void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}
}  // namespace

void wavHeader(uint8_t out[kWavHeaderSize], int rate, uint32_t frames) {
    // Cannot wrap: frames never exceeds kMaxFrames, which is checked in wavOpen and wavWrite.
    uint32_t dataBytes = frames * kBytesPerFrame;
    memcpy(out, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data.
    put32(out + 4, 36 + dataBytes);
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);  // PCM format chunk size
    put16(out + 20, 1);   // PCM
    put16(out + 22, 2);   // channels
    put32(out + 24, uint32_t(rate));
    // Byte rate: at 44100 Hz this is 44100 × 4 = 176400.
    put32(out + 28, uint32_t(rate) * kBytesPerFrame);
    put16(out + 32, kBytesPerFrame);
    put16(out + 34, 16);
    memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

int wavOpen(WavWriter* wav, const char* path, int rate, uint64_t expectedFrames) {
    if (!wav || !path) return kErrMissing;
    *wav = WavWriter();
    if (rate < 1 || expectedFrames > kMaxFrames) return kErrBadValue;
    wav->file = fopen(path, "wb");
    if (!wav->file) return kErrWrite;
    wav->rate = rate;
    wav->expectedFrames = uint32_t(expectedFrames);
    uint8_t header[kWavHeaderSize];
    wavHeader(header, rate, wav->expectedFrames);
    // failed is sticky: every later wavWrite returns kErrWrite and wavClose skips the header
    // rewrite.
    if (fwrite(header, 1, sizeof header, wav->file) != sizeof header) wav->failed = true;
    return wav->failed ? kErrWrite : kOk;
}

int wavWrite(WavWriter* wav, const int16_t* samples, int frames) {
    if (!wav || !wav->file || frames < 0) return kErrWrite;
    // A length past kMaxFrames writes nothing and fails the writer for good.
    if (uint64_t(wav->writtenFrames) + uint64_t(frames) > kMaxFrames) wav->failed = true;
    uint8_t block[4096];
    // Two samples per frame; each pass fills at most 2048 samples, so 3000 frames take passes of
    // 2048, 2048 and 1904.
    size_t count = size_t(frames) * 2, done = 0;
    while (!wav->failed && done < count) {
        size_t n = 0;
        for (; n < sizeof block / 2 && done < count; ++done, n += 2)
            put16(block + n, uint16_t(samples[done]));
        if (fwrite(block, 1, n, wav->file) != n) wav->failed = true;
    }
    // Frames are counted only when the whole call succeeded.
    if (!wav->failed) wav->writtenFrames += uint32_t(frames);
    return wav->failed ? kErrWrite : kOk;
}

int wavClose(WavWriter* wav) {
    if (!wav || !wav->file) return kOk;
    // Rewrites the header only when the count differs from the one wavOpen wrote.
    if (wav->writtenFrames != wav->expectedFrames && !wav->failed) {
        uint8_t header[kWavHeaderSize];
        wavHeader(header, wav->rate, wav->writtenFrames);
        if (fseek(wav->file, 0, SEEK_SET) != 0 ||
            fwrite(header, 1, sizeof header, wav->file) != sizeof header)
            wav->failed = true;
    }
    if (fclose(wav->file) != 0) wav->failed = true;
    bool failed = wav->failed;
    *wav = WavWriter();
    return failed ? kErrWrite : kOk;
}
