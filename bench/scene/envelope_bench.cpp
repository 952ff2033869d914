// Envelope evaluation speed: every channel of a 300-item scene (9 channels of
// 200 TCB keys each) at 1000 successive frame times, with the remembered span
// against the plain search from the first key (the baseline). Both must give
// identical values, checked before timing; the ratio closes the report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "data/memory.h"
#include "ratio_line.h"
#include "scene/scene.h"

namespace {

// The item count is the number of items the scene gets: 300 items of 9 channels each makes 2700
// envelopes, all evaluated at each of the 1000 frame times.
constexpr int kItems = 300;
constexpr int kChannels = 9;
constexpr int kKeys = 200;
constexpr int kFrames = 1000;
constexpr float kKeyStep = 0.1f;  // keys every 0.1 s: 19.9 s of animation

Scene* buildScene() {
    // Every allocation here is tracked. Nothing is freed one by one; freeAllTracked at the end of
    // main releases the scene, its channels and its keys together.
    Scene* scene = trackedArray<Scene>(1);
    // A fixed seed gives the same keys on every run, so timings of different runs compare the same
    // work.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> value(-10, 10), tcb(-0.5f, 0.5f);
    for (int i = 0; i < kItems; ++i) {
        SceneItem* item = addItem(scene, kItemObject);
        item->kind = kItemObject;
        item->channelCount = kChannels;
        item->channels = trackedArray<Envelope>(kChannels);
        for (int c = 0; c < kChannels; ++c) {
            Key* keys = trackedArray<Key>(kKeys);
            for (int k = 0; k < kKeys; ++k) {
                keys[k].time = k * kKeyStep;
                keys[k].value = value(rng);
                keys[k].shape = 0;
                keys[k].tension = tcb(rng);
                keys[k].continuity = tcb(rng);
                keys[k].bias = tcb(rng);
                // Keys are linked both ways. The first key's prev and the last key's next stay
                // null, and these are the ends an evaluator can stop at.
                keys[k].prev = k ? &keys[k - 1] : nullptr;
                keys[k].next = k + 1 < kKeys ? &keys[k + 1] : nullptr;
            }
            Envelope& e = item->channels[c];
            e.firstKey = keys;
            e.keyCount = kKeys;
            e.preBehavior = 1;
            e.postBehavior = 1;
        }
    }
    return scene;
}

// Set once in main before any benchmark runs; both benchmarks read this same scene.
Scene* gScene = nullptr;

// Spreads the frames over the keyed range: 199 × 0.1 = 19.9 s, divided by 1000 is 0.0199 s per
// frame. Frame 999 lands at about 19.88 s, just before the last key, and about five successive
// frames fall between each pair of keys.
float frameTime(int frame) { return frame * ((kKeys - 1) * kKeyStep / kFrames); }

// The evaluator is a template argument, so each benchmark gets its own loop with a direct call.
// The returned sum keeps the evaluations from being optimised away.
template <float (*Evaluate)(const Envelope*, float)>
float evaluateAllFrames(const Scene* scene) {
    float sum = 0;
    for (int f = 0; f < kFrames; ++f) {
        float t = frameTime(f);
        for (int i = 0; i < scene->itemCount; ++i) {
            const SceneItem* item = scene->items[i];
            for (int c = 0; c < item->channelCount; ++c) sum += Evaluate(&item->channels[c], t);
        }
    }
    return sum;
}

void plainSearch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(evaluateAllFrames<evaluateEnvelopeLinear>(gScene));
}

void rememberedSpan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(evaluateAllFrames<evaluateEnvelope>(gScene));
}

BENCHMARK(plainSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(rememberedSpan)->Unit(benchmark::kMillisecond);

// Every value of every channel at every frame, bit for bit.
bool identicalResults(const Scene* scene) {
    for (int f = 0; f < kFrames; ++f) {
        float t = frameTime(f);
        for (int i = 0; i < scene->itemCount; ++i) {
            const SceneItem* item = scene->items[i];
            for (int c = 0; c < item->channelCount; ++c) {
                float a = evaluateEnvelope(&item->channels[c], t);
                float b = evaluateEnvelopeLinear(&item->channels[c], t);
                // Comparing bytes rather than with == makes 0 and -0 count as different, and lets
                // two NaNs with the same bits count as equal.
                if (memcmp(&a, &b, sizeof a) != 0) {
                    fprintf(stderr, "item %d channel %d at %g s: %.9g against %.9g\n", i, c, t, a, b);
                    return false;
                }
            }
        }
    }
    return true;
}

// Console output, plus each benchmark's real and CPU time for the ratios (on
// a shared machine the CPU time is the steadier of the two).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only per-iteration runs are kept, and aggregate rows such as means from repetitions
            // are skipped. With repetitions, the last run of a name overwrites the earlier ones.
            if (run.run_type != Run::RT_Iteration) continue;
            realTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
            cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        // Output is passed on unchanged, so the console report looks as usual.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realTimes, cpuTimes;
};

void printSpeedup(const char* what, std::map<std::string, double>& times) {
    // A benchmark left out by a filter has no time, and then no speedup line is printed.
    if (!times.count("plainSearch") || !times.count("rememberedSpan")) return;
    printf("%s: remembered span %.1f times faster than the plain search\n", what,
           times["plainSearch"] / times["rememberedSpan"]);
}

}  // namespace

int main(int argc, char** argv) {
    gScene = buildScene();
    // The check runs before benchmark::Initialize, so a mismatch exits with status 1 before
    // anything is timed.
    if (!identicalResults(gScene)) {
        fprintf(stderr, "the remembered span and the plain search disagree\n");
        return 1;
    }
    printf("identical results: %d items x %d channels x %d frames\n", kItems, kChannels, kFrames);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSpeedup("CPU time", reporter.cpuTimes);
    printSpeedup("real time", reporter.realTimes);
    std::map<std::string, double>& cpu = reporter.cpuTimes;
    // The ratio is 0 when either time is missing or the remembered span took no time, which avoids
    // a division by zero; printRatio then weighs it against the goal of at least 10.
    double ratio = cpu.count("plainSearch") && cpu.count("rememberedSpan") && cpu["rememberedSpan"] > 0
                       ? cpu["plainSearch"] / cpu["rememberedSpan"]
                       : 0.0;
    printRatio("envelope_vs_linear_search", ratio, ">=", 10);
    benchmark::Shutdown();
    // This frees gScene and every key, so it must stay after the last use of the scene.
    freeAllTracked();
    return 0;
}
