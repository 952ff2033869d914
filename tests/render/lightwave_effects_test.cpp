// The LightWave look's transparency, fog, sky gradient and depth planes, on
// glowing squares (their colour is what they show, whatever the light) seen
// head on, each pixel checked against the colour worked out here from the
// scene's numbers. Every check runs per pixel and by fixed function, where
// that path can draw it; fog and backdrop values are set on the loaded scene.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/render_settings.h"
#include "data/memory.h"
#include "lightwave_scene_text.h"
#include "platform/gl_shaders.h"
#include "platform/offscreen_gl.h"
#include "render/lightwave_shading.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/scene.h"
#include "support/loading.h"
#include "support/work_folder.h"

namespace {

using namespace lwscene;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
// The view's half-extents at distance 1: horizontally the frame's (4 / 3) /
// 3.2, vertically that over the window's shape.
constexpr float kHalfWidth = (4.0f / 3.0f) / 3.2f;
constexpr float kHalfHeight = kHalfWidth * kHeight / kWidth;

struct Color {
    float c[3];
};

Color mix(const Color& a, const Color& b, float w) {
    return {{a.c[0] + (b.c[0] - a.c[0]) * w, a.c[1] + (b.c[1] - a.c[1]) * w, a.c[2] + (b.c[2] - a.c[2]) * w}};
}

int byteOf(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

::testing::AssertionResult shows(const Pixels& f, int x, int y, const Color& expected, int tolerance = 3) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(f.at(x, y, k) - byteOf(expected.c[k])) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel " << x << ", " << y << " is (" << f.at(x, y, 0) << ", " << f.at(x, y, 1) << ", "
                   << f.at(x, y, 2) << "), expected (" << byteOf(expected.c[0]) << ", "
                   << byteOf(expected.c[1]) << ", " << byteOf(expected.c[2]) << ")";
    return ::testing::AssertionSuccess();
}

const char* pathName(bool shaders) { return shaders ? "per pixel" : "fixed function"; }

class LightWaveEffects : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpLookDrawing();
        logSetEcho(false);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        ASSERT_TRUE(folder_.enter("zelvor_effects"));
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        folder_.leave();
        loading_.images() = ImageList();
        shutDownLookDrawing();
        offscreenDestroy();
    }
    // Draws per pixel or by fixed function from now on.
    void usePath(bool shaders) {
        setShadersAllowed(shaders ? 1 : 0);
        ASSERT_EQ(shadersUsable(), shaders);
    }
    void object(const std::string& name, const lwo2::Bytes& bytes) { folder_.write(name, bytes); }
    Scene* load(const SceneText& scene) {
        std::string text = scene.text();
        folder_.write("scene.lws", std::vector<uint8_t>(text.begin(), text.end()));
        Scene* s = trackedArray<Scene>(1);
        EXPECT_EQ(loadScene(s, "scene.lws", loading_.context(nullptr, kLookLightWave)), kOk);
        s->viewportWidth = kWidth;
        s->viewportHeight = kHeight;
        return s;
    }
    Pixels draw(Scene* s) { return drawScene(s, kWidth, kHeight, render_); }
    WorkFolder folder_;
    TestLoading loading_;
    RenderSettings render_ = renderSettingsFor(kLookLightWave);
};

// ---- transparency ------------------------------------------------------------

// A pane of transparency t and additive amount a before a square: (1 - t) of
// the pane's colour, and what lies behind by t, or wholly where the pane is
// additive: out = (1 - t) pane + (t + a (1 - t)) behind.
TEST_F(LightWaveEffects, TransparentPaneMixesWithWhatLiesBehind) {
    struct Case {
        const char* what;
        float t, a;
        Color pane, behind;
    } cases[] = {
        {"half red over white", 0.5f, 0, {{1, 0, 0}}, {{1, 1, 1}}},
        {"additive red over grey", 0.5f, 1, {{1, 0, 0}}, {{0.25f, 0.25f, 0.25f}}},
        {"three quarters of green, half additive", 0.25f, 0.5f, {{0, 1, 0}}, {{0.25f, 0.25f, 0.5f}}},
        {"clear", 1, 0, {{1, 0, 0}}, {{0.2f, 0.4f, 0.6f}}},
    };
    for (bool shaders : {true, false}) {
        usePath(shaders);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + pathName(shaders));
            const Color& p = c.pane;
            const Color& b = c.behind;
            object("back.lwo", objectFile(squareGeometry(2.4f, 1), glowing(b.c[0], b.c[1], b.c[2])));
            object("pane.lwo",
                   objectFile(squareGeometry(0.5f, 1),
                              glowing(p.c[0], p.c[1], p.c[2], {lwo2::tran(c.t), shadingValue("ADTR", c.a)})));
            SceneText scene;
            scene.objects = objectItem("back.lwo", 0, 0, 0) + objectItem("pane.lwo", 0, 0, -1);
            Pixels f = draw(load(scene));
            Color expected;
            for (int k = 0; k < 3; ++k) expected.c[k] = (1 - c.t) * p.c[k] + (c.t + c.a * (1 - c.t)) * b.c[k];
            EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, expected));
            EXPECT_TRUE(shows(f, 2, 2, b)) << "beside the pane";
        }
    }
}

// Two half-transparent panes of different objects, the blue one nearer the
// camera, overlapping over white: the farther is mixed in first, whichever
// object the file names first.
TEST_F(LightWaveEffects, OverlappingPanesDrawTheSameInEitherFileOrder) {
    const Color white{{1, 1, 1}}, red{{1, 0, 0}}, blue{{0, 0, 1}};
    Color underRed = mix(white, red, 0.5f);
    Color overlap = mix(underRed, blue, 0.5f);
    for (bool shaders : {true, false}) {
        usePath(shaders);
        SCOPED_TRACE(pathName(shaders));
        object("back.lwo", objectFile(squareGeometry(2.4f, 1), glowing(1, 1, 1)));
        object("red.lwo", objectFile(squareGeometry(0.5f, 1), glowing(1, 0, 0, {lwo2::tran(0.5f)})));
        object("blue.lwo", objectFile(squareGeometry(0.5f, 1), glowing(0, 0, 1, {lwo2::tran(0.5f)})));
        std::string back = objectItem("back.lwo", 0, 0, 0);
        std::string redPane = objectItem("red.lwo", -0.25f, 0, -1);
        std::string bluePane = objectItem("blue.lwo", 0.25f, 0, -2);
        SceneText first, second;
        first.objects = back + redPane + bluePane;
        second.objects = bluePane + back + redPane;
        Pixels a = draw(load(first));
        Pixels b = draw(load(second));
        EXPECT_TRUE(a.rgb == b.rgb);
        EXPECT_TRUE(shows(a, kWidth / 2, kHeight / 2, overlap));
    }
}

// One object whose two surfaces are panes at different depths: the mesh's
// surfaces are mixed farthest first, whichever the file lists first.
lwo2::Bytes twoPanes(bool nearFirst) {
    using namespace lwo2;
    // The near pane (z = -1, red) is polygon 0 and the far one (z = 0,
    // blue) polygon 1; each runs clockwise seen from -z.
    Bytes geometry = join({pnts({{-0.5f, -0.5f, -1},
                                 {-0.5f, 0.5f, -1},
                                 {0.5f, 0.5f, -1},
                                 {0.5f, -0.5f, -1},
                                 {-0.3f, -0.5f, 0},
                                 {-0.3f, 0.5f, 0},
                                 {0.7f, 0.5f, 0},
                                 {0.7f, -0.5f, 0}}),
                           pols({{{0, 1, 2, 3}}, {{4, 5, 6, 7}}}),
                           ptagSurf({{0, nearFirst ? 0u : 1u}, {1, nearFirst ? 1u : 0u}})});
    std::vector<Bytes> nearSurface = glowing(1, 0, 0, {tran(0.5f)});
    std::vector<Bytes> farSurface = glowing(0, 0, 1, {tran(0.5f)});
    std::vector<Bytes> chunks = {tags({nearFirst ? "Near" : "Far", nearFirst ? "Far" : "Near"}), layr(),
                                 geometry};
    if (nearFirst)
        chunks.push_back(join({surf("Near", nearSurface), surf("Far", farSurface)}));
    else
        chunks.push_back(join({surf("Far", farSurface), surf("Near", nearSurface)}));
    return form(chunks);
}

TEST_F(LightWaveEffects, SurfacesOfOneObjectAreMixedFarthestFirst) {
    const Color white{{1, 1, 1}};
    Color overlap = mix(mix(white, Color{{0, 0, 1}}, 0.5f), Color{{1, 0, 0}}, 0.5f);
    for (bool shaders : {true, false}) {
        usePath(shaders);
        SCOPED_TRACE(pathName(shaders));
        object("back.lwo", objectFile(squareGeometry(2.4f, 1), glowing(1, 1, 1)));
        std::vector<uint8_t> frames[2];
        for (bool nearFirst : {true, false}) {
            object("panes.lwo", twoPanes(nearFirst));
            SceneText scene;
            scene.objects = objectItem("back.lwo", 0, 0, 1) + objectItem("panes.lwo", 0, 0, 0);
            Pixels f = draw(load(scene));
            EXPECT_TRUE(shows(f, kWidth / 2 + 2, kHeight / 2, overlap))
                << (nearFirst ? "near first" : "far first");
            frames[nearFirst ? 0 : 1] = f.rgb;
        }
        EXPECT_TRUE(frames[0] == frames[1]);
    }
}

// Within a surface that is not flat, triangles come farthest first; a flat
// one keeps its order (nothing to sort).
TEST(TransparentOrder, TrianglesComeFarthestFirst) {
    transparencySetup();
    // Three triangles at eye depths 2, 5 and 3 under a view that looks down
    // -z from the origin (the identity).
    const float positions[] = {0,  0, -2, 1,  0, -2, 0,  1, -2, 0,  0, -5, 1, 0,
                               -5, 0, 1,  -5, 0, 0,  -3, 1, 0,  -3, 0, 1,  -3};
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint32_t* sorted = trianglesBackToFront(positions, indices, 3, identity);
    ASSERT_NE(sorted, nullptr);
    const uint32_t expected[] = {3, 4, 5, 6, 7, 8, 0, 1, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sorted[i], expected[i]) << i;
    // Turned round (looking down +z), the order reverses.
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    sorted = trianglesBackToFront(positions, indices, 3, turned);
    ASSERT_NE(sorted, nullptr);
    const uint32_t reversed[] = {0, 1, 2, 6, 7, 8, 3, 4, 5};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sorted[i], reversed[i]) << i;
    EXPECT_NEAR(centreDepth(positions, indices, 3, identity), (2.0f + 5 + 3) / 3, 1e-5f);
    // Two triangles of one plane, tilted.
    const float flat[] = {0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 2, 0, 2, 0, 2, 0};
    const uint32_t flatIndices[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(trianglesBackToFront(flat, flatIndices, 2, identity), nullptr);
    transparencyShutdown();
}

// ---- fog ---------------------------------------------------------------------

struct FogCase {
    const char* what;
    int type;
    float distance;  // of the square from the camera
    bool fixedToo;   // fixed function draws it (linear fog, its colour)
    bool fromBackdrop;
};

// A red square at a distance in fog from 2 to 10 units, 0.2 to 0.9 of blue.
// Fixed function's linear fog thins and thickens on beyond the two distances
// (the line through both amounts, clamped only at none and full) and has no
// nonlinear shapes: those cases are drawn per pixel only.
TEST_F(LightWaveEffects, FogCoversBySquareDistance) {
    const float minD = 2, maxD = 10, minA = 0.2f, maxA = 0.9f;
    const Color red{{1, 0, 0}}, blue{{0, 0, 1}}, green{{0, 1, 0}};
    const FogCase cases[] = {
        {"linear at the minimum", 1, minD, true, false},
        {"linear halfway", 1, (minD + maxD) / 2, true, false},
        {"linear at the maximum", 1, maxD, true, false},
        {"linear before the minimum", 1, 1.5f, false, false},
        {"linear beyond the maximum", 1, 12, false, false},
        {"nonlinear 1 halfway", 2, (minD + maxD) / 2, false, false},
        {"nonlinear 2 a quarter of the way", 3, minD + (maxD - minD) / 4, false, false},
        {"linear halfway in the backdrop's colour", 1, (minD + maxD) / 2, true, true},
    };
    object("square.lwo", objectFile(squareGeometry(0.5f, 1), glowing(1, 0, 0)));
    for (bool shaders : {true, false}) {
        usePath(shaders);
        for (const FogCase& c : cases) {
            if (!shaders && !c.fixedToo) continue;
            SCOPED_TRACE(std::string(c.what) + ", " + pathName(shaders));
            SceneText scene;
            scene.camera[2] = -c.distance;
            scene.objects = objectItem("square.lwo", 0, 0, 0);
            Scene* s = load(scene);
            s->fog = SceneFog{};
            s->fog.type = c.type;
            s->fog.minDistance = minD;
            s->fog.maxDistance = maxD;
            s->fog.minAmount = minA;
            s->fog.maxAmount = maxA;
            s->fog.color[2] = 1;
            s->fog.fromBackdrop = c.fromBackdrop;
            s->backdropColor[1] = 1;  // green
            float x = std::clamp((c.distance - minD) / (maxD - minD), 0.0f, 1.0f);
            float k = c.type == 2 ? 3.0f : c.type == 3 ? 6.0f : 0.0f;
            float shape = k > 0 ? (1 - std::exp(-k * x)) / (1 - std::exp(-k)) : x;
            float amount = minA + (maxA - minA) * shape;
            Pixels f = draw(s);
            EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, mix(red, c.fromBackdrop ? green : blue, amount)));
        }
    }
}

// The fog's values may be envelopes: here the maximum distance is keyed to
// 6 units, so a square 6 units away gets the whole maximum amount.
TEST_F(LightWaveEffects, FogValuesFollowTheirEnvelopes) {
    object("square.lwo", objectFile(squareGeometry(0.1f, 1), glowing(1, 0, 0)));
    for (bool shaders : {true, false}) {
        usePath(shaders);
        SCOPED_TRACE(pathName(shaders));
        SceneText scene;
        scene.camera[2] = -6;
        scene.objects = objectItem("square.lwo", 0, 0, 0);
        Scene* s = load(scene);
        s->fog = SceneFog{};
        s->fog.type = 1;
        s->fog.maxDistance = 100;
        s->fog.maxDistanceEnvelope = trackedArray<Envelope>(1);
        ASSERT_TRUE(setConstantEnvelope(s->fog.maxDistanceEnvelope, 6));
        s->fog.maxAmount = 100;
        s->fog.maxAmountEnvelope = trackedArray<Envelope>(1);
        ASSERT_TRUE(setConstantEnvelope(s->fog.maxAmountEnvelope, 0.75f));
        s->fog.color[1] = 1;
        Pixels f = draw(s);
        EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, mix(Color{{1, 0, 0}}, Color{{0, 1, 0}}, 0.75f)));
    }
}

// ---- the sky gradient --------------------------------------------------------

void setGradient(Scene* s, float skySqueeze, float groundSqueeze) {
    SceneBackdrop& b = s->backdrop;
    b = SceneBackdrop{};
    b.gradient = 1;
    const float zenith[3] = {0, 0.1f, 0.5f}, sky[3] = {0.6f, 0.8f, 1}, ground[3] = {0.4f, 0.3f, 0.1f},
                nadir[3] = {0.1f, 0.05f, 0};
    for (int i = 0; i < 3; ++i)
        b.zenith[i] = zenith[i], b.sky[i] = sky[i], b.ground[i] = ground[i], b.nadir[i] = nadir[i];
    b.skySqueeze = skySqueeze;
    b.groundSqueeze = groundSqueeze;
}

Color colorOf(const float* c) { return {{c[0], c[1], c[2]}}; }

// Seen with the camera pitched up and down: the zenith straight up, the
// nadir straight down, the sky just above the horizon and the ground just
// below it, and between them the curve 1 - (1 - s)^squeeze of the elevation
// s (a share of 90 degrees).
TEST_F(LightWaveEffects, GradientBackdropFollowsTheCamerasPitch) {
    // A square far behind the camera: the scene has an object, none in view.
    object("square.lwo", objectFile(squareGeometry(0.1f, 1), glowing(1, 1, 1)));
    struct Case {
        const char* what;
        float pitch;  // degrees; LightWave's positive pitch looks down
        float squeeze;
    } cases[] = {
        {"straight up", -90, 2},
        {"straight down", 90, 2},
        {"level", 0, 2},
        {"30 degrees up", -30, 2},
        {"30 degrees up, squeezed", -30, 4},
        {"45 degrees down", 45, 3},
    };
    for (bool shaders : {true, false}) {
        usePath(shaders);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + pathName(shaders));
            SceneText scene;
            scene.camera[4] = c.pitch;
            scene.objects = objectItem("square.lwo", 0, 0, -100);
            Scene* s = load(scene);
            setGradient(s, c.squeeze, c.squeeze);
            const SceneBackdrop& b = s->backdrop;
            Pixels f = draw(s);
            // Elevation of the centre pixel's ray, and of the rows above and
            // below it.
            auto expectedAt = [&](float rows) {
                // Past the zenith or the nadir a ray comes down again.
                float e = -c.pitch * kPi / 180 + std::atan(rows * 2 * kHalfHeight / kHeight);
                if (e > kPi / 2) e = kPi - e;
                if (e < -kPi / 2) e = -kPi - e;
                float share = e / (kPi / 2);
                if (share >= 0)
                    return mix(colorOf(b.sky), colorOf(b.zenith), 1 - std::pow(1 - share, b.skySqueeze));
                return mix(colorOf(b.ground), colorOf(b.nadir), 1 - std::pow(1 + share, b.groundSqueeze));
            };
            EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, expectedAt(0.5f)));
            EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2 + 8, expectedAt(8.5f)));
            EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2 - 9, expectedAt(-8.5f)));
            if (c.pitch == -90) {
                EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, colorOf(b.zenith)));
            }
            if (c.pitch == 90) {
                EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, colorOf(b.nadir)));
            }
            if (c.pitch == 0) {
                EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2, colorOf(b.sky), 4));
                EXPECT_TRUE(shows(f, kWidth / 2, kHeight / 2 - 1, colorOf(b.ground), 4));
            }
        }
    }
}

// BackdropFog takes each pixel's colour from the gradient behind it: a
// square lying flat 6 units above the camera, which looks straight up, lies
// beyond the fog's far end and shows the zenith; in magenta fog, magenta.
TEST_F(LightWaveEffects, BackdropFogTakesTheGradientsColour) {
    object("square.lwo", objectFile(squareGeometry(1, 1), glowing(1, 0, 0, {lwo2::side(3)})));
    const Color magenta{{1, 0, 1}};
    for (bool shaders : {true, false}) {
        usePath(shaders);
        for (bool fromBackdrop : {true, false}) {
            SCOPED_TRACE(std::string(pathName(shaders)) +
                         (fromBackdrop ? ", backdrop's colour" : ", magenta"));
            SceneText scene;
            scene.camera[4] = -90;
            scene.objects = objectItem("square.lwo", 0, 6, -5, 0, 90);
            Scene* s = load(scene);
            setGradient(s, 2, 2);
            s->fog = SceneFog{};
            s->fog.type = 1;
            s->fog.minDistance = 1;
            s->fog.maxDistance = 4;
            s->fog.maxAmount = 1;
            s->fog.fromBackdrop = fromBackdrop;
            for (int i = 0; i < 3; ++i) s->fog.color[i] = magenta.c[i];
            Pixels f = draw(s);
            EXPECT_TRUE(
                shows(f, kWidth / 2, kHeight / 2, fromBackdrop ? colorOf(s->backdrop.zenith) : magenta));
        }
    }
}

// ---- depth planes ------------------------------------------------------------

// Counts the pixels of one colour.
int pixelsOf(const Pixels& f, const Color& c) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += shows(f, x, y, c, 2) ? 1 : 0;
    return n;
}

// A 10 cm square seen from 30 cm: all of it drawn, the size the view gives.
TEST_F(LightWaveEffects, SmallThingsSeenFromCloseAreDrawn) {
    object("square.lwo", objectFile(squareGeometry(0.05f, 1), glowing(1, 0, 0)));
    for (bool shaders : {true, false}) {
        usePath(shaders);
        SCOPED_TRACE(pathName(shaders));
        SceneText scene;
        scene.camera[2] = -0.3f;
        scene.objects = objectItem("square.lwo", 0, 0, 0);
        Pixels f = draw(load(scene));
        // Half a side over the view's half-extent at 0.3 units, in pixels.
        float side = 2 * 0.05f / (0.3f * kHalfWidth) * (kWidth / 2);
        EXPECT_NEAR(std::sqrt(float(pixelsOf(f, Color{{1, 0, 0}}))), side, 1.5f);
    }
}

// A landscape 2 km across seen from 2 km, with a 200 m marker 5 cm in front
// of it: every pixel of the marker shows the marker, none the ground behind.
TEST_F(LightWaveEffects, LandscapesSeenFromAfarKeepTheirDepthOrder) {
    object("ground.lwo", objectFile(squareGeometry(1000, 1), glowing(0.5f, 0.5f, 0.5f)));
    object("marker.lwo", objectFile(squareGeometry(100, 1), glowing(1, 0, 0)));
    for (bool shaders : {true, false}) {
        usePath(shaders);
        SCOPED_TRACE(pathName(shaders));
        SceneText scene;
        scene.camera[2] = -2000;
        scene.objects = objectItem("ground.lwo", 0, 0, 0) + objectItem("marker.lwo", 0, 0, -0.05f);
        Pixels f = draw(load(scene));
        // The marker's half-side in pixels; the ground fills the view.
        float half = 100 / (2000 * kHalfWidth) * (kWidth / 2);
        int inside = 0, wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float dx = std::fabs(float(x) + 0.5f - kWidth / 2.0f),
                      dy = std::fabs(float(y) + 0.5f - kHeight / 2.0f);
                bool marker = dx < half - 1 && dy < half - 1;
                bool ground = dx > half + 1 || dy > half + 1;
                if (!marker && !ground) continue;
                ++inside;
                wrong += !shows(f, x, y, marker ? Color{{1, 0, 0}} : Color{{0.5f, 0.5f, 0.5f}}, 2);
            }
        EXPECT_GT(inside, kWidth * kHeight * 3 / 4);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
