// A scene's objects read and prepared ahead on worker threads, while the
// parser goes through the scene in order. Each object loads as loadObject
// would, through a child load (object/load_context.h): a mesh, a report, a
// picture list and a remembered archive folder of its own. The parser takes
// the results in file order and keeps one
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

// Starts loading `objects` of the scene whose disk file is `sceneFile` on
// `context.threads` worker threads, each from a child of `context`; nullptr
// when one thread is asked for, fewer than two objects are planned, the
// archive is not DAT1 (its first lookup closes it), or threads cannot be
// started. `context` must outlive the prefetch: the results merge into it.
ObjectPrefetch* startObjectPrefetch(const std::vector<PlannedObject>& objects, float unitScale,
                                    const LoadContext& context, const char* sceneFile);
// The mesh of planned object `index`, when it may stand for loading `asked`
// at this point: `*status` is loadObject's, and its pictures, report lines,
// progress and remembered folder have been merged into the context. nullptr
// when the object must be loaded in place.
Mesh* takePrefetchedObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, int* status);
// The mesh of the `index`th object line of a scene whose disk file is
// `sceneFile`, asking for `asked`: loaded ahead on another thread when that
// gives what loading it here does (`prefetch` may be nullptr), else loaded
// here through `context`. `*status` is loadObject's; nullptr when memory runs
// out.
Mesh* loadSceneObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, float unitScale,
                      const char* sceneFile, const LoadContext& context, int* status);
// Stops the workers, waits for them and releases every result not taken; the
// counts of kept and reloaded objects go to the context's aheadCounts.
void finishObjectPrefetch(ObjectPrefetch* prefetch);
