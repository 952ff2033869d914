// LightWave 5 scenes (LWSC 1 and 2) read into the records version 3 fills:
// objects named alone, motions keyed whole (version 1, in frames) or per
// channel (version 2, in seconds), degrees, 0-255 colours, the old keywords
// and behaviour lines, the implicit camera, plug-in blocks skipped; cut and
// damaged blocks refused with a line that says so; the outline zelvor-info
// reads; and the default light of a scene without any.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "scene_fixture.h"
#include "support/lwo2_builder.h"

namespace {

constexpr float kDegree = 3.14159265f / 180;

std::string triangleObject() {
    using namespace lwo2;
    Bytes bytes = form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                        pols({Face{{0, 1, 2}}}), ptagSurf({{0, 0}}), surf("Skin", {colr(1, 1, 1)})});
    return std::string(bytes.begin(), bytes.end());
}

class OldScene : public SceneFolder {
  protected:
    void SetUp() override {
        SceneFolder::SetUp();
        write("tri.lwo", triangleObject());
    }
    float at(int item, int channel, float seconds) {
        return evaluateChannel(scene_->items[item], channel, seconds);
    }
    std::string log() { return saidText(); }
    int countLines(const std::string& text) { return countSaid(text); }
};

// Linear keys (linear 1) at frames 0, 25 and 50 of a 25-per-second scene,
// repeated after the last; then a TCB span whose first key has tension 1.
const char kVersion1Keys[] =
    "LWSC\n1\n\nFramesPerSecond 25.000000\nPreviewFirstFrame 1\nPreviewLastFrame 50\n\n"
    "LoadObject tri.lwo\nObjectMotion (unnamed)\n  9\n  3\n"
    "  0 0 0 -0 -0 -0 1 1 1\n  0 1 0 0 0\n"
    "  10 -4 2 90 45 -30 2 2 2\n  25 1 0 0 0\n"
    "  20 4 2 180 0 0 1 1 1\n  50 1 0 0 0\n"
    "EndBehavior 2\n\n"
    "LoadObject tri.lwo\nObjectMotion (unnamed)\n  9\n  2\n"
    "  0 0 0 0 0 0 1 1 1\n  0 0 1 0 0\n"
    "  6 0 0 0 0 0 1 1 1\n  25 0 0 0 0\n"
    "EndBehavior 0\n";

TEST_F(OldScene, VersionOneKeysCountFramesInDegrees) {
    ASSERT_EQ(load(kVersion1Keys), kOk) << log();
    ASSERT_EQ(scene_->itemCount, 2);
    ASSERT_EQ(scene_->meshCount, 2);
    EXPECT_EQ(scene_->items[0]->kind, kItemObject);
    EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "tri.lwo");
    ASSERT_EQ(scene_->items[0]->channelCount, 9);
    EXPECT_EQ(progress().back(), 100);
    // Frame 10 is 0.4 s, 40 % of the first span; frame 37.5 halfway through
    // the second.
    struct Case {
        float frame;
        float expected[9];  // x y z, heading pitch bank in degrees, scale
    } cases[] = {
        {10, {4, -1.6f, 0.8f, 36, 18, -12, 1.4f, 1.4f, 1.4f}},
        {37.5f, {15, 0, 2, 135, 22.5f, -15, 1.5f, 1.5f, 1.5f}},
        {50, {20, 4, 2, 180, 0, 0, 1, 1, 1}},
        {60, {4, -1.6f, 0.8f, 36, 18, -12, 1.4f, 1.4f, 1.4f}},  // repeated: frame 10 again
        {-10, {0, 0, 0, 0, 0, 0, 1, 1, 1}},                     // before the first key: held
    };
    for (const Case& c : cases)
        for (int channel = 0; channel < 9; ++channel) {
            float expected = c.expected[channel] * (channel >= 3 && channel <= 5 ? kDegree : 1.0f);
            EXPECT_NEAR(at(0, channel, c.frame / 25), expected, 1e-5)
                << "frame " << c.frame << " channel " << channel;
        }
    ASSERT_NE(scene_->items[0]->channels[0].firstKey, nullptr);
    const Key* second = scene_->items[0]->channels[0].firstKey->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->shape, 3);
    EXPECT_FLOAT_EQ(second->time, 1);
    // TCB: the first key's tension 1 flattens its outgoing tangent, so the
    // middle of the span is 0.5 x 6 - 0.125 x 6 (the arriving tangent is 6).
    ASSERT_NE(scene_->items[1]->channels, nullptr);
    ASSERT_NE(scene_->items[1]->channels[0].firstKey, nullptr);
    EXPECT_EQ(scene_->items[1]->channels[0].firstKey->shape, 0);
    EXPECT_FLOAT_EQ(scene_->items[1]->channels[0].firstKey->tension, 1);
    EXPECT_NEAR(at(1, 0, 0.5f), 2.25f, 1e-5);
    // EndBehavior 0 resets every channel after the last key.
    EXPECT_EQ(at(1, 0, 2), 0);
    EXPECT_EQ(at(1, 6, 2), 0);
    EXPECT_EQ(at(1, 6, 0.5f), 1);
}

// x is 0, 10 and 40 at frames 0, 25 and 50; only the middle key is linear.
const char kVersion1OneLinearKey[] =
    "LWSC\n1\n\nFramesPerSecond 25\n"
    "LoadObject tri.lwo\nObjectMotion (unnamed)\n  9\n  3\n"
    "  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\n"
    "  10 0 0 0 0 0 1 1 1\n  25 1 0 0 0\n"
    "  40 0 0 0 0 0 1 1 1\n  50 0 0 0 0\n"
    "EndBehavior 1\n";

TEST_F(OldScene, VersionOneLinearKeyStraightensTheSpanEndingAtIt) {
    ASSERT_EQ(load(kVersion1OneLinearKey), kOk) << log();
    ASSERT_EQ(scene_->itemCount, 1);
    const float x[] = {0, 10, 40};  // at 0, 1 and 2 s
    for (float u : {0.2f, 0.5f, 0.8f}) {
        EXPECT_NEAR(at(0, 0, u), x[0] + (x[1] - x[0]) * u, 1e-4)
            << "straight into the linear key, " << u << " s";
        float line = x[1] + (x[2] - x[1]) * u;
        EXPECT_GT(std::fabs(at(0, 0, 1 + u) - line), 0.1f) << "a curve out of it, " << 1 + u << " s";
    }
}

// Objects, a light and a null in the order LightWave 5 wrote them, with the
// keywords that differ from version 3, a plug-in block and no camera line.
const char kVersion1Items[] =
    "LWSC\n1\n\nFramesPerSecond 30\n"
    "LoadObject tri.lwo\nObjectMotion (unnamed)\n  9\n  1\n  1 2 3 0 0 0 1 1 1\n  0 0 0 0 0\n"
    "EndBehavior 1\nPivotPoint 1 2 3\nShowObject 8 7\nTargetObject 1\n\n"
    "AddLight\nLightName Key\nShowLight 1 7\nLightMotion (unnamed)\n  9\n  1\n  0 0 0 45 35 0 1 1 1\n"
    "  0 0 0 0 0\nEndBehavior 1\nLightColor 255 128 0\nLgtIntensity 0.5\nLightType 2\nParentObject 2\n\n"
    "LoadObject tri.lwo\nObjDissolve (envelope)\n  1\n  2\n  0\n  0 1 0 0 0\n  1\n  30 1 0 0 0\n"
    "EndBehavior 1\nParentObject 1\n\n"
    "AddNullObject Holder\nParentObject 2\n"
    "Plugin ObjectHandler 1 Whatever\nLoadObject missing.lwo\nAddLight\nEndPlugin\n\n"
    "AmbientColor 255 255 255\nAmbIntensity 0.25\nBackdropColor 0 51 102\n\n"
    "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  2\n  0 0 -10 0 0 0 1 1 1\n  0 0 0 0 0\n"
    "  0 0 -20 90 0 0 1 1 1\n  30 1 0 0 0\nEndBehavior 1\n"
    "ZoomFactor (envelope)\n  1\n  2\n  3.2\n  0 0 0 0 0\n  1.6\n  30 1 0 0 0\nEndBehavior 1\n\n"
    "ViewZoomFactor 4\nGridSize 50\n";

TEST_F(OldScene, VersionOneItemsKeywordsAndTheImplicitCamera) {
    ASSERT_EQ(load(kVersion1Items), kOk) << log();
    EXPECT_FALSE(said("missing.lwo")) << log();  // the plug-in's lines are its own
    EXPECT_EQ(progress().back(), 100);
    ASSERT_EQ(scene_->itemCount, 5);
    ASSERT_EQ(scene_->meshCount, 3);
    const float scale = 10.0f / 50 * 4;
    ASSERT_FLOAT_EQ(scene_->unitScale, scale);
    const SceneItem* first = scene_->items[0];
    EXPECT_FLOAT_EQ(at(0, 2, 0), 3);
    EXPECT_FLOAT_EQ(first->pivot[1], 2 * scale);
    EXPECT_EQ(first->parentIndex, 0);

    const SceneItem* light = scene_->items[1];
    ASSERT_EQ(scene_->lightList, light);
    EXPECT_EQ(light->next, nullptr);
    EXPECT_EQ(scene_->defaultLight, nullptr);
    EXPECT_EQ(light->kind, kItemLight);
    ASSERT_NE(light->light, nullptr);
    EXPECT_STREQ(light->light->name.c_str(), "Key");
    EXPECT_EQ(light->light->type, kLightSpot);
    EXPECT_FLOAT_EQ(light->light->color[0], 1);
    EXPECT_FLOAT_EQ(light->light->color[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(light->light->color[2], 0);
    EXPECT_FLOAT_EQ(light->light->intensity, 0.5f);
    EXPECT_NEAR(at(1, 3, 0), 45 * kDegree, 1e-6);
    EXPECT_NEAR(at(1, 4, 0), 35 * kDegree, 1e-6);
    // ParentObject counts objects (null objects too) from 1, not items: the
    // second object is the third item.
    EXPECT_EQ(light->parentIndex, 3);
    EXPECT_EQ(scene_->items[2]->parentIndex, 1);
    EXPECT_EQ(scene_->items[3]->parentIndex, 3);
    ASSERT_NE(scene_->items[3]->mesh, nullptr);
    EXPECT_EQ(scene_->items[3]->mesh->isNull, 1);

    const SceneItem* dissolving = scene_->items[2];
    EXPECT_EQ(dissolving->hasDissolve, 1);
    ASSERT_NE(dissolving->dissolveEnvelope, nullptr);
    EXPECT_FLOAT_EQ(evaluateEnvelope(dissolving->dissolveEnvelope, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(evaluateEnvelope(dissolving->dissolveEnvelope, 2), 1);

    for (float c : scene_->ambientColor) EXPECT_FLOAT_EQ(c, 1);
    EXPECT_FLOAT_EQ(scene_->ambientIntensity, 0.25f);
    EXPECT_FLOAT_EQ(scene_->backdropColor[1], 0.2f);
    EXPECT_FLOAT_EQ(scene_->backdropColor[2], 0.4f);

    const SceneItem* camera = scene_->items[4];
    ASSERT_EQ(scene_->cameraList, camera);
    EXPECT_EQ(camera->next, nullptr);
    EXPECT_EQ(camera->kind, kItemCamera);
    ASSERT_NE(camera->camera, nullptr);
    EXPECT_STREQ(camera->camera->name.c_str(), "Camera");
    EXPECT_FLOAT_EQ(at(4, 2, 0.5f), -15);
    EXPECT_NEAR(at(4, 3, 1), 90 * kDegree, 1e-6);
    ASSERT_NE(scene_->zoomEnvelope, nullptr);
    EXPECT_FLOAT_EQ(evaluateEnvelope(scene_->zoomEnvelope, 0.5f), 2.4f);
    // No FrameSize or CustomSize: LightWave's 640 x 480.
    EXPECT_EQ(scene_->frameWidth, 640);
    EXPECT_EQ(scene_->frameHeight, 480);
}

// Keys per channel in seconds; a six-channel camera; behaviour pairs.
const char kVersion2[] =
    "LWSC\n2\n\nFramesPerSecond 30\nLoadObject tri.lwo\nObjectMotion (unnamed)\n  9\n"
    "  2\n  0 0 2 1 0 0\n  6 1 2 0 0 0\n"
    "  1\n  5 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n  1\n  90 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n"
    "  1\n  0 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n"
    "Pre/PostBehavior 0 2 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 4\n"
    "AddCamera\nCameraName Cam\nShowCamera 1 -1 0.1 0.8 0.1\nCameraMotion (unnamed)\n  6\n"
    "  1\n  0 0 2 0 0 0\n  1\n  1.5 0 5 0 0 0\n  1\n  -10 0 2 0 0 0\n"
    "  1\n  0 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n"
    "Pre/PostBehavior 1 1 1 1 1 1 1 1 1 1 1 1\nCustomSize 320 200\n"
    "Plugin CameraHandler 1 Perspective\nEndPlugin\n";

TEST_F(OldScene, VersionTwoKeysPerChannelAndBehaviourPairs) {
    ASSERT_EQ(load(kVersion2), kOk) << log();
    ASSERT_EQ(scene_->itemCount, 2);
    const SceneItem* object = scene_->items[0];
    ASSERT_EQ(object->channelCount, 9);
    // Span type 2 reads as TCB; the first key's tension (its fourth number)
    // flattens its outgoing tangent.
    const Key* first = object->channels[0].firstKey;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->shape, 0);
    EXPECT_EQ(first->next->shape, 0);
    EXPECT_FLOAT_EQ(first->tension, 1);
    EXPECT_FLOAT_EQ(first->next->time, 1);
    EXPECT_NEAR(at(0, 0, 0.5f), 2.25f, 1e-5);
    EXPECT_NEAR(at(0, 0, 1.5f), 2.25f, 1e-5);  // post 2: repeat
    EXPECT_EQ(at(0, 0, -0.5f), 0);             // pre 0: reset
    EXPECT_FLOAT_EQ(at(0, 1, 3), 5);
    EXPECT_NEAR(at(0, 3, 0), 90 * kDegree, 1e-6);
    EXPECT_EQ(object->channels[8].preBehavior, 1);
    EXPECT_EQ(object->channels[8].postBehavior, 4);
    // The camera named by AddCamera is the one ShowCamera and CameraMotion
    // describe: no second camera.
    const SceneItem* camera = scene_->items[1];
    ASSERT_EQ(scene_->cameraList, camera);
    EXPECT_EQ(camera->next, nullptr);
    ASSERT_NE(camera->camera, nullptr);
    EXPECT_STREQ(camera->camera->name.c_str(), "Cam");
    ASSERT_EQ(camera->channelCount, 6);
    EXPECT_FLOAT_EQ(at(1, 1, 0), 1.5f);
    EXPECT_FLOAT_EQ(at(1, 2, 0), -10);
    EXPECT_EQ(countLines("Warning : scene.lws has keys of span type 5, they are read as TCB keys !"), 1)
        << log();
    EXPECT_EQ(scene_->frameWidth, 320);
    EXPECT_EQ(scene_->frameHeight, 200);
}

// A scene cut anywhere from its first motion keyword's line end to the end
// of the block's last line lacks numbers the block announced (a behaviour
// line always follows a block): refused, with the line that says why.
TEST_F(OldScene, CutBlocksAreRefused) {
    struct Case {
        const char* text;
        const char* lastLine;  // the first block's last line, and what follows it
    } cases[] = {{kVersion1Keys, "  50 1 0 0 0\nEndBehavior 2"}, {kVersion2, "  1 0 2 0 0 0\nPre"}};
    for (const Case& c : cases) {
        const std::string text = c.text;
        size_t from = text.find("ObjectMotion (unnamed)\n") + strlen("ObjectMotion (unnamed)");
        size_t to = text.find('\n', text.find(c.lastLine));
        ASSERT_LT(from, to);
        int cutLines = 0;
        for (size_t cut = from; cut <= to; ++cut) {
            int status = load(text.substr(0, cut));
            ASSERT_TRUE(status == kErrSceneCutBlock || status == kErrSceneKeyCount) << "cut at " << cut;
            // Early on, the rest cannot even hold the keys the count announces.
            int ends = countLines("Error : scene.lws ends inside a motion or envelope block !");
            bool tooMany = said("keys that the file cannot hold !");
            EXPECT_EQ(ends + tooMany, 1) << "cut at " << cut << "\n" << log();
            EXPECT_EQ(status, ends ? kErrSceneCutBlock : kErrSceneKeyCount) << "cut at " << cut;
            cutLines += ends;
            EXPECT_EQ(countLines("Error : there is a parsing problem with scene.lws !"), 1) << cut;
        }
        EXPECT_GT(cutLines, int(to - from) / 2);
        // With its last line's end, the block is whole.
        EXPECT_EQ(load(text.substr(0, to + 1)), kOk) << log();
    }
}

TEST_F(OldScene, DamagedCountsAreRefused) {
    struct Case {
        const char* text;
        const char* line;  // replaced
        const char* with;
        const char* refusal;
        int status;
        const char* refusedLine;  // the first line of the text that holds it is refused
    } cases[] = {
        {kVersion1Keys, "  9\n  3\n", "  0\n  3\n", "has a motion of 0 channels, 1 to 10 are read !",
         kErrSceneChannelCount, "  0\n"},
        {kVersion1Keys, "  9\n  3\n", "  11\n  3\n", "has a motion of 11 channels, 1 to 10 are read !",
         kErrSceneChannelCount, "  11\n"},
        {kVersion2, "CameraMotion (unnamed)\n  6\n", "CameraMotion (unnamed)\n  -1\n",
         "has a motion of -1 channels", kErrSceneChannelCount, "  -1\n"},
        {kVersion1Keys, "  9\n  3\n", "  9\n  -3\n", "has an envelope of -3 keys that the file cannot hold !",
         kErrSceneKeyCount, "  -3\n"},
        {kVersion1Keys, "  9\n  3\n", "  9\n  200\n", "has an envelope of 200 keys", kErrSceneKeyCount,
         "  200\n"},
        {kVersion2, "  9\n  2\n", "  9\n  2000000000\n", "has an envelope of 2000000000 keys",
         kErrSceneKeyCount, "  2000000000\n"},
        {kVersion1Items, "ObjDissolve (envelope)\n  1\n  2\n", "ObjDissolve (envelope)\n  x\n  2\n",
         "has a motion of 0 channels", kErrSceneChannelCount, "  x\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos) << c.line;
        text.replace(at, strlen(c.line), c.with);
        EXPECT_EQ(load(text), c.status) << c.with;
        EXPECT_EQ(refusalStatus(), c.status) << c.with;
        EXPECT_EQ(refusalLine(), lineHolding(text, c.refusedLine)) << c.with;
        EXPECT_TRUE(said((std::string("Error : scene.lws ") + c.refusal).c_str())) << c.with << log();
        EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !")) << c.with;
    }
}

// Versions 1 and 2 read their own keywords only: a version 3 scene's
// LoadObject line is no object, and its colours are 0 to 1.
TEST_F(OldScene, OldKeywordsBelongToTheOldVersions) {
    ASSERT_EQ(load("LWSC\n3\n\nLoadObject tri.lwo\nAmbientColor 1 0.5 0\nAmbIntensity 0.7\n"), kOk);
    EXPECT_EQ(scene_->itemCount, 0);
    EXPECT_FLOAT_EQ(scene_->ambientColor[1], 0.5f);
    EXPECT_EQ(scene_->ambientIntensity, 0);
    EXPECT_EQ(scene_->frameWidth, 0);  // version 3 keeps its own frame rules
}

TEST_F(OldScene, OutlinesTellVersionDialectObjectsSkippedKeywordsAndLights) {
    auto outline = [this](const std::string& text) {
        write("outline.lws", text);
        FileBuffer file{};
        EXPECT_EQ(::loadFile(&file, "outline.lws", nullptr), kOk);
        SceneOutline o;
        EXPECT_EQ(outlineScene(&file, &o), kOk);
        freeFileBuffer(&file);
        return o;
    };
    SceneOutline one = outline(kVersion1Items);
    EXPECT_EQ(one.version, 1);
    EXPECT_EQ(one.dialect, "LightWave 5");
    EXPECT_EQ(one.objects, (std::vector<std::string>{"tri.lwo", "tri.lwo"}));  // not the plug-in's
    EXPECT_EQ(one.skippedKeywords, (std::vector<std::string>{"ShowObject", "TargetObject", "ShowLight"}));
    EXPECT_TRUE(one.hasLight);

    SceneOutline two = outline(kVersion2);
    EXPECT_EQ(two.dialect, "LightWave 5.6");
    EXPECT_EQ(two.objects, (std::vector<std::string>{"tri.lwo"}));
    EXPECT_TRUE(two.skippedKeywords.empty());
    EXPECT_FALSE(two.hasLight);

    // Version 3: blocks, their keys and plug-in settings are no keywords; a
    // keyword of the old versions is skipped, each skipped keyword told once.
    SceneOutline three = outline(
        lws("LoadObject tri.lwo\nLoadObjectLayer 1 tri.lwo\nShowObject 1\nObjectMotion\nNumChannels 1\n"
            "Channel 0\n" +
            constantBlock("1") +
            "APSDisplay\n{ APS\n  Version 1\n  { Inner\n    Method 0\n  }\n}\nShowObject 2\n"
            "Plugin DisplacementHandler 1 LW_MorphMixer\nSomething 1\nEndPlugin\nGridSize 1\nAddCamera\n"));
    EXPECT_EQ(three.dialect, "LightWave 6");
    EXPECT_EQ(three.objects, (std::vector<std::string>{"tri.lwo"}));
    EXPECT_EQ(three.skippedKeywords, (std::vector<std::string>{"LoadObject", "ShowObject", "APSDisplay"}));
    EXPECT_FALSE(three.hasLight);
    EXPECT_EQ(outline("LWSC\n5\n\nAddLight 20000000\n").dialect, "LightWave 9");
}

// LightWave never shows a scene unlit: one without any light gets the
// distant light every new LightWave scene starts with. It is no item of the
// file's: item numbers stay the file's.
// The warning shows once per run: the log's own rule.
TEST_F(OldScene, ASceneWithoutLightsGetsLightWavesDefaultLight) {
    logAtOnce_ = true;
    const char* warning = "Warning : scene.lws has no light, LightWave's default light is used !";
    for (const std::string& text : {lws("AddNullObject N\n"), std::string(kVersion2)}) {
        logShutdown();
        int items = text == kVersion2 ? 2 : 1;
        ASSERT_EQ(load(text), kOk) << log();
        EXPECT_EQ(scene_->itemCount, items);
        const SceneItem* light = scene_->defaultLight;
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(scene_->lightList, light);
        EXPECT_EQ(light->next, nullptr);
        EXPECT_EQ(light->kind, kItemLight);
        EXPECT_EQ(light->parentIndex, 0);
        ASSERT_NE(light->light, nullptr);
        EXPECT_EQ(light->light->type, kLightDistant);
        EXPECT_STREQ(light->light->name.c_str(), "Default");
        for (float c : light->light->color) EXPECT_EQ(c, 1);
        EXPECT_EQ(light->light->intensity, 1);
        ASSERT_EQ(light->channelCount, 9);
        const float expected[9] = {0, 0, 0, 45 * kDegree, 35 * kDegree, 0, 1, 1, 1};
        for (int c = 0; c < 9; ++c) EXPECT_NEAR(evaluateChannel(light, c, 3), expected[c], 1e-6) << c;
        EXPECT_EQ(countLines(warning), 1) << log();
        ASSERT_EQ(load(text), kOk);
        EXPECT_EQ(countLines(warning), 1) << "logged once";
    }
    // Any light of the file's own, even one that is switched off or of a
    // type the player does not draw, keeps the scene as it is.
    logShutdown();
    ASSERT_EQ(load(lws("AddNullObject N\nAddLight\nLightIntensity 0\n")), kOk);
    EXPECT_EQ(scene_->defaultLight, nullptr);
    EXPECT_EQ(scene_->lightList, scene_->items[1]);
    EXPECT_FALSE(said("default light")) << log();
}

}  // namespace
