// Scenes written by LightWave (../shared/testdata): they load with the items,
// channel values and behaviours their text gives, the LightWave 5 dialects
// move as their keys say, and the FaceGen head's morph-mixer forms name the
// maps of its object.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/status.h"
#include "scene_fixture.h"
#include "support/lwo2_builder.h"
#include "support/testdata.h"

namespace {

// Loads a scene from its own folder, where its objects are found.
class RealScene : public SceneFolder {
  protected:
    int loadFrom(const std::string& folder, const char* file) {
        EXPECT_EQ(chdir(testdataPath(folder).c_str()), 0);
        return loadFile(file);
    }
    float channel(int item, int index, float time) {
        return evaluateChannel(scene_->items[item], index, time);
    }
};

const char* kAssimp = "lws/assimp-LWS";

float number(const char* text) { return strtof(text, nullptr); }

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(RealScene, AssimpScenesLoadWithTheirItems) {
    SKIP_WITHOUT_TESTDATA();
    struct Case {
        const char* file;
        float lastFrame;
    } cases[] = {
        {"move_x.lws", 60},
        {"move_x_oldformat_6.lws", 60},   // version 3: no item ids
        {"move_x_oldformat_56.lws", 60},  // version 2
        {"move_x_post_constant.lws", 120},
        {"move_x_post_linear.lws", 120},
        {"move_x_post_offset_repeat.lws", 120},
        {"move_x_post_repeat.lws", 120},
        {"move_x_post_reset.lws", 120},
        {"move_xz_bezier.lws", 120},
        {"move_xz_hermite.lws", 120},
        {"move_xz_linear.lws", 120},
        {"move_xz_spline.lws", 120},
        {"move_xz_stepped.lws", 120},
        {"move_y_pre_ofrep_post_osc.lws", 240},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(loadFrom(kAssimp, c.file), kOk) << c.file;
        ASSERT_EQ(scene_->itemCount, 3) << c.file;
        const SceneItem* object = scene_->items[0];
        const SceneItem* light = scene_->items[1];
        const SceneItem* camera = scene_->items[2];
        EXPECT_EQ(scene_->objectList, object) << c.file;
        EXPECT_EQ(scene_->lightList, light) << c.file;
        EXPECT_EQ(scene_->cameraList, camera) << c.file;
        EXPECT_EQ(object->kind, kItemObject) << c.file;
        EXPECT_EQ(light->kind, kItemLight) << c.file;
        EXPECT_EQ(camera->kind, kItemCamera) << c.file;
        ASSERT_NE(object->mesh, nullptr) << c.file;
        ASSERT_NE(light->light, nullptr) << c.file;
        ASSERT_NE(camera->camera, nullptr) << c.file;
        EXPECT_STREQ(object->mesh->path.c_str(), "simple_cube.lwo") << c.file;
        EXPECT_EQ(scene_->meshCount, 1) << c.file;
        EXPECT_GT(scene_->triangleCount, 0) << c.file;
        EXPECT_EQ(scene_->triangleCount, object->mesh->triangleCount) << c.file;
        EXPECT_EQ(object->channelCount, 9) << c.file;
        EXPECT_EQ(camera->channelCount, 6) << c.file;
        for (const SceneItem* item : {object, light, camera}) EXPECT_EQ(item->parentIndex, 0) << c.file;
        EXPECT_STREQ(light->light->name.c_str(), "Light") << c.file;
        EXPECT_EQ(light->light->type, kLightDistant) << c.file;  // LightType 0
        EXPECT_STREQ(camera->camera->name.c_str(), "Camera") << c.file;
        EXPECT_FLOAT_EQ(scene_->unitScale, 40) << c.file;  // ViewZoomFactor 4, GridSize 1
        EXPECT_EQ(scene_->previewLastFrame, c.lastFrame) << c.file;
        EXPECT_EQ(scene_->framesPerSecond, 30) << c.file;
        EXPECT_FLOAT_EQ(scene_->zoomFactor, 3.2f) << c.file;
        EXPECT_EQ(scene_->frameWidth, 640) << c.file;
        EXPECT_EQ(progress().front(), 0) << c.file;
        EXPECT_EQ(progress().back(), 100) << c.file;
        // Light and camera placement from their constant keys.
        EXPECT_FLOAT_EQ(channel(1, 0, 1), -2) << c.file;
        EXPECT_NEAR(channel(1, 3, 1), 0.78539814f, 1e-6) << c.file;
        EXPECT_NEAR(channel(2, 2, 1), -6.384f, 1e-5) << c.file;
    }
}

// The motion of move_x.lws saved as version 2: keys per channel in seconds,
// rotations in degrees, colours 0-255, CustomSize. Every item sits where the
// version 5 original puts it, frame by frame.
TEST_F(RealScene, TheVersion2TwinMovesAsItsOriginal) {
    SKIP_WITHOUT_TESTDATA();
    ASSERT_EQ(loadFrom(kAssimp, "move_x.lws"), kOk);
    Scene* original = scene_;
    ASSERT_EQ(loadFrom(kAssimp, "move_x_oldformat_56.lws"), kOk);
    ASSERT_EQ(scene_->itemCount, original->itemCount);
    for (int frame = 0; frame <= 70; frame += 2) {
        float t = float(frame) / 30;
        for (int i = 0; i < original->itemCount; ++i) {
            ItemTransform a, b;
            evaluateItemTransform(&a, original->items[i], original->unitScale, t);
            evaluateItemTransform(&b, scene_->items[i], scene_->unitScale, t);
            for (int k = 0; k < 3; ++k) {
                // Drawing units are 40 file units: 1e-3 file units apart at most.
                EXPECT_NEAR(b.position[k], a.position[k], 40e-3) << "frame " << frame << " item " << i;
                EXPECT_NEAR(b.scale[k], a.scale[k], 1e-6) << "frame " << frame << " item " << i;
            }
            EXPECT_NEAR(b.heading, a.heading, 1e-4) << "frame " << frame << " item " << i;
            EXPECT_NEAR(b.pitch, a.pitch, 1e-4) << "frame " << frame << " item " << i;
            EXPECT_NEAR(b.bank, a.bank, 1e-4) << "frame " << frame << " item " << i;
        }
        EXPECT_NEAR(channel(0, 0, t), evaluateChannel(original->items[0], 0, t), 1e-3) << frame;
    }
    EXPECT_GT(channel(0, 0, 20.0f / 30), 2);  // it does move
    ASSERT_NE(scene_->lightList, nullptr);
    ASSERT_NE(original->lightList, nullptr);
    ASSERT_NE(scene_->lightList->light, nullptr);
    ASSERT_NE(original->lightList->light, nullptr);
    const Light* light = scene_->lightList->light;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(light->color[k], original->lightList->light->color[k]);
    EXPECT_FLOAT_EQ(light->intensity, 1);
    EXPECT_FLOAT_EQ(scene_->ambientIntensity, 0.05f);
    EXPECT_FLOAT_EQ(scene_->ambientColor[0], 1);
    EXPECT_EQ(scene_->frameWidth, 640);
    EXPECT_EQ(scene_->frameHeight, 480);
    EXPECT_EQ(scene_->defaultLight, nullptr);
}

// ballcone.lws (version 1): its LightWave 5 objects stand in as LWO2
// triangles, as the scene reads any object it names. The cone and the camera
// follow their TCB keys (tension, continuity and bias 0) at 30 frames a
// second; the values below are worked out from the keys in the file.
TEST_F(RealScene, BallconeMovesAlongItsKeys) {
    SKIP_WITHOUT_TESTDATA();
    const std::string text = readWhole(testdataPath("lwo/java3d/src/main/resources/geometry/ballcone.lws"));
    ASSERT_FALSE(text.empty());
    using namespace lwo2;
    Bytes triangle = form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {9, 0, 0}, {0, 9, 0}}),
                           pols({Face{{0, 1, 2}}}), ptagSurf({{0, 0}}), surf("Skin", {colr(1, 0, 0)})});
    write("greenball.lwo", std::string(triangle.begin(), triangle.end()));
    write("redcone.lwo", std::string(triangle.begin(), triangle.end()));
    ASSERT_EQ(load(text), kOk);
    ASSERT_EQ(scene_->itemCount, 4);  // ball, cone, light, the camera ShowCamera starts
    ASSERT_EQ(scene_->meshCount, 2);
    const SceneItem* cone = scene_->items[1];
    const SceneItem* camera = scene_->items[3];
    ASSERT_EQ(scene_->cameraList, camera);
    EXPECT_EQ(scene_->lightList, scene_->items[2]);
    EXPECT_EQ(scene_->framesPerSecond, 30);
    EXPECT_FLOAT_EQ(scene_->unitScale, 0.8f);  // ViewZoomFactor 4, GridSize 50
    EXPECT_FLOAT_EQ(scene_->ambientColor[0], 1);
    EXPECT_FLOAT_EQ(scene_->ambientIntensity, 0.25f);
    EXPECT_EQ(scene_->frameWidth, 640);
    const float degree = 3.14159265f / 180;
    struct Case {
        const SceneItem* item;
        float frame;
        float expected[6];  // x y z, heading pitch bank in degrees
    } cases[] = {
        // Keys at frames 0, 30 and 59; EndBehavior 1 holds the last.
        {cone, 15, {55.55752f, 43.21504f, 15.22017f, -5.9375f, 46.58793f, -33.61652f}},
        {cone, 30, {18.11593f, 72.5f, 15.02915f, -8.899995f, 78.10001f, -52.8f}},
        {cone, 45, {-37.54878f, 58.78584f, 17.36778f, -2.67932f, 63.07623f, -27.43181f}},
        {cone, 70, {-95.00599f, 33, 20.31446f, 5.900002f, 34.99998f, 9.699986f}},
        // Keys at frames 0, 30 and 60.
        {camera, 15, {59.55995f, 20, -259.16298f, -25.26875f, -1.6f, 0}},
        {camera, 45, {171.08069f, 20, -133.30691f, -63.11876f, -3.3f, 0}},
        {camera, 60, {187.5021f, 20, -33.65044f, -75.70002f, -3.4f, 0}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 6; ++k) {
            float expected = k < 3 ? c.expected[k] : c.expected[k] * degree;
            EXPECT_NEAR(evaluateChannel(c.item, k, c.frame / 30), expected, 1e-3)
                << (c.item == cone ? "cone" : "camera") << " frame " << c.frame << " channel " << k;
        }
    for (int k = 6; k < 9; ++k) EXPECT_FLOAT_EQ(evaluateChannel(cone, k, 1), 1);
}

// Read with the LightWave 5 objects it names, which lie beside it: a green
// ball and a red cone, each smoothed, whole.
TEST_F(RealScene, BallconeLoadsItsOwnObjects) {
    SKIP_WITHOUT_TESTDATA();
    Scene* scene = trackedArray<Scene>(1);
    std::string path = testdataPath("lwo/java3d/src/main/resources/geometry/ballcone.lws");
    ASSERT_EQ(loadScene(scene, path.c_str(), context()), kOk);
    ASSERT_EQ(scene->meshCount, 2);
    struct Expected {
        const char* name;
        uint8_t color[3];
    } objects[] = {{"greenball.lwo", {0, 200, 50}}, {"redcone.lwo", {200, 0, 0}}};
    for (int m = 0; m < 2; ++m) {
        const Mesh* mesh = scene->meshes[m];
        SCOPED_TRACE(objects[m].name);
        EXPECT_STREQ(mesh->path.c_str(), objects[m].name);
        EXPECT_FALSE(mesh->isNull);
        EXPECT_GT(mesh->triangleCount, 40);
        ASSERT_GE(mesh->surfaceCount, 1);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh->surfaces[0].color[c], objects[m].color[c]) << c;
        EXPECT_EQ(mesh->surfaces[0].smoothing, 1);
    }
}

// Values at the key times of the text, for every span shape. The parser's
// digit-by-digit reading of "1.3333333333333333" and the test's strtof may
// differ in the last bit, so a time can land just beside its key; the 2-D
// Bezier finds its time only within the bisection's 0.0001 s.
TEST_F(RealScene, ChannelsTakeTheirKeyValuesAtKeyTimes) {
    SKIP_WITHOUT_TESTDATA();
    struct Case {
        const char* file;
        int channel;
        const char* time;
        const char* value;
        float tolerance;
    } cases[] = {
        {"move_x.lws", 0, "0.66666666666666663", "2.0691125392913818", 1e-5f},
        {"move_x.lws", 0, "1.3333333333333333", "-2.3748657703399658", 1e-5f},
        {"move_xz_bezier.lws", 0, "0.66666666666666663", "1.924918483918713", 1e-3f},
        {"move_xz_bezier.lws", 2, "1.3333333333333333", "-2.6561167240142822", 1e-3f},
        {"move_xz_bezier.lws", 2, "2.9666666666666668", "-0.095800442759067794", 1e-3f},
        {"move_xz_bezier.lws", 6, "1", "1", 0},
        {"move_xz_hermite.lws", 0, "2", "-0.52300345897674561", 1e-6f},
        {"move_xz_spline.lws", 0, "0.66666666666666663", "2.0153336524963379", 1e-5f},
        {"move_xz_spline.lws", 2, "2.9666666666666668", "-0.11403416842222214", 1e-5f},
        {"move_xz_linear.lws", 2, "1.3333333333333333", "-2.6561167240142822", 1e-5f},
        {"move_xz_stepped.lws", 0, "2", "-0.52300345897674561", 1e-6f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(loadFrom(kAssimp, c.file), kOk) << c.file;
        EXPECT_NEAR(channel(0, c.channel, number(c.time)), number(c.value), c.tolerance)
            << c.file << " " << c.time;
    }
}

TEST_F(RealScene, SpanShapesBetweenKeys) {
    SKIP_WITHOUT_TESTDATA();
    const float k1 = number("1.924918483918713"), k2 = number("-0.52300345897674561");
    const float t1 = number("0.66666666666666663");
    // Linear: half-way between the keys at 0.667 s and 2 s.
    ASSERT_EQ(loadFrom(kAssimp, "move_xz_linear.lws"), kOk);
    EXPECT_NEAR(channel(0, 0, (t1 + 2) / 2), (k1 + k2) / 2, 1e-5);
    // Stepped: the span into the third key holds the second key's value.
    ASSERT_EQ(loadFrom(kAssimp, "move_xz_stepped.lws"), kOk);
    EXPECT_FLOAT_EQ(channel(0, 0, 1.9f), k1);
    // Bezier (2-D): between the keys, inside the hull of the value handles,
    // and reset before the first key (Behaviors 0 1), constant after the last.
    ASSERT_EQ(loadFrom(kAssimp, "move_xz_bezier.lws"), kOk);
    float mid = channel(0, 0, 1.3f);
    EXPECT_LT(mid, k1);
    EXPECT_GT(mid, k2 - 0.5f);
    EXPECT_EQ(channel(0, 0, -1), 0);
    EXPECT_FLOAT_EQ(channel(0, 0, 3), k2);
}

TEST_F(RealScene, PostBehavioursOfTheMoveXScenes) {
    SKIP_WITHOUT_TESTDATA();
    const float first = 0, last = number("-1.6381832361221313"), lastTime = 1.3f;
    const float secondValue = number("2.1381859973436792"), secondTime = number("0.66666666666666663");
    ASSERT_EQ(loadFrom(kAssimp, "move_x_post_constant.lws"), kOk);
    EXPECT_FLOAT_EQ(channel(0, 0, 3), last);
    ASSERT_EQ(loadFrom(kAssimp, "move_x_post_reset.lws"), kOk);
    EXPECT_EQ(channel(0, 0, 3), 0);
    ASSERT_EQ(loadFrom(kAssimp, "move_x_post_repeat.lws"), kOk);
    EXPECT_NEAR(channel(0, 0, 0.3f + lastTime), channel(0, 0, 0.3f), 1e-4);
    ASSERT_EQ(loadFrom(kAssimp, "move_x_post_offset_repeat.lws"), kOk);
    EXPECT_NEAR(channel(0, 0, 0.3f + lastTime), channel(0, 0, 0.3f) + (last - first), 1e-4);
    EXPECT_NEAR(channel(0, 0, 0.3f + 2 * lastTime), channel(0, 0, 0.3f) + 2 * (last - first), 1e-4);
    // Linear after the last key: the incoming TCB tangent without a next key
    // is the last span's difference, spread over that span.
    ASSERT_EQ(loadFrom(kAssimp, "move_x_post_linear.lws"), kOk);
    float slope = (last - secondValue) / (lastTime - secondTime);
    EXPECT_NEAR(channel(0, 0, 1.5f), last + slope * 0.2f, 1e-4);
}

TEST_F(RealScene, PreOffsetRepeatAndPostOscillate) {
    SKIP_WITHOUT_TESTDATA();
    ASSERT_EQ(loadFrom(kAssimp, "move_y_pre_ofrep_post_osc.lws"), kOk);
    const float last = number("0.98909872770309448"), range = 1.7f;
    // Oscillate: 2.0 s mirrors to 1.7 - 0.3 = 1.4 s.
    EXPECT_NEAR(channel(0, 1, 2.0f), channel(0, 1, 1.4f), 1e-4);
    // Offset repeat before the first key: -0.3 s is 1.4 s one period back.
    EXPECT_NEAR(channel(0, 1, -0.3f), channel(0, 1, range - 0.3f) - last, 1e-4);
    EXPECT_NEAR(channel(0, 1, 1.7f), last, 1e-6);
}

TEST_F(RealScene, FaceGenMorphFormsNameTheMapsOfTheirObject) {
    SKIP_WITHOUT_TESTDATA();
    ASSERT_EQ(loadFrom("lwo/facegen-2015", "meshExportLwo.lws"), kOk);
    ASSERT_EQ(scene_->itemCount, 1);
    EXPECT_EQ(scene_->cameraList, nullptr);  // the file has no camera: loaded, drawn from the origin
    // Nor a light: LightWave's default light, which is none of the file's items.
    ASSERT_NE(scene_->defaultLight, nullptr);
    EXPECT_EQ(scene_->lightList, scene_->defaultLight);
    EXPECT_TRUE(said("Warning : meshExportLwo.lws has no light, LightWave's default light is used !"));
    EXPECT_FLOAT_EQ(scene_->unitScale, 0.2f);  // GridSize 50 with no ViewZoomFactor before it
    const SceneItem* head = scene_->items[0];
    const Mesh* mesh = head->mesh;
    ASSERT_NE(mesh, nullptr);
    // 69 forms in the file; an item keeps 64, the rest are skipped with a word.
    ASSERT_EQ(head->morphFormCount, kMaxMorphForms);
    EXPECT_TRUE(said(
        "Warning : meshExportLwo.lws has more than 64 morph forms for one object, the others are ignored !"));
    EXPECT_STREQ(head->morphForms[0].name.c_str(), "Miscellaneous.Expression.Anger");
    EXPECT_STREQ(head->morphForms[1].name.c_str(), "Miscellaneous.Expression.Baring Teeth");
    ASSERT_GT(mesh->morphCount, 0);
    const std::string group = "Miscellaneous.";
    for (int i = 0; i < head->morphFormCount; ++i) {
        std::string name = head->morphForms[i].name.c_str();
        ASSERT_EQ(name.compare(0, group.size(), group), 0) << name;
        bool found = false;
        for (int m = 0; m < mesh->morphCount; ++m)
            found = found || mesh->morphs[m].name.equals(name.c_str() + group.size());
        EXPECT_TRUE(found) << name;
        EXPECT_EQ(evaluateEnvelope(head->morphForms[i].weightEnvelope, 1), 0) << name;
    }
    EXPECT_FLOAT_EQ(channel(0, 6, 0), 1);
}

// What every loaded scene keeps, however damaged its file was.
void expectSceneInvariants(const Scene* scene, const std::string& what) {
    ASSERT_GE(scene->itemCount, 0) << what;
    ASSERT_LE(scene->itemCount, kMaxSceneItems) << what;
    ASSERT_LE(scene->meshCount, scene->itemCount) << what;
    for (int i = 0; i < scene->itemCount; ++i) {
        const SceneItem* item = scene->items[i];
        ASSERT_NE(item, nullptr) << what;
        EXPECT_GE(item->parentIndex, 0) << what;
        EXPECT_LE(item->parentIndex, scene->itemCount) << what;
        EXPECT_GE(item->morphTarget, 0) << what;
        EXPECT_LE(item->morphTarget, scene->meshCount) << what;
        EXPECT_LE(item->channelCount, kMaxChannels) << what;
        EXPECT_TRUE(item->channelCount == 0 || item->channels) << what;
        EXPECT_LE(item->morphFormCount, kMaxMorphForms) << what;
        for (int c = 0; c < item->channelCount; ++c) (void)evaluateChannel(item, c, 1.25f);
    }
}

// Every prefix of a real scene: each loads or is refused, never reads or
// writes outside its records (run under ASan).
TEST_F(RealScene, EveryTruncationOfARealSceneLoadsOrIsRefused) {
    SKIP_WITHOUT_TESTDATA();
    const std::string text = readWhole(testdataPath("lws/assimp-LWS/move_xz_bezier.lws"));
    ASSERT_GT(text.size(), 1000u);
    const std::string path = folder_.path() + "/cut.lws";
    ASSERT_EQ(chdir(testdataPath(kAssimp).c_str()), 0);
    int loaded = 0;
    for (size_t n = 0; n <= text.size(); ++n) {
        write(path, text.substr(0, n));
        int status = loadFile(path, false);
        ASSERT_TRUE(status == kOk || isSceneRefusal(status)) << n << " " << status;
        if (status == 0) ++loaded;
        expectSceneInvariants(scene_, "prefix " + std::to_string(n));
        freeScene(scene_);
        if (n % 512 == 0) startOver();
    }
    EXPECT_GT(loaded, 0);
}

// Random damage to a real scene: bytes replaced by characters that matter to
// the parser, lines dropped or repeated.
TEST_F(RealScene, DamagedRealScenesKeepTheirRecordsConsistent) {
    SKIP_WITHOUT_TESTDATA();
    const std::string text = readWhole(testdataPath("lws/assimp-LWS/move_y_pre_ofrep_post_osc.lws"));
    const std::string path = folder_.path() + "/damaged.lws";
    ASSERT_EQ(chdir(testdataPath(kAssimp).c_str()), 0);
    const char alphabet[] = "0123456789-. \r\n\te(){}\"abcfx";
    std::mt19937 rng(2026);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = text;
        int edits = 1 + int(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % damaged.size();
            switch (rng() % 3) {
                case 0:
                    damaged[at] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    damaged.erase(at, std::min<size_t>(damaged.size() - at - 1, rng() % 80));
                    break;
                default:
                    damaged.insert(at, damaged.substr(at, rng() % 120));
                    break;
            }
        }
        write(path, damaged);
        int status = loadFile(path);
        ASSERT_TRUE(status == kOk || isSceneRefusal(status)) << round << " " << status;
        expectSceneInvariants(scene_, "round " + std::to_string(round));
        for (int p : progress()) ASSERT_TRUE(p >= 0 && p <= 100) << round;
        freeScene(scene_);
        if (round % 50 == 0) startOver();
    }
}

}  // namespace
