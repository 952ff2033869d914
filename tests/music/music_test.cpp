// The music player: the order of its steps, its log lines and results, the
// file bytes it keeps while the music plays, and how every real module and
// stream of the shared test data is taken (song, stream, or refused).
#include "base/status.h"
#include "music/music.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"
#include "music/sound.h"
#include "base/log.h"
#include "tests/music/fixtures.h"
#include "tests/support/testdata.h"

using namespace musictest;

namespace {

const char* const kLoading = "Loading audio file";
const char* const kError = "Error while opening audio file";

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < logLineCount(); ++i) lines.push_back(logLine(i));
    return lines;
}

// Sound is off in these tests: no device is opened, the voices are mixed by
// the test when it wants to hear them.
class MusicPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        musicShutdown();
        soundSetup(SoundConfig{false});
    }
    void TearDown() override {
        musicShutdown();
        soundShutdown();
    }
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = folder_.path + "/" + name;
        writeFile(path, bytes);
        return path;
    }
    // The music named `name` (nullptr: none), read from the disk.
    static void useMusic(const char* name, bool diskFirst = false) {
        MusicConfig config;
        config.name = name;
        config.diskFirst = diskFirst;
        musicSetup(config);
    }
    // Starts the music with sound off and the log empty.
    int start(const std::string& path) {
        soundSetup(SoundConfig{false});
        logClear();
        useMusic(path.c_str());
        return musicStart(nullptr);
    }
    TempFolder folder_;
};

TEST_F(MusicPlayer, WithoutANameNothingHappensAndNothingIsLogged) {
    EXPECT_EQ(musicStart(nullptr), kErrGeneral);
    EXPECT_EQ(musicStop(), kErrGeneral);
    useMusic("");
    EXPECT_EQ(musicStart(nullptr), kErrGeneral);
    useMusic(nullptr);
    EXPECT_EQ(musicStart(nullptr), kErrGeneral);
    EXPECT_EQ(logLineCount(), 0u);
    EXPECT_FALSE(soundInitialised());

    // A name plays; shutting the module down forgets it.
    std::string path = write("kept.xm", xmtest::minimalXm());
    useMusic(path.c_str());
    EXPECT_EQ(musicStart(nullptr), 0);
    EXPECT_EQ(musicKind(), MusicKind::kSong);
    musicShutdown();
    EXPECT_EQ(musicKind(), MusicKind::kNone);
    EXPECT_FALSE(soundInitialised()) << "the sound layer it opened is closed";
    EXPECT_EQ(musicStart(nullptr), kErrGeneral);
}

// Each file is offered first as a module, then as a stream; the bytes stay
// loaded, one tracked block of the file's size, until musicStop.
TEST_F(MusicPlayer, FilesAreTakenAsSongOrStreamOrRefused) {
    std::string text = "Not music at all, just a few words of text.\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
        MusicKind kind;
    };
    const Case cases[] = {
        {"song.xm", xmtest::minimalXm(), 0, MusicKind::kSong},
        {"song.wav", pcmWav(offsetSine(4410, 2), 2, 44100), 0, MusicKind::kStream},
        {"song.ogg", soxSynth(folder_.path + "/made.ogg", "-r 44100 -c 2", "0.3 sine 440"), 0,
         MusicKind::kStream},
        {"song.mp3", soxSynth(folder_.path + "/made.mp3", "-r 44100 -c 2", "0.3 sine 440"), 0,
         MusicKind::kStream},
        {"song.flac", soxSynth(folder_.path + "/made.flac", "-r 44100 -c 2", "0.3 sine 440"), 0,
         MusicKind::kStream},
        {"notes.txt", std::vector<uint8_t>(text.begin(), text.end()), -3, MusicKind::kNone},
        {"empty.xm", {}, -3, MusicKind::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.name != std::string("empty.xm") && c.bytes.empty());
        std::string path = write(c.name, c.bytes);
        size_t bytesBefore = trackedByteCount();
        EXPECT_EQ(start(path), c.status);
        EXPECT_EQ(musicKind(), c.kind);
        std::vector<std::string> lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), kLoading);
        if (c.status == 0) {
            EXPECT_EQ(lines.size(), 2u);  // and the sound-off line
            EXPECT_EQ(trackedByteCount(), bytesBefore + c.bytes.size());
            EXPECT_GT(peak(mixUntilQuiet(4000)), 1000) << "the music is heard";
        } else {
            EXPECT_EQ(lines.back(), kError);
            EXPECT_TRUE(soundInitialised()) << "the sound system stays up until musicStop";
        }
        EXPECT_EQ(musicStop(), 0);
        EXPECT_EQ(musicKind(), MusicKind::kNone);
        EXPECT_FALSE(soundInitialised());
        EXPECT_EQ(trackedByteCount(), bytesBefore);
    }
}

TEST_F(MusicPlayer, AFileThatCannotBeLoadedIsReportedAfterTheLoadersOwnLine) {
    EXPECT_EQ(start(folder_.path + "/no-such-file.xm"), kErrOpen);
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), kLoading);
    EXPECT_EQ(lines.back(), kError);
    EXPECT_FALSE(soundInitialised()) << "no sound-system call after a failed load";
    EXPECT_EQ(musicStop(), 0);
}

// A name longer than 191 characters is not cut: its cut form may name another
// file, which must not be played in its place.
TEST_F(MusicPlayer, ANameTooLongForItsFieldIsNotCutToAnotherFile) {
    std::string cut = folder_.path + "/";
    cut += std::string(191 - cut.size() - 3, 'm') + ".xm";
    ASSERT_EQ(cut.size(), 191u);
    write(cut.substr(folder_.path.size() + 1).c_str(), xmtest::minimalXm());
    EXPECT_EQ(start(cut), 0) << "191 characters fit";
    EXPECT_EQ(musicStop(), 0);
    EXPECT_EQ(start(cut + "x"), kErrOpen);
    EXPECT_EQ(musicKind(), MusicKind::kNone);
    EXPECT_EQ(logLines().back(), kError);
    EXPECT_EQ(musicStop(), 0);
}

// A file named by the user (--music) is read from the disk when it is there,
// even while an archive is open; otherwise from the archive as usual. By
// default the archive alone is asked, as for every other file.
TEST_F(MusicPlayer, AUserNamedFileOnDiskComesBeforeTheArchive) {
    std::vector<uint8_t> module = xmtest::minimalXm();
    std::vector<Dat1Input> entries = {{"tune.xm", kDat1Stored, module.data(), module.size(), 0},
                                      {"archived.xm", kDat1Stored, module.data(), module.size(), 0}};
    entries[0].unpackedLength = entries[1].unpackedLength = uint32_t(module.size());
    std::vector<uint8_t> archive;
    ASSERT_TRUE(dat1Build(entries, archive));
    write("show.zlv", archive);
    write("tune.xm", pcmWav(offsetSine(4410, 2), 2, 44100));  // a stream on disk, a module inside
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder_.path.c_str()), 0);
    const struct {
        const char* name;
        bool diskFirst;
        MusicKind kind;
    } cases[] = {
        {"tune.xm", true, MusicKind::kStream},
        {"TUNE.XM", true, MusicKind::kStream},  // read the way every disk path is
        {"archived.xm", true, MusicKind::kSong},
        {"tune.xm", false, MusicKind::kSong},
    };
    for (const auto& c : cases) {
        Archive archive;
        ASSERT_EQ(openArchive(&archive, "show.zlv"), 0);
        FileSource files;
        files.archive = &archive;
        soundSetup(SoundConfig{false});
        logClear();
        useMusic(c.name, c.diskFirst);
        EXPECT_EQ(musicStart(&files), 0) << c.name;
        EXPECT_EQ(musicKind(), c.kind) << c.name << (c.diskFirst ? " disk first" : " archive only");
        EXPECT_FALSE(logContains("Error")) << c.name;
        EXPECT_EQ(musicStop(), 0);
        closeArchive(&archive);
    }
    musicShutdown();
    ASSERT_EQ(chdir(previous), 0);
}

// The whole road with sound on: SDL's disk driver records what the device
// plays while the generated module is the music.
TEST_F(MusicPlayer, TheModulePlaysThroughTheDevice) {
    std::string recording = folder_.path + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    soundSetup(SoundConfig{true});
    useMusic(write("device.xm", xmtest::minimalXm()).c_str());
    EXPECT_EQ(musicStart(nullptr), 0);
    EXPECT_EQ(musicKind(), MusicKind::kSong);
    for (int i = 0; i < 6000 && soundPlayingVoices() > 0; ++i) usleep(5000);
    EXPECT_EQ(soundPlayingVoices(), 0) << "the module plays once and ends";
    EXPECT_EQ(musicStop(), 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::vector<uint8_t> bytes = readFile(recording);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    EXPECT_GT(endOfSoundFrame(samples) - firstSoundFrame(samples), size_t(44100)) << "about 1.9 s of music";
    EXPECT_GT(peak(samples), 1000);
    EXPECT_FALSE(logContains("sound is off"));
}

// The files nobody here wrote: every XM is a song, every decodable stream a
// stream, and the rest (text, a picture, MP3 data too short for one frame)
// is refused with the error line.
TEST_F(MusicPlayer, EveryRealFileIsTakenAsTheRightKind) {
    SKIP_WITHOUT_TESTDATA();
    const std::map<std::string, MusicKind> others = {
        {"minimp3/l3-compl.bit", MusicKind::kStream},
        {"minimp3/l3-nonstandard-sin1k0db_lame_vbrtag.bit", MusicKind::kStream},
        {"minimp3/l3-compl-cut.mp3", MusicKind::kNone},          // 192 bytes, less than a frame
        {"minimp3/l3-nonstandard-id3v2.bit", MusicKind::kNone},  // a tag, then the same 192 bytes
        {"minimp3/l3-nonstandard-small.bit", MusicKind::kNone},
        {"openmpt-xm-tests/00_README", MusicKind::kNone},
        {"pygame/boom.wav", MusicKind::kStream},
        {"pygame/house_lo.mp3", MusicKind::kStream},
        {"pygame/house_lo.ogg", MusicKind::kStream},
        {"pygame/house_lo.wav", MusicKind::kStream},
        {"pygame/secosmic_lo.wav", MusicKind::kStream},
        {"pygame/yellow.tga", MusicKind::kNone},
        {"raylib/LICENSE.md", MusicKind::kNone},
        {"raylib/coin.wav", MusicKind::kStream},
        {"raylib/country.mp3", MusicKind::kStream},
        {"raylib/sound.wav", MusicKind::kStream},
        {"raylib/target.ogg", MusicKind::kStream},
    };
    int songs = 0;
    std::string root = testdataPath("music");
    for (const char* folder : {"minimp3", "openmpt-xm-tests", "pygame", "raylib"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root + "/" + folder)) {
            std::string name = std::string(folder) + "/" + entry.path().filename().string();
            SCOPED_TRACE(name);
            MusicKind expected;
            if (entry.path().extension() == ".xm") {
                expected = MusicKind::kSong;
                ++songs;
            } else {
                auto it = others.find(name);
                ASSERT_NE(it, others.end()) << "a file this test does not know";
                expected = it->second;
            }
            EXPECT_EQ(start(entry.path().string()), expected == MusicKind::kNone ? -3 : 0);
            EXPECT_EQ(musicKind(), expected);
            // A few seconds of every song and stream go through the mixer, so
            // their decoding runs under the sanitizers too.
            mixUntilQuiet(3 * 44100);
            EXPECT_EQ(musicStop(), 0);
        }
    }
    EXPECT_EQ(songs, 44);
}

}  // namespace
