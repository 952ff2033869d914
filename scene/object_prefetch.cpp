// Workers claim objects in file order, so the ones the parser needs first are
// ready first. The parser thread only waits, checks and merges; everything a
// worker touches is its own (mesh and child load) or guarded (tracked memory,
// the log), or only read (the codec table, the open archive's bytes, the
// content directory in its copy of the file source).
#include "scene/object_prefetch.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/status.h"
#include "data/memory.h"

struct PrefetchJob {
    PlannedObject planned;
    Mesh* mesh = nullptr;
    int status = kErrGeneral;
    ChildLoad load;
    bool done = false;  // guarded by ObjectPrefetch::lock
    bool taken = false;
};

struct ObjectPrefetch {
    std::vector<std::unique_ptr<PrefetchJob>> jobs;
    LoadContext context;  // the parent the results merge into
    std::string sceneFile;
    float unitScale = 1;
    LoadAheadCounts counts;  // written on the parser's thread
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::thread> workers;
};

namespace {

void runJob(const ObjectPrefetch& prefetch, PrefetchJob& job) {
    job.mesh = trackedArray<Mesh>(1);
    if (!job.mesh) {
        job.status = kErrMemory;
        return;
    }
    job.mesh->layer = job.planned.layer;
    ObjectRequest request;
    request.sceneFile = prefetch.sceneFile.c_str();
    request.subpatchLevel = job.planned.subpatchLevel;
    job.status =
        loadObject(job.mesh, job.planned.path.c_str(), prefetch.unitScale, job.load.context, request);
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
    dropChildLoad(&job.load);
    if (job.mesh) freeMesh(job.mesh);
    job.mesh = nullptr;
    job.taken = true;
}

bool samePlan(const PlannedObject& a, const PlannedObject& b) {
    return a.readable && b.readable && a.path.equals(b.path.c_str()) && a.layer == b.layer &&
           a.subpatchLevel == b.subpatchLevel;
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
                                    const LoadContext& context, const char* sceneFile) {
    if (context.threads <= 1 || objects.size() < 2) return nullptr;
    // An archive that is not DAT1 closes itself on its first lookup.
    const Archive* archive = context.files ? context.files->archive : nullptr;
    if (archiveIsOpen(archive) && !archiveIsDat1(archive)) return nullptr;
    std::unique_ptr<ObjectPrefetch> prefetch(new ObjectPrefetch());
    prefetch->context = context;
    prefetch->sceneFile = sceneFile ? sceneFile : "";
    prefetch->unitScale = unitScale;
    for (const PlannedObject& planned : objects) {
        std::unique_ptr<PrefetchJob> job(new PrefetchJob());
        job->planned = planned;
        startChildLoad(&job->load, context);
        prefetch->jobs.push_back(std::move(job));
    }
    int threads = context.threads < int(objects.size()) ? context.threads : int(objects.size());
    if (!startWorkers(*prefetch, threads)) return nullptr;
    return prefetch.release();
}

Mesh* takePrefetchedObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, int* status) {
    if (!prefetch || index < 0 || size_t(index) >= prefetch->jobs.size()) return nullptr;
    PrefetchJob& job = *prefetch->jobs[size_t(index)];
    {
        std::unique_lock<std::mutex> guard(prefetch->lock);
        prefetch->finished.wait(guard, [&] { return job.done; });
    }
    if (job.taken || !job.mesh) return nullptr;
    if (!samePlan(job.planned, asked) || !childLoadHolds(job.load, prefetch->context)) {
        release(job);
        ++prefetch->counts.reloaded;
        return nullptr;
    }
    job.taken = true;
    ++prefetch->counts.kept;
    mergeChildLoad(&job.load, prefetch->context);
    *status = job.status;
    return job.mesh;
}

Mesh* loadSceneObject(ObjectPrefetch* prefetch, int index, const PlannedObject& asked, float unitScale,
                      const char* sceneFile, const LoadContext& context, int* status) {
    if (Mesh* mesh = takePrefetchedObject(prefetch, index, asked, status)) return mesh;
    Mesh* mesh = trackedArray<Mesh>(1);
    if (!mesh) {
        *status = kErrMemory;
        return nullptr;
    }
    mesh->layer = asked.layer;
    ObjectRequest request;
    request.sceneFile = sceneFile;
    request.subpatchLevel = asked.subpatchLevel;
    *status = loadObject(mesh, asked.path.c_str(), unitScale, context, request);
    return mesh;
}

void finishObjectPrefetch(ObjectPrefetch* prefetch) {
    if (!prefetch) return;
    prefetch->stop = true;
    for (std::thread& worker : prefetch->workers) worker.join();
    for (auto& job : prefetch->jobs)
        if (job->done && !job->taken) release(*job);
    if (LoadAheadCounts* counts = prefetch->context.aheadCounts) {
        counts->kept += prefetch->counts.kept;
        counts->reloaded += prefetch->counts.reloaded;
    }
    delete prefetch;
}
