// Cameras under rigs of parents, as users build them: scenes and a sphere
// written with the content writers, loaded and drawn in both looks. The camera
// stands where a child of its parent would, looking along its parent's +z at a
// sphere 5 units ahead under the same parent: whatever the parents do (turns on
// every axis, pivots, uneven scales), the sphere must fill the middle of the
// frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "base/log.h"
#include "base/render_settings.h"
#include "platform/offscreen_gl.h"
#include "render/render.h"
#include "scene/scene.h"
#include "data/memory.h"
#include "support/loading.h"
#include "support/work_folder.h"

namespace {

using authoring::LwoObject;
using authoring::LwoSurface;
using authoring::LwsItem;
using authoring::LwsScene;
using authoring::Vec3;
using Kind = authoring::ItemKind;

constexpr int kWidth = 160;  // 4:3, the frames' own shape
constexpr int kHeight = 120;
constexpr float kPi = 3.14159265f;

// A sphere of radius 1 around its origin, white, both sides drawn.
LwoObject sphere() {
    constexpr int kSlices = 24, kStacks = 12;
    LwoObject o;
    for (int i = 0; i <= kStacks; ++i) {
        float theta = kPi * float(i) / kStacks;
        for (int j = 0; j < kSlices; ++j) {
            float phi = 2 * kPi * float(j) / kSlices;
            o.points.push_back(
                {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    }
    for (uint32_t i = 0; i < kStacks; ++i)
        for (uint32_t j = 0; j < kSlices; ++j) {
            uint32_t a = i * kSlices + j, b = i * kSlices + (j + 1) % kSlices;
            o.polygons.push_back({{a, b, b + kSlices, a + kSlices}, 0});
        }
    o.tags = {"White"};
    LwoSurface white;
    white.name = "White";
    white.color = {1, 1, 1};
    white.luminosity = 1;
    white.doubleSided = true;
    o.surfaces = {white};
    return o;
}

// An item at file position `at`, turned by heading, pitch and bank in
// degrees, scaled, with its pivot, under item `parent`.
LwsItem placed(Kind kind, Vec3 at, Vec3 hpb, Vec3 scale, Vec3 pivot, int parent) {
    LwsItem item;
    item.kind = kind;
    item.channels = authoring::restChannels();
    const float values[9] = {
        at.x, at.y, at.z, hpb.x * kPi / 180, hpb.y * kPi / 180, hpb.z * kPi / 180, scale.x, scale.y, scale.z};
    for (int c = 0; c < 9; ++c) item.channels[size_t(c)] = authoring::constantEnvelope(values[c]);
    item.pivot = pivot;
    item.parent = parent;
    return item;
}

// One parent of a rig: where it stands, its turn, its scale and its pivot.
struct Link {
    Vec3 at, hpb, scale, pivot;
};

// The rig's links each under the one before; the sphere (file z 5) and the
// camera (at the origin, unturned) under the last.
std::string rigScene(const std::vector<Link>& rig) {
    LwsScene scene;
    for (size_t i = 0; i < rig.size(); ++i) {
        const Link& l = rig[i];
        scene.items.push_back(placed(Kind::kNull, l.at, l.hpb, l.scale, l.pivot, int(i) - 1));
        scene.items.back().path = "Rig" + std::to_string(i);
    }
    const int last = int(rig.size()) - 1;
    const Vec3 none{0, 0, 0}, unit{1, 1, 1};
    scene.items.push_back(placed(Kind::kObject, {0, 0, 5}, none, unit, none, last));
    scene.items.back().path = "sphere.lwo";
    LwsItem light = placed(Kind::kLight, none, {30, 40, 0}, unit, none, -1);
    light.name = "Sun";
    light.lightType = authoring::LightType::kDistant;
    scene.items.push_back(light);
    LwsItem camera = placed(Kind::kCamera, none, none, unit, none, last);
    camera.name = "Camera";
    scene.items.push_back(camera);
    scene.ambientIntensity = 1;
    return authoring::writeLws(scene);
}

struct RigCase {
    const char* what;
    std::vector<Link> rig;
};

const Vec3 kNone{0, 0, 0}, kUnit{1, 1, 1};

const RigCase kRigs[] = {
    {"null A at (3, 1, 2) heading 90, null B under it at (0, 0, -10) pitch 30 bank 20",
     {{{3, 1, 2}, {90, 0, 0}, kUnit, kNone}, {{0, 0, -10}, {0, 30, 20}, kUnit, kNone}}},
    {"one parent with a pivot", {{{2, -1, 4}, {30, 0, 0}, kUnit, {6, 1, -8}}}},
    {"three parents turned on every axis, pivoted and scaled unevenly",
     {{{-4, 2, 7}, {-60, 10, 45}, {1.5f, 1.5f, 0.75f}, {2, 0, 1}},
      {{1, -3, 4}, {120, -35, 5}, {0.8f, 1.2f, 2}, {-1, 0.5f, 0}},
      {{0, 2, -6}, {15, 70, -40}, {3, 1, 0.5f}, {0.5f, 0.5f, 0.5f}}}},
};

class CameraRigFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        meshDrawSetup();
        logSetEcho(false);
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        ASSERT_TRUE(folder_.enter("zelvor_camera_rigs"));
        folder_.write("sphere.lwo", authoring::writeLwo2(sphere()));
    }
    void TearDown() override {
        folder_.leave();
        offscreenDestroy();
        loading_.images() = ImageList();
        meshDrawShutdown();
        freeAllTracked();
    }
    // The frame of `text` drawn in `look`: the middle of the sphere's
    // silhouette and how many pixels it covers.
    void draw(const std::string& text, RenderLook look, float centre[2], int* covered) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        folder_.write("rig.lws", bytes);
        const RenderSettings render = renderSettingsFor(look);
        Report report;
        Scene* scene = trackedArray<Scene>(1);
        ASSERT_EQ(loadScene(scene, "rig.lws", loading_.context(&report, look)), 0) << reportText(report);
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_EQ(renderScene(scene, render), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> rgb = offscreenReadRgb();
        int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
        *covered = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                if (p[0] + p[1] + p[2] < 30) continue;
                ++*covered;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        centre[0] = 0.5f * float(minX + maxX);
        centre[1] = 0.5f * float(minY + maxY);
        freeScene(scene);
    }
    WorkFolder folder_;
    TestLoading loading_;
};

TEST_F(CameraRigFrames, SphereAheadOfTheCameraFillsTheMiddleInBothLooks) {
    // Radius 1 at distance 5: a disc of radius 39 pixels in the LightWave
    // look, an ellipse 29 pixels high in the original look's stretched frame;
    // most of either must be drawn.
    const int disc = int(kPi * 35 * 25);
    for (const RigCase& c : kRigs) {
        for (RenderLook look : {kLookOriginal, kLookLightWave}) {
            SCOPED_TRACE(std::string(c.what) +
                         (look == kLookLightWave ? ", LightWave look" : ", original look"));
            float centre[2];
            int covered = 0;
            draw(rigScene(c.rig), look, centre, &covered);
            EXPECT_GT(covered, disc) << "the sphere is not in view";
            if (covered <= disc) continue;
            EXPECT_NEAR(centre[0], (kWidth - 1) / 2.0f, 2.0f);
            EXPECT_NEAR(centre[1], (kHeight - 1) / 2.0f, 2.0f);
        }
    }
}

}  // namespace
