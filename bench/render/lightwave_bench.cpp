// The LightWave look's frame time on the default show at 640 x 480, each
// frame drawn by the player's own frame (its 640 x 360 frame letterboxed, its
// particles), the show written from its sources into a folder of its own, on
// Mesa's software rasteriser:
// - drawn per pixel against the same frames drawn by fixed function
//   (lightwave_shaders_vs_fixed);
// - drawn per pixel with sixteen lights against one, the scene otherwise the
//   same (many_lights_vs_one).
// Each goal times pairs of frames at the same moment of the show, the one or
// the other first in turn, and takes the median of their ratios: the load of
// a shared machine drifts too much between frames run apart.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "data/memory.h"
#include "image/image.h"
#include "platform/gl_shaders.h"
#include "platform/offscreen_gl.h"
#include "player/controller.h"
#include "player/window.h"
#include "ratio_line.h"
#include "render/lightwave_shading.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/scene.h"
#include "show/show.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kManyLights = 16;

struct ShowBench {
    Scene* scene = nullptr;
    SceneItem* ownLights = nullptr;
    SceneItem* oneLight = nullptr;
    SceneItem* manyLights = nullptr;
    RenderSettings look = renderSettingsFor(kLookLightWave);
};
uint32_t gTicks = 100000;
uint32_t readTicks() { return gTicks; }
ShowBench gShow;

// Writes the show's files below `root` where the player reads them from
// disk (the particle sprite's drive letter standing for the folder).
bool writeShow(const fs::path& root) {
    std::vector<show::ShowFile> files = show::buildShow();
    if (files.empty()) return false;
    for (const show::ShowFile& f : files) {
        std::string name = f.path.size() >= 2 && f.path[1] == ':' ? f.path.substr(3) : f.path;
        fs::path path = root / name;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!out) return false;
    }
    return true;
}

// A light item standing still: position in file axes, heading and pitch in
// degrees.
SceneItem* lightItem(LightType type, float x, float y, float z, float heading, float pitch,
                     const float color[3]) {
    SceneItem* item = trackedArray<SceneItem>(1);
    item->kind = kItemLight;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    const float values[9] = {x, y, z, heading / kRadiansToDegrees, pitch / kRadiansToDegrees, 0, 1, 1, 1};
    for (int c = 0; c < 9; ++c) setConstantEnvelope(&item->channels[c], values[c]);
    Light* l = trackedArray<Light>(1);
    l->type = type;
    l->intensity = 1;
    for (int i = 0; i < 3; ++i) l->color[i] = color[i];
    l->coneAngle = 30;
    l->edgeAngle = 8;
    item->light = l;
    return item;
}

// Sixteen lights round the stage, of every kind the look draws: point lights
// with falloff, spots aimed down at the stage, distant lights.
SceneItem* manyLights() {
    SceneItem* first = nullptr;
    SceneItem** next = &first;
    for (int i = 0; i < kManyLights; ++i) {
        float a = 2 * 3.14159265f * float(i) / kManyLights;
        const float color[3] = {0.3f + 0.2f * float(i % 3), 0.3f + 0.1f * float(i % 5),
                                0.5f - 0.1f * float(i % 4)};
        SceneItem* item;
        if (i % 4 == 3) {
            item = lightItem(kLightDistant, 0, 0, 0, 45.0f * float(i), 30, color);
        } else if (i % 2 == 1) {
            item = lightItem(kLightSpot, 6 * std::cos(a), 8, 6 * std::sin(a), 0, 90, color);
        } else {
            item = lightItem(kLightPoint, 5 * std::cos(a), 2 + 0.5f * float(i % 3), 5 * std::sin(a), 0, 0,
                             color);
            item->light->falloffType = 2;
            item->light->range = 6;
        }
        *next = item;
        next = &item->next;
    }
    return first;
}

bool loadShow() {
    fs::path root = fs::temp_directory_path() / ("zelvor-lwbench-" + std::to_string(getpid()));
    if (!writeShow(root)) return false;
    char home[4096];
    if (!getcwd(home, sizeof home) || chdir(root.c_str()) != 0) return false;
    // The player's own run in the look: its load context, codecs, particles,
    // textures and buffers.
    RunConfig run;
    run.soundEnabled = false;
    run.render = gShow.look;
    meshDrawSetup();
    particlesSetup(ParticleConfig());
    controllerSetup(run);
    // The run's context with the player's codecs: its pictures, the particle
    // sprite among them, join the run's list decoded, as they do in a run.
    static ImageCodecs codecs;
    startImageCodecs(&codecs);
    LoadContext context = playerLoadContext();
    context.codecs = &codecs;
    Scene* s = trackedArray<Scene>(1);
    int status = loadScene(s, "DATAS/1.lws", context);
    if (status == kOk) {
        sceneListAdd("DATAS\\1.lws");
        SceneListEntry* entry = sceneListEntry(0);
        entry->scene = s;
        entry->loaded = 1;
        setupParticles(s, context);
        playerInit();
    }
    if (chdir(home) != 0) return false;
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (status != kOk) return false;
    gShow.scene = s;
    gShow.ownLights = s->lightList;
    const float white[3] = {1, 1, 1};
    gShow.oneLight = lightItem(kLightDistant, 0, 0, 0, 30, 35, white);
    gShow.manyLights = manyLights();
    return true;
}

// The player's frame at a moment of the show (a share of its playing time).
void showFrame(double progress) {
    Scene* s = gShow.scene;
    if (s->startTick == 0) playerFrame();  // starts the scene's clock
    gTicks = s->startTick + uint32_t(progress * double(scenePlayingTime(s)));
    playerFrame();
    glFinish();
}

double timedFrame(double progress) {
    auto t0 = std::chrono::steady_clock::now();
    showFrame(progress);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ratio of every pair, by goal (0 shaders over fixed, 1 many lights over one).
std::vector<double> gPairs[2];

// A frame drawn per pixel or by fixed function, with the lights given.
double frameWith(bool shaders, SceneItem* lights, double progress) {
    setShadersAllowed(shaders ? 1 : 0);
    gShow.scene->lightList = lights;
    return timedFrame(progress);
}

// The argument chooses the goal: 0 shaders against fixed function with the
// show's own lights, 1 sixteen lights against one, per pixel.
void BM_LightWavePairs(benchmark::State& state) {
    const bool lights = state.range(0) == 1;
    std::vector<double> first, second, pairs;
    int frame = 0;
    for (auto _ : state) {
        double progress = 0.02 + 0.96 * double((frame * 37) % 100) / 100.0;
        auto a = [&] {
            return lights ? frameWith(true, gShow.manyLights, progress)
                          : frameWith(true, gShow.ownLights, progress);
        };
        auto b = [&] {
            return lights ? frameWith(true, gShow.oneLight, progress)
                          : frameWith(false, gShow.ownLights, progress);
        };
        double ta, tb;
        if (frame % 2 == 0) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        first.push_back(ta);
        second.push_back(tb);
        pairs.push_back(ta / tb);
        ++frame;
    }
    gShow.scene->lightList = gShow.ownLights;
    state.counters["measuredMedianMs"] = 1000 * medianOf(first);
    state.counters["baselineMedianMs"] = 1000 * medianOf(second);
    state.counters["ratio"] = medianOf(pairs);
    std::vector<double>& all = gPairs[lights ? 1 : 0];
    all.insert(all.end(), pairs.begin(), pairs.end());
}

}  // namespace

BENCHMARK(BM_LightWavePairs)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);
BENCHMARK(BM_LightWavePairs)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);

int main(int argc, char** argv) {
    logSetEcho(false);
    setTickSource(readTicks);
    setViewport(kWidth, kHeight);
    if (!offscreenCreate(kWidth, kHeight)) {
        fprintf(stderr, "no offscreen OpenGL context\n");
        return 1;
    }
    shaderCallsSetup();
    shadingSetup();
    transparencySetup();
    if (!loadShow()) {
        fprintf(stderr, "the show did not load\n");
        return 1;
    }
    setShadersAllowed(1);
    bool shaded = shadingAvailable();
    if (!shaded) fprintf(stderr, "this context draws no shaders: the goals fail\n");
    // The first frames of each kind build programs and upload the rest.
    for (int i = 0; i < 3; ++i) {
        frameWith(true, gShow.ownLights, 0.5);
        frameWith(false, gShow.ownLights, 0.5);
        frameWith(true, gShow.manyLights, 0.5);
        frameWith(true, gShow.oneLight, 0.5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("per-pixel lights per program: %d\n", shadingLightsPerBatch());
    printRatio("lightwave_shaders_vs_fixed", shaded ? medianOf(gPairs[0]) : -1.0, "<=", 1.5);
    printRatio("many_lights_vs_one", shaded ? medianOf(gPairs[1]) : -1.0, "<=", 3);
    gShow.scene->lightList = gShow.ownLights;
    transparencyShutdown();
    shadingShutdown();
    shaderCallsShutdown();
    controllerShutdown();
    particlesShutdown();
    meshDrawShutdown();
    offscreenDestroy();
    return 0;
}
