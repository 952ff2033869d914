// Helpers shared by the music tests: PCM WAV files built in memory, files in a
// per-test temporary folder, sox for compressed streams, and the mixing loop
// that plays the sound layer without a device.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "music/sound.h"
#include "tests/music/xm_builder.h"

namespace musictest {

// A 16-bit PCM WAV; samples interleaved by channel.
inline std::vector<uint8_t> pcmWav(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    auto text = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    text("RIFF");
    xmtest::put4(out, 36 + dataBytes);
    text("WAVE");
    text("fmt ");
    xmtest::put4(out, 16);
    xmtest::put2(out, 1);  // PCM
    xmtest::put2(out, unsigned(channels));
    xmtest::put4(out, uint32_t(rate));
    xmtest::put4(out, uint32_t(rate * channels * 2));
    xmtest::put2(out, unsigned(channels * 2));
    xmtest::put2(out, 16);
    text("data");
    xmtest::put4(out, dataBytes);
    for (int16_t s : samples) xmtest::put2(out, uint16_t(s));
    return out;
}

// `frames` frames of a sine that never touches zero, so the first non-zero
// frame of a recording marks where the stream began; right is left's inverse.
inline std::vector<int16_t> offsetSine(int frames, int channels) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        int16_t value = int16_t(9000 + 8000 * std::sin(i * 2 * M_PI / 100.0));
        for (int c = 0; c < channels; ++c) samples.push_back(c % 2 ? int16_t(-value) : value);
    }
    return samples;
}

inline std::string makeTempFolder() {
    char pattern[] = "/tmp/zelvor-music-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    return made ? made : "/tmp";
}

// A temporary folder removed with everything in it when the test ends.
struct TempFolder {
    std::string path = makeTempFolder();
    ~TempFolder() { std::filesystem::remove_all(path); }
};

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
    return bytes;
}

// Runs sox to make a test stream, e.g. soxSynth(path, "-r 44100 -c 2", "0.5 sine 440").
inline std::vector<uint8_t> soxSynth(const std::string& path, const char* format, const char* synth) {
    std::string command = "sox -n " + std::string(format) + " '" + path + "' synth " + synth + " 2>/dev/null";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return readFile(path);
}

// Mixes with no device until no voice plays or `maxFrames` have gone by.
inline std::vector<int16_t> mixUntilQuiet(int maxFrames) {
    std::vector<int16_t> out;
    int16_t block[2 * 1000];
    for (int done = 0; done < maxFrames && soundPlayingVoices() > 0; done += 1000) {
        soundMix(block, 1000);
        out.insert(out.end(), block, block + 2000);
    }
    return out;
}

// Index of the first non-zero frame of interleaved stereo, or frame count.
inline size_t firstSoundFrame(const std::vector<int16_t>& stereo) {
    for (size_t i = 0; i < stereo.size(); ++i) {
        if (stereo[i]) return i / 2;
    }
    return stereo.size() / 2;
}

// Index one past the last non-zero frame.
inline size_t endOfSoundFrame(const std::vector<int16_t>& stereo) {
    for (size_t i = stereo.size(); i > 0; --i) {
        if (stereo[i - 1]) return (i - 1) / 2 + 1;
    }
    return 0;
}

inline int peak(const std::vector<int16_t>& samples) {
    int best = 0;
    for (int16_t s : samples) best = std::max(best, std::abs(int(s)));
    return best;
}

}  // namespace musictest
