// A scene of eight objects of 125,000 triangles each (smooth, UV-mapped,
// with a morph map), loaded from the disk on one thread and on as many as
// the player uses by default (the machine's cores, at most 8). The goal is
// the wall time of the parallel load over the serial one, as the median of
// loads run in alternating pairs, so a busy moment of a shared machine
// weighs on both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/authoring.h"
#include "base/log.h"
#include "data/memory.h"
#include "image/image.h"
#include "ratio_line.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;

constexpr int kObjects = 8;
constexpr int kGrid = 251;  // 250 x 250 quadrilaterals: 125,000 triangles
constexpr int kPairs = 9;

authoring::LwoObject sheet(int index) {
    using namespace authoring;
    LwoObject o;
    LwoVertexMap uvs{"TXUV", "Main", {}, {}}, lift{"MORF", "Lift", {}, {}};
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            uint32_t i = uint32_t(y * kGrid + x);
            o.points.push_back({float(x + index * kGrid) * 0.01f, float(y) * 0.01f,
                                float((x * 7 + y * 3 + index) % 11) * 0.001f});
            uvs.points.push_back(i);
            uvs.values.insert(uvs.values.end(), {float(x) / kGrid, float(y) / kGrid});
            lift.points.push_back(i);
            lift.values.insert(lift.values.end(), {0, 0, 0.05f});
        }
    o.vertexMaps = {uvs, lift};
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            uint32_t i = uint32_t(y * kGrid + x);
            o.polygons.push_back({{i, i + 1, i + 1 + kGrid, i + kGrid}, 0});
        }
    o.tags = {"Skin"};
    o.surfaces = {LwoSurface{"Skin", {1, 0.8f, 0.7f}, 1, 0, 0, 1.5f, false, {}}};
    return o;
}

// The scene and its objects in a folder of their own; its path.
const std::string& sceneFile() {
    static std::string path = [] {
        fs::path folder = fs::temp_directory_path() / ("zelvor-load-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::string text = "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nFramesPerSecond 30\n";
        for (int i = 0; i < kObjects; ++i) {
            std::string name = "sheet" + std::to_string(i) + ".lwo";
            authoring::Bytes bytes = authoring::writeLwo2(sheet(i));
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            text += "LoadObjectLayer 1 " + name + "\nObjectMotion\nNumChannels 0\n";
        }
        text += "AddLight\nLightType 0\nAddCamera\nFrameSize 640 480\n";
        std::ofstream(folder / "scene.lws") << text;
        return (folder / "scene.lws").string();
    }();
    return path;
}

int defaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(std::min(cores, 8u));
}

// One whole load, its wall time in seconds; negative when it failed.
double loadOnce(int threads) {
    LoadSession session;
    LoadContext context = session.context();
    context.threads = threads;
    Scene* scene = trackedArray<Scene>(1);
    auto start = std::chrono::steady_clock::now();
    int status = loadScene(scene, sceneFile().c_str(), context);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool whole = status == 0 && scene->triangleCount == kObjects * (kGrid - 1) * (kGrid - 1) * 2;
    freeScene(scene);
    session.images = ImageList();
    freeAllTracked();
    return whole ? seconds : -1;
}

void loadSceneTimed(benchmark::State& state, int threads) {
    logSetEcho(false);
    for (auto _ : state) {
        double seconds = loadOnce(threads);
        if (seconds < 0) {
            state.SkipWithError("the scene did not load whole");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["threads"] = threads;
}

void BM_LoadSceneOneThread(benchmark::State& state) { loadSceneTimed(state, 1); }
void BM_LoadSceneDefaultThreads(benchmark::State& state) { loadSceneTimed(state, defaultThreads()); }

BENCHMARK(BM_LoadSceneOneThread)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSceneDefaultThreads)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    logSetEcho(false);
    benchmark::RunSpecifiedBenchmarks();
    // Pairs in alternating order, so neither side always runs warm.
    std::vector<double> serial, parallel;
    int threads = defaultThreads();
    for (int pair = 0; pair < kPairs; ++pair) {
        double a = pair % 2 ? loadOnce(threads) : loadOnce(1);
        double b = pair % 2 ? loadOnce(1) : loadOnce(threads);
        serial.push_back(pair % 2 ? b : a);
        parallel.push_back(pair % 2 ? a : b);
    }
    bool measured = std::none_of(serial.begin(), serial.end(), [](double s) { return s < 0; }) &&
                    std::none_of(parallel.begin(), parallel.end(), [](double s) { return s < 0; });
    double ratio = measured ? median(parallel) / median(serial) : -1;
    printf("scene of %d objects: %.1f ms on one thread, %.1f ms on %d (medians of %d pairs)\n", kObjects,
           median(serial) * 1e3, median(parallel) * 1e3, threads, kPairs);
    char note[64];
    snprintf(note, sizeof note, "%d threads", threads);
    printRatio("scene_load_parallel_vs_serial", ratio, "<=", 0.65, false, note);
    std::error_code ignored;
    fs::remove_all(fs::path(sceneFile()).parent_path(), ignored);
    benchmark::Shutdown();
    return 0;
}
