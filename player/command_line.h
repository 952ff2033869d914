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
    int sizeIndex = -1;        // index into the resolution list; -1: the default
    std::string renderFolder;  // non-empty: headless rendering
    int frames = 0;
    int fps = kDefaultFps;
    std::string contentDir;  // non-empty: the content directory (--content)
    bool keepGoing = false;  // play on where a loader would refuse (--keep-going)
};

int parseCommandLine(int argc, const char* const* argv, LaunchOptions* options, std::string* problem);
const char* usageText();
// The whole program: parse, then help, version, a usage error (status 2) or a
// run (status 0, or 1 when the player window could not be set up).
int zelvorMain(int argc, const char* const* argv);
