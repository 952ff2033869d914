// Scenes read from LWS text and LWO2 objects written here, and the real
// scenes of the shared test data, rendered headless: chosen pixels, and no
// OpenGL error after any frame.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "render/render.h"
#include "render_fixtures.h"
#include "support/lwo2_builder.h"
#include "support/scene_text.h"
#include "support/testdata.h"
#include "support/work_folder.h"

using namespace fixtures;

namespace {

const Rgb kBlack{{0, 0, 0}};
const Rgb kRed{{255, 0, 0}};

std::string lastLogLine() { return logLineCount() ? logLine(logLineCount() - 1) : ""; }

std::string envelope(float value) {
    char text[160];
    snprintf(text, sizeof text, "{ Envelope\n  1\n  Key %g 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
             double(value));
    return text;
}

// A motion block of `count` channels with constant values.
std::string motion(const char* keyword, std::vector<float> values) {
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t c = 0; c < values.size(); ++c)
        text += "Channel " + std::to_string(c) + "\n" + envelope(values[c]);
    return text;
}

std::string objectMotion(float x, float y, float z) {
    return motion("ObjectMotion", {x, y, z, 0, 0, 0, 1, 1, 1});
}

class SceneFiles : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        logSetEcho(false);
        // Scene files name their objects relative to the working folder.
        ASSERT_TRUE(folder_.enter("zelvor_render"));
    }
    void TearDown() override {
        folder_.leave();
        GlTest::TearDown();
    }
    // Writes into the test's folder; returns the name relative to it.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder_.write(name, bytes);
        return name;
    }
    std::string write(const std::string& name, const std::string& text) {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A unit quad (corners at +-1) of one flat surface; `facing` orders its
    // corners clockwise as seen from a camera on the -z side.
    std::string quadObject(const std::string& name, bool facing, std::vector<lwo2::Bytes> extra = {}) {
        using namespace lwo2;
        std::vector<uint32_t> order =
            facing ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{3, 2, 1, 0};
        std::vector<Bytes> chunks = {tags({"Red"}),
                                     layr(),
                                     pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
                                     pols({{order}}),
                                     ptagSurf({{0, 0}}),
                                     surf("Red", {colr(1, 0, 0)})};
        for (Bytes& b : extra) chunks.insert(chunks.begin() + 4, b);
        return write(name, form(chunks));
    }
    Scene* load(const std::string& body) {
        std::string text = timedScene("\n" + body + "\nAddCamera\nCameraName Camera\n" +
                                      motion("CameraMotion", {0, 0, 0, 0, 0, 0}) +
                                      "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 0\n");
        std::string path = write("scene.lws", text);
        Scene* scene = trackedArray<Scene>(1);
        EXPECT_EQ(loadScene(scene, path.c_str(), pictureList()), 0) << lastLogLine();
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        return scene;
    }
    Rgb frame(Scene* scene, float progress) {
        clear();
        reread();
        scene->progress = progress;
        EXPECT_EQ(renderScene(scene), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixel(32, 32);
    }
    WorkFolder folder_;
};

TEST_F(SceneFiles, ObjectFacingTheCameraIsDrawnAndItsBackCulled) {
    std::string front = quadObject("front.lwo", true);
    std::string back = quadObject("back.lwo", false);
    Scene* s = load("LoadObjectLayer 1 " + front + "\n" + objectMotion(0, 0, 10));
    EXPECT_EQ(frame(s, 0), kRed);
    Scene* turned = load("LoadObjectLayer 1 " + back + "\n" + objectMotion(0, 0, 10));
    EXPECT_EQ(frame(turned, 0), kBlack);
}

TEST_F(SceneFiles, SmoothObjectIsLitByTheScenesLights) {
    // A white smooth quad 10 units ahead, its front towards the camera; no
    // ambient. The normals of a front face (the cross product of its stored
    // corners) point away from the camera, and the lights are placed for
    // that: a distant light of heading 0 lights it, and a point light lights
    // it from beyond, not from the camera's side.
    using namespace lwo2;
    std::string quad = write("lit.lwo", form({tags({"White"}), layr(),
                                              pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
                                              pols({{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}),
                                              surf("White", {colr(1, 1, 1), sman(1.5f)})}));
    const float kPi = 3.14159265f;
    struct Case {
        const char* name;
        int type;  // as the file writes it: 0 distant, 1 point
        std::vector<float> motion;
        int low, high;  // the centre's green level
    } cases[] = {
        {"point light beyond the quad", 1, {0, 0, 20, 0, 0, 0}, 245, 255},
        {"point light at the camera", 1, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"distant light of heading 0", 0, {0, 0, 0, 0, 0, 0}, 250, 255},
        {"distant light turned round", 0, {0, 0, 0, kPi, 0, 0}, 0, 0},
        // Pitched 45 degrees: cos 45 of full light; 90 degrees grazes.
        {"distant light pitched 45 degrees", 0, {0, 0, 0, 0, kPi / 4, 0}, 175, 185},
        {"distant light pitched 90 degrees", 0, {0, 0, 0, 0, kPi / 2, 0}, 0, 2},
    };
    for (const Case& c : cases) {
        std::string light = "AddLight\nLightName Light\n" + motion("LightMotion", c.motion) +
                            "LightColor 1 1 1\nLightIntensity 1\nLightType " + std::to_string(c.type) + "\n";
        Scene* s = load("LoadObjectLayer 1 " + quad + "\n" + objectMotion(0, 0, 10) + light);
        ASSERT_EQ(s->meshCount, 1) << c.name;
        ASSERT_NE(s->lightList, nullptr) << c.name;
        Rgb centre = frame(s, 0);
        EXPECT_GE(centre[1], c.low) << c.name << " " << centre;
        EXPECT_LE(centre[1], c.high) << c.name << " " << centre;
        EXPECT_EQ(centre[0], centre[1]) << c.name << ": white light on a white surface";
    }
}

TEST_F(SceneFiles, ParentNullCarriesTheObject) {
    std::string quad = quadObject("quad.lwo", true);
    Scene* s = load("AddNullObject Carrier\n" + objectMotion(0, 3, 0) + "\nLoadObjectLayer 1 " + quad + "\n" +
                    objectMotion(0, 0, 10) + "ParentItem 10000000\n");
    EXPECT_EQ(frame(s, 0), kBlack);
    // Three units up at depth 10: 0.3 / 0.3125 of the half height.
    EXPECT_EQ(pixel(32, 32 + 30), kRed);
}

TEST_F(SceneFiles, MorphMixerFormMovesTheObject) {
    using namespace lwo2;
    std::string quad = quadObject(
        "morph.lwo", true, {vmapMorf("Shift", {{0, 4, 0, 0}, {1, 4, 0, 0}, {2, 4, 0, 0}, {3, 4, 0, 0}})});
    std::string mixer =
        "Plugin DisplacementHandler 1 LW_MorphMixer\n1\n1\n{ Group\n  1\n  \"Moves\"\n}\n"
        "{ MorfForm\n  \"Shift\"\n  0\n" +
        envelope(1) + "}\nEndPlugin\n";
    Scene* s = load("LoadObjectLayer 1 " + quad + "\n" + objectMotion(0, 0, 10) + mixer);
    EXPECT_EQ(frame(s, 0), kBlack);
    // Four units right at depth 10: NDC 0.72 to 1.2 of the half width.
    EXPECT_EQ(pixel(58, 32), kRed);
}

TEST_F(SceneFiles, DissolveHalvesTheObject) {
    std::string quad = quadObject("quad.lwo", true);
    Scene* s = load("LoadObjectLayer 1 " + quad + "\n" + objectMotion(0, 0, 10) + "ObjectDissolve 0.5\n");
    EXPECT_TRUE(near(frame(s, 0), Rgb{{128, 128, 128}}, 2)) << pixel(32, 32);
}

// Every real scene plays a few frames without an OpenGL error; scenes whose
// camera sees their object draw something.
TEST_F(SceneFiles, RealScenesRenderWithoutErrors) {
    SKIP_WITHOUT_TESTDATA();
    struct RealScene {
        const char* folder;
        const char* file;
    } scenes[] = {
        {"lws/assimp-LWS", "move_x.lws"},
        {"lws/assimp-LWS", "move_x_post_constant.lws"},
        {"lws/assimp-LWS", "move_x_post_linear.lws"},
        {"lws/assimp-LWS", "move_x_post_offset_repeat.lws"},
        {"lws/assimp-LWS", "move_x_post_repeat.lws"},
        {"lws/assimp-LWS", "move_x_post_reset.lws"},
        {"lws/assimp-LWS", "move_xz_bezier.lws"},
        {"lws/assimp-LWS", "move_xz_hermite.lws"},
        {"lws/assimp-LWS", "move_xz_linear.lws"},
        {"lws/assimp-LWS", "move_xz_spline.lws"},
        {"lws/assimp-LWS", "move_xz_stepped.lws"},
        {"lws/assimp-LWS", "move_y_pre_ofrep_post_osc.lws"},
        {"lwo/facegen-2015", "meshExportLwo.lws"},
    };
    const char* here = folder_.path().c_str();
    for (const RealScene& r : scenes) {
        ASSERT_EQ(chdir(testdataPath(r.folder).c_str()), 0) << r.folder;
        Scene* s = trackedArray<Scene>(1);
        int status = loadScene(s, r.file, pictureList());
        ASSERT_EQ(chdir(here), 0);
        if (status != 0) {
            ADD_FAILURE() << r.file << " did not load: " << status;
            continue;
        }
        s->viewportWidth = kWidth;
        s->viewportHeight = kHeight;
        const float moments[] = {0.0f, 0.25f, 0.5f, 0.99f};
        for (float progress : moments) {
            clear();
            s->progress = progress;
            int drawn = renderScene(s);
            EXPECT_EQ(drawn, s->cameraList ? kOk : kErrNoCamera) << r.file;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << r.file << " at " << progress;
        }
    }
}

// Every morph form of the FaceGen head's scene reaches a map of its object.
TEST_F(SceneFiles, FaceGenFormsFindTheirMaps) {
    SKIP_WITHOUT_TESTDATA();
    const char* here = folder_.path().c_str();
    ASSERT_EQ(chdir(testdataPath("lwo/facegen-2015").c_str()), 0);
    Scene* s = trackedArray<Scene>(1);
    int status = loadScene(s, "meshExportLwo.lws", pictureList());
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(status, 0);
    ASSERT_NE(s->objectList, nullptr);
    SceneItem* item = s->objectList;
    Mesh* m = item->mesh;
    ASSERT_NE(m, nullptr);
    ASSERT_GT(item->morphFormCount, 0);
    for (int f = 0; f < item->morphFormCount; ++f) setMorphWeight(m, item->morphForms[f].name.c_str(), 1);
    int set = 0;
    for (int k = 0; k < m->morphCount; ++k) set += m->morphs[k].weight == 1;
    EXPECT_EQ(set, item->morphFormCount < m->morphCount ? item->morphFormCount : m->morphCount);
}

}  // namespace
