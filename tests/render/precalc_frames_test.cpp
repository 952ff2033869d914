// Precalculation flags consumed by the scene pass and the mesh drawing, in
// their order, from PRK files built here; and frames that allocate nothing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "data/memory.h"
#include "render/render.h"
#include "render_fixtures.h"

using namespace fixtures;

namespace {

std::atomic<long> gNewCalls{0};

}  // namespace

// Every operator new of the process is counted, so a frame that allocates
// through the C++ runtime shows up; tracked blocks are counted separately.
// (The replacement pairs malloc with free, which gcc cannot see through.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    ++gNewCalls;
    void* p = malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++gNewCalls;
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

namespace {

const Rgb kBlack{{0, 0, 0}};
const Rgb kRed{{255, 0, 0}};
const Rgb kGreen{{0, 255, 0}};

// A PRK file of one record holding `flags`, most significant bit first.
struct PrkFile {
    std::vector<uint8_t> bytes;
    FileBuffer buffer() {
        FileBuffer f{};
        f.path.set("test.PRK");
        f.data = bytes.data();
        f.size = int(bytes.size());
        return f;
    }
};

PrkFile prk(const std::vector<int>& flags) {
    PrkFile f;
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) f.bytes.push_back(uint8_t(v >> s));
    };
    f.bytes = {'P', 'R', 'K', '1'};
    u32(1);    // A
    u32(1);    // B: one record
    u32(128);  // the record starts right after the table
    size_t bits = 128 + flags.size();
    f.bytes.resize(bits / 8 + 1, 0);
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) f.bytes[(128 + i) / 8] |= uint8_t(0x80 >> ((128 + i) % 8));
    return f;
}

class Precalc : public GlTest {
  protected:
    // Camera at the origin; quad A (red) left of centre and quad B (green)
    // right of it, both at depth 10.
    Scene* twoQuads() {
        Scene* s = makeScene();
        addSceneItem(s, kItemCamera);
        a = makeQuad(1, 0, 255, 0, 0);
        b = makeQuad(1, 0, 0, 255, 0);
        itemA = addObject(s, a, -2, 0, 10);
        addObject(s, b, 2, 0, 10);
        return s;
    }
    Rgb render(Scene* s, PrkFile& file) {
        s->hasPrecalc = 1;
        s->precalcFile = file.buffer();
        clear();
        reread();
        EXPECT_EQ(renderScene(s), 0);
        return pixel(16, 32);
    }
    // Pixels inside A's lower-right and upper-left triangles, and B's centre.
    Rgb aLowerRight() { return pixel(20, 27); }
    Rgb aUpperLeft() { return pixel(13, 37); }
    Rgb bCentre() { return pixel(47, 32); }
    Mesh* a = nullptr;
    Mesh* b = nullptr;
    SceneItem* itemA = nullptr;
};

TEST_F(Precalc, TriangleFlagsPickTrianglesAndKeepTheCount) {
    Scene* s = twoQuads();
    // Pass 0: A on, surface on, unused, triangle 1 on, triangle 2 off;
    // B on, surface on, unused, both triangles on. Pass 1: A on, B on.
    PrkFile f = prk({1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1});
    render(s, f);
    EXPECT_EQ(aLowerRight(), kRed);
    EXPECT_EQ(aUpperLeft(), kBlack);
    EXPECT_EQ(bCentre(), kGreen) << "B's flags are read where A's end";
}

TEST_F(Precalc, SurfaceFlagZeroConsumesOneFlag) {
    Scene* s = twoQuads();
    PrkFile f = prk({1, 0, 1, 1, 0, 1, 1, 1, 1});
    render(s, f);
    EXPECT_EQ(aLowerRight(), kBlack);
    EXPECT_EQ(aUpperLeft(), kBlack);
    EXPECT_EQ(bCentre(), kGreen);
}

TEST_F(Precalc, ObjectFlagZeroSkipsDeformationAndSurfaceFlags) {
    Scene* s = twoQuads();
    itemA->hasDissolve = 1;
    itemA->dissolve = 0.5f;
    // A off in both passes; B reads its own flags right after A's one.
    PrkFile f = prk({0, 1, 1, 0, 1, 1, 0, 1});
    render(s, f);
    EXPECT_EQ(a->opacity, 1.0f) << "dissolve is not evaluated for a skipped item";
    EXPECT_EQ(aLowerRight(), kBlack);
    EXPECT_EQ(bCentre(), kGreen);
}

TEST_F(Precalc, TransparentSurfacesAndMorphTargetsReadNoSurfaceFlags) {
    Scene* s = twoQuads();
    a->surfaces[0].transparent = 1;
    b->isMorphTarget = 1;
    // Pass 0: A on (no surface flags), B on (never drawn); pass 1: A on, B on.
    PrkFile f = prk({1, 1, 1, 1});
    render(s, f);
    EXPECT_EQ(aLowerRight(), kRed) << "the transparent surface draws additively";
    EXPECT_EQ(bCentre(), kBlack);
}

TEST_F(Precalc, MoreVisibleTrianglesThanTheListHoldsAreAllDrawn) {
    // 300,000 triangles: all degenerate except the last two, which make the
    // quad; every flag is 1, so the quad lies beyond the first batch.
    constexpr int kTriangles = 300000;
    Mesh* m = makeQuad(2, -5, 255, 0, 0);
    Surface& surface = m->surfaces[0];
    uint32_t* indices = trackedArray<uint32_t>(3 * size_t(kTriangles));
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices[3 * (kTriangles - 2) + i] = quad[i];
    surface.indices = indices;
    surface.triangleCount = kTriangles;
    std::vector<int> flags(2 + kTriangles, 1);
    flags.insert(flags.begin(), 1);
    PrkFile f = prk(flags);
    FileBuffer buffer = f.buffer();
    PrecalcStream stream = precalcStream(&buffer, 0);
    setPrecalcStream(&stream);
    drawObject(m, 0);
    setPrecalcStream(nullptr);
    EXPECT_EQ(pixel(32, 32), kRed);
}

TEST_F(Precalc, FramesAllocateNothing) {
    Scene* s = twoQuads();
    for (int k = 0; k < 2; ++k) {
        Mesh* m = k ? b : a;
        m->morphCount = 1;
        m->morphs[0].name.set("Bend");
        m->morphs[0].deltas = trackedArray<float>(12);
        m->morphs[0].normals = trackedArray<float>(12);
    }
    itemA->morphFormCount = 1;
    itemA->morphForms[0].name.set("Group.Bend");
    itemA->morphForms[0].weightEnvelope = rampEnvelope(0, 1);
    itemA->hasDissolve = 1;
    itemA->dissolveEnvelope = rampEnvelope(0, 0.5f);
    s->items[1]->parentIndex = 0;
    s->items[2]->parentIndex = 2;  // B rides on A
    addObject(s, makeNull("particle_50_20_0.01_1_0_1_4_1"), 0, 1, 10);
    setupParticles(s, pictureList());
    ASSERT_EQ(particleEmitterCount(), 1);
    auto run = [&] {
        for (int frame = 0; frame < 20; ++frame) {
            s->progress = float(frame) / 20;
            renderScene(s);
            drawParticles(0);
        }
    };
    // The first run lets Mesa compile its code for each state combination.
    run();
    size_t blocks = trackedBlockCount();
    long calls = gNewCalls.load();
    run();
    EXPECT_EQ(trackedBlockCount(), blocks);
    EXPECT_EQ(gNewCalls.load(), calls);
}

}  // namespace
