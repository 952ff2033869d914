// Costs of the player's own per-frame work on Mesa's software rasteriser, as
// ratios against a bare clear of the 640 x 480 frame (the baseline, measured
// in the same run): the red screen with its text line, the statistics overlay
// with all six lines (over a full-height frame for the goal, and with the
// letterbox bars of a 360-line frame beside it), and a log message against
// formatting it alone.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "player/controller.h"
#include "player/overlay.h"
#include "player/window.h"
#include "ratio_line.h"

namespace {
uint32_t ticks = 100000;
uint32_t readTicks() { return ticks; }

// One context for the whole program: the benchmark functions run several
// times each, and making and dropping a context for every run wears on the
// EGL dispatch (it has failed an assertion on a busy machine).
struct GlSetup {
    GlSetup() {
        logSetEcho(false);
        offscreenCreate(640, 480);
        setViewport(640, 480);
        setTickSource(readTicks);
        overlayFontCreate();
    }
    ~GlSetup() {
        overlayFontFree();
        offscreenDestroy();
    }
};

// The player's frame leaves depth writes off; a clear after it would then
// skip the depth buffer and measure half the work.
void clearFrame() {
    glDepthMask(GL_TRUE);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
}

void overlayFrame() {
    ticks += 1;
    playerFrame();
    glFinish();
}

// The interleaved benchmarks' ratios of medians, one per repetition, by the
// frame height of their scene.
std::vector<double>& medianRatios(int frameHeight) {
    static std::map<int, std::vector<double>> r;
    return r[frameHeight];
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BaselineClear(benchmark::State& state) {
    for (auto _ : state) clearFrame();
}
BENCHMARK(BM_BaselineClear)->Unit(benchmark::kMicrosecond);

void BM_RedScreenFrame(benchmark::State& state) {
    controllerSetup(RunConfig());
    playerInit();
    for (auto _ : state) {
        ticks += 1;
        playerFrame();
        glFinish();
    }
    controllerShutdown();
}
BENCHMARK(BM_RedScreenFrame)->Unit(benchmark::kMicrosecond);

// A scene record with nothing to draw and every statistics line on. Its
// 360-line frame in the 480-line window also brings the letterbox bars; a
// 480-line frame has none.
struct OverlayScene {
    Scene* scene = nullptr;
    explicit OverlayScene(int frameHeight = 360) {
        controllerSetup(RunConfig());
        sceneListAdd("DATAS\\bench.lws");
        SceneListEntry* entry = sceneListEntry(0);
        scene = entry->scene = static_cast<Scene*>(trackedAlloc(sizeof(Scene)));
        scene->previewLastFrame = 1e6f;
        scene->framesPerSecond = 25;
        scene->previewFrameStep = 1;
        scene->frameHeight = frameHeight;
        entry->loaded = 1;
        playerInit();
        playerKey('T');
        playerKey('L');
    }
    ~OverlayScene() {
        controllerShutdown();
        // Only the scene record goes: freeAllTracked would also take blocks
        // that other modules (the particle texture) keep for the next run.
        trackedFree(scene);
    }
};

void BM_StatisticsOverlayFrame(benchmark::State& state) {
    OverlayScene scene;
    for (auto _ : state) overlayFrame();
}
BENCHMARK(BM_StatisticsOverlayFrame)->Unit(benchmark::kMicrosecond);

// The goal's figure. How fast Mesa's rasteriser threads run here drifts
// between runs and between benchmarks (a bare clear has measured anywhere
// from 105 to 260 us, and it can change within a run), so each iteration
// times one bare clear and one overlay frame back to back, and the medians of
// the two are compared. The argument is the scene's frame height: 480 (the
// statistics lines over a full-height frame) is the goal's frame, 360 adds the
// letterbox bars and is printed beside it.
void BM_InterleavedOverlayVsClear(benchmark::State& state) {
    const int frameHeight = int(state.range(0));
    OverlayScene scene(frameHeight);
    std::vector<double> clear, overlay;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        clearFrame();
        auto t1 = std::chrono::steady_clock::now();
        overlayFrame();
        auto t2 = std::chrono::steady_clock::now();
        clear.push_back(std::chrono::duration<double>(t1 - t0).count());
        overlay.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(clear.begin(), clear.end());
    std::sort(overlay.begin(), overlay.end());
    double ratio = overlay[overlay.size() / 2] / clear[clear.size() / 2];
    state.counters["clearMedianUs"] = 1e6 * clear[clear.size() / 2];
    state.counters["overlayMedianUs"] = 1e6 * overlay[overlay.size() / 2];
    state.counters["ratio"] = ratio;
    medianRatios(frameHeight).push_back(ratio);
}
BENCHMARK(BM_InterleavedOverlayVsClear)
    ->Arg(360)
    ->Arg(480)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(3);

void BM_BaselineFormat(benchmark::State& state) {
    char buffer[192];
    int i = 0;
    for (auto _ : state) {
        snprintf(buffer, sizeof buffer, "Loading %s %d", "DATAS\\objects\\a_rather_long_name.lwo", ++i);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_BaselineFormat);

void BM_LogPrint(benchmark::State& state) {
    logSetEcho(false);
    int i = 0;
    for (auto _ : state) {
        logPrint("Loading %s %d", "DATAS\\objects\\a_rather_long_name.lwo", ++i);
        if ((i & 0xFFFF) == 0) logClear();
    }
    logClear();
}
BENCHMARK(BM_LogPrint);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GlSetup gl;
    benchmark::RunSpecifiedBenchmarks();
    // Wall time throughout: Mesa rasterises on its own threads, so a frame's
    // cost shows in the wall clock, not in this thread's CPU time. The median
    // of the repetitions' ratios is the figure.
    char note[64];
    snprintf(note, sizeof note, "letterboxed %.3f", medianOf(medianRatios(360)));
    printRatio("overlay_frame_vs_clear", medianOf(medianRatios(480)), "<=", 2, false, note);
    benchmark::Shutdown();
    return 0;
}
