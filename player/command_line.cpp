// Options take their value as the next argument or after '='; "--" ends the
// options. Every problem is reported as one line and a hint, status 2.
#include "player/command_line.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "player/controller.h"
#include "player/encoder.h"
#include "player/launcher.h"
#include "player/window.h"

namespace {
// Printed unchanged to standard output for --help and -h. The limits it states (64 scenes, 1 to 64
// threads, 1 to 1000000 frames) are written out again in the failure messages below, separately
// from the constants that the checks use.
const char kUsage[] =
    "usage: zelvor [options] [SCENE ...]\n"
    "  SCENE ...            scene files to play instead of DATAS\\1.lws (at most 64)\n"
    "  --archive FILE       archive to read instead of QUENDAR.ZLV (status 1 when FILE cannot be\n"
    "                       used); 'none' for loose files only\n"
    "  --music FILE         music instead of TORVELIN.XM, from the disk when FILE is there, else\n"
    "                       from the archive; 'none' for silence\n"
    "  --window             play in a window instead of full-screen\n"
    "  --size WxH           window size: 640x480 (default), or any even size from 320x200\n"
    "  --render DIR         no window: write each frame as DIR/frame_00000.tga, ...; status 1\n"
    "                       when a scene failed to load\n"
    "  --render FILE.y4m    no window: write the frames as one YUV4MPEG2 video ('-': standard output)\n"
    "  --render FILE.mp4    no window: the video with its music through ffmpeg (.mp4, .mkv, .webm,\n"
    "                       .mov or .gif)\n"
    "  --format png         with --render DIR: PNG frames instead of Targa\n"
    "  --frames N           number of frames to render (default: the whole show once)\n"
    "  --fps F              simulated frames per second of --render (default: the first scene's\n"
    "                       rate for the whole show, 25 with --frames)\n"
    "  --lightwave          draw scenes lit and framed as LightWave renders them\n"
    "  --content DIR        LightWave content directory (Scenes/, Objects/, Images/) for loose files\n"
    "  --keep-going         play on without a picture, object, layer or camera that cannot be loaded\n"
    "  --threads N          read a scene's objects on N threads (1 to 64; default the cores, at most 8)\n"
    "  --audio FILE.wav     with --render: write the music of the same span as a WAV file\n"
    "  -q, --quiet          show only warnings and errors\n"
    "  -h, --help, --version\n"
    "keys: Escape quits, Space pauses, Left/Right seek 5 s, Home restarts, F full-screen,\n"
    "      L lines mode, S snapshot, T statistics text\n";

// A whole decimal number in [low, high], nothing else.
bool parseInt(const char* text, int low, int high, int* out) {
    // An empty string must fail here: strtol("") returns 0 and leaves end at the text's first
    // character, so the `*end != 0` test below would accept it as zero.
    if (!text || !*text) return false;
    // strtol sets errno only on overflow, so an earlier value has to be cleared or a good number
    // would be refused.
    errno = 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // Trailing characters fail (such as "12x" or "8 "), and the range is checked on the long
    // before narrowing to int. With [1, 64], "8" gives 8 and "65" fails. strtol still accepts
    // leading blanks and a sign, so " +8" passes.
    if (errno != 0 || *end != 0 || value < low || value > high) return false;
    *out = int(value);
    return true;
}

// `next` is the argv cursor shared with the loop in parseCommandLine. When value() takes an
// option's argument it advances that cursor, so the loop never reads the argument again as a
// scene.
struct Parser {
    int argc;
    const char* const* argv;
    int next;
    LaunchOptions* options;
    std::string* problem;

    // Overwrites any earlier message and returns false, so each check can end with `return
    // fail(...)`.
    bool fail(const std::string& text) {
        *problem = text;
        return false;
    }

    // The value of `name`: after '=' in the same argument, else the next one.
    bool value(const char* name, const char* inlineValue, const char** out) {
        // An inline value is used even when it is empty. "--audio=" yields "", and each option
        // then rejects that itself.
        if (inlineValue) {
            *out = inlineValue;
            return true;
        }
        if (next >= argc) return fail(std::string("missing value for ") + name);
        *out = argv[next++];
        return true;
    }

    bool addScene(const char* path) {
        // The count is tested first, so a 65th entry fails as too many even when it is also empty.
        if (options->scenes.size() >= size_t(kMaxSceneListEntries))
            return fail("too many scenes (at most 64)");
        if (!*path) return fail("empty scene name");
        // A name must be shorter than Text768::kCapacity characters.
        if (strlen(path) >= Text768::kCapacity) return fail("scene name too long (at most 767 characters)");
        options->scenes.emplace_back(path);
        return true;
    }

    // Returns false with *problem set when the option is unknown or its value is bad. *action
    // records a request for help or version.
    bool option(const std::string& name, const char* inlineValue, int* action) {
        const char* v = nullptr;
        if (name == "--help" || name == "-h" || name == "--version") {
            if (inlineValue) return fail(name + " takes no value");
            // Only the first help or version request counts. "--version --help" prints the
            // version. Later options are still parsed, and their errors still stop the run.
            if (*action == kActionRun) *action = name == "--version" ? kActionVersion : kActionHelp;
            return true;
        }
        if (name == "--quiet" || name == "-q") {
            if (inlineValue) return fail(name + " takes no value");
            options->quiet = true;
            return true;
        }
        if (name == "--audio") {
            if (!value("--audio", inlineValue, &v)) return false;
            if (!*v) return fail("empty value for --audio");
            // Standard output is the video's when it is anybody's.
            if (strcmp(v, "-") == 0) return fail("--audio needs a file name, not '-'");
            options->audio = v;
            return true;
        }
        if (name == "--window") {
            if (inlineValue) return fail("--window takes no value");
            options->windowed = true;
            return true;
        }
        if (name == "--lightwave") {
            if (inlineValue) return fail("--lightwave takes no value");
            options->lightwave = true;
            return true;
        }
        if (name == "--keep-going") {
            if (inlineValue) return fail("--keep-going takes no value");
            options->keepGoing = true;
            return true;
        }
        if (name == "--threads") {
            if (!value("--threads", inlineValue, &v)) return false;
            if (!parseInt(v, 1, kMaxLoadThreads, &options->threads))
                return fail(std::string("bad thread count '") + v + "' (1 to 64)");
            return true;
        }
        if (name == "--content") {
            if (!value("--content", inlineValue, &v)) return false;
            if (!*v) return fail("empty folder for --content");
            options->contentDir = v;
            return true;
        }
        if (name == "--archive") {
            if (!value("--archive", inlineValue, &v)) return false;
            if (!*v) return fail("empty value for --archive");
            options->archiveGiven = true;
            // "none" becomes an empty name. archiveGiven tells that choice apart from the
            // untouched default.
            options->archive = strcmp(v, "none") == 0 ? "" : v;
            return true;
        }
        if (name == "--music") {
            if (!value("--music", inlineValue, &v)) return false;
            if (!*v) return fail("empty value for --music");
            options->musicGiven = true;
            // As with --archive, "none" gives an empty name and musicGiven marks the choice.
            options->music = strcmp(v, "none") == 0 ? "" : v;
            return true;
        }
        if (name == "--size") {
            if (!value("--size", inlineValue, &v)) return false;
            if (!parseSize(v, &options->width, &options->height))
                return fail(std::string("bad size '") + v + "' (WxH, both even, at least 320x200)");
            // Runs only after parseSize has accepted the same text.
            options->sizeIndex = resolutionIndex(v);
            return true;
        }
        if (name == "--render") {
            if (!value("--render", inlineValue, &v)) return false;
            if (!*v) return fail("empty folder for --render");
            // The field holds a folder or a file path. The two flags below, derived from the name,
            // decide which one it is.
            options->renderFolder = v;
            options->renderVideo = isVideoTarget(v);
            options->renderEncoded = isEncodedTarget(v);
            return true;
        }
        if (name == "--format") {
            if (!value("--format", inlineValue, &v)) return false;
            // "tga" is accepted too and simply leaves renderPng false.
            if (strcmp(v, "png") != 0 && strcmp(v, "tga") != 0)
                return fail(std::string("bad frame format '") + v + "' (tga or png)");
            options->renderPng = strcmp(v, "png") == 0;
            return true;
        }
        if (name == "--frames") {
            if (!value("--frames", inlineValue, &v)) return false;
            if (!parseInt(v, 1, kMaxHeadlessFrames, &options->frames))
                return fail(std::string("bad frame count '") + v + "' (1 to 1000000)");
            return true;
        }
        if (name == "--fps") {
            if (!value("--fps", inlineValue, &v)) return false;
            if (!parseInt(v, 1, kMaxHeadlessFps, &options->fps))
                return fail(std::string("bad frame rate '") + v + "' (1 to 1000)");
            // Recorded in the options so the frame rate given here can be told from the default.
            options->fpsGiven = true;
            return true;
        }
        // Reached by every name not matched above, including single-dash forms such as "-x".
        return fail("unknown option '" + name + "'");
    }
};
}  // namespace

const char* usageText() { return kUsage; }

// "-" means standard output. Otherwise the name must have something before a ".y4m" ending,
// compared without case. "OUT.Y4M" is a target, ".y4m" alone is not.
bool isVideoTarget(const char* value) {
    if (!value) return false;
    if (strcmp(value, "-") == 0) return true;
    size_t n = strlen(value);
    return n > 4 && strcasecmp(value + n - 4, ".y4m") == 0;
}

bool isEncodedTarget(const char* value) { return containerOf(value) != Container::kNone; }

// Splits at the first 'x'. "640x480" gives 640 and 480. "640x480x2" fails because "480x2" is not a
// whole number. The outputs are written only on success.
bool parseSize(const char* text, int* width, int* height) {
    if (!text) return false;
    const char* x = strchr(text, 'x');
    if (!x) return false;
    std::string w(text, size_t(x - text));
    int wv = 0, hv = 0;
    if (!parseInt(w.c_str(), kMinWidth, kMaxSideParsed, &wv) ||
        !parseInt(x + 1, kMinHeight, kMaxSideParsed, &hv))
        return false;
    // A leading sign or blank would slip through strtol.
    if (!isdigit(static_cast<unsigned char>(text[0])) || !isdigit(static_cast<unsigned char>(x[1])))
        return false;
    // Odd sides are refused: "641x480" fails.
    if (wv % 2 != 0 || hv % 2 != 0) return false;
    *width = wv;
    *height = hv;
    return true;
}

// The return value is used as the process exit status.
int reportUsageError(const std::string& problem) {
    fprintf(stderr, "zelvor: %s\nTry 'zelvor --help'.\n", problem.c_str());
    return 2;
}

void applyQuiet(const LaunchOptions& options) {
    if (options.quiet) logSetQuiet(true);
}

// Resets both outputs, then returns the action to take. kActionUsageError comes with the reason in
// *problem.
int parseCommandLine(int argc, const char* const* argv, LaunchOptions* options, std::string* problem) {
    *options = LaunchOptions();
    problem->clear();
    Parser p{argc, argv, 1, options, problem};
    int action = kActionRun;
    bool framesGiven = false, fpsGiven = false, formatGiven = false, optionsEnded = false;
    while (p.next < argc) {
        const char* arg = argv[p.next++];
        // Null entries in argv are skipped.
        if (!arg) continue;
        // After "--", any argument not starting with '-', and a lone "-", are all scene names.
        if (optionsEnded || arg[0] != '-' || arg[1] == 0) {
            if (!p.addScene(arg)) return kActionUsageError;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        const char* inlineValue = nullptr;
        size_t equals = name.find('=');
        // Only long options are split at '='. "--size=800x600" gives the name "--size" and the
        // value "800x600". "-q=1" stays whole and fails as unknown.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            inlineValue = arg + equals + 1;
            name.resize(equals);
        }
        // The presence flags are kept here because the values they set cannot show whether the
        // option was given. For example, renderPng is false both for "--format tga" and for no
        // --format at all.
        if (name == "--frames") framesGiven = true;
        if (name == "--fps") fpsGiven = true;
        if (name == "--format") formatGiven = true;
        // The first bad option ends parsing, and its message is the one reported.
        if (!p.option(name, inlineValue, &action)) return kActionUsageError;
    }
    // Help and version skip the cross-option checks, so "--help --frames 5" still prints the help.
    if (action != kActionRun) return action;
    bool render = !options->renderFolder.empty();
    // --format is valid only with a directory render, not with a .y4m, "-" or encoded target.
    if (formatGiven && (!render || options->renderVideo || options->renderEncoded)) {
        *problem = "--format needs --render DIR";
        return kActionUsageError;
    }
    if (!render && (framesGiven || fpsGiven)) {
        *problem = "--frames and --fps need --render DIR";
        return kActionUsageError;
    }
    if (!render && !options->audio.empty()) {
        *problem = "--audio needs --render";
        return kActionUsageError;
    }
    return kActionRun;
}

int zelvorMain(int argc, const char* const* argv) {
    LaunchOptions options;
    std::string problem;
    int action = parseCommandLine(argc, argv, &options, &problem);
    if (action == kActionHelp) {
        // Help goes to standard output with status 0. Usage errors go to standard error with
        // status 2.
        fputs(kUsage, stdout);
        return 0;
    }
    if (action == kActionVersion) {
        printf("zelvor %s\n", ZELVOR_VERSION);
        return 0;
    }
    if (action == kActionUsageError) return reportUsageError(problem);
    applyQuiet(options);
    // Any nonzero result from the launcher becomes exit status 1.
    return launcherRun(options) == 0 ? 0 : 1;
}
