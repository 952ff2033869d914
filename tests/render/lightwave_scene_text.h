// Scenes for the LightWave look's tests, written as LWS text with LWO2
// objects built here: envelopes and motion blocks, lights, flat squares and
// the scene around them, and the frame they draw read back as pixels.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "platform/gl_shaders.h"
#include "platform/offscreen_gl.h"
#include "render/lightwave_shading.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/scene.h"
#include "support/lwo2_builder.h"

namespace lwscene {

constexpr float kPi = 3.14159265f;

inline std::string envelope(float value) {
    char text[160];
    snprintf(text, sizeof text, "{ Envelope\n  1\n  Key %g 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
             double(value));
    return text;
}

inline std::string motion(const char* keyword, std::vector<float> values) {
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

inline std::string lightText(const LightSpec& l, const char* color = "1 1 1") {
    return "AddLight\nLightName Light\n" +
           motion("LightMotion", {l.x, l.y, l.z, l.heading * kPi / 180, l.pitch * kPi / 180, 0, 1, 1, 1}) +
           "LightColor " + color + "\nLightIntensity 1\nLightType " + std::to_string(l.type) + "\n" + l.extra;
}

inline lwo2::Bytes shadingValue(const char* id, float value) {
    return lwo2::subChunk(id, lwo2::Writer().f4(value).vx(0));
}

inline lwo2::Bytes objectFile(const lwo2::Bytes& geometry, std::vector<lwo2::Bytes> surface) {
    using namespace lwo2;
    return form({tags({"Skin"}), layr(), geometry, surf("Skin", surface)});
}

// A flat square of side 2 x half in the plane z = 0 of its object, facing -z
// (the scenes' cameras look along +z), cut into cells x cells quads that run
// clockwise seen from -z.
inline lwo2::Bytes squareGeometry(float half, int cells) {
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
    return join({pnts(points), pols(faces), ptagSurf(tagsOf)});
}

// A square that shows its colour whatever lights it: luminous, no diffuse
// light, no highlight.
inline std::vector<lwo2::Bytes> glowing(float r, float g, float b, std::vector<lwo2::Bytes> more = {}) {
    std::vector<lwo2::Bytes> surface = {lwo2::colr(r, g, b), shadingValue("LUMI", 1),
                                        shadingValue("DIFF", 0)};
    surface.insert(surface.end(), more.begin(), more.end());
    return surface;
}

// An object item: its file, position and heading and pitch in degrees.
inline std::string objectItem(const std::string& file, float x, float y, float z, float heading = 0,
                              float pitch = 0) {
    return "LoadObjectLayer 1 " + file + "\n" +
           motion("ObjectMotion", {x, y, z, heading * kPi / 180, pitch * kPi / 180, 0, 1, 1, 1});
}

// The whole scene: objects, lights, the camera (position, heading, pitch in
// degrees) with zoom 3.2 and a 640 x 480 frame, ambient light, and any other
// scene lines.
struct SceneText {
    std::string objects;
    std::vector<LightSpec> lights;
    float camera[5] = {0, 0, -5, 0, 0};
    float ambient = 0.1f;
    std::string more;
    std::string text() const {
        std::string t =
            "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nPreviewFrameStep 1\nFramesPerSecond "
            "30\n\n" +
            objects + "AmbientColor 1 1 1\nAmbientIntensity " + std::to_string(ambient) + "\n";
        for (const LightSpec& l : lights) t += lightText(l);
        t += "AddCamera\nCameraName Camera\n" +
             motion("CameraMotion",
                    {camera[0], camera[1], camera[2], camera[3] * kPi / 180, camera[4] * kPi / 180, 0}) +
             "ZoomFactor 3.2\nFrameSize 640 480\n" + more;
        return t;
    }
};

// A frame read back, rows from the bottom.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int at(int x, int y, int channel) const { return rgb[(size_t(y) * width + size_t(x)) * 3 + channel]; }
    int brightness(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3; }
};

inline Pixels drawScene(Scene* scene, int width, int height, const RenderSettings& render) {
    glViewport(0, 0, width, height);
    glClearColor(scene->backdropColor[0], scene->backdropColor[1], scene->backdropColor[2], 0);
    glClearDepth(1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0, 1);
    EXPECT_EQ(renderScene(scene, render), kOk);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return Pixels{width, height, offscreenReadRgb()};
}

// The modules the LightWave look draws with, set up before a test's context
// is made. Shutting them down releases the programs, so it comes while the
// context still lives; then every tracked block goes.
inline void setUpLookDrawing() {
    meshDrawSetup();
    shaderCallsSetup();
    shadingSetup();
    transparencySetup();
}
inline void shutDownLookDrawing() {
    shadingShutdown();
    transparencyShutdown();
    shaderCallsShutdown();
    meshDrawShutdown();
    freeAllTracked();
}

}  // namespace lwscene
