// The load context: everything a load of scenes, objects and pictures works
// with, owned by its caller instead of by modules. A context is a small value
// of settings and pointers; what it points at (the file source with the open
// archive, the codec table, the image list, the report) belongs to the caller,
// and a LoadSession holds all of it for a caller that loads on its own.
//
// Nothing a load touches outlives it elsewhere, so loads through different
// contexts may run on different threads at once. A load that spreads over
// threads gives each worker a ChildLoad: a context of its own whose picture
// list, report, progress and remembered archive folder are merged into the
// parent, in file order, on the parent's thread.
#pragma once
#include <vector>

#include "base/render_settings.h"
#include "base/report.h"
#include "data/files.h"
#include "image/image.h"

// Where a load's percentages go: report(user, percent), on the load's own
// thread. A scene's loader hands its objects a progress of its own that
// carries the scene's state, so nothing is kept in a global.
struct LoadProgress {
    void (*report)(void* user, int percent) = nullptr;
    void* user = nullptr;
};
void reportLoadProgress(const LoadProgress& progress, int percent);

// What loads an object's still images (its clips) instead of loadImage:
// zelvor-info's recorder of every picture, a test's fake. Called on the
// thread that reads the object; with several threads it must be safe there.
struct ClipLoader {
    int (*load)(void* user, Image* image, const ImageRequest& request) = nullptr;
    void* user = nullptr;
};

// Subpatch levels: LightWave's default render level, and the most this
// player refines (each level has four times the polygons of the one before).
constexpr int kDefaultSubpatchLevel = 3;
constexpr int kMaxSubpatchLevel = 4;

// How many threads the player reads a scene's objects on by default: the
// machine's cores, at most kDefaultLoadThreadsAtMost; any count is kept
// within 1 .. kMaxLoadThreads.
constexpr int kMaxLoadThreads = 64;
constexpr int kDefaultLoadThreadsAtMost = 8;
int defaultLoadThreads();
int loadThreadsWithin(int threads);

// How the objects of a scene read ahead on other threads fared: kept as read
// there, or read again in place because loading them in file order would
// have given something else (tests, diagnostics).
struct LoadAheadCounts {
    int kept = 0;
    int reloaded = 0;
};

struct LoadContext {
    // Where files come from: the open archive and its remembered folder, or
    // the disk and the user's content directory. nullptr: the disk alone.
    FileSource* files = nullptr;
    // The codecs pictures are decoded with (nullptr: none, pictures are
    // listed without pixels) and the list they join (required for objects
    // with pictures).
    const ImageCodecs* codecs = nullptr;
    ImageList* images = nullptr;
    // What the load has to say; nullptr logs it at once.
    Report* report = nullptr;
    LoadProgress progress;
    // How the loaded scenes will be drawn: preparation builds what the look
    // needs.
    RenderSettings render = renderSettingsFor(kLookOriginal);
    // --keep-going: play on with less where a loader would refuse.
    bool keepGoing = false;
    ClipLoader clipLoader;
    // How many threads a scene's objects are read and prepared on; 1 reads
    // them one after another on the calling thread.
    int threads = 1;
    // Added to by every scene load when given.
    LoadAheadCounts* aheadCounts = nullptr;
};

// What a scene asks of one of its objects beyond its file name.
struct ObjectRequest {
    // The disk file of the scene that names it (its objects and pictures may
    // lie beside it or in the content directory above it); nullptr for none.
    const char* sceneFile = nullptr;
    // How often subpatch polygons are subdivided where they are drawn: the
    // render level of the object's SubPatchLevel line in its scene.
    int subpatchLevel = kDefaultSubpatchLevel;
};

// A picture's request through `context`: its file source, codecs, list and
// report, and `hint` for its lookup.
ImageRequest imageRequest(const LoadContext& context, const LoadHint& hint);

// A load for another thread. startChildLoad copies the parent's settings and
// codecs, and gives the child a copy of the parent's file source (the same
// archive, the remembered folder as it stands) and a picture list, report and
// progress record of its own. The parent's state is not touched until
// mergeChildLoad, which runs on the parent's thread.
struct ChildLoad {
    FileSource files;
    Text192 startFolder{};  // the remembered folder the child started from
    ImageList images;
    Report report;
    std::vector<int> progress;
    LoadContext context;
};
void startChildLoad(ChildLoad* child, const LoadContext& parent);
// Whether what the child loaded is what loading it through `parent` now would
// give: its pictures are new to the parent's list (a listed one would have
// been shared, not read) and the remembered folder it depended on is the
// parent's.
bool childLoadHolds(const ChildLoad& child, const LoadContext& parent);
// Hands the child's pictures, report lines, progress and remembered folder to
// the parent, in that order, and empties the child.
void mergeChildLoad(ChildLoad* child, const LoadContext& parent);
// Throws away what the child loaded: its pictures' pixels go back.
void dropChildLoad(ChildLoad* child);

// Everything a context points at, in one place: what a tool, a test or a fuzz
// target that loads on its own holds. The archive is closed and the codec
// table empty until the caller opens and starts them (startImageCodecs).
struct LoadSession {
    Archive archive;
    FileSource files;
    ImageCodecs codecs;
    ImageList images;
    LoadSession() { files.archive = &archive; }
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;
    ~LoadSession() { closeArchive(&archive); }
    // A context over the above with default settings; `report` may be nullptr.
    LoadContext context(Report* report = nullptr) {
        LoadContext c;
        c.files = &files;
        c.codecs = &codecs;
        c.images = &images;
        c.report = report;
        return c;
    }
};
