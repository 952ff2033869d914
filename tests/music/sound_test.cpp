// The sound layer: songs and streams from memory, the voice table, the mixer,
// damaged and truncated input, and the real device path through SDL's disk
// driver, whose recording is compared with libopenmpt's own rendering.
#include "base/status.h"
#include "music/sound.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/audio_device.h"
#include "tests/music/fixtures.h"
#include "tests/support/testdata.h"

using namespace musictest;

namespace {

// The mode passed to streamOpenFile wherever a stream is opened the way the music player opens it.
constexpr unsigned kMusicMode = 0x28029;
// One output rate for soundInit, for the direct render and for every frame count below; 44100
// frames make one second.
constexpr int kRate = 44100;

// Discards libopenmpt's log messages so they do not show in the test output.
void quiet(const char*, void*) {}

// What libopenmpt renders for a module on its own, from its first frame to its
// end, at 44100 Hz and without dither.
std::vector<int16_t> directRender(const std::vector<uint8_t>& module) {
    // Dither off makes the rendering the same on every run, so it can be compared sample for
    // sample; the null pair ends the list.
    const openmpt_module_initial_ctl ctls[] = {{"dither", "0"}, {nullptr, nullptr}};
    openmpt_module* m = openmpt_module_create_from_memory2(module.data(), module.size(), quiet, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, ctls);
    std::vector<int16_t> out;
    // On failure the result is empty, and the callers' peak assertions then fail.
    if (!m) return out;
    int16_t block[2 * 4096];
    size_t n;
    // Reads 4096 frames at a time; the call returns the number of frames written, 0 once the song
    // has ended, and each frame holds 2 samples.
    while ((n = openmpt_module_read_interleaved_stereo(m, kRate, 4096, block)) > 0) {
        out.insert(out.end(), block, block + 2 * n);
    }
    openmpt_module_destroy(m);
    return out;
}

// Every test starts with no device and sound off; mixing is done by the test.
class SoundLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        // No device is opened; sound is off until a test calls soundInit.
        soundSetup(SoundConfig{false});
    }
    void TearDown() override { soundShutdown(); }
};

TEST_F(SoundLayer, InitChecksRateAndChannelsAndLogsSoundOffOnce) {
    // Refused in turn: a rate of 0, 0 channels, and one channel more than kSoundMaxChannels.
    EXPECT_EQ(soundInit(0, 32, 0), kErrBadValue);
    EXPECT_EQ(soundInit(kRate, 0, 0), kErrBadValue);
    EXPECT_EQ(soundInit(kRate, kSoundMaxChannels + 1, 0), kErrBadValue);
    EXPECT_FALSE(soundInitialised());
    EXPECT_EQ(soundInit(kRate, 32, 0), 0);
    EXPECT_TRUE(soundInitialised());
    // With sound off there is no output at all.
    EXPECT_EQ(audioDeviceOutput(), AudioOutput::kNone);
    soundClose();
    // The second init after a close must not repeat the "Sound is off" line counted below.
    EXPECT_EQ(soundInit(kRate, 32, 0), 0);
    size_t offLines = 0;
    for (size_t i = 0; i < logLineCount(); ++i) offLines += std::string(logLine(i)) == "Sound is off";
    EXPECT_EQ(offLines, 1u);
}

TEST_F(SoundLayer, SongMixesExactlyWhatLibopenmptRenders) {
    std::vector<uint8_t> xm = xmtest::minimalXm();
    std::vector<int16_t> expected = directRender(xm);
    ASSERT_GT(peak(expected), 1000);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    ASSERT_NE(song, nullptr);
    // With the caller's bytes overwritten, any later read from them would change the mix, so the
    // exact comparison below checks this too.
    xm.assign(xm.size(), 0);  // the song keeps its own copy of what it needs
    EXPECT_FALSE(songPlaying(song));
    ASSERT_EQ(songPlay(song), 0);
    EXPECT_TRUE(songPlaying(song));
    // The mixer runs in blocks of 1000 frames until no voice plays, so the mix can run past the
    // rendered length; 10 s is only the cap.
    std::vector<int16_t> mixed = mixUntilQuiet(10 * kRate);
    EXPECT_FALSE(songPlaying(song)) << "the module plays once, as libopenmpt does by default";
    ASSERT_GE(mixed.size(), expected.size());
    // Sample-for-sample equal from the very first frame: the mixer adds no lead-in and changes no
    // level.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mixed.begin()));
    // Everything mixed after the song's last frame is silence.
    EXPECT_EQ(peak(std::vector<int16_t>(mixed.begin() + long(expected.size()), mixed.end())), 0);

    // Played again, it starts over from its beginning.
    ASSERT_EQ(songPlay(song), 0);
    std::vector<int16_t> again = mixUntilQuiet(10 * kRate);
    ASSERT_GE(again.size(), expected.size());
    // kRate samples are 22050 stereo frames, so the first half second is compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + kRate, again.begin()));
}

TEST_F(SoundLayer, StoppedSongIsSilentAndStopDoesNotFreeIt) {
    std::vector<uint8_t> xm = xmtest::minimalXm();
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    ASSERT_EQ(songPlay(song), 0);
    EXPECT_EQ(songStop(song), 0);
    EXPECT_FALSE(songPlaying(song));
    int16_t block[2 * 256];
    soundMix(block, 256);
    // 256 stereo frames give 512 samples, all of them zero.
    EXPECT_EQ(peak(std::vector<int16_t>(block, block + 512)), 0);
    // Stopping kept the song, so it can be played again.
    EXPECT_EQ(songPlay(song), 0);
    EXPECT_TRUE(songPlaying(song));
}

TEST_F(SoundLayer, WavStreamPlaysOnceSampleForSample) {
    std::vector<int16_t> samples = offsetSine(5000, 2);
    std::vector<uint8_t> wav = pcmWav(samples, 2, kRate);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundStream* stream = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(songLoadMemory(wav.data(), int(wav.size())), nullptr) << "a WAV is not a module";
    // streamPlay returns the channel taken, which is 0 or more.
    EXPECT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    std::vector<int16_t> mixed = mixUntilQuiet(10 * kRate);
    EXPECT_FALSE(streamPlaying(stream));
    ASSERT_GE(mixed.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), mixed.begin()));
    // offsetSine stays between 1000 and 17000 and is never zero, so the last non-zero frame is
    // frame 4999 and the sound ends exactly at 5000.
    EXPECT_EQ(endOfSoundFrame(mixed), 5000u) << "loop off: the stream ends after its last frame";
}

// A seek puts a stream at that sample, and a song at the row playing then,
// mixing on from there; past the end either is over, and a seek back plays it
// again. Paused, the mix is silence and neither moves.
TEST_F(SoundLayer, SeekAndPauseMoveWhereTheMusicPlays) {
    std::vector<int16_t> samples = offsetSine(8000, 2);
    std::vector<uint8_t> wav = pcmWav(samples, 2, kRate);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundStream* stream = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    // Lengths and positions are given in seconds: 8000 frames at 44100 Hz.
    EXPECT_DOUBLE_EQ(streamLength(stream), 8000.0 / kRate);
    ASSERT_EQ(streamSeek(stream, 3000.0 / kRate), 0);
    EXPECT_DOUBLE_EQ(streamPosition(stream), 3000.0 / kRate);
    int16_t block[2 * 100];
    soundMix(block, 100);
    // Frame 3000 starts at interleaved sample 6000, two samples per frame.
    EXPECT_TRUE(std::equal(block, block + 200, samples.begin() + 6000)) << "frames 3000 to 3099";
    // Mixing 100 frames moved the position by exactly 100 frames.
    EXPECT_DOUBLE_EQ(streamPosition(stream), 3100.0 / kRate);
    soundSetPaused(true);
    // Filled with ones first, so a peak of 0 proves the paused mixer wrote silence instead of
    // leaving the buffer as it was.
    std::fill(block, block + 200, int16_t(1));
    soundMix(block, 100);
    EXPECT_EQ(peak(std::vector<int16_t>(block, block + 200)), 0);
    EXPECT_DOUBLE_EQ(streamPosition(stream), 3100.0 / kRate);
    soundSetPaused(false);
    soundMix(block, 100);
    // Frame 3100 starts at sample 6200: nothing was lost while paused.
    EXPECT_TRUE(std::equal(block, block + 200, samples.begin() + 6200)) << "on from where it stood";
    // One second lies past the stream's end at about 0.18 s.
    ASSERT_EQ(streamSeek(stream, 1.0), 0);
    EXPECT_FALSE(streamPlaying(stream)) << "past its end the stream is over";
    ASSERT_EQ(streamSeek(stream, 0.0), 0);
    EXPECT_TRUE(streamPlaying(stream));
    soundMix(block, 100);
    EXPECT_TRUE(std::equal(block, block + 200, samples.begin()));

    std::vector<uint8_t> xm = xmtest::minimalXm();
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    ASSERT_EQ(streamClose(stream), 0);
    ASSERT_EQ(songPlay(song), 0);
    const double length = songLength(song);
    ASSERT_GT(length, 0.5);
    // A seek past the end ends the song just as it ends the stream.
    ASSERT_EQ(songSeek(song, length + 1), 0);
    EXPECT_FALSE(songPlaying(song));
    ASSERT_EQ(songSeek(song, 0.25), 0);
    EXPECT_TRUE(songPlaying(song)) << "a seek back plays the ended song again";
    // libopenmpt lands on a row boundary near the time asked for.
    const double at = songPosition(song);
    EXPECT_NEAR(at, 0.25, 0.15);
    std::vector<int16_t> mixed(2 * 441);
    soundMix(mixed.data(), 441);
    // 441 frames at 44100 Hz are exactly 0.01 s, hence the tight tolerance.
    EXPECT_NEAR(songPosition(song), at + 0.01, 1e-9);
}

TEST_F(SoundLayer, LoopingStreamStartsOverUntilClosed) {
    std::vector<int16_t> samples = offsetSine(3000, 2);
    std::vector<uint8_t> wav = pcmWav(samples, 2, kRate);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    // Opened with the loop flag in place of kMusicMode, so the stream never ends by itself.
    SoundStream* stream = streamOpenFile(wav.data(), kStreamFromMemory | kStreamLoopNormal, int(wav.size()));
    ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    // A looping voice never goes quiet, so all 10 blocks run: 10000 frames, 20000 samples.
    std::vector<int16_t> mixed = mixUntilQuiet(10000);
    EXPECT_TRUE(streamPlaying(stream));
    ASSERT_EQ(mixed.size(), 20000u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), mixed.begin()));
    // The 3000-frame file ends at sample 6000, and the next 1000 frames start over from the file's
    // beginning.
    EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 2000, mixed.begin() + 6000));
    EXPECT_EQ(streamClose(stream), 0);
    // Closing the stream frees its voice, though it was still playing.
    EXPECT_EQ(soundPlayingVoices(), 0);
}

// Half a second at any rate lasts half a second at the output rate, to the
// last frame (the resampler's own latency included), and mono reaches both sides.
TEST_F(SoundLayer, StreamsAtOtherRatesAreResampledWholeToTheOutputRate) {
    struct Case {
        int rate;
        int channels;
    };
    // Rates below and above the output rate, in mono and in stereo.
    const Case cases[] = {{8000, 1}, {22050, 1}, {32000, 2}, {48000, 2}, {96000, 1}};
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    for (const Case& c : cases) {
        // rate / 2 frames are half a second at the file's own rate; for 8000 Hz that is 4000
        // frames, which must come out near 22050.
        std::vector<uint8_t> wav = pcmWav(offsetSine(c.rate / 2, c.channels), c.channels, c.rate);
        SoundStream* stream = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
        ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0) << c.rate;
        std::vector<int16_t> mixed = mixUntilQuiet(10 * kRate);
        EXPECT_FALSE(streamPlaying(stream));
        size_t frames = endOfSoundFrame(mixed) - firstSoundFrame(mixed);
        // Half a second at the output rate is 22050 frames, with 20 frames of tolerance.
        EXPECT_NEAR(double(frames), kRate / 2.0, 20.0) << c.rate;
        if (c.channels == 1) {
            // Samples 2000 and 2001 are the left and right of frame 1000; they match only if mono
            // is sent to both sides.
            EXPECT_EQ(mixed[2000], mixed[2001]) << c.rate;
        }
        // Closed so its voice is free for the next rate.
        streamClose(stream);
    }
}

TEST_F(SoundLayer, OggStreamFromSoxPlaysToItsEnd) {
    TempFolder folder;
    std::vector<uint8_t> ogg = soxSynth(folder.path + "/t.ogg", "-r 44100 -c 2", "0.5 sine 440");
    ASSERT_FALSE(ogg.empty());
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    // The Ogg bytes are refused as a module before they are opened as a stream.
    EXPECT_EQ(songLoadMemory(ogg.data(), int(ogg.size())), nullptr);
    SoundStream* stream = streamOpenFile(ogg.data(), kMusicMode, int(ogg.size()));
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    std::vector<int16_t> mixed = mixUntilQuiet(10 * kRate);
    EXPECT_FALSE(streamPlaying(stream));
    EXPECT_GT(peak(mixed), 10000);
    // The half-second sine must last 22050 frames, within 100.
    EXPECT_NEAR(double(endOfSoundFrame(mixed) - firstSoundFrame(mixed)), 22050.0, 100.0);
}

TEST_F(SoundLayer, BytesThatAreNeitherModuleNorStreamAreRefused) {
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4096);
    for (uint8_t& b : noise) b = uint8_t(random());
    std::vector<uint8_t> xmMagic = xmtest::minimalXm();
    // Keeps only the first 40 bytes of a valid module.
    xmMagic.resize(40);
    std::string text = "Loading audio file\nThis is a text file, not music.\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"one byte", {0x49}},
        {"five bytes of an mp3 frame header", {0xff, 0xfb, 0x90, 0x64, 0x00}},
        {"xm header cut in its name", xmMagic},
        {"noise", noise},
        // Decodable, but no sound card takes them: refused rather than mixed wrongly.
        {"wav with 12 channels", pcmWav(offsetSine(100, 12), 12, kRate)},
        {"wav at 500 Hz", pcmWav(offsetSine(100, 1), 1, 500)},
    };
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    for (const Case& c : cases) {
        // A copy of exactly the case's size, as the comment says; the refusals below must not read
        // past it.
        std::vector<uint8_t> bytes = c.bytes;  // exact size, so ASan sees any read past it
        EXPECT_EQ(songLoadMemory(bytes.data(), int(bytes.size())), nullptr) << c.name;
        EXPECT_EQ(streamOpenFile(bytes.data(), kMusicMode, int(bytes.size())), nullptr) << c.name;
    }
    uint8_t one = 0;
    // A non-null pointer with 0 bytes must be refused too.
    EXPECT_EQ(songLoadMemory(&one, 0), nullptr) << "0 bytes";
    EXPECT_EQ(streamOpenFile(&one, kMusicMode, 0), nullptr) << "0 bytes";
    // A null pointer with a non-zero size must be refused.
    EXPECT_EQ(songLoadMemory(nullptr, 10), nullptr);
    EXPECT_EQ(streamOpenFile(nullptr, kMusicMode, 10), nullptr);
}

TEST_F(SoundLayer, StreamsAreOnlyOpenedFromMemory) {
    std::vector<uint8_t> wav = pcmWav(offsetSine(100, 2), 2, kRate);
    // Clearing kStreamFromMemory from the mode makes even a valid WAV be refused.
    EXPECT_EQ(streamOpenFile(wav.data(), kMusicMode & ~kStreamFromMemory, int(wav.size())), nullptr);
}

TEST_F(SoundLayer, ChannelsAreTakenAndRefusedLikeAVoiceTable) {
    std::vector<uint8_t> wav = pcmWav(offsetSine(100000, 2), 2, kRate);
    std::vector<uint8_t> xm = xmtest::minimalXm();
    // Only two channels, numbered 0 and 1, so channel 2 does not exist.
    ASSERT_EQ(soundInit(kRate, 2, 0), 0);
    SoundStream* a = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    SoundStream* b = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    SoundStream* c = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    ASSERT_TRUE(a && b && c && song);
    EXPECT_EQ(streamPlay(1, a), 1);
    EXPECT_EQ(streamPlay(1, b), kErrBusy) << "busy channel";
    EXPECT_EQ(streamPlay(2, b), kErrBadValue) << "no such channel";
    EXPECT_EQ(streamPlay(-2, b), kErrBadValue);
    // The only free channel, 0, is taken and returned.
    EXPECT_EQ(streamPlay(kSoundAnyChannel, b), 0);
    EXPECT_EQ(streamPlay(kSoundAnyChannel, c), kErrBusy) << "every channel busy";
    EXPECT_EQ(songPlay(song), kErrBusy) << "every channel busy";
    // Asking again for a stream that is already playing returns its own channel and takes no
    // other.
    EXPECT_EQ(streamPlay(kSoundAnyChannel, a), 1) << "a playing stream stays where it is";
    EXPECT_EQ(streamClose(b), 0);
    // Closing b freed channel 0, so the song can start there.
    EXPECT_EQ(songPlay(song), 0);
    EXPECT_EQ(soundPlayingVoices(), 2);
}

TEST_F(SoundLayer, CloseFreesEverythingAndOldHandlesAreRefused) {
    std::vector<uint8_t> wav = pcmWav(offsetSine(1000, 2), 2, kRate);
    std::vector<uint8_t> xm = xmtest::minimalXm();
    // Songs and streams can be made before soundInit; only playing them needs the layer started.
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    SoundStream* stream = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    ASSERT_TRUE(song && stream);
    EXPECT_EQ(songPlay(song), kErrNotStarted) << "not initialised";
    EXPECT_EQ(streamPlay(kSoundAnyChannel, stream), kErrNotStarted) << "not initialised";
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    EXPECT_EQ(songPlay(song), 0);
    EXPECT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    // Closing the layer frees every song and stream, and the handles kept here are refused from
    // then on.
    EXPECT_EQ(soundClose(), 0);
    EXPECT_FALSE(soundInitialised());
    EXPECT_EQ(songPlay(song), kErrUnknownHandle);
    EXPECT_EQ(songStop(song), kErrUnknownHandle);
    EXPECT_EQ(streamClose(stream), kErrUnknownHandle);
    EXPECT_FALSE(songPlaying(song));
    EXPECT_FALSE(streamPlaying(stream));
}

// Every prefix of a valid file, each in a block of exactly its size: a read
// past the bytes shows under AddressSanitizer, and whatever opens must play to
// its end without crashing.
TEST_F(SoundLayer, EveryTruncationOfAModuleOrStreamLoadsOrFailsCleanly) {
    std::vector<uint8_t> xm = xmtest::minimalXm();
    std::vector<uint8_t> wav = pcmWav(offsetSine(600, 2), 2, kRate);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    for (const std::vector<uint8_t>* file : {&xm, &wav}) {
        // Every non-empty prefix shorter than the whole file.
        for (size_t n = 1; n < file->size(); ++n) {
            std::vector<uint8_t> prefix(file->begin(), file->begin() + long(n));
            // Asks the vector to drop its spare capacity, so that the block is as close as
            // possible to n bytes.
            prefix.shrink_to_fit();
            // A prefix is tried as a module first, then as a stream, and at most one of them
            // plays.
            if (SoundSong* song = songLoadMemory(prefix.data(), int(n))) {
                songPlay(song);
            } else if (SoundStream* stream = streamOpenFile(prefix.data(), kMusicMode, int(n))) {
                streamPlay(kSoundAnyChannel, stream);
            }
            mixUntilQuiet(8000);
            // Closing and opening again gives each prefix a fresh layer with every voice free.
            soundClose();
            ASSERT_EQ(soundInit(kRate, 32, 0), 0);
        }
    }
}

// A stream damaged after its header decodes until the damage and then ends:
// the music stops, nothing else does.
TEST_F(SoundLayer, DamageInsideAStreamEndsTheStream) {
    TempFolder folder;
    std::vector<uint8_t> ogg = soxSynth(folder.path + "/d.ogg", "-r 44100 -c 2", "2 sine 440");
    std::vector<uint8_t> mp3 = soxSynth(folder.path + "/d.mp3", "-r 44100 -c 2", "2 sine 440");
    // The size check keeps the 500 damaged bytes, which start two thirds of the way in, inside the
    // file.
    ASSERT_GT(ogg.size(), 8000u);
    ASSERT_GT(mp3.size(), 8000u);
    std::vector<uint8_t> wav = pcmWav(offsetSine(44100, 2), 2, kRate);
    // Half the bytes, while the header's data length still claims the full second.
    std::vector<uint8_t> cutWav(wav.begin(), wav.begin() + long(wav.size() / 2));  // data chunk claims more
    // A fixed seed, so the damage is the same on every run.
    std::mt19937 random(3);
    for (std::vector<uint8_t>* file : {&ogg, &mp3}) {
        size_t from = file->size() * 2 / 3;
        for (size_t i = from; i < from + 500; ++i) (*file)[i] = uint8_t(random());
    }
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    for (std::vector<uint8_t>* file : {&ogg, &mp3, &cutWav}) {
        SoundStream* stream = streamOpenFile(file->data(), kMusicMode, int(file->size()));
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
        // Capped at 20 s, so a stream that never ends still lets the test finish.
        std::vector<int16_t> mixed = mixUntilQuiet(20 * kRate);
        EXPECT_FALSE(streamPlaying(stream)) << "a damaged stream must still end";
        EXPECT_GT(peak(mixed), 1000) << "what comes before the damage plays";
        streamClose(stream);
    }
}

// --- the device path -----------------------------------------------------------

// SDL's disk driver writes what the device plays to a file, unpaced; the
// recording starts with the silence played before the first voice starts.
class DiskDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        // Shut down before the driver variables are set, so the next soundInit opens a device with
        // them.
        soundShutdown();
        recording_ = folder_.path + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    void TearDown() override {
        // Shut down first, then the dummy driver is restored for the tests that follow.
        soundShutdown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    // Waits (bounded, so a fault cannot hang the run) until `done` holds,
    // closes the device and returns the recording.
    template <class Done>
    std::vector<int16_t> recordUntil(Done done) {
        // At most 6000 waits of 5 ms, about 30 s.
        for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(done()) << "the device never finished playing";
        // The device is closed before the recording is read.
        soundClose();
        std::vector<uint8_t> bytes = readFile(recording_);
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return samples;
    }
    TempFolder folder_;
    std::string recording_;
};

TEST_F(DiskDevice, ModuleRecordingMatchesLibopenmptForItsFirstSecond) {
    std::vector<uint8_t> xm = xmtest::minimalXm();
    std::vector<int16_t> expected = directRender(xm);
    // At least one second of stereo, which the comparison below needs.
    ASSERT_GE(expected.size(), size_t(2 * kRate));
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    EXPECT_EQ(audioDeviceOutput(), AudioOutput::kDevice);
    EXPECT_STREQ(audioDeviceDriver(), "disk");
    SoundSong* song = songLoadMemory(xm.data(), int(xm.size()));
    ASSERT_EQ(songPlay(song), 0);
    std::vector<int16_t> recorded = recordUntil([&] { return !songPlaying(song); });
    size_t start = firstSoundFrame(recorded);
    // Both are aligned on their first non-zero frame, since the recording starts with the silence
    // played before the song.
    size_t expectedStart = firstSoundFrame(expected);
    // At least one second has to be recorded after the sound begins.
    ASSERT_GE(recorded.size() / 2, start + kRate);
    std::vector<int16_t> second(recorded.begin() + long(2 * start),
                                recorded.begin() + long(2 * (start + kRate)));
    EXPECT_GT(peak(second), 1000);
    // That second matches libopenmpt's own render from its first sound on.
    EXPECT_TRUE(std::equal(second.begin(), second.end(), expected.begin() + long(2 * expectedStart)));
    EXPECT_FALSE(logContains("sound is off"));
}

TEST_F(DiskDevice, WavStreamRecordingIsTheFileThenSilence) {
    std::vector<int16_t> samples = offsetSine(20000, 2);
    std::vector<uint8_t> wav = pcmWav(samples, 2, kRate);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundStream* stream = streamOpenFile(wav.data(), kMusicMode, int(wav.size()));
    ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    std::vector<int16_t> recorded = recordUntil([&] { return !streamPlaying(stream); });
    size_t start = firstSoundFrame(recorded);
    ASSERT_GE(recorded.size(), 2 * start + samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), recorded.begin() + long(2 * start)));
    // offsetSine is never zero, so the sound ends exactly 20000 frames after it starts.
    EXPECT_EQ(endOfSoundFrame(recorded), start + 20000);
}

TEST_F(DiskDevice, OggStreamRecordingIsNotSilent) {
    std::vector<uint8_t> ogg = soxSynth(folder_.path + "/t.ogg", "-r 44100 -c 2", "0.5 sine 440");
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    SoundStream* stream = streamOpenFile(ogg.data(), kMusicMode, int(ogg.size()));
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(streamPlay(kSoundAnyChannel, stream), 0);
    std::vector<int16_t> recorded = recordUntil([&] { return !streamPlaying(stream); });
    EXPECT_GT(peak(recorded), 10000);
    // The half-second sine spans 22050 frames, within 100, on the device as in the mixer.
    EXPECT_NEAR(double(endOfSoundFrame(recorded) - firstSoundFrame(recorded)), 22050.0, 100.0);
}

TEST_F(DiskDevice, WithoutAnyDeviceTheDummyDriverPlaysSilently) {
    // With no driver of that name, soundInit still succeeds and falls back to the dummy driver.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    EXPECT_EQ(audioDeviceOutput(), AudioOutput::kDummy);
    EXPECT_STREQ(audioDeviceDriver(), "dummy");
    std::vector<uint8_t> xm = xmtest::minimalXm();
    // A song plays on the dummy driver as it does on a real device.
    EXPECT_EQ(songPlay(songLoadMemory(xm.data(), int(xm.size()))), 0);
    soundClose();
    // The second init after the close must not log the line again, so it is counted once.
    ASSERT_EQ(soundInit(kRate, 32, 0), 0);
    size_t offLines = 0;
    for (size_t i = 0; i < logLineCount(); ++i)
        offLines += std::string(logLine(i)) == "No audio device: sound is off";
    EXPECT_EQ(offLines, 1u);
}

}  // namespace
