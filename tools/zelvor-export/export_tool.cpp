// The command line, and the order of the work: load the show as the player
// does, build the glTF document, say what it cannot hold, write OUT.
#include "tools/zelvor-export/export_tool.h"

#include <strings.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "player/frame_writer.h"
#include "player/command_line.h"
#include "tools/zelvor-export/page.h"
#include "tools/zelvor-export/show_loading.h"

namespace {

const char kUsage[] =
    "usage: zelvor-export [options] [SCENE ...] -o OUT\n"
    "  SCENE ...        scenes (.lws) or objects (.lwo) to export, in this order\n"
    "                   (default: the default show, as zelvor plays it)\n"
    "  -o, --output OUT OUT.glb: binary glTF, pictures inside\n"
    "                   OUT.gltf: glTF with OUT.bin and the pictures beside it\n"
    "                   OUT.html: one page that plays the show with its music, offline\n"
    "  --archive FILE   read from this archive ('none': loose files only)\n"
    "  --content DIR    LightWave content directory (Scenes/, Objects/, Images/)\n"
    "  --keep-going     load past what the player would refuse, as zelvor --keep-going\n"
    "  --music FILE     the page's music instead of TORVELIN.XM ('none': silent)\n"
    "  -q, --quiet      only problems on standard error\n"
    "  -h, --help, --version\n"
    "exit status: 0 written, 1 a scene did not load or OUT could not be written, 2 usage mistake\n";

enum class OutputKind { kGlb, kGltf, kHtml };

struct ExportOptions {
    ShowRequest show;
    std::string output;
    OutputKind kind = OutputKind::kGlb;
    bool quiet = false;
};

int usageError(const std::string& problem) {
    fprintf(stderr, "zelvor-export: %s\nTry 'zelvor-export --help'.\n", problem.c_str());
    return kExportExitUsage;
}

// Compares without regard to case, so "SHOW.GLB" counts as ".glb". The strict size test means a
// name that is only the suffix, such as ".glb", does not match, and parseOptions then refuses it
// as OUT.
bool endsWith(const std::string& text, const char* suffix) {
    size_t n = strlen(suffix);
    return text.size() > n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// An option's value, from "--name VALUE" or "--name=VALUE".
bool optionValue(int argc, char** argv, int& i, const std::string& name, std::string* value, std::string* problem) {
    std::string arg = argv[i];
    if (arg == name) {
        // The value is the next argument, and i is moved past it so the loop does not read it
        // again as a scene. For "--output x.glb" both arguments are used up here.
        if (i + 1 >= argc) {
            *problem = "missing value for " + name;
            return false;
        }
        *value = argv[++i];
    } else {
        *value = arg.substr(name.size() + 1);
    }
    // An empty value, as in "--music=" or "--music ''", is a usage mistake; only the word "none"
    // means no archive or no music.
    if (value->empty()) *problem = "empty value for " + name;
    return !value->empty();
}

// Matches the bare option or the option followed by '='. A longer name such as "--outputs" does
// not match and ends up as an unknown option.
bool isOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// 0 to run, 1 for help or version (already printed), or the usage status.
int parseOptions(int argc, char** argv, ExportOptions& o) {
    // After "--" every argument is a scene, even one that starts with '-'. A lone "-" is also
    // taken as a scene name.
    bool ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value, problem;
        if (ended || arg.empty() || arg[0] != '-' || arg == "-") {
            if (arg.empty()) return usageError("empty scene name");
            o.show.files.push_back(arg);
        } else if (arg == "--") {
            ended = true;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 1;
        } else if (arg == "--version") {
            printf("zelvor-export %s\n", ZELVOR_VERSION);
            return 1;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--keep-going") {
            o.show.keepGoing = true;
        } else if (arg == "-o" || isOption(arg, "--output")) {
            // "-o" takes its value only as the next argument: "-o=x.glb" is not "-o" and falls
            // through to an unknown option.
            if (!optionValue(argc, argv, i, arg == "-o" ? "-o" : "--output", &o.output, &problem))
                return usageError(problem);
        } else if (isOption(arg, "--archive")) {
            if (!optionValue(argc, argv, i, "--archive", &value, &problem)) return usageError(problem);
            o.show.archiveGiven = true;
            // "none" is stored as an empty path, while archiveGiven keeps that choice apart from
            // giving no --archive at all. --music below does the same with musicGiven.
            o.show.archive = value == "none" ? "" : value;
        } else if (isOption(arg, "--content")) {
            if (!optionValue(argc, argv, i, "--content", &o.show.content, &problem)) return usageError(problem);
        } else if (isOption(arg, "--music")) {
            if (!optionValue(argc, argv, i, "--music", &value, &problem)) return usageError(problem);
            o.show.musicGiven = true;
            o.show.music = value == "none" ? "" : value;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    // The output is checked only after every argument is read, so -o may come anywhere on the
    // line. Its ending then picks the kind of output.
    if (o.output.empty()) return usageError("no output file (-o OUT.glb, OUT.gltf or OUT.html)");
    if (endsWith(o.output, ".glb"))
        o.kind = OutputKind::kGlb;
    else if (endsWith(o.output, ".gltf"))
        o.kind = OutputKind::kGltf;
    else if (endsWith(o.output, ".html") || endsWith(o.output, ".htm"))
        o.kind = OutputKind::kHtml;
    else
        return usageError("OUT must end in .glb, .gltf or .html: " + o.output);
    // More than 64 scenes is a usage mistake, not a load failure.
    if (o.show.files.size() > 64) return usageError("at most 64 scenes");
    return 0;
}

// The stream state is read after close, so a file that could not be opened, written or flushed
// gives false.
bool writeBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    return bool(out);
}

// Takes the first scene's name without its folders, so "Scenes/intro.lws" followed by two more
// scenes gives "intro.lws and 2 more". With no scenes the title is "Zelvor show".
std::string pageTitle(const LoadedShow& show) {
    std::string name = show.scenes.empty() ? "Zelvor show" : show.scenes[0].name;
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    return name + (show.scenes.size() > 1 ? " and " + std::to_string(show.scenes.size() - 1) + " more" : "");
}

int writeOutput(const ExportOptions& o, const LoadedShow& show, GltfDocument& doc, float seconds,
                const std::string& three) {
    std::string error;
    // Parent folders are made before any kind of output is written, so OUT may name a folder that
    // does not exist yet.
    makeParentFolders(o.output.c_str());
    if (o.kind == OutputKind::kGltf) {
        if (writeGltfFiles(doc, o.output, &error)) return kExportExitOk;
        fprintf(stderr, "zelvor-export: %s\n", error.c_str());
        return kExportExitFailed;
    }
    if (o.kind == OutputKind::kGlb) {
        if (writeGlbFile(doc, o.output, &error)) return kExportExitOk;
        fprintf(stderr, "zelvor-export: %s\n", error.c_str());
        return kExportExitFailed;
    }
    PageContent content;
    content.title = pageTitle(show);
    content.glb = glbBytes(doc);
    // doc.bin is emptied once glbBytes has produced the page's binary, so doc cannot be written
    // out again after this point.
    doc.bin.clear();
    std::string problem;
    content.ogg = mixMusicOgg(show, o.show.musicGiven, seconds, &problem);
    // A music problem is only reported; the page is still built, with whatever mixMusicOgg
    // returned.
    if (!problem.empty()) fprintf(stderr, "zelvor-export: %s\n", problem.c_str());
    std::string page = buildPage(content, three, &error);
    if (page.empty()) {
        fprintf(stderr, "zelvor-export: %s\n", error.c_str());
        return kExportExitFailed;
    }
    if (writeBytes(o.output, page.data(), page.size())) return kExportExitOk;
    fprintf(stderr, "zelvor-export: cannot write %s\n", o.output.c_str());
    return kExportExitFailed;
}

}  // namespace

int exportToolRun(int argc, char** argv) {
    ExportOptions o;
    int parsed = parseOptions(argc, argv, o);
    // Help and version were already printed by parseOptions and count as success. Any other
    // nonzero value is the usage status.
    if (parsed == 1) return kExportExitOk;
    if (parsed != 0) return parsed;
    // A page needs three.js: without it nothing is loaded, and one line says so.
    std::string three;
    // three.js is looked up before the show is loaded, so a missing package gives exactly one line
    // on standard error and no load messages.
    if (o.kind == OutputKind::kHtml) {
        three = findThreePackage();
        if (three.empty()) {
            fprintf(stderr,
                    "zelvor-export: a page needs three.js (the npm package three), found neither in $ZELVOR_THREE "
                    "nor beside the program nor in %s../share/zelvor/three; scripts/install-web-deps.sh installs it\n",
                    programFolder());
            return kExportExitFailed;
        }
    }
    LoadedShow show;
    int status = loadShow(o.show, &show);
    // --quiet hides only the notes. Problems are always printed, and a failed load still releases
    // the show.
    for (const std::string& line : show.notes)
        if (!o.quiet) fprintf(stderr, "zelvor-export: %s\n", line.c_str());
    for (const std::string& line : show.problems) fprintf(stderr, "zelvor-export: %s\n", line.c_str());
    if (status != 0) {
        releaseShow(&show);
        return kExportExitFailed;
    }
    GltfDocument doc;
    std::vector<std::string> lost;
    buildShowDocument(show.scenes, show.pictures, &doc, &lost);
    // The playing time is read from the document's extras, or is 0 if it is missing. It sets the
    // length of the page's music and appears in the summary line.
    float seconds = doc.json["extras"].value("playingTime", 0.0f);
    // glb and gltf files cannot carry the music, so it is listed with what is lost unless the show
    // marks its music as optional.
    if (o.kind != OutputKind::kHtml && !show.music.empty() && !show.musicOptional)
        lost.push_back("music: " + show.music + " (zelvor-export -o NAME.html writes a page that plays it)");
    for (const std::string& line : lost) fprintf(stderr, "zelvor-export: glTF cannot hold %s\n", line.c_str());
    status = writeOutput(o, show, doc, seconds, three);
    // The summary goes to standard error like every other message, so standard output stays empty
    // for a normal run.
    if (status == kExportExitOk && !o.quiet)
        fprintf(stderr, "zelvor-export: wrote %s: %zu %s, %.2f s\n", o.output.c_str(), show.scenes.size(),
                show.scenes.size() == 1 ? "scene" : "scenes", double(seconds));
    releaseShow(&show);
    return status;
}
