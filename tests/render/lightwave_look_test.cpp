// The LightWave look: scenes written as LWS text with LWO2 objects built here,
// loaded and drawn with the LightWave settings in a window whose shape differs
// from the frame's. A sphere of radius 1 at the origin is watched by a camera
// at (0, 0, -5); where its bright side lies is read from the pixels. Spot cones
// and edges are measured on a finely cut plane, morphs on a quad.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "data/memory.h"
#include "platform/offscreen_gl.h"
#include "render/render.h"
#include "scene/scene.h"
#include "support/loading.h"
#include "support/lwo2_builder.h"
#include "support/testdata.h"
#include "support/work_folder.h"

namespace {

constexpr int kWidth = 96;  // 3:2, while the scenes' frames are 4:3
constexpr int kHeight = 64;
constexpr float kPi = 3.14159265f;
constexpr float kAmbient = 0.1f;

std::string envelope(float value) {
    char text[160];
    snprintf(text, sizeof text, "{ Envelope\n  1\n  Key %g 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
             double(value));
    return text;
}

std::string motion(const char* keyword, std::vector<float> values) {
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t c = 0; c < values.size(); ++c)
        text += "Channel " + std::to_string(c) + "\n" + envelope(values[c]);
    return text;
}

// One light of a scene: its LightType number (0 distant, 1 point, 2 spot),
// position, heading and pitch in degrees, and extra lines.
struct LightSpec {
    int type;
    float x, y, z;
    float heading, pitch;
    std::string extra;
};

std::string lightText(const LightSpec& l) {
    return "AddLight\nLightName Light\n" +
           motion("LightMotion", {l.x, l.y, l.z, l.heading * kPi / 180, l.pitch * kPi / 180, 0, 1, 1, 1}) +
           "LightColor 1 1 1\nLightIntensity 1\nLightType " + std::to_string(l.type) + "\n" + l.extra;
}

// Points and quads of a sphere of radius 1, each polygon ordered clockwise as
// seen from outside (LightWave's visible side).
lwo2::Bytes sphereGeometry(int slices, int stacks) {
    using namespace lwo2;
    std::vector<Point> points;
    for (int i = 0; i <= stacks; ++i) {
        float theta = kPi * float(i) / float(stacks);
        for (int j = 0; j < slices; ++j) {
            float phi = 2 * kPi * float(j) / float(slices);
            points.push_back(
                {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    }
    std::vector<Face> faces;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            uint32_t a = uint32_t(i * slices + j), b = uint32_t(i * slices + (j + 1) % slices);
            uint32_t c = b + uint32_t(slices), d = a + uint32_t(slices);
            std::vector<uint32_t> quad = {a, b, c, d};
            // Clockwise from outside: the usual cross product of the first
            // three points points outward in LightWave's left-handed axes.
            // (At the top row the first two points both sit on the pole.)
            const Point &p0 = points[a], &p1 = points[i == 0 ? c : b], &p2 = points[i == 0 ? d : c];
            float e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
            float e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            float mid[3] = {p0.x + p2.x, p0.y + p2.y, p0.z + p2.z};
            if (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2] < 0) quad = {d, c, b, a};
            faces.push_back({quad});
        }
    std::vector<PolygonTag> tagsOf;
    for (size_t f = 0; f < faces.size(); ++f) tagsOf.push_back({uint32_t(f), 0});
    return join({pnts(points), pols(faces), ptagSurf(tagsOf)});
}

// A cube with corners at +-h, each face clockwise from outside.
lwo2::Bytes cubeGeometry(float h = 0.6f) {
    using namespace lwo2;
    std::vector<Point> points;
    for (int i = 0; i < 8; ++i) points.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    // Seen from outside each face runs clockwise (left-handed axes).
    std::vector<Face> faces = {{{0, 2, 3, 1}}, {{4, 5, 7, 6}}, {{0, 1, 5, 4}},
                               {{2, 6, 7, 3}}, {{0, 4, 6, 2}}, {{1, 3, 7, 5}}};
    std::vector<PolygonTag> tagsOf;
    for (uint32_t f = 0; f < 6; ++f) tagsOf.push_back({f, 0});
    return join({pnts(points), pols(faces), ptagSurf(tagsOf)});
}

lwo2::Bytes shadingValue(const char* id, float value) {
    return lwo2::subChunk(id, lwo2::Writer().f4(value).vx(0));
}

lwo2::Bytes objectFile(const lwo2::Bytes& geometry, std::vector<lwo2::Bytes> surface) {
    using namespace lwo2;
    return form({tags({"Skin"}), layr(), geometry, surf("Skin", surface)});
}

struct Frame {
    std::vector<uint8_t> rgb;
    int brightness(int x, int y) const {
        size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
        return (rgb[at] + rgb[at + 1] + rgb[at + 2]) / 3;
    }
};

// The silhouette (every pixel the sphere covers, lit or not) and the
// brightness above the ambient level, weighted into a centroid.
struct Reading {
    int count = 0;
    int lit = 0;  // pixels clearly above the ambient level
    int brightest = 0;
    float centre[2] = {0, 0};
    float bright[2] = {0, 0};
    int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
};

Reading read(const Frame& f) {
    Reading r;
    const int ambient = int(255 * kAmbient);
    double weight = 0, bx = 0, by = 0, cx = 0, cy = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int b = f.brightness(x, y);
            if (b == 0) continue;
            ++r.count;
            cx += x;
            cy += y;
            r.minX = std::min(r.minX, x);
            r.maxX = std::max(r.maxX, x);
            r.minY = std::min(r.minY, y);
            r.maxY = std::max(r.maxY, y);
            r.brightest = std::max(r.brightest, b);
            if (b > 2 * ambient + 10) ++r.lit;
            double w = std::max(0, b - ambient);
            weight += w;
            bx += w * x;
            by += w * y;
        }
    if (r.count) {
        r.centre[0] = float(cx / r.count);
        r.centre[1] = float(cy / r.count);
    }
    if (weight > 0) {
        r.bright[0] = float(bx / weight);
        r.bright[1] = float(by / weight);
    }
    return r;
}

class LightWaveLook : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        meshDrawSetup();
        ASSERT_TRUE(folder_.enter("zelvor_lwlook"));
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        folder_.leave();
        offscreenDestroy();
        loading_.images() = ImageList();
        meshDrawShutdown();
        freeAllTracked();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.write(name, bytes); }
    // A scene holding `object` at (0, 0, 0) turned by heading and pitch
    // (degrees), the lights given, and the camera at (0, 0, -5).
    Scene* load(const lwo2::Bytes& object, const std::vector<LightSpec>& lights, float heading = 0,
                float pitch = 0, const std::string& moreItems = "") {
        write("object.lwo", object);
        std::string text =
            "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nPreviewFrameStep 1\nFramesPerSecond 30\n\n"
            "LoadObjectLayer 1 object.lwo\n" +
            motion("ObjectMotion", {0, 0, 0, heading * kPi / 180, pitch * kPi / 180, 0, 1, 1, 1}) + moreItems;
        text += "AmbientColor 1 1 1\nAmbientIntensity " + std::to_string(kAmbient) + "\n";
        for (const LightSpec& l : lights) text += lightText(l);
        text += "AddCamera\nCameraName Camera\n" + motion("CameraMotion", {0, 0, -5, 0, 0, 0}) +
                "ZoomFactor 3.2\nFrameSize 640 480\n";
        write("scene.lws", std::vector<uint8_t>(text.begin(), text.end()));
        Scene* scene = trackedArray<Scene>(1);
        EXPECT_EQ(loadScene(scene, "scene.lws", loading_.context(nullptr, look_)), 0);
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        return scene;
    }
    Frame draw(Scene* scene) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        glDepthRange(0, 1);
        EXPECT_EQ(renderScene(scene, renderSettingsFor(look_)), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return Frame{offscreenReadRgb()};
    }
    Reading sphereUnder(const std::vector<LightSpec>& lights, std::vector<lwo2::Bytes> surface = {}) {
        surface.insert(surface.begin(), lwo2::colr(1, 1, 1));
        surface.push_back(lwo2::sman(1.5f));
        return read(draw(load(objectFile(sphereGeometry(48, 24), surface), lights)));
    }
    WorkFolder folder_;
    TestLoading loading_;
    RenderLook look_ = kLookLightWave;
};

enum Expect { kRight, kLeft, kUp, kDown, kFront, kDark };

const char* name(Expect e) {
    const char* names[] = {"right", "left", "up", "down", "front", "dark"};
    return names[e];
}

// A scene's unit scale (10 / GridSize) scales every item in the model-view
// matrix; the lit sphere must come out as bright as at unit scale 1, not
// dimmed by normals shrunk with the matrix.
TEST_F(LightWaveLook, UnitScaleDoesNotDimTheLight) {
    const LightSpec front{0, 0, 0, 0, 0, 0, ""};
    auto sphere = [&](const std::string& more) {
        std::vector<lwo2::Bytes> surface = {lwo2::colr(1, 1, 1), lwo2::sman(1.5f)};
        return read(draw(load(objectFile(sphereGeometry(48, 24), surface), {front}, 0, 0, more)));
    };
    Reading plain = sphere("");
    Reading scaled = sphere("GridSize 1\n");
    ASSERT_GT(plain.lit, 100);
    EXPECT_GT(scaled.lit, plain.lit * 9 / 10);
    EXPECT_NEAR(scaled.brightest, plain.brightest, 8);
}

TEST_F(LightWaveLook, LitSphereIsBrightWhereItsLightIs) {
    const std::string spotNarrow = "LightConeAngle 6\nLightEdgeAngle 0\n";
    const std::string spotWide = "LightConeAngle 40\nLightEdgeAngle 5\n";
    struct Case {
        const char* what;
        LightSpec light;
        Expect expect;
    } cases[] = {
        {"point light to the right", {1, 5, 0, 0, 0, 0, ""}, kRight},
        {"point light to the left", {1, -5, 0, 0, 0, 0, ""}, kLeft},
        {"point light above", {1, 0, 5, 0, 0, 0, ""}, kUp},
        {"point light below", {1, 0, -5, 0, 0, 0, ""}, kDown},
        {"point light behind", {1, 0, 0, 5, 0, 0, ""}, kDark},
        {"distant light heading 90", {0, 0, 0, 0, 90, 0, ""}, kLeft},
        {"distant light heading -90", {0, 0, 0, 0, -90, 0, ""}, kRight},
        {"distant light pitch 90", {0, 0, 0, 0, 0, 90, ""}, kUp},
        {"distant light heading 0", {0, 0, 0, 0, 0, 0, ""}, kFront},
        {"distant light heading 180", {0, 0, 0, 0, 180, 0, ""}, kDark},
        {"wide spot from the camera", {2, 0, 0, -5, 0, 0, spotWide}, kFront},
        {"spot from the camera aimed away", {2, 0, 0, -5, 180, 0, spotWide}, kDark},
        {"spot from the right aimed at the sphere", {2, 5, 0, 0, -90, 0, spotWide}, kRight},
    };
    for (const Case& c : cases) {
        Reading r = sphereUnder({c.light});
        SCOPED_TRACE(std::string(c.what) + ", expected " + name(c.expect));
        ASSERT_GT(r.count, 200);
        float dx = r.bright[0] - r.centre[0], dy = r.bright[1] - r.centre[1];
        switch (c.expect) {
            case kRight:
                EXPECT_GT(dx, 3) << dy;
                EXPECT_LT(std::fabs(dy), 1.5f);
                break;
            case kLeft:
                EXPECT_LT(dx, -3) << dy;
                EXPECT_LT(std::fabs(dy), 1.5f);
                break;
            case kUp:  // rows count from the bottom
                EXPECT_GT(dy, 3) << dx;
                EXPECT_LT(std::fabs(dx), 1.5f);
                break;
            case kDown:
                EXPECT_LT(dy, -3) << dx;
                EXPECT_LT(std::fabs(dx), 1.5f);
                break;
            case kFront:
                EXPECT_LT(std::hypot(dx, dy), 1.0f);
                EXPECT_GT(r.lit, r.count * 8 / 10);
                EXPECT_GT(r.brightest, 200);
                break;
            case kDark:
                EXPECT_EQ(r.lit, 0);
                EXPECT_LE(r.brightest, int(255 * kAmbient) + 2);
                break;
        }
    }
}

// A light parented to a null object five units to the right, turned to face
// left: the null's placement carries the light's position and direction.
TEST_F(LightWaveLook, LightsFollowTheirParents) {
    const std::string carrier =
        "AddNullObject Carrier\n" + motion("ObjectMotion", {5, 0, 0, -90 * kPi / 180, 0, 0, 1, 1, 1});
    lwo2::Bytes sphere = objectFile(sphereGeometry(48, 24), {lwo2::colr(1, 1, 1), lwo2::sman(1.5f)});
    const std::string parent = "ParentItem 10000001\n";
    Reading point = read(draw(load(sphere, {{1, 0, 0, 0, 0, 0, parent}}, 0, 0, carrier)));
    EXPECT_GT(point.bright[0] - point.centre[0], 3);
    // A spot at the null, aimed along the null's own +z (turned to -x).
    Reading spot =
        read(draw(load(sphere, {{2, 0, 0, 0, 0, 0, "LightConeAngle 40\n" + parent}}, 0, 0, carrier)));
    EXPECT_GT(spot.bright[0] - spot.centre[0], 3);
    EXPECT_GT(spot.lit, 50);
}

TEST_F(LightWaveLook, NarrowSpotLightsOnlyTheMiddle) {
    Reading narrow = sphereUnder({{2, 0, 0, -5, 0, 0, "LightConeAngle 4\nLightEdgeAngle 0\n"}});
    Reading wide = sphereUnder({{2, 0, 0, -5, 0, 0, "LightConeAngle 40\nLightEdgeAngle 0\n"}});
    // At the sphere's front, 4 units away, a 4-degree cone is 0.28 units
    // across; lit vertices shade the faces round them too, but that stays
    // under a quarter of the disc, round the middle.
    EXPECT_GT(narrow.lit, 0);
    EXPECT_LT(narrow.lit, narrow.count / 4);
    EXPECT_LT(std::hypot(narrow.bright[0] - narrow.centre[0], narrow.bright[1] - narrow.centre[1]), 1.0f);
    EXPECT_GT(wide.lit, wide.count * 8 / 10);
}

TEST_F(LightWaveLook, SoftEdgeDimsTheRimOfTheCone) {
    Reading hard = sphereUnder({{2, 0, 0, -5, 0, 0, "LightConeAngle 12\nLightEdgeAngle 0\n"}});
    Reading soft = sphereUnder({{2, 0, 0, -5, 0, 0, "LightConeAngle 12\nLightEdgeAngle 8\n"}});
    EXPECT_GT(soft.lit, 0);
    EXPECT_LT(soft.lit, hard.lit);
}

TEST_F(LightWaveLook, FalloffDimsADistantPointLight) {
    LightSpec near{1, 0, 0, -5, 0, 0, ""};
    Reading off = sphereUnder({near});
    near.extra = "LightFalloffType 3\nLightRange 2\n";  // a quarter of the light at 4 units
    Reading squared = sphereUnder({near});
    EXPECT_GT(off.brightest, 200);
    EXPECT_LT(squared.brightest, off.brightest * 6 / 10);
    EXPECT_GT(squared.brightest, int(255 * kAmbient) + 20);
}

TEST_F(LightWaveLook, SphereIsRoundInAWindowOfAnotherShape) {
    // Radius 1 seen from 5 units spans tan = 1 / sqrt(24) either way; the
    // horizontal half-extent is (4 / 3) / 3.2 over half the window's width.
    const float diameter = 2 * (1 / std::sqrt(24.0f)) / (4.0f / 3.0f / 3.2f) * (kWidth / 2);
    Reading lw = sphereUnder({{0, 0, 0, 0, 0, 0, ""}});
    EXPECT_NEAR(float(lw.maxX - lw.minX + 1), diameter, 2.0f);
    EXPECT_NEAR(float(lw.maxY - lw.minY + 1), diameter, 2.0f);
    // The original look stretches the same frame to the window's shape.
    look_ = kLookOriginal;
    Reading original = sphereUnder({{0, 0, 0, 0, 0, 0, ""}});
    EXPECT_NEAR(float(original.maxX - original.minX + 1), diameter, 2.0f);
    EXPECT_LT(float(original.maxY - original.minY + 1), diameter * 0.7f);
}

// Pixels of the cube that are inside the silhouette with all four neighbours
// inside too, counted by brightness.
std::map<int, int> interiorLevels(const Frame& f) {
    std::map<int, int> levels;
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            if (!f.brightness(x, y) || !f.brightness(x - 1, y) || !f.brightness(x + 1, y) ||
                !f.brightness(x, y - 1) || !f.brightness(x, y + 1))
                continue;
            ++levels[f.brightness(x, y)];
        }
    return levels;
}

TEST_F(LightWaveLook, CubeFacetsAndSmoothingAngle) {
    // Turned so that the camera looks along a diagonal: three faces show,
    // which this light strikes at about 0.45, 0.1 and 0.89.
    const std::vector<LightSpec> light = {{0, 0, 0, 0, 15, 25, ""}};
    struct Case {
        const char* what;
        std::vector<lwo2::Bytes> surface;
        bool faceted;
    } cases[] = {
        {"unsmoothed", {lwo2::colr(1, 1, 1)}, true},
        {"smoothed within 30 degrees", {lwo2::colr(1, 1, 1), lwo2::sman(30 * kPi / 180)}, true},
        {"smoothed within 100 degrees", {lwo2::colr(1, 1, 1), lwo2::sman(100 * kPi / 180)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f = draw(load(objectFile(cubeGeometry(), c.surface), light, 45, 35));
        std::map<int, int> levels = interiorLevels(f);
        if (getenv("LWLOOK_DEBUG")) {
            for (auto& l : levels) printf("%d:%d ", l.first, l.second);
            printf("\n");
            FILE* out =
                fopen((std::string("/tmp/i14_cube_") + c.what[0] + c.what[15] + ".ppm").c_str(), "wb");
            fprintf(out, "P6 %d %d 255\n", kWidth, kHeight);
            for (int y = kHeight - 1; y >= 0; --y) fwrite(&f.rgb[size_t(y) * kWidth * 3], 1, kWidth * 3, out);
            fclose(out);
        }
        int total = 0;
        for (auto& l : levels) total += l.second;
        ASSERT_GT(total, 300);
        if (c.faceted) {
            // Three faces, each of one brightness, all three different.
            std::vector<std::pair<int, int>> big;
            for (auto& l : levels)
                if (l.second > total / 10) big.push_back(l);
            ASSERT_EQ(big.size(), 3u);
            int covered = big[0].second + big[1].second + big[2].second;
            EXPECT_GT(covered, total * 95 / 100);
            EXPECT_GT(big[1].first - big[0].first, 8);
            EXPECT_GT(big[2].first - big[1].first, 8);
        } else {
            // Shading runs across the faces: no brightness holds a face.
            for (auto& l : levels) EXPECT_LT(l.second, total / 10) << "level " << l.first;
            EXPECT_GT(levels.size(), 20u);
        }
    }
}

TEST_F(LightWaveLook, SpecularHighlightWhereTheLightReflectsToTheCamera) {
    // Light up and to the right, in front: the mirror direction meets the
    // camera on the upper right of the sphere's face.
    const std::vector<LightSpec> light = {{1, 4, 4, -5, 0, 0, ""}};
    std::vector<lwo2::Bytes> dull = {lwo2::colr(0.5f, 0.5f, 0.5f), shadingValue("DIFF", 0.5f)};
    std::vector<lwo2::Bytes> shiny = dull;
    shiny.push_back(shadingValue("SPEC", 1.0f));
    shiny.push_back(shadingValue("GLOS", 0.3f));
    Frame plain = draw(load(objectFile(sphereGeometry(48, 24), dull), light));
    Frame glossy = draw(load(objectFile(sphereGeometry(48, 24), shiny), light));
    Reading p = read(plain), g = read(glossy);
    EXPECT_LT(p.brightest, 150);
    EXPECT_GT(g.brightest, 220);
    int hx = -1, hy = -1, best = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (glossy.brightness(x, y) > best) best = glossy.brightness(x, y), hx = x, hy = y;
    // Halfway between the directions to the light and to the camera.
    EXPECT_GT(hx - g.centre[0], 2);
    EXPECT_GT(hy - g.centre[1], 2);
    EXPECT_LT(hx - g.centre[0], (g.maxX - g.minX) / 2);
}

// Unlit: its only light shines away from the camera (a scene without any
// light would get LightWave's default one).
TEST_F(LightWaveLook, LuminousSurfaceShowsWithoutLight) {
    const std::vector<LightSpec> away = {{0, 0, 0, 0, 180, 0, ""}};
    Reading dark = sphereUnder(away, {lwo2::colr(0, 1, 0)});
    Reading glowing = sphereUnder(away, {lwo2::colr(0, 1, 0), shadingValue("LUMI", 1.0f)});
    EXPECT_EQ(dark.lit, 0);
    EXPECT_GT(glowing.brightest, 70);  // full green, averaged over three channels
    EXPECT_GT(glowing.lit, glowing.count * 9 / 10);
}

// A scene without any light is lit by LightWave's default light in both
// looks, exactly as by that light written into the scene (distant, white,
// 100 %, heading 45, pitch 35). In the LightWave look it comes from the upper
// left, as in LightWave: that side of the sphere is the brighter.
TEST_F(LightWaveLook, ASceneWithoutLightsIsLitByTheDefaultLight) {
    const LightSpec lightWaves{0, 0, 0, 0, 45, 35, ""};
    for (RenderLook look : {kLookOriginal, kLookLightWave}) {
        SCOPED_TRACE(look == kLookOriginal ? "original look" : "LightWave look");
        look_ = look;
        std::vector<lwo2::Bytes> surface = {lwo2::colr(1, 1, 1), lwo2::sman(1.5f)};
        Frame unlit = draw(load(objectFile(sphereGeometry(48, 24), surface), {}));
        Frame written = draw(load(objectFile(sphereGeometry(48, 24), surface), {lightWaves}));
        EXPECT_EQ(unlit.rgb, written.rgb);
        Reading r = read(unlit);
        ASSERT_GT(r.count, 200);
        EXPECT_GT(r.lit, r.count / 4);
        if (look == kLookOriginal) continue;
        // Rows count from the bottom: upper left is left of and above the centre.
        long toward = 0, away = 0;
        int nToward = 0, nAway = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int b = unlit.brightness(x, y);
                if (b == 0) continue;
                bool left = x<r.centre[0], up = y> r.centre[1];
                if (left && up) toward += b, ++nToward;
                if (!left && !up) away += b, ++nAway;
            }
        ASSERT_GT(nToward, 20);
        ASSERT_GT(nAway, 20);
        EXPECT_GE(double(toward) / nToward, 2.0 * double(away) / nAway);
    }
}

TEST_F(LightWaveLook, DiffuseLevelScalesTheColour) {
    const std::vector<LightSpec> light = {{0, 0, 0, 0, 0, 0, ""}};
    Reading full = sphereUnder(light, {shadingValue("DIFF", 1.0f)});
    Reading half = sphereUnder(light, {shadingValue("DIFF", 0.5f)});
    EXPECT_NEAR(half.brightest, full.brightest / 2 + int(255 * kAmbient) / 2, 6);
}

TEST_F(LightWaveLook, ReaderKeepsShadingValuesAndParserLightTerms) {
    std::vector<lwo2::Bytes> surface = {lwo2::colr(1, 1, 1),         lwo2::sman(0.5f),
                                        shadingValue("DIFF", 0.75f), shadingValue("LUMI", 0.25f),
                                        shadingValue("SPEC", 0.5f),  shadingValue("GLOS", 0.6f)};
    Scene* s =
        load(objectFile(cubeGeometry(), surface),
             {{2, 0, 0, 0, 0, 0, "LightConeAngle 20\nLightEdgeAngle 4\nLightFalloffType 2\nLightRange 7\n"}});
    ASSERT_EQ(s->meshCount, 1);
    const SurfaceShading& sh = s->meshes[0]->surfaces[0].shading;
    EXPECT_FLOAT_EQ(sh.smoothingAngle, 0.5f);
    EXPECT_FLOAT_EQ(sh.diffuse, 0.75f);
    EXPECT_EQ(sh.diffuseGiven, 1);
    EXPECT_FLOAT_EQ(sh.luminosity, 0.25f);
    EXPECT_FLOAT_EQ(sh.specular, 0.5f);
    EXPECT_FLOAT_EQ(sh.glossiness, 0.6f);
    ASSERT_NE(s->lightList, nullptr);
    ASSERT_NE(s->lightList->light, nullptr);
    const Light* l = s->lightList->light;
    EXPECT_FLOAT_EQ(l->coneAngle, 20);
    EXPECT_FLOAT_EQ(l->edgeAngle, 4);
    EXPECT_EQ(l->falloffType, 2);
    EXPECT_FLOAT_EQ(l->range, 7);
}

// A faceted cube splits every corner into one vertex per face; a cube smoothed
// across its edges keeps one vertex per corner. The original look builds none.
TEST_F(LightWaveLook, CornersSplitWhereNormalsDiffer) {
    Scene* faceted = load(objectFile(cubeGeometry(), {lwo2::colr(1, 1, 1)}), {});
    ASSERT_EQ(faceted->meshCount, 1);
    ASSERT_NE(faceted->meshes[0]->surfaces[0].lit, nullptr);
    EXPECT_EQ(faceted->meshes[0]->surfaces[0].lit->vertexCount, 24);
    Scene* smooth = load(objectFile(cubeGeometry(), {lwo2::colr(1, 1, 1), lwo2::sman(100 * kPi / 180)}), {});
    ASSERT_EQ(smooth->meshCount, 1);
    const LitVertices* lit = smooth->meshes[0]->surfaces[0].lit;
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->vertexCount, 8);
    // Each smoothed corner points away from the centre, along its diagonal.
    for (int v = 0; v < lit->vertexCount; ++v) {
        const float* p = lit->positions + 3 * v;
        const float* n = lit->normals + 3 * v;
        float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], p[k] / length, 1e-5f) << "vertex " << v;
    }
    look_ = kLookOriginal;
    Scene* original = load(objectFile(cubeGeometry(), {lwo2::colr(1, 1, 1)}), {});
    ASSERT_EQ(original->meshCount, 1);
    EXPECT_EQ(original->meshes[0]->surfaces[0].lit, nullptr);
    EXPECT_EQ(original->meshes[0]->polygonNormals, nullptr);
}

// A morph that turns the front face of a quad toward a light: the lit normals
// follow the deformed shape.
TEST_F(LightWaveLook, MorphedShapeIsLitByItsOwnNormals) {
    using namespace lwo2;
    // A quad facing the camera, and a morph bringing its right edge nearer.
    Bytes geometry = join({pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}), pols({{{0, 1, 2, 3}}}),
                           vmapMorf("Tip", {{2, 0, 0, -2}, {3, 0, 0, -2}}), ptagSurf({{0, 0}})});
    Bytes object = form({tags({"Skin"}), layr(), geometry, surf("Skin", {colr(1, 1, 1)})});
    // A distant light shining along +x lights only a face turned toward -x:
    // the tipped one, not the flat one.
    Scene* s = load(object, {{0, 0, 0, 0, 90, 0, ""}});
    Frame flat = draw(s);
    setMorphWeight(s->meshes[0], "Tip", 1.0f);
    // The pass sets weights from morph forms; this scene has none, so the
    // weight set here stays.
    Frame tipped = draw(s);
    EXPECT_LE(read(flat).brightest, int(255 * kAmbient) + 2);
    EXPECT_GT(read(tipped).brightest, 100);
}

// A morph that goes out and comes back: once its weight is 0 again the
// shape is lit as at rest, not with the normals of the last deformed frame.
// Driven both ways a scene deforms an object: a morph-mixer form and a morph
// target, each by an envelope 0, 1, 0 at 0, 0.5 and 1 s.
TEST_F(LightWaveLook, MorphBackAtRestIsLitAsAtRest) {
    using namespace lwo2;
    const std::string outAndBack =
        "{ Envelope\n  3\n  Key 0 0 3 0 0 0 0 0 0\n  Key 1 0.5 3 0 0 0 0 0 0\n  Key 0 1 3 0 0 0 0 0 0\n"
        "  Behaviors 1 1\n}\n";
    // Half a unit behind the origin: without a coordinate of 0 a blend back
    // to rest gives the rest points bit for bit (it would turn -0 into 0).
    const std::vector<Point> flat = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    const std::vector<Point> tipped = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, -1.5f}, {1, -1, -1.5f}};
    auto quad = [](const std::vector<Point>& points, const std::vector<Bytes>& more) {
        std::vector<Bytes> geometry = {pnts(points), pols({{{0, 1, 2, 3}}})};
        geometry.insert(geometry.end(), more.begin(), more.end());
        geometry.push_back(ptagSurf({{0, 0}}));
        return form({tags({"Skin"}), layr(), join(geometry), surf("Skin", {colr(0.7f, 0.7f, 0.7f)})});
    };
    write("tipped.lwo", quad(tipped, {}));
    struct Case {
        const char* what;
        Bytes object;
        std::string items;
    } cases[] = {
        {"morph mixer", quad(flat, {vmapMorf("Tip", {{2, 0, 0, -2}, {3, 0, 0, -2}})}),
         "Plugin DisplacementHandler 1 LW_MorphMixer\n1\n1\n{ Group\n  1\n  \"Tips\"\n}\n"
         "{ MorfForm\n  \"Tip\"\n  0\n" +
             outAndBack + "}\nEndPlugin\n"},
        {"morph target", quad(flat, {}),
         "MorphTarget 2\nMorphAmount (envelope)\n" + outAndBack + "LoadObjectLayer 1 tipped.lwo\n" +
             motion("ObjectMotion", {0, 0, 0, 0, 0, 0, 1, 1, 1})},
    };
    // A distant light shining along +x and +z: the flat quad faces it at 45
    // degrees, the tipped one head on.
    const std::vector<LightSpec> light = {{0, 0, 0, 0, 45, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* s = load(c.object, light, 0, 0, c.items);
        std::vector<Frame> frames;
        for (float progress : {0.0f, 0.5f, 1.0f}) {
            s->progress = progress;
            frames.push_back(draw(s));
        }
        Reading rest = read(frames[0]), deformed = read(frames[1]);
        ASSERT_GT(rest.lit, 100);
        EXPECT_GT(deformed.brightest, rest.brightest + 20);  // the morph does light it differently
        int differing = 0;
        for (size_t i = 0; i < frames[0].rgb.size(); ++i) differing += frames[2].rgb[i] != frames[0].rgb[i];
        EXPECT_EQ(differing, 0) << "the rest shape's brightest " << rest.brightest << ", after the morph "
                                << read(frames[2]).brightest;
    }
}

// A flat square of side 2 x half at z = 0, seen head on by the scenes'
// camera, cut into cells x cells quads (clockwise from the camera) so that
// per-vertex lighting follows a spot's cone to a fraction of a pixel.
lwo2::Bytes planeObject(float half, int cells) {
    using namespace lwo2;
    std::vector<Point> points;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            points.push_back(
                {-half + 2 * half * float(j) / float(cells), -half + 2 * half * float(i) / float(cells), 0});
    std::vector<Face> faces;
    std::vector<PolygonTag> tagsOf;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            uint32_t a = uint32_t(i * (cells + 1) + j), up = a + uint32_t(cells + 1);
            tagsOf.push_back({uint32_t(faces.size()), 0});
            faces.push_back({{a, up, up + 1, a + 1}});
        }
    Bytes geometry = join({pnts(points), pols(faces), ptagSurf(tagsOf)});
    return objectFile(geometry, {colr(0.7f, 0.7f, 0.7f), sman(1.0f)});
}

// A spot at (0, 0, -3) shining along +z onto the plane at z = 0, watched from
// (0, 0, -5) along the same axis: a point of the plane at angle a from the
// spot's axis lies 3 tan(a) units, that many times kPixelsPerUnit pixels,
// from the middle of the window (square pixels; the horizontal half-extent at
// distance 1 is (4 / 3) / 3.2).
constexpr float kSpotDistance = 3;
constexpr float kPixelsPerUnit = (kWidth / 2) / (5 * (4.0f / 3.0f) / 3.2f);

float pixelsFromAxis(float degrees) { return kSpotDistance * std::tan(degrees * kPi / 180) * kPixelsPerUnit; }

float distanceFromMiddle(int x, int y) {
    return std::hypot(float(x) + 0.5f - kWidth / 2.0f, float(y) + 0.5f - kHeight / 2.0f);
}

// Mean brightness of the pixels within half a pixel of a circle round the
// middle (within 1.5 pixels of the middle for radius 0).
float ringBrightness(const Frame& f, float radius) {
    float band = radius < 1 ? 1.5f : 0.5f;
    double sum = 0;
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::fabs(distanceFromMiddle(x, y) - radius) <= band) sum += f.brightness(x, y), ++count;
    return count ? float(sum / count) : -1;
}

// The radius of a disc of as many pixels as are brighter than `level`.
float radiusAbove(const Frame& f, int level) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) count += f.brightness(x, y) > level;
    return std::sqrt(float(count) / kPi);
}

std::string spotTerms(float cone, float edge) {
    return "LightConeAngle " + std::to_string(cone) + "\nLightEdgeAngle " + std::to_string(edge) + "\n";
}

// A hard spot lights the disc within its cone angle of its axis: the cone is
// measured from the axis, not across.
TEST_F(LightWaveLook, HardSpotLightsTheDiscOfItsConeAngle) {
    for (float cone : {10.0f, 20.0f}) {
        SCOPED_TRACE("cone " + std::to_string(cone));
        Frame f = draw(load(planeObject(2.4f, 48), {{2, 0, 0, -kSpotDistance, 0, 0, spotTerms(cone, 0)}}));
        // The window's corners lie about 40 degrees off the axis: ambient only.
        int dark = f.brightness(0, 0);
        float axis = ringBrightness(f, 0);
        ASSERT_GT(axis - float(dark), 100);
        EXPECT_NEAR(radiusAbove(f, int((axis + float(dark)) / 2)), pixelsFromAxis(cone), 1.5f);
    }
}

// A soft edge lies inside the cone: the light fades from the axis so that the
// middle of the edge gets about half of it and the cone's rim still bounds
// the lit disc. A wider edge starts the fade nearer the axis and so dims more
// of the rim than a narrow one.
TEST_F(LightWaveLook, SoftEdgeFadesTheRimToHalfAtItsMiddle) {
    const float cone = 20;
    const float edges[2] = {8, 16};
    float rim[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
        float edge = edges[e];
        SCOPED_TRACE("edge " + std::to_string(edge));
        Frame f = draw(load(planeObject(2.4f, 48), {{2, 0, 0, -kSpotDistance, 0, 0, spotTerms(cone, edge)}}));
        float dark = float(f.brightness(0, 0));
        float axis = ringBrightness(f, 0) - dark;
        ASSERT_GT(axis, 100);
        float middle = (ringBrightness(f, pixelsFromAxis(cone - edge / 2)) - dark) / axis;
        EXPECT_GT(middle, 0.35f);
        EXPECT_LT(middle, 0.65f);
        EXPECT_NEAR(radiusAbove(f, int(dark) + 6), pixelsFromAxis(cone), 2.0f);
        // Light above the ambient level between the wide edge's start and the cone.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float d = distanceFromMiddle(x, y);
                if (d >= pixelsFromAxis(cone - edges[1]) && d <= pixelsFromAxis(cone))
                    rim[e] += float(f.brightness(x, y)) - dark;
            }
    }
    EXPECT_LT(rim[1], rim[0] * 0.85f);
}

// The real scenes of the shared test data play in the LightWave look without
// an OpenGL error, and the cube scenes show a lit, shaded object.
TEST_F(LightWaveLook, RealScenesRenderLit) {
    SKIP_WITHOUT_TESTDATA();
    struct RealScene {
        const char* folder;
        const char* file;
        bool drawsSomething;
    } scenes[] = {
        {"lws/assimp-LWS", "move_x.lws", true},
        {"lws/assimp-LWS", "move_xz_bezier.lws", true},
        {"lws/assimp-LWS", "move_y_pre_ofrep_post_osc.lws", true},
        {"lws/assimp-LWS", "move_x_oldformat_56.lws", true},  // version 2
        {"lwo/facegen-2015", "meshExportLwo.lws", false},     // no camera: not drawn
    };
    for (const RealScene& r : scenes) {
        SCOPED_TRACE(r.file);
        ASSERT_EQ(chdir(testdataPath(r.folder).c_str()), 0);
        Scene* s = trackedArray<Scene>(1);
        int status = loadScene(s, r.file, loading_.context(nullptr, look_));
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        ASSERT_EQ(status, 0);
        s->viewportWidth = kWidth;
        s->viewportHeight = kHeight;
        for (int m = 0; m < s->meshCount; ++m) {
            ASSERT_NE(s->meshes[m], nullptr);
            if (!s->meshes[m]->isNull) {
                EXPECT_NE(s->meshes[m]->polygonNormals, nullptr);
            }
        }
        for (float progress : {0.0f, 0.5f, 0.99f}) {
            s->progress = progress;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            int drawn = renderScene(s, renderSettingsFor(look_));
            EXPECT_EQ(drawn, s->cameraList ? kOk : kErrNoCamera);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << progress;
            if (r.drawsSomething && progress == 0.5f) {
                // Drawn, and lit by the scene's light above the ambient level.
                Reading seen = read(Frame{offscreenReadRgb()});
                EXPECT_GT(seen.count, 100);
                EXPECT_GT(seen.lit, 100);
            }
        }
    }
}

// A whole lit scene against a stored picture: a smoothed sphere and a faceted,
// shiny cube parented to it, lit by a spot, a point and a distant light, in a
// window whose shape differs from the frame's. Any change to how the look
// places, lights or shades shows here. Rasterisers differ by a few units at
// edges, so a channel may differ by 8 and 1% of pixels by more.
// ZELVOR_UPDATE_GOLDEN=1 rewrites the picture (review it before committing).
TEST_F(LightWaveLook, LitSceneMatchesTheStoredImage) {
    const std::string golden = std::string(ZELVOR_SOURCE_DIR) + "/tests/render/golden/lightwave_scene_96.ppm";
    std::vector<lwo2::Bytes> shiny = {lwo2::colr(0.9f, 0.5f, 0.2f), shadingValue("SPEC", 0.8f),
                                      shadingValue("GLOS", 0.5f)};
    write("cube.lwo", objectFile(cubeGeometry(0.4f), shiny));
    const std::string cube = "LoadObjectLayer 1 cube.lwo\n" +
                             motion("ObjectMotion", {1.2f, 0.3f, -0.9f, 0.6f, 0.3f, 0.2f, 1, 1, 1}) +
                             "ParentItem 10000000\n";
    const std::vector<LightSpec> lights = {
        {2, -3, 3, -4, 35, 30, "LightConeAngle 25\nLightEdgeAngle 6\n"},
        {1, 3, -1, -2, 0, 0, "LightFalloffType 2\nLightRange 4\n"},
        {0, 0, 0, 0, -40, 20, ""},
    };
    std::vector<lwo2::Bytes> skin = {lwo2::colr(0.3f, 0.7f, 1.0f), lwo2::sman(1.5f)};
    Frame f = draw(load(objectFile(sphereGeometry(32, 16), skin), lights, 20, 10, cube));
    std::vector<uint8_t> ppm;
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    ppm.assign(header.begin(), header.end());
    for (int y = kHeight - 1; y >= 0; --y)
        ppm.insert(ppm.end(), f.rgb.begin() + y * kWidth * 3, f.rgb.begin() + (y + 1) * kWidth * 3);
    if (getenv("ZELVOR_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(ppm.data()), std::streamsize(ppm.size()));
        GTEST_SKIP() << "golden image rewritten";
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden;
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stored.size(), ppm.size());
    int off = 0, worst = 0;
    for (size_t i = header.size(); i < ppm.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ppm[i + c]) - int(stored[i + c])));
        worst = std::max(worst, d);
        off += d > 8;
    }
    EXPECT_LE(off, kWidth * kHeight / 100) << "largest difference " << worst;
}

}  // namespace
