// Load plus preparation of a large generated object (over 1,000,000 triangles,
// 4 surfaces, a UV map with per-polygon entries, 2 morph maps) against
// Assimp's importer on the same bytes, without post-processing. Prints the
// speed ratio and the tracked allocations per array the mesh keeps.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/memory.h"
#include "object/mesh.h"
#include "base/log.h"
#include "ratio_line.h"
#include "support/lwo2_builder.h"

namespace {

constexpr int kGrid = 710;  // 709 x 709 quadrilaterals: 1,005,362 triangles

// A wavy sheet of kGrid x kGrid points; row bands of quadrilaterals carry the
// four surfaces: UV-mapped and smooth, cylindrical, planar, plain smooth.
const lwo2::Bytes& largeObject() {
    static lwo2::Bytes bytes = [] {
        using namespace lwo2;
        std::vector<Point> points;
        std::vector<UvPoint> uvs;
        std::vector<MorphPoint> lift, twist;
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                uint32_t i = uint32_t(y * kGrid + x);
                points.push_back({float(x) * 0.01f, float(y) * 0.01f, float((x * 7 + y * 3) % 11) * 0.001f});
                uvs.push_back({i, float(x) / kGrid, float(y) / kGrid});
                lift.push_back({i, 0, 0, 0.05f});
                if (x % 2 == 0) twist.push_back({i, 0.01f, -0.01f, 0});
            }
        }
        std::vector<Face> faces;
        std::vector<PolygonTag> tagsOfPolygons;
        std::vector<UvCorner> seams;
        const int quads = kGrid - 1;
        for (int y = 0; y < quads; ++y) {
            for (int x = 0; x < quads; ++x) {
                uint32_t i = uint32_t(y * kGrid + x);
                uint32_t polygon = uint32_t(faces.size());
                faces.push_back({{i, i + 1, i + 1 + kGrid, i + kGrid}});
                tagsOfPolygons.push_back({polygon, uint32_t(y * 4 / quads)});
                if (x == quads - 1) seams.push_back({i + 1, polygon, 1.0f, float(y) / kGrid});
            }
        }
        Bytes colourBlock = blok({imap("COLR"), proj(5), blokVmap("Main"), imag(1)});
        Bytes cylinderBlock =
            blok({imap("COLR"), tmap({7, 7, 7}, {3.5f, 3.5f, 0}), proj(1), axis(1), imag(1)});
        Bytes planarBlock = blok({imap("COLR"), tmap({7, 7, 1}, {3.5f, 3.5f, 0}), proj(0), axis(2), imag(1)});
        return form({tags({"Skin", "Band", "Decal", "Plain"}), layr(), pnts(points), vmapTxuv("Main", uvs),
                     vmapMorf("Lift", lift), vmapMorf("Twist", twist), pols(faces), ptagSurf(tagsOfPolygons),
                     vmadTxuv("Main", seams), clipStil(1, "images/skin.tga"),
                     surf("Skin", {colr(1, 0.8f, 0.7f), sman(1.5f), colourBlock}),
                     surf("Band", {colr(0.2f, 0.2f, 1), cylinderBlock}), surf("Decal", {planarBlock}),
                     surf("Plain", {colr(0.5f, 0.5f, 0.5f), sman(1.5f)})});
    }();
    return bytes;
}

int acceptClip(Image*) { return 0; }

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
    setClipImageLoader(acceptClip);
    lwo2::Bytes bytes = largeObject();
    double allocationsPerArray = 0;
    int triangles = 0;
    for (auto _ : state) {
        size_t blocksBefore = trackedBlockCount();
        Mesh* mesh = trackedArray<Mesh>(1);
        mesh->unitScale = 1.0f;
        mesh->path.set("large.lwo");
        FileBuffer file = lwo2::asFileBuffer(bytes, "large.lwo");
        if (readObject(mesh, &file, nullptr) != 0 || prepareMesh(mesh) != 0) {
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
    resetObjectReader();
    state.counters["triangles"] = triangles;
    state.counters["allocs_per_array"] = allocationsPerArray;
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_AssimpImport(benchmark::State& state) {
    const lwo2::Bytes& bytes = largeObject();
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
    benchmark::Shutdown();
    return 0;
}
