// Surfaces drawn in the LightWave look as LightWave stacks them: a quad of
// side 2 facing the camera, lit by a white ambient light alone (its one
// light has no intensity), so each pixel shows the surface's colour as the
// look computes it: vertex colours at the corners, an enveloped colour at
// three times, and a picture whose alpha cuts its shape out of the layer.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "data/memory.h"
#include "image/image.h"
#include "image/targa_writer.h"
#include "platform/gl_shaders.h"
#include "platform/offscreen_gl.h"
#include "render/render.h"
#include "scene/scene.h"
#include "support/loading.h"
#include "support/lwo2_builder.h"
#include "support/work_folder.h"

namespace {

using namespace lwo2;

constexpr int kWidth = 96;  // 3:2 against the 4:3 frame: square pixels
constexpr int kHeight = 64;
// The quad's corners land 23 pixels from the middle each way; pixels a few
// inside them show the corner's own colour.
constexpr int kInset = 21;

std::string envelope(float value) {
    return "{ Envelope\n  1\n  Key " + std::to_string(value) + " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}

std::string motion(const char* keyword, std::vector<float> values) {
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t c = 0; c < values.size(); ++c)
        text += "Channel " + std::to_string(c) + "\n" + envelope(values[c]);
    return text;
}

// Points at the corners (-1,-1), (1,-1), (1,1), (-1,1), clockwise as the
// camera on -z sees them (LightWave's visible side).
Bytes quadObject(const std::vector<Bytes>& surface, std::vector<Bytes> more = {}) {
    std::vector<Bytes> chunks = {tags({"Skin"}), layr(),
                                 pnts({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}})};
    chunks.insert(chunks.end(), more.begin(), more.end());
    chunks.push_back(pols({Face{{0, 3, 2, 1}}}));
    chunks.push_back(ptagSurf({{0, 0}}));
    chunks.push_back(surf("Skin", surface));
    return form(chunks);
}

struct Rgb {
    int r, g, b;
};

class SurfaceLayerFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        meshDrawSetup();
        ASSERT_TRUE(folder_.enter("zelvor_layers"));
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        setShadersAllowed(-1);
        folder_.leave();
        offscreenDestroy();
        loading_.images() = ImageList();
        meshDrawShutdown();
        freeAllTracked();
    }
    Scene* load(const Bytes& object) {
        folder_.write("quad.lwo", object);
        std::string text =
            "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 60\nPreviewFrameStep 1\nFramesPerSecond 30\n\n"
            "LoadObjectLayer 1 quad.lwo\n" +
            motion("ObjectMotion", {0, 0, 0, 0, 0, 0, 1, 1, 1}) + lights_ + "AddCamera\nCameraName Camera\n" +
            motion("CameraMotion", {0, 0, -5, 0, 0, 0}) + "ZoomFactor 3.2\nFrameSize 640 480\n";
        folder_.write("scene.lws", std::vector<uint8_t>(text.begin(), text.end()));
        Scene* scene = trackedArray<Scene>(1);
        EXPECT_EQ(loadScene(scene, "scene.lws", loading_.context(nullptr, kLookLightWave)), kOk);
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        createTextures(&loading_.images());
        releaseImageMemory(&loading_.images());
        return scene;
    }
    // The frame at `seconds` into the scene (60 frames at 30 a second).
    std::vector<uint8_t> draw(Scene* scene, float seconds = 0) {
        scene->progress = seconds / 2.0f;
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(renderScene(scene, renderSettingsFor(kLookLightWave)), kOk);
        return offscreenReadRgb();
    }
    // Rows bottom first.
    static Rgb at(const std::vector<uint8_t>& rgb, int x, int y) {
        size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    WorkFolder folder_;
    TestLoading loading_;
    // A white ambient light alone by default.
    std::string lights_ = "AmbientColor 1 1 1\nAmbientIntensity 1\nAddLight\nLightName Off\n" +
                          motion("LightMotion", {0, 0, 0, 0, 0, 0, 1, 1, 1}) +
                          "LightColor 1 1 1\nLightIntensity 0\nLightType 0\n";
};

void expectNear(Rgb got, Rgb want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(SurfaceLayerFrames, AVertexColouredQuadShowsItsCorners) {
    // Point 0 (bottom left) red, 1 (bottom right) green, 2 (top right) blue;
    // point 3 is not in the map: white. Full intensity over a grey colour.
    Scene* scene = load(quadObject({colr(0.5f, 0.5f, 0.5f), vcol(1.0f, "Paint")},
                                   {vmapRgb("Paint", {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}})}));
    std::vector<uint8_t> f = draw(scene);
    const int left = kWidth / 2 - kInset, right = kWidth / 2 + kInset - 1;
    const int bottom = kHeight / 2 - kInset, top = kHeight / 2 + kInset - 1;
    const int grey = 128, tolerance = 20;  // colours blend towards the middle
    expectNear(at(f, left, bottom), {grey, 0, 0}, tolerance);
    expectNear(at(f, right, bottom), {0, grey, 0}, tolerance);
    expectNear(at(f, right, top), {0, 0, grey}, tolerance);
    expectNear(at(f, left, top), {grey, grey, grey}, tolerance);
}

TEST_F(SurfaceLayerFrames, AnEnvelopedColourMovesWithTheScene) {
    // Green rises from 0 at 0 s to 1 at 2 s; red and blue stay.
    Scene* scene =
        load(quadObject({colrEnvelope(0.25f, 0, 0.75f, 1)},
                        {envl(1, {{0, 0.25f}}), envl(2, {{0, 0}, {2, 1}}, 1), envl(3, {{0, 0.75f}}, 2)}));
    for (float t : {0.0f, 0.5f, 1.5f}) {
        SCOPED_TRACE(t);
        std::vector<uint8_t> f = draw(scene, t);
        expectNear(at(f, kWidth / 2, kHeight / 2), {64, int(std::lround(t / 2 * 255)), 191}, 3);
    }
}

TEST_F(SurfaceLayerFrames, ImageAlphaCutsAShapeOutOfTheLayer) {
    // A 4 x 4 picture: red and opaque on its left half, clear on its right,
    // planar on z over the quad (size 2): the blue surface shows on the right.
    std::vector<uint8_t> pixels(4 * 4 * 4);  // blue, green, red, alpha as the file keeps them
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &pixels[size_t(y * 4 + x) * 4];
            p[2] = 255;
            p[3] = x < 2 ? 255 : 0;
        }
    std::vector<uint8_t> file(targaFileSize(4, 4, 32));
    encodeTarga(file.data(), pixels.data(), 4, 4, 32);
    folder_.write("cut.tga", file);
    Header h;
    Scene* scene = load(
        quadObject({colr(0, 0, 1), blok({header(h), tmap({2, 2, 1}, {0, 0, 0}), proj(0), axis(2), imag(1)})},
                   {clipStil(1, "cut.tga")}));
    std::vector<uint8_t> f = draw(scene);
    expectNear(at(f, kWidth / 2 - 10, kHeight / 2), {255, 0, 0}, 3);
    expectNear(at(f, kWidth / 2 + 10, kHeight / 2), {0, 0, 255}, 3);
}

// A solid 2 x 2 Targa of one colour.
Bytes solidTarga(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bgr;
    for (int i = 0; i < 4; ++i) bgr.insert(bgr.end(), {b, g, r});
    Bytes file(targaFileSize(2, 2, 24));
    encodeTarga(file.data(), bgr.data(), 2, 2, 24);
    return file;
}

Bytes sequenceClip(uint32_t flags, int offset) {
    return chunk(
        "CLIP",
        Writer().u4(1).append(subChunk(
            "ISEQ",
            Writer().u1(3).u1(flags).u2(uint32_t(offset) & 0xFFFF).u2(0).u2(1).u2(5).s0("seq").s0(".tga"))));
}

// A 32 x 2 grey picture of a tent: black at its left and right edges, white
// in the middle.
Bytes tentTarga() {
    std::vector<uint8_t> bgr;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 32; ++x) {
            float u = (float(x) + 0.5f) / 32.0f;
            auto level = uint8_t(std::lround((1.0f - std::fabs(2.0f * u - 1.0f)) * 255.0f));
            bgr.insert(bgr.end(), {level, level, level});
        }
    Bytes file(targaFileSize(32, 2, 24));
    encodeTarga(file.data(), bgr.data(), 32, 2, 24);
    return file;
}

// The mean brightness (green) of the quad's band of columns [from, to) from
// the middle, over its middle rows.
int band(const std::vector<uint8_t>& rgb, int from, int to) {
    int sum = 0, count = 0;
    for (int y = kHeight / 2 - 8; y < kHeight / 2 + 8; ++y)
        for (int x = kWidth / 2 + from; x < kWidth / 2 + to; ++x, ++count)
            sum += rgb[(size_t(y) * kWidth + size_t(x)) * 3 + 1];
    return sum / count;
}

// The quad lit by a distant light alone, shining from the camera's left
// (heading 60 degrees, in radians as the scene keeps it: along +x and +z, into
// the quad), with a tent of a
// bump picture planar over it: the rising left half bends its normals
// towards the light and shows brighter than the falling right half, which
// turns away. Drawn per pixel only: fixed function, and a quad without the
// bump, are even across.
TEST_F(SurfaceLayerFrames, ABumpPictureBendsTheLightPerPixel) {
    lights_ = "AmbientColor 1 1 1\nAmbientIntensity 0\nAddLight\nLightName Side\n" +
              motion("LightMotion", {0, 0, 0, 1.0472f, 0, 0, 1, 1, 1}) +
              "LightColor 1 1 1\nLightIntensity 1\nLightType 0\n";
    folder_.write("tent.tga", tentTarga());
    Header bump;
    bump.channel = "BUMP";
    Bytes bumpBlock = blok({header(bump), tmap({2, 2, 1}, {0, 0, 0}), proj(0), axis(2), imag(1)});
    Scene* bumped = load(quadObject({colr(0.8f, 0.8f, 0.8f), bumpBlock}, {clipStil(1, "tent.tga")}));
    setShadersAllowed(1);  // whatever ZELVOR_SHADERS says
    if (!shadersUsable()) {
        setShadersAllowed(-1);
        GTEST_SKIP() << "this OpenGL offers no shaders: bump is drawn per pixel only";
    }
    std::vector<uint8_t> f = draw(bumped);
    int left = band(f, -16, -4), right = band(f, 4, 16);
    EXPECT_GT(left, right + 40) << "the half rising towards the light is the brighter";
    // Each half rises or falls by the picture's whole range over half a
    // tile, an eighth of a tile tall: a slope of 1/4, normals bent to
    // (-+1/4, 0, -1) / 1.03 against the light's (-0.87, 0, -0.5): 0.8 x 255 x
    // 0.696 on the left, x 0.275 on the right.
    EXPECT_NEAR(left, 142, 8);
    EXPECT_NEAR(right, 56, 8);

    setShadersAllowed(0);
    f = draw(bumped);
    setShadersAllowed(1);
    EXPECT_NEAR(band(f, -16, -4), band(f, 4, 16), 2) << "fixed function draws no bump";
    EXPECT_GT(band(f, -16, -4), 40) << "the quad is lit";

    Scene* plain = load(quadObject({colr(0.8f, 0.8f, 0.8f)}));
    f = draw(plain);
    int flat = band(f, -16, -4);
    EXPECT_NEAR(flat, band(f, 4, 16), 2) << "without the bump the quad is even";
    EXPECT_GT(left, flat) << "the bent half faces the light more squarely than the flat quad";
    EXPECT_LT(right, flat);
    setShadersAllowed(-1);
}

// Five frames seq001.tga .. seq005.tga of five colours; the quad shows the
// one due at each scene frame F: sequence frame F + offset, from 1 to 5,
// wrapped round when the clip loops and held at its ends when it does not.
// A frame that is missing leaves the one shown before it.
TEST_F(SurfaceLayerFrames, ASequenceOfFiveFramesFollowsTheScene) {
    const Rgb colours[5] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    for (int k = 0; k < 5; ++k) {
        char name[16];
        snprintf(name, sizeof name, "seq%03d.tga", k + 1);
        folder_.write(name, solidTarga(uint8_t(colours[k].r), uint8_t(colours[k].g), uint8_t(colours[k].b)));
    }
    struct Case {
        const char* name;
        uint32_t flags;
        int offset;
        bool missingThird;
    } cases[] = {{"looping", 1, 0, false}, {"held, offset 2", 0, 2, false}, {"frame 3 missing", 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.missingThird) std::remove("seq003.tga");
        Header h;
        Scene* scene = load(quadObject({colr(1, 1, 1), blok({header(h), proj(0), axis(2), imag(1)})},
                                       {sequenceClip(c.flags, c.offset)}));
        int shown = -1;
        for (int frame = 0; frame <= 12; ++frame) {
            SCOPED_TRACE(frame);
            long n = frame + c.offset - 1;  // sequence frame, from 0
            int due = c.flags & 1 ? int(((n % 5) + 5) % 5) : int(n < 0 ? 0 : n > 4 ? 4 : n);
            if (!(c.missingThird && due == 2)) shown = due;
            std::vector<uint8_t> f = draw(scene, float(frame) / 30.0f);
            expectNear(at(f, kWidth / 2, kHeight / 2), colours[shown], 2);
        }
    }
}

}  // namespace
