// The player's command line: `zelvor [options] [SCENE ...]`. With no arguments
// the options are the fixed settings (archive QUENDAR.ZLV, scene DATAS\1.lws,
// music TORVELIN.XM, full-screen 640 x 480). Parsing never exits the program:
// it returns what to do and, for a usage error, one line naming the problem.
#pragma once
#include <string>
#include <vector>

constexpr const char* kDefaultArchive = "QUENDAR.ZLV";
constexpr const char* kDefaultScene = "DATAS\\1.lws";
constexpr const char* kDefaultMusic = "TORVELIN.XM";
constexpr int kDefaultFps = 25;

enum CommandLineAction : int { kActionRun = 0, kActionHelp = 1, kActionVersion = 2, kActionUsageError = 3 };

struct LaunchOptions {
    std::vector<std::string> scenes;  // empty: the default scene
    bool archiveGiven = false;
    std::string archive;  // empty with archiveGiven: no archive
    bool musicGiven = false;
    std::string music;  // empty with musicGiven: silence
    bool windowed = false;
    int sizeIndex = -1;         // index into the resolution list; -1: the default
    int width = 0, height = 0;  // --size WxH, any size; 0: from the resolution list
    std::string renderFolder;   // non-empty: headless rendering into this folder or video file
    bool renderVideo = false;   // renderFolder names a YUV4MPEG2 file ("-": standard output)
    std::string audio;          // --audio FILE.wav: the music of the rendered span
    int frames = 0;
    int fps = kDefaultFps;
    bool lightwave = false;  // draw in the LightWave look
    bool quiet = false;
    std::string contentDir;  // non-empty: the content directory (--content)
    bool keepGoing = false;  // play on where a loader would refuse (--keep-going)
    int threads = 0;         // threads a scene's objects load on (--threads); 0: the default

    // Rendering the whole show and finished videos. Without --frames (frames
    // 0) the whole show renders once, at the first scene's rate unless --fps
    // was given.
    bool fpsGiven = false;
    bool renderEncoded = false;  // renderFolder names a finished video that ffmpeg writes
    bool renderPng = false;      // --format png: the frames of a folder as PNG files
};

// Sizes --size takes besides the launcher's list: both sides even, at least
// 320 x 200; the run itself refuses what the OpenGL viewport cannot hold.
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 200;
constexpr int kMaxSideParsed = 65534;

int parseCommandLine(int argc, const char* const* argv, LaunchOptions* options, std::string* problem);
const char* usageText();
// A --render value names a video stream rather than a Targa folder: "-"
// (standard output) or a name ending in ".y4m" (any letter case).
bool isVideoTarget(const char* value);
// A --render value names a finished video written through ffmpeg: a name
// ending in .mp4, .mkv, .webm, .mov or .gif (any letter case).
bool isEncodedTarget(const char* value);
// Parses "WxH" into an even size of at least kMinWidth x kMinHeight.
bool parseSize(const char* text, int* width, int* height);
// The one line of a usage mistake and the hint, on standard error; returns 2.
int reportUsageError(const std::string& problem);
// -q: only warnings and errors reach standard error.
void applyQuiet(const LaunchOptions& options);
// The whole program: parse, then help, version, a usage error (status 2) or a
// run (status 0, or 1 when the player window could not be set up).
int zelvorMain(int argc, const char* const* argv);
