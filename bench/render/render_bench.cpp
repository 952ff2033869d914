// Frame time of the scene pass against a bare loop of the same glDrawElements
// calls from client arrays with the same state and matrices, on 24 objects x
// 10,000 smooth, textured triangles, each parented to the one before:
// - with an animated morph map on each, the pass drawing from client arrays
//   as it does without buffer objects (render_vs_bare_draw);
// - still, the pass drawing from buffer objects (render_buffers_vs_bare_draw).
// Both time the two frames interleaved, the one or the other first in turn,
// and take the median over every pair of the pass frame's time over the bare
// frame's beside it: the load of a shared machine drifts too much between
// benchmarks run one after the other (the ratio of their mean frame times,
// the figure once used, still goes to the log);
// - still, the bytes the pass sends per frame after the first, as the
//   vertex-data wrapper counts them, against the bytes a client-array frame
//   sends (static_upload_bytes_per_frame_vs_vertex_bytes).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/memory.h"
#include "platform/gl_vertex_data.h"
#include "platform/offscreen_gl.h"
#include "ratio_line.h"
#include "render/render.h"

namespace {

constexpr int kObjects = 24;
constexpr int kGridX = 100;
constexpr int kGridY = 50;  // 100 x 50 cells, two triangles each
constexpr int kWidth = 640;
constexpr int kHeight = 480;

Envelope* envelopeOf(std::vector<std::pair<float, float>> keys) {
    Envelope* e = trackedArray<Envelope>(1);
    Key* prev = nullptr;
    for (auto [time, value] : keys) {
        Key* k = trackedArray<Key>(1);
        k->time = time;
        k->value = value;
        k->shape = 0;
        k->prev = prev;
        if (prev)
            prev->next = k;
        else
            e->firstKey = k;
        prev = k;
        ++e->keyCount;
    }
    return e;
}

SceneItem* addItem(Scene* s, int kind, const float channels[9]) {
    SceneItem* item = trackedArray<SceneItem>(1);
    item->kind = kind;
    s->items[s->itemCount++] = item;
    SceneItem** list = kind == kItemObject  ? &s->objectList
                       : kind == kItemLight ? &s->lightList
                                            : &s->cameraList;
    while (*list) list = &(*list)->next;
    *list = item;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    for (int c = 0; c < 9; ++c) item->channels[c] = *envelopeOf({{0, channels[c]}});
    return item;
}

Image* makeTexture() {
    Image* image = trackedArray<Image>(1);
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 37);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    image->texture = name;
    return image;
}

Mesh* makeGrid(Image* texture, bool morphing) {
    Mesh* m = trackedArray<Mesh>(1);
    int points = (kGridX + 1) * (kGridY + 1);
    m->pointCount = m->normalCount = points;
    m->needsNormals = 1;
    m->points = trackedArray<float>(3 * points);
    m->basePoints = trackedArray<float>(3 * points);
    m->normals = trackedArray<float>(3 * points);
    m->baseNormals = trackedArray<float>(3 * points);
    m->morphCount = morphing ? 1 : 0;
    m->morphs[0].name.set("Wave");
    m->morphs[0].deltas = trackedArray<float>(3 * points);
    m->morphs[0].normals = trackedArray<float>(3 * points);
    m->surfaceCount = 1;
    m->surfaces = trackedArray<Surface>(1);
    Surface& s = m->surfaces[0];
    s.color[0] = s.color[1] = s.color[2] = 200;
    s.smoothing = 1;
    s.textured = 1;
    s.image = texture;
    s.projection = kProjectionPlanar;
    s.planarUvs = trackedArray<float>(2 * points);
    for (int y = 0; y <= kGridY; ++y)
        for (int x = 0; x <= kGridX; ++x) {
            int i = y * (kGridX + 1) + x;
            m->basePoints[3 * i] = m->points[3 * i] = float(x) / kGridX * 4 - 2;
            m->basePoints[3 * i + 1] = m->points[3 * i + 1] = float(y) / kGridY * 2 - 1;
            m->baseNormals[3 * i + 2] = m->normals[3 * i + 2] = 1;
            m->morphs[0].deltas[3 * i + 2] = 0.2f * float((x + y) % 5);
            m->morphs[0].normals[3 * i] = 0.1f;
            m->morphs[0].normals[3 * i + 2] = 1;
            s.planarUvs[2 * i] = float(x) / kGridX;
            s.planarUvs[2 * i + 1] = float(y) / kGridY;
        }
    s.triangleCount = 2 * kGridX * kGridY;
    s.indices = trackedArray<uint32_t>(3 * size_t(s.triangleCount));
    uint32_t* out = s.indices;
    for (int y = 0; y < kGridY; ++y)
        for (int x = 0; x < kGridX; ++x) {
            uint32_t a = uint32_t(y * (kGridX + 1) + x), b = a + 1, c = a + kGridX + 1, d = c + 1;
            const uint32_t tri[6] = {a, b, d, a, d, c};
            for (uint32_t v : tri) *out++ = v;
        }
    m->opacity = 1;
    return m;
}

struct Bench {
    Scene* scene = nullptr;
    std::vector<Mesh*> meshes;
    std::vector<std::vector<float>> matrices;  // model-view of each object's draw
};
Bench gMorphing;
Bench gStill;

void buildScene(Bench& bench, bool morphing) {
    Scene* s = trackedArray<Scene>(1);
    s->zoomFactor = 3.2f;
    s->frameWidth = kWidth;
    s->frameHeight = kHeight;
    s->viewportWidth = kWidth;
    s->viewportHeight = kHeight;
    s->unitScale = 1;
    s->framesPerSecond = 30;
    s->previewLastFrame = 300;
    s->ambientIntensity = 0.2f;
    s->ambientColor[0] = s->ambientColor[1] = s->ambientColor[2] = 1;
    const float camera[9] = {0, 0, -8, 0, 0, 0, 1, 1, 1};
    addItem(s, kItemCamera, camera)->camera = trackedArray<Camera>(1);
    const float light[9] = {0, 0, 0, 3.1f, 0.3f, 0, 1, 1, 1};
    SceneItem* lightItem = addItem(s, kItemLight, light);
    lightItem->light = trackedArray<Light>(1);
    lightItem->light->type = kLightDistant;
    lightItem->light->intensity = 1;
    lightItem->light->color[0] = lightItem->light->color[1] = lightItem->light->color[2] = 1;
    Image* texture = makeTexture();
    for (int k = 0; k < kObjects; ++k) {
        // Each object sits a little beside its parent, turned a little.
        const float place[9] = {
            k == 0 ? -3.0f : 0.25f, k == 0 ? -2.0f : 0.15f, k == 0 ? 0.0f : 0.05f, 0.02f, 0.01f, 0, 1, 1, 1};
        SceneItem* item = addItem(s, kItemObject, place);
        Mesh* m = makeGrid(texture, morphing);
        item->mesh = m;
        s->meshes[s->meshCount++] = m;
        if (k > 0) item->parentIndex = s->itemCount - 1;
        if (morphing) {
            item->morphFormCount = 1;
            item->morphForms[0].name.set("Deform.Wave");
            item->morphForms[0].weightEnvelope = envelopeOf({{0, 0}, {5, 1}, {10, 0}});
        }
        bench.meshes.push_back(m);
    }
    bench.scene = s;
}

// Runs one frame of the pass and records the model-view matrix each object is
// drawn with, by replaying the pass's matrix work.
void captureMatrices(Bench& bench) {
    bench.matrices.clear();
    Scene* s = bench.scene;
    renderScene(s);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Camera* k = s->cameraList->camera;
    applyCameraView(k);
    std::vector<float> parentStack(16);
    glPushMatrix();
    for (SceneItem* item = s->objectList; item; item = item->next) {
        // Objects are chained: each one's ancestors are all objects before it,
        // so the matrix of the previous object without its scale is the
        // parent's frame; the scale is 1 and the pivot 0 here.
        applyItemTransform(&item->mesh->transform, s->unitScale);
        std::vector<float> m(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        bench.matrices.push_back(m);
    }
    glPopMatrix();
}

void clearFrame() {
    glClearColor(0.1f, 0.1f, 0.2f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0, 1);
}

// The state every surface of the pass draws with, as the pass leaves it.
void setBareState(Bench& bench) {
    Scene* s = bench.scene;
    s->progress = 0.3f;
    renderScene(s);  // leaves the last surface's GL state
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glEnable(GL_NORMALIZE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glFinish();  // the set-up frame must not be timed with the baseline
}

void bareFrame(const Bench& bench) {
    clearFrame();
    glMatrixMode(GL_MODELVIEW);
    for (size_t k = 0; k < bench.meshes.size(); ++k) {
        const Mesh* m = bench.meshes[k];
        const Surface& surface = m->surfaces[0];
        glLoadMatrixf(bench.matrices[k].data());
        glVertexPointer(3, GL_FLOAT, 0, m->points);
        glNormalPointer(GL_FLOAT, 0, m->normals);
        glTexCoordPointer(2, GL_FLOAT, 0, surface.planarUvs);
        glBindTexture(GL_TEXTURE_2D, surface.image->texture);
        glDrawElements(GL_TRIANGLES, 3 * surface.triangleCount, GL_UNSIGNED_INT, surface.indices);
    }
    glFinish();
}

void passFrame(Bench& bench, int frame) {
    clearFrame();
    bench.scene->progress = 0.3f + 0.001f * float(frame % 100);
    renderScene(bench.scene);
    glFinish();
}

void BM_BareDrawElements(benchmark::State& state) {
    setVertexBuffersAllowed(0);
    setBareState(gMorphing);
    for (auto _ : state) bareFrame(gMorphing);
    glDisable(GL_LIGHT0);
}

// Pass frame time over bare frame time of every interleaved pair, by scene
// (0 morphing from client arrays, 1 still from buffers).
std::vector<double> gPairRatios[2];

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeBareFrame(Bench& bench) {
    setVertexBuffersAllowed(0);
    setBareState(bench);
    auto t0 = std::chrono::steady_clock::now();
    bareFrame(bench);
    auto t1 = std::chrono::steady_clock::now();
    glDisable(GL_LIGHT0);
    return std::chrono::duration<double>(t1 - t0).count();
}

double timePassFrame(Bench& bench, bool buffers, int frame) {
    setVertexBuffersAllowed(buffers ? 1 : 0);
    auto t0 = std::chrono::steady_clock::now();
    passFrame(bench, frame);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// The machine running this is shared: load drifts between two benchmarks run
// one after the other. Here each iteration times one baseline frame and one
// pass frame back to back, the one or the other first in turn; the ratios of
// the medians and of the fastest frames are reported. The argument: 0 the
// morphing scene from client arrays, 1 the still scene from buffer objects.
void BM_Interleaved(benchmark::State& state) {
    const bool still = state.range(0) == 1;
    Bench& bench = still ? gStill : gMorphing;
    std::vector<double> bare, pass;
    bare.reserve(1000);
    pass.reserve(1000);
    std::vector<double> pairs;
    int frame = 0;
    for (auto _ : state) {
        if (frame % 2 == 0) {
            bare.push_back(timeBareFrame(bench));
            pass.push_back(timePassFrame(bench, still, frame));
        } else {
            pass.push_back(timePassFrame(bench, still, frame));
            bare.push_back(timeBareFrame(bench));
        }
        pairs.push_back(pass.back() / bare.back());
        ++frame;
    }
    state.counters["bareMedianMs"] = 1000 * medianOf(bare);
    state.counters["passMedianMs"] = 1000 * medianOf(pass);
    state.counters["ratio"] = medianOf(pairs);
    state.counters["ratioOfFastest"] =
        *std::min_element(pass.begin(), pass.end()) / *std::min_element(bare.begin(), bare.end());
    std::vector<double>& all = gPairRatios[still ? 1 : 0];
    all.insert(all.end(), pairs.begin(), pairs.end());
}

void BM_RenderScene(benchmark::State& state) {
    setVertexBuffersAllowed(0);
    int frame = 0;
    size_t blocks = trackedBlockCount();
    for (auto _ : state) passFrame(gMorphing, frame++);
    state.counters["trackedBlocksAdded"] = double(trackedBlockCount() - blocks);
}

void BM_StillSceneFromBuffers(benchmark::State& state) {
    setVertexBuffersAllowed(1);
    int frame = 0;
    uint64_t sent = vertexDataCounters().bytesSent;
    for (auto _ : state) passFrame(gStill, frame++);
    state.counters["bytesSentPerFrame"] =
        double(vertexDataCounters().bytesSent - sent) / double(state.iterations());
}

// Bytes the pass sends over a frame of the scene, counted by the wrapper.
uint64_t bytesOfFrame(Bench& bench, int frame) {
    uint64_t before = vertexDataCounters().bytesSent;
    passFrame(bench, frame);
    return vertexDataCounters().bytesSent - before;
}

struct UploadFigures {
    uint64_t clientFrame = 0;   // a frame drawn from client arrays
    uint64_t firstFrame = 0;    // the first frame with buffers: everything uploaded
    double laterFrames = 0;     // mean of the frames after it
    double morphingFrames = 0;  // the morphing scene's frames after its first, with buffers
};

// Run before the timed benchmarks, so that the still scene's first frame with
// buffers is this one.
UploadFigures measureUploads() {
    constexpr int kFrames = 20;
    UploadFigures f;
    setVertexBuffersAllowed(0);
    f.clientFrame = bytesOfFrame(gStill, 0);
    setVertexBuffersAllowed(1);
    f.firstFrame = bytesOfFrame(gStill, 1);
    uint64_t later = 0;
    for (int i = 0; i < kFrames; ++i) later += bytesOfFrame(gStill, 2 + i);
    f.laterFrames = double(later) / kFrames;
    bytesOfFrame(gMorphing, 0);
    uint64_t morphing = 0;
    for (int i = 0; i < kFrames; ++i) morphing += bytesOfFrame(gMorphing, 1 + i);
    f.morphingFrames = double(morphing) / kFrames;
    setVertexBuffersAllowed(0);
    return f;
}

// Keeps each benchmark's mean real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                std::string name = r.benchmark_name();
                name = name.substr(0, name.find('/'));
                sums[name] += r.GetAdjustedRealTime();
                counts[name] += 1;
            }
    }
    double mean(const std::string& name) { return counts[name] ? sums[name] / counts[name] : 0; }
    std::map<std::string, double> sums;
    std::map<std::string, int> counts;
};

}  // namespace

BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_RenderScene)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_StillSceneFromBuffers)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Interleaved)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);
BENCHMARK(BM_Interleaved)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

int main(int argc, char** argv) {
    if (!offscreenCreate(kWidth, kHeight)) {
        fprintf(stderr, "no offscreen OpenGL context\n");
        return 1;
    }
    for (bool morphing : {true, false}) {
        Bench& bench = morphing ? gMorphing : gStill;
        buildScene(bench, morphing);
        bench.scene->progress = 0.3f;
        setVertexBuffersAllowed(0);
        captureMatrices(bench);
    }
    setVertexBuffersAllowed(1);
    if (!vertexBuffersUsable())
        fprintf(stderr, "the context offers no buffer objects: the buffer goals fail\n");
    UploadFigures uploads = measureUploads();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double bare = reporter.mean("BM_BareDrawElements");
    double pass = reporter.mean("BM_RenderScene");
    if (bare > 0 && pass > 0)
        printf("triangles %d, renderScene / bare glDrawElements, ratio of mean frame times run apart: %.3f\n",
               kObjects * 2 * kGridX * kGridY, pass / bare);
    printf(
        "bytes sent per frame: still scene from client arrays %llu, its first frame with buffers %llu, "
        "later frames %.0f; morphing scene with buffers %.0f\n",
        static_cast<unsigned long long>(uploads.clientFrame),
        static_cast<unsigned long long>(uploads.firstFrame), uploads.laterFrames, uploads.morphingFrames);
    printf("vertex buffers live %zu, %zu bytes\n", liveVertexBuffers(), liveVertexBufferBytes());
    printRatio("render_vs_bare_draw", medianOf(gPairRatios[0]), "<=", 1.15);
    printRatio("render_buffers_vs_bare_draw", medianOf(gPairRatios[1]), "<=", 1.05);
    // Nothing sent after the first frame is a measured zero, not a failure.
    printRatio("static_upload_bytes_per_frame_vs_vertex_bytes",
               uploads.clientFrame > 0 && uploads.firstFrame > 0
                   ? uploads.laterFrames / double(uploads.clientFrame)
                   : -1.0,
               "<=", 0.01, true);
    offscreenDestroy();
    return 0;
}
