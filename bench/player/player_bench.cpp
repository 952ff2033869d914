// Costs of the player's own per-frame work on Mesa's software rasteriser, as
// ratios against a bare clear of the 640 x 480 frame (the baseline, measured
// in the same run): the red screen with its text line, the statistics overlay
// with all six lines, and a log message against formatting it alone.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "player/controller.h"
#include "base/log.h"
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

void BM_BaselineClear(benchmark::State& state) {
    for (auto _ : state) {
        glClearColor(1, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_BaselineClear)->Unit(benchmark::kMicrosecond);

void BM_RedScreenFrame(benchmark::State& state) {
    controllerReset();
    playerInit();
    for (auto _ : state) {
        ticks += 1;
        playerFrame();
        glFinish();
    }
    controllerReset();
}
BENCHMARK(BM_RedScreenFrame)->Unit(benchmark::kMicrosecond);

void BM_StatisticsOverlayFrame(benchmark::State& state) {
    controllerReset();
    sceneListAdd("DATAS\\bench.lws");
    SceneListEntry* entry = sceneListEntry(0);
    entry->scene = static_cast<Scene*>(trackedAlloc(sizeof(Scene)));
    entry->scene->previewLastFrame = 1e6f;
    entry->scene->framesPerSecond = 25;
    entry->scene->previewFrameStep = 1;
    entry->scene->frameHeight = 360;
    entry->loaded = 1;
    playerInit();
    playerKey('T');
    playerKey('L');
    for (auto _ : state) {
        ticks += 1;
        playerFrame();
        glFinish();
    }
    controllerReset();
    // Only the scene record goes: freeAllTracked would also take blocks
    // that other modules (the particle texture) keep for the next run.
    trackedFree(entry->scene);
}
BENCHMARK(BM_StatisticsOverlayFrame)->Unit(benchmark::kMicrosecond);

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
// Keeps each benchmark's real time per iteration: Mesa rasterises on its own
// threads, so the frame's cost shows in the wall clock, not in this thread's
// CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GlSetup gl;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double clear = reporter.seconds["BM_BaselineClear"];
    double overlay = reporter.seconds["BM_StatisticsOverlayFrame"];
    printRatio("overlay_frame_vs_clear", clear > 0 ? overlay / clear : 0.0, "<=", 2);
    benchmark::Shutdown();
    return 0;
}
