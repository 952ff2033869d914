// A WAV file of 16-bit stereo samples: the 44-byte RIFF header and the
// samples, little-endian. The header is written first with the length the
// caller expects, and put right at close when another length was written.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kWavHeaderSize = 44;

struct WavWriter {
    FILE* file = nullptr;
    int rate = 0;
    uint32_t expectedFrames = 0;
    uint32_t writtenFrames = 0;
    bool failed = false;
};

// kOk; kErrBadValue for a bad rate or a length a WAV file cannot hold;
// kErrWrite when the file cannot be created.
int wavOpen(WavWriter* wav, const char* path, int rate, uint64_t expectedFrames);
// Appends `frames` stereo frames (2 x frames samples). kOk or kErrWrite.
int wavWrite(WavWriter* wav, const int16_t* samples, int frames);
// kOk, or kErrWrite when something could not be written.
int wavClose(WavWriter* wav);
// The header for `frames` stereo frames at `rate`.
void wavHeader(uint8_t out[kWavHeaderSize], int rate, uint32_t frames);
