// A scene's objects read and prepared ahead on worker threads, while the
// parser goes through the scene in order. Each object loads as loadObject
// would, into a mesh, a report, a picture list and a remembered archive
// folder of its own. The parser takes the results in file order and keeps one
// only when it is what loading the object there, after the objects before it,
// gives: its pictures are new to the image list (a listed one would have been
// shared, not read), and the archive's remembered folder is the one it
// assumed if it looked at it. Otherwise the object is loaded again in place.
// So a scene loads to the same records, log lines and progress on any number
// of threads.
#pragma once
#include <vector>

#include "scene/scene.h"

struct PlannedObject {
    Text192 path;
    int layer = 0;  // the number of its LoadObjectLayer line, 1 first
    int subpatchLevel = kDefaultSubpatchLevel;
    bool readable = false;  // the line names a file the parser would load
};

struct ObjectPrefetch;

// Starts loading `objects` on `options.threads` worker threads; nullptr when
// one thread is asked for, fewer than two objects are planned, a test's clip
// loader is in place, or threads cannot be started.
ObjectPrefetch* startObjectPrefetch(const std::vector<PlannedObject>& objects, float unitScale,
                                    const LoadOptions& options);
// The mesh of planned object `index`, when it may stand for loading `asked`
// at this point: `*status` is loadObject's, its report has gone to `report`,
// its progress has been replayed through `progress` and its pictures have
// joined the image list. nullptr when the object must be loaded in place.
Mesh* takePrefetchedObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, int* status,
                           ProgressCallback progress, Report* report);
// Stops the workers, waits for them and releases every result not taken.
void finishObjectPrefetch(ObjectPrefetch* prefetch);

// How the objects of the last scene loaded ahead fared: kept as loaded on
// another thread, or loaded again in place (tests, diagnostics).
struct PrefetchCounts {
    int kept = 0;
    int reloaded = 0;
};
PrefetchCounts lastPrefetchCounts();
