// Workers claim objects in file order, so the ones the parser needs first are
// ready first. The parser thread only waits, checks and adopts; everything a
// worker touches is its own (mesh, report, picture list, archive folder) or
// guarded (tracked memory), or only read (codecs, the open archive's bytes,
// the content directory).
#include "scene/object_prefetch.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"

struct PrefetchJob {
    PlannedObject planned;
    Mesh* mesh = nullptr;
    int status = kErrGeneral;
    Report report;
    ImageList images;
    ArchiveMemory archive;  // what the job's loads saw of the remembered folder
    Text192 assumedFolder;  // the remembered folder the job started from
    std::vector<int> progress;
    bool done = false;  // guarded by ObjectPrefetch::lock
    bool taken = false;
};

struct ObjectPrefetch {
    std::vector<std::unique_ptr<PrefetchJob>> jobs;
    LoadOptions options;
    float unitScale = 1;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::thread> workers;
};

namespace {

PrefetchCounts gCounts;  // of the last prefetch, written on the parser's thread

// Where a worker's loadObject reports its progress: the job replays it on
// the parser's thread when the object is taken.
thread_local std::vector<int>* tProgress = nullptr;

void recordProgress(int percent) {
    if (tProgress) tProgress->push_back(percent);
}

void runJob(const ObjectPrefetch& prefetch, PrefetchJob& job) {
    LoadOptions options = prefetch.options;
    options.report = &job.report;
    options.images = &job.images;
    options.hint.archiveMemory = &job.archive;
    options.subpatchLevel = job.planned.subpatchLevel;
    options.threads = 1;
    job.mesh = trackedArray<Mesh>(1);
    if (!job.mesh) {
        job.status = kErrMemory;
        return;
    }
    job.mesh->layer = job.planned.layer;
    tProgress = &job.progress;
    job.status = loadObject(job.mesh, job.planned.path.c_str(), prefetch.unitScale, recordProgress, options);
    tProgress = nullptr;
}

void work(ObjectPrefetch* prefetch) {
    for (;;) {
        if (prefetch->stop) return;
        size_t index = prefetch->next.fetch_add(1);
        if (index >= prefetch->jobs.size()) return;
        PrefetchJob& job = *prefetch->jobs[index];
        if (job.planned.readable) runJob(*prefetch, job);
        {
            std::lock_guard<std::mutex> guard(prefetch->lock);
            job.done = true;
        }
        prefetch->finished.notify_all();
    }
}

// A result not kept: its pictures' pixels and its mesh's arrays go back.
void release(PrefetchJob& job) {
    dropImages(&job.images);
    if (job.mesh) freeMesh(job.mesh);
    job.mesh = nullptr;
    job.taken = true;
}

bool samePlan(const PlannedObject& a, const PlannedObject& b) {
    return a.readable && b.readable && a.path.equals(b.path.c_str()) && a.layer == b.layer &&
           a.subpatchLevel == b.subpatchLevel;
}

// Loading the object here, after the objects before it, would give what the
// job gave.
bool stillTrue(const PrefetchJob& job) {
    if (!imagesNewToList(job.images)) return false;
    return !job.archive.consulted || job.assumedFolder.equals(rememberedFolder());
}

bool startWorkers(ObjectPrefetch& prefetch, int threads) {
    try {
        for (int i = 0; i < threads; ++i) prefetch.workers.emplace_back(work, &prefetch);
    } catch (...) {
        // Threads the system would not start: fewer load ahead, or none, and
        // the parser loads in place what nobody loaded.
    }
    return !prefetch.workers.empty();
}

}  // namespace

ObjectPrefetch* startObjectPrefetch(const std::vector<PlannedObject>& objects, float unitScale,
                                    const LoadOptions& options) {
    gCounts = PrefetchCounts();
    if (options.threads <= 1 || objects.size() < 2 || !clipImagesLoadNormally()) return nullptr;
    // An archive that is not DAT1 closes itself on its first lookup.
    if (archiveIsOpen() && !archiveIsDat1()) return nullptr;
    std::unique_ptr<ObjectPrefetch> prefetch(new ObjectPrefetch());
    prefetch->options = options;
    prefetch->unitScale = unitScale;
    ArchiveMemory start = archiveMemory();
    for (const PlannedObject& planned : objects) {
        std::unique_ptr<PrefetchJob> job(new PrefetchJob());
        job->planned = planned;
        job->archive = start;
        job->assumedFolder = start.folder;
        prefetch->jobs.push_back(std::move(job));
    }
    int threads = options.threads < int(objects.size()) ? options.threads : int(objects.size());
    if (!startWorkers(*prefetch, threads)) return nullptr;
    return prefetch.release();
}

Mesh* takePrefetchedObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, int* status,
                           ProgressCallback progress, Report* report) {
    if (!prefetch || index < 0 || size_t(index) >= prefetch->jobs.size()) return nullptr;
    PrefetchJob& job = *prefetch->jobs[size_t(index)];
    {
        std::unique_lock<std::mutex> guard(prefetch->lock);
        prefetch->finished.wait(guard, [&] { return job.done; });
    }
    if (job.taken || !job.mesh) return nullptr;
    if (!samePlan(job.planned, asked) || !stillTrue(job)) {
        release(job);
        ++gCounts.reloaded;
        return nullptr;
    }
    job.taken = true;
    ++gCounts.kept;
    adoptImages(&job.images);
    if (job.archive.changed) rememberFolder(job.archive);
    passReport(&job.report, report);
    if (progress)
        for (int percent : job.progress) progress(percent);
    *status = job.status;
    return job.mesh;
}

void finishObjectPrefetch(ObjectPrefetch* prefetch) {
    if (!prefetch) return;
    prefetch->stop = true;
    for (std::thread& worker : prefetch->workers) worker.join();
    for (auto& job : prefetch->jobs)
        if (job->done && !job->taken) release(*job);
    delete prefetch;
}

PrefetchCounts lastPrefetchCounts() { return gCounts; }
