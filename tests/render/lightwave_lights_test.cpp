// The LightWave look lit per pixel: a spot's disc, linear falloff and a dozen
// lights on flat squares watched head on by the camera at (0, 0, -5), each
// checked against the light's own numbers worked out here for every pixel;
// lights drawn in batches; the rule that picks the path, and the fixed-
// function fallback of contexts without GLSL (Mesa's overrides, in processes
// of their own, since Mesa reads them once).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "scene/scene.h"
#include "support/command_run.h"
#include "support/loading.h"
#include "support/work_folder.h"

namespace {

using namespace lwscene;
namespace fs = std::filesystem;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr float kAmbient = 0.1f;
constexpr float kGrey = 0.7f;
// Pixels per unit on the plane z = 0 seen from 5 units away: the frame's
// horizontal half-extent at distance 1 is (4 / 3) / 3.2, and pixels are
// square.
constexpr float kPixelsPerUnit = (kWidth / 2) / (5 * (4.0f / 3.0f) / 3.2f);

// The point of the plane z = 0 that a pixel's centre shows.
void planePoint(int x, int y, float* px, float* py) {
    *px = (float(x) + 0.5f - kWidth / 2.0f) / kPixelsPerUnit;
    *py = (float(y) + 0.5f - kHeight / 2.0f) / kPixelsPerUnit;
}

int byteOf(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

class LightWaveLights : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpLookDrawing();
        logSetEcho(false);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        ASSERT_TRUE(folder_.enter("zelvor_lights"));
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        folder_.leave();
        loading_.images() = ImageList();
        shutDownLookDrawing();
        offscreenDestroy();
    }
    // A grey square of half-side 2.4 (wider than the view) at the origin,
    // cut into cells x cells quads, under the lights.
    Scene* plane(int cells, const std::vector<LightSpec>& lights, const std::string& lightLines = "") {
        folder_.write("plane.lwo",
                      objectFile(squareGeometry(2.4f, cells), {lwo2::colr(kGrey, kGrey, kGrey)}));
        SceneText scene;
        scene.objects = objectItem("plane.lwo", 0, 0, 0);
        scene.lights = lights;
        scene.ambient = kAmbient;
        std::string text = scene.text();
        if (!lightLines.empty()) {
            // Lights written whole by the test, after the camera.
            text += lightLines;
        }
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

TEST(ShaderRule, ContextsOfferThemFromVersionTwoOrByTheirExtensions) {
    const char* all =
        "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_shading_language_100";
    struct Case {
        const char* version;
        const char* extensions;
        bool offered;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true},
        {"2.0.0 NVIDIA", nullptr, true},
        {"1.5 Mesa 22.3.6", all, true},
        {"1.5 Mesa 22.3.6", "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader", false},
        {"1.4", "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_shading_language_100", false},
        {"1.5 Mesa", "GL_ARB_vertex_buffer_object", false},
        {"1.1", nullptr, false},
        {nullptr, all, false},
        {"OpenGL ES 3.2", all, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contextOffersShaders(c.version, c.extensions), c.offered)
            << (c.version ? c.version : "(none)") << " / " << (c.extensions ? c.extensions : "(none)");
}

// Which lights can reach a sphere, in eye space: a spot at the origin
// shining down -z with a 30-degree cone, a point light with linear falloff
// to zero at 5 units, a distant light. A point one unit further from the
// axis than the cone's side lies cos 30 from that side; behind the spot,
// the tip is nearest.
TEST(LightReach, SpotsAndLinearFalloffLeaveOutWhatTheyCannotLight) {
    const float d30 = 30 * kPi / 180;
    ShadedLight spot{{0, 0, 0, 1}, {1, 1, 1}, {0, 0, -1}, d30, 0, 0, 0};
    ShadedLight ranged{{0, 0, 0, 1}, {1, 1, 1}, {0, 0, -1}, 4, 0, 1, 5};
    ShadedLight distant{{0, 0, 1, 0}, {1, 1, 1}, {0, 0, -1}, 4, 0, 0, 0};
    // A point 10 units along the axis and `across` units to its side: the
    // side of the cone passes 10 tan 30 = 5.77 units from the axis there.
    auto besideTheAxis = [&](float across) { return std::vector<float>{across, 0, -10}; };
    const float side = 10 * std::tan(d30);
    struct Case {
        const char* what;
        const ShadedLight* light;
        std::vector<float> centre;
        float radius;
        bool reaches;
    } cases[] = {
        {"on the axis", &spot, {0, 0, -10}, 0.1f, true},
        {"inside the cone near its side", &spot, besideTheAxis(side - 0.2f), 0.1f, true},
        {"outside, touching the side", &spot, besideTheAxis(side + 1), std::cos(d30) + 0.05f, true},
        {"outside, clear of the side", &spot, besideTheAxis(side + 1), std::cos(d30) - 0.05f, false},
        {"the other side of the axis", &spot, besideTheAxis(-(side + 1)), 0.5f, false},
        {"behind the spot", &spot, {0, 0, 4}, 3.9f, false},
        {"behind the spot, holding it", &spot, {0, 0, 4}, 4.1f, true},
        {"within the range", &ranged, {0, 3, 0}, 1, true},
        {"beyond the range", &ranged, {0, 7, 0}, 1.9f, false},
        {"beyond the range but reaching into it", &ranged, {0, 7, 0}, 2.1f, true},
        {"a distant light, anywhere", &distant, {100, 100, 100}, 0.1f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lightCanReach(*c.light, c.centre.data(), c.radius), c.reaches) << c.what;
}

// A spot at (0, 0, -3) shining along +z onto the plane lights the disc of
// radius tan(cone) x 3 units, whether the plane is cut finely or is one quad
// whose corners all lie outside the cone.
TEST_F(LightWaveLights, SpotLightsTheDiscOfItsConeOnAnyMesh) {
    for (int cells : {48, 1}) {
        for (float cone : {10.0f, 20.0f}) {
            SCOPED_TRACE(std::to_string(cells) + " cells, cone " + std::to_string(cone));
            std::string spot = "LightConeAngle " + std::to_string(cone) + "\nLightEdgeAngle 0\n";
            Pixels f = draw(plane(cells, {{2, 0, 0, -3, 0, 0, spot}}));
            int dark = f.brightness(0, 0);
            int axis = f.brightness(kWidth / 2, kHeight / 2);
            ASSERT_GT(axis - dark, 100);
            int lit = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) lit += f.brightness(x, y) > (axis + dark) / 2;
            float radius = std::sqrt(float(lit) / kPi);
            EXPECT_NEAR(radius, 3 * std::tan(cone * kPi / 180) * kPixelsPerUnit, 2.0f);
        }
    }
}

// A point light half a unit in front of the plane with linear falloff to
// zero at 1.2 units: each pixel gets (1 - d / 1.2, at least 0) of it, times
// the cosine of its incidence, and nothing at all beyond the range.
TEST_F(LightWaveLights, LinearFalloffReachesZeroAtTheRange) {
    const float h = 0.5f, range = 1.2f;
    Pixels f = draw(plane(1, {{1, 0, 0, -h, 0, 0, "LightFalloffType 1\nLightRange 1.2\n"}}));
    int beyond = 0, worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float px, py;
            planePoint(x, y, &px, &py);
            float d = std::sqrt(px * px + py * py + h * h);
            float light = std::max(0.0f, 1 - d / range) * (h / d);
            int expected = byteOf(kGrey * (kAmbient + light));
            worst = std::max(worst, std::abs(f.at(x, y, 0) - expected));
            if (d > range * 1.02f) {
                ++beyond;
                EXPECT_NEAR(f.at(x, y, 0), byteOf(kGrey * kAmbient), 1) << x << ", " << y;
            }
        }
    EXPECT_GT(beyond, kWidth * kHeight / 2);
    EXPECT_LE(worst, 3);
}

// Twelve spots in four columns and three rows, each of its own colour, each
// lighting the patch of the plane in front of it with that colour and
// nothing between the patches.
std::string twelveSpots(float* colors) {
    std::string text;
    const float reds[3] = {0.2f, 0.6f, 1.0f}, others[2] = {0.2f, 1.0f};
    for (int i = 0; i < 12; ++i) {
        float x = -1.5f + float(i % 4), y = -1.0f + float(i / 4);
        float* c = colors + 3 * i;
        c[0] = reds[i % 3], c[1] = others[(i / 3) % 2], c[2] = others[i / 6];
        char color[64];
        snprintf(color, sizeof color, "%g %g %g", double(c[0]), double(c[1]), double(c[2]));
        text += lightText({2, x, y, -2, 0, 0, "LightConeAngle 8\nLightEdgeAngle 0\n"}, color);
    }
    return text;
}

void pixelOf(float x, float y, int* px, int* py) {
    *px = int(std::floor(x * kPixelsPerUnit + kWidth / 2.0f));
    *py = int(std::floor(y * kPixelsPerUnit + kHeight / 2.0f));
}

TEST_F(LightWaveLights, TwelveLightsEachLightTheirOwnPatch) {
    float colors[36];
    std::string lights = twelveSpots(colors);
    Scene* s = plane(1, {}, lights);
    Pixels f = draw(s);
    const int ambient = byteOf(kGrey * kAmbient);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        float x = -1.5f + float(i % 4), y = -1.0f + float(i / 4);
        int px, py;
        pixelOf(x, y, &px, &py);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(f.at(px, py, c), byteOf(kGrey * (kAmbient + colors[3 * i + c])), 4);
        // Halfway to the next patch to the right and above: unlit.
        pixelOf(x + 0.5f, y + 0.5f, &px, &py);
        if (px < kWidth && py < kHeight) {
            EXPECT_NEAR(f.brightness(px, py), ambient, 1);
        }
    }
    // The same frame when each program holds only five of the lights: the
    // other seven are drawn in two more batches, added on top.
    setShadingLightsPerBatch(5);
    Pixels batched = draw(s);
    int worst = 0;
    for (size_t i = 0; i < f.rgb.size(); ++i) worst = std::max(worst, std::abs(f.rgb[i] - batched.rgb[i]));
    EXPECT_LE(worst, 2);
}

// A linear light and an area light light as a point light at their place.
TEST_F(LightWaveLights, LinearAndAreaLightsLightAsPointLights) {
    Pixels point = draw(plane(1, {{1, 0.5f, 0.3f, -1, 0, 0, "LightFalloffType 2\nLightRange 1\n"}}));
    for (int type : {kLightLinear, kLightArea}) {
        SCOPED_TRACE(type);
        Scene* s = plane(1, {{1, 0.5f, 0.3f, -1, 0, 0, "LightFalloffType 2\nLightRange 1\n"}});
        s->lightList->light->type = type;
        Pixels f = draw(s);
        EXPECT_EQ(f.rgb, point.rgb);
    }
}

// The probe draws a lit, textured, fogged scene with a gradient backdrop
// and transparency in a fresh process and reports what the context offered.
// OpenGL 1.4 without the vertex and fragment shader extensions.
const char* const kWithoutShaders =
    "MESA_GL_VERSION_OVERRIDE=1.4 MESA_EXTENSION_OVERRIDE='-GL_ARB_vertex_shader -GL_ARB_fragment_shader'";

TEST(LightWaveFallback, ContextsWithoutShadersDrawByFixedFunction) {
    const fs::path probe = fs::path(ZELVOR_BINARY_DIR) / "tests" / "render" / "lightwave_probe";
    if (!fs::exists(probe)) GTEST_SKIP() << "lightwave_probe not built";
    const fs::path out = fs::temp_directory_path() / ("zelvor-lwprobe-" + std::to_string(getpid()));
    struct Case {
        const char* name;
        const char* environment;
        const char* report;
    } cases[] = {
        {"shaders", "", "shaders 1 extensions 0"},
        {"switched off", "ZELVOR_SHADERS=0", "shaders 0 extensions 0"},
        {"hidden by Mesa", kWithoutShaders, "shaders 0 "},
        {"through the ARB extensions", "MESA_GL_VERSION_OVERRIDE=1.5", "shaders 1 extensions 1"},
    };
    std::string frames[4];
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        fs::path file = out.string() + "-" + std::to_string(i);
        CommandRun r = runCommand(std::string("env ") + c.environment + " '" + probe.string() + "' '" +
                                  file.string() + "'");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("errors 0"), std::string::npos) << c.name << ": " << r.output;
        // Drawn: the lit square fills most of the frame.
        EXPECT_NE(r.output.find("lit 1"), std::string::npos) << c.name << ": " << r.output;
        frames[i] = readAll(file);
        fs::remove(file);
    }
    ASSERT_FALSE(frames[0].empty());
    EXPECT_TRUE(frames[2] == frames[1]) << "a context without GLSL draws as with shaders switched off";
    EXPECT_FALSE(frames[1] == frames[0]) << "per pixel and per vertex differ";
    ASSERT_EQ(frames[3].size(), frames[0].size());
    int worst = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(frames[3][i])) - int(uint8_t(frames[0][i]))));
    EXPECT_LE(worst, 1) << "the ARB calls draw as OpenGL 2.0's";
}

}  // namespace
