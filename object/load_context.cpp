// Contexts and child loads. A child never touches its parent's state while
// it loads; the merge, on the parent's thread, is the only meeting point.
#include "object/load_context.h"

#include <thread>

// Percentages are passed on only when a callback is set; a default LoadProgress drops them
// silently.
void reportLoadProgress(const LoadProgress& progress, int percent) {
    if (progress.report) progress.report(progress.user, percent);
}

// Any requested count is clamped into 1 .. kMaxLoadThreads: 0 or -3 gives 1, 10 stays 10, and 100
// gives 64.
int loadThreadsWithin(int threads) {
    if (threads < 1) return 1;
    return threads < kMaxLoadThreads ? threads : kMaxLoadThreads;
}

// hardware_concurrency returns 0 when the core count is unknown, so one thread is used then; 4
// cores give 4, and 16 cores give 8.
int defaultLoadThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < unsigned(kDefaultLoadThreadsAtMost) ? int(cores) : kDefaultLoadThreadsAtMost;
}

// The request holds the context's pointers, not copies, so pictures read through it share the
// caller's file source, codec table, image list and report.
ImageRequest imageRequest(const LoadContext& context, const LoadHint& hint) {
    ImageRequest request;
    request.files = context.files;
    request.codecs = context.codecs;
    request.list = context.images;
    request.hint = hint;
    request.report = context.report;
    return request;
}

namespace {
// A child's progress callback records each percentage in the child's own vector, so no parent
// callback ever runs on the worker thread.
void recordProgress(void* user, int percent) { static_cast<ChildLoad*>(user)->progress.push_back(percent); }
}  // namespace

// The file source is copied before startFolder records its remembered folder. The copied context
// then points only at the child's members, and threads is 1, so the child cannot spread over
// threads again.
void startChildLoad(ChildLoad* child, const LoadContext& parent) {
    child->files = parent.files ? childFileSource(*parent.files) : FileSource();
    child->startFolder = child->files.rememberedFolder;
    child->images = ImageList();
    child->report = Report();
    child->progress.clear();
    child->context = parent;
    child->context.files = &child->files;
    child->context.images = &child->images;
    child->context.report = &child->report;
    child->context.progress = LoadProgress{recordProgress, child};
    child->context.threads = 1;
}

// Both checks are skipped when the parent has no image list or no file source.
bool childLoadHolds(const ChildLoad& child, const LoadContext& parent) {
    if (parent.images && !imagesNewTo(child.images, *parent.images)) return false;
    return !parent.files || childFileSourceHolds(child.files, child.startFolder, *parent.files);
}

// Without a parent image list, the child's pictures are dropped instead. Recorded percentages are
// replayed to the parent's progress in the order they were recorded.
void mergeChildLoad(ChildLoad* child, const LoadContext& parent) {
    if (parent.images)
        adoptImages(parent.images, &child->images);
    else
        dropImages(&child->images);
    if (parent.files) mergeFileSource(child->files, parent.files);
    passReport(&child->report, parent.report);
    for (int percent : child->progress) reportLoadProgress(parent.progress, percent);
    child->progress.clear();
}

void dropChildLoad(ChildLoad* child) {
    dropImages(&child->images);
    child->report = Report();
    child->progress.clear();
}
