// Load plus preparation of a large generated object (over 1,000,000 triangles,
// 4 surfaces, a UV map with per-polygon entries, 2 morph maps) against
// Assimp's importer on the same bytes, without post-processing; and the
// reading of the same object written as LWO3 against its LWO2 file. Prints
// the speed ratios and the tracked allocations per array the mesh keeps.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "base/log.h"
#include "data/memory.h"
#include "object/mesh.h"
#include "bench/object/large_object.h"
#include "ratio_line.h"

namespace {

const authoring::Bytes& largeObject() {
    static authoring::Bytes bytes = authoring::writeLwo2(largeObjectRecord());
    return bytes;
}

const authoring::Bytes& largeObjectLwo3() {
    static authoring::Bytes bytes = authoring::writeLwo3(largeObjectRecord());
    return bytes;
}

int acceptClip(void*, Image*, const ImageRequest&) { return 0; }

FileBuffer fileOf(authoring::Bytes& bytes) {
    FileBuffer file{};
    file.path.set("large.lwo");
    file.size = int(bytes.size());
    file.data = bytes.data();
    return file;
}

// Reading alone (no preparation) of the object's LWO2 or LWO3 file.
void readOnly(benchmark::State& state, authoring::Bytes bytes) {
    logSetEcho(false);
    LoadContext context;
    context.clipLoader = ClipLoader{acceptClip, nullptr};
    int triangles = 0;
    for (auto _ : state) {
        Mesh* mesh = trackedArray<Mesh>(1);
        mesh->unitScale = 1.0f;
        mesh->path.set("large.lwo");
        FileBuffer file = fileOf(bytes);
        if (readObject(mesh, &file, context) != 0) {
            state.SkipWithError("the object did not load");
            break;
        }
        triangles = mesh->triangleCount;
        freeMesh(mesh);
        trackedFree(mesh->clips);
        trackedFree(mesh);
    }
    state.counters["triangles"] = triangles;
}

void BM_ReadLwo2(benchmark::State& state) { readOnly(state, largeObject()); }
void BM_ReadLwo3(benchmark::State& state) { readOnly(state, largeObjectLwo3()); }

// Arrays the mesh keeps after preparation.
int keptArrays(const Mesh* m) {
    int n = 0;
    auto count = [&n](const void* p) { n += p != nullptr; };
    for (const void* p : {(const void*)m->points, (const void*)m->basePoints, (const void*)m->normals,
                          (const void*)m->baseNormals, (const void*)m->surfaces, (const void*)m->clips,
                          (const void*)m->polygons, (const void*)m->triangles})
        count(p);
    for (int k = 0; k < m->morphCount; ++k) {
        count(m->morphs[k].deltas);
        count(m->morphs[k].normals);
    }
    for (int k = 0; k < m->uvMapCount; ++k) {
        count(m->uvMaps[k].pointUvs);
        count(m->uvMaps[k].vmadEntries);
    }
    for (int s = 0; s < m->surfaceCount; ++s) {
        const Surface& surface = m->surfaces[s];
        count(surface.indices);
        count(surface.planarUvs);
        if (!surface.uvMap) continue;
        count(surface.uvMap);
        count(surface.uvMap->positions);
        count(surface.uvMap->uvs);
        count(surface.uvMap->normals);
    }
    return n;
}

void BM_ZelvorReadAndPrepare(benchmark::State& state) {
    logSetEcho(false);
    LoadContext context;
    context.clipLoader = ClipLoader{acceptClip, nullptr};
    authoring::Bytes bytes = largeObject();
    double allocationsPerArray = 0;
    int triangles = 0;
    for (auto _ : state) {
        size_t blocksBefore = trackedBlockCount();
        Mesh* mesh = trackedArray<Mesh>(1);
        mesh->unitScale = 1.0f;
        mesh->path.set("large.lwo");
        FileBuffer file = fileOf(bytes);
        if (readObject(mesh, &file, context) != 0 ||
            prepareMesh(mesh, RenderSettings()) != 0) {
            state.SkipWithError("the object did not load");
            break;
        }
        triangles = mesh->triangleCount;
        size_t blocks = trackedBlockCount() - blocksBefore - 1;  // less the record itself
        allocationsPerArray = double(blocks) / keptArrays(mesh);
        benchmark::DoNotOptimize(mesh->surfaces[0].uvMap->uvs);
        freeMesh(mesh);
        trackedFree(mesh->clips);
        trackedFree(mesh);
    }
    state.counters["triangles"] = triangles;
    state.counters["allocs_per_array"] = allocationsPerArray;
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_AssimpImport(benchmark::State& state) {
    const authoring::Bytes& bytes = largeObject();
    unsigned meshes = 0;
    for (auto _ : state) {
        const aiScene* scene = aiImportFileFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                                      unsigned(bytes.size()), 0, "lwo");
        if (!scene) {
            state.SkipWithError(aiGetErrorString());
            break;
        }
        meshes = scene->mNumMeshes;
        aiReleaseImport(scene);
    }
    state.counters["meshes"] = meshes;
}

BENCHMARK(BM_ZelvorReadAndPrepare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLwo2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLwo3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's mean time per iteration to print the ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds, cpuSeconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations <= 0) continue;
            // Keyed by the function name, without the /min_time suffix.
            std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            seconds[name] = run.real_accumulated_time / double(run.iterations);
            cpuSeconds[name] = run.cpu_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* ours = "BM_ZelvorReadAndPrepare";
    const char* theirs = "BM_AssimpImport";
    if (reporter.seconds.count(ours) && reporter.seconds.count(theirs)) {
        // On a shared machine the wall clock also counts other programs'
        // time slices; the CPU-time ratio is the steadier figure.
        printf(
            "read+prepare vs Assimp import: %.2f times faster in wall time, %.2f in CPU time (goal: at least "
            "5)\n",
            reporter.seconds[theirs] / reporter.seconds[ours],
            reporter.cpuSeconds[theirs] / reporter.cpuSeconds[ours]);
    }
    double ratio = reporter.cpuSeconds.count(ours) && reporter.cpuSeconds.count(theirs)
                       ? reporter.cpuSeconds[theirs] / reporter.cpuSeconds[ours]
                       : 0.0;
    printRatio("object_vs_assimp_cpu", ratio, ">=", 5);
    // The LWO3 reader's speed as a share of the LWO2 reader's, on the same
    // object: LWO2 time over LWO3 time, CPU time.
    const char* lwo2 = "BM_ReadLwo2";
    const char* lwo3 = "BM_ReadLwo3";
    double share = reporter.cpuSeconds.count(lwo2) && reporter.cpuSeconds.count(lwo3)
                       ? reporter.cpuSeconds[lwo2] / reporter.cpuSeconds[lwo3]
                       : 0.0;
    printRatio("lwo3_vs_lwo2_read", share, ">=", 0.9);
    benchmark::Shutdown();
    return 0;
}
