// Scenes as users have them: content folders and foreign paths, bones after
// their object, upper-case parent ids, and --keep-going with missing
// pictures, objects of several layers, missing objects and no camera. Each
// refusal --keep-going softens still happens with its message without it.
#include <filesystem>
#include <string>

#include "base/status.h"
#include "image/image.h"
#include "scene_fixture.h"
#include "support/lwo2_builder.h"

namespace fs = std::filesystem;

namespace {

using namespace lwo2;

// A w x h 24-bit Targa of one colour (bottom-up rows).
std::string targa(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(w);
    t[14] = char(h);
    t[16] = 24;
    for (int i = 0; i < w * h; ++i) t += std::string{char(b), char(g), char(r)};
    return t;
}

Bytes layer(uint32_t number, Point pivot) {
    return chunk("LAYR", Writer().u2(number).u2(0).f4(pivot.x).f4(pivot.y).f4(pivot.z).s0(""));
}

// One triangle at x offset `x`, one surface; with a picture name, the surface
// is planar-textured from clip 1 naming it.
std::string triangle(float x, const std::string& picture = "") {
    std::vector<Bytes> chunks = {tags({"Skin"}), layr(), pnts({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}),
                                 pols({Face{{0, 1, 2}}}), ptagSurf({{0, 0}})};
    if (!picture.empty()) {
        chunks.push_back(clipStil(1, picture));
        chunks.push_back(surf("Skin", {colr(1, 1, 1), blok({imap(), proj(0), axis(2), imag(1)})}));
    } else {
        chunks.push_back(surf("Skin", {colr(1, 1, 1)}));
    }
    Bytes bytes = form(chunks);
    return std::string(bytes.begin(), bytes.end());
}

// Two layers: number 0 a triangle at x = 0, number 1 (pivot 1, 2, 3) a
// triangle at x = 10 textured from `picture`.
std::string twoLayers(const std::string& picture) {
    Bytes bytes =
        form({tags({"Skin"}), layer(0, {0, 0, 0}), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
              pols({Face{{0, 1, 2}}}), ptagSurf({{0, 0}}), layer(1, {1, 2, 3}),
              pnts({{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {10, 0, 1}}),
              pols({Face{{0, 1, 2}}, Face{{0, 2, 3}}}), ptagSurf({{0, 0}, {1, 0}}), clipStil(1, picture),
              surf("Skin", {colr(1, 1, 1), blok({imap(), proj(0), axis(2), imag(1)})})});
    return std::string(bytes.begin(), bytes.end());
}

std::string motionBlock(const char* keyword, float x) {
    std::string text = std::string(keyword) + "\nNumChannels 9\n";
    for (int c = 0; c < 9; ++c) {
        float v = c == 0 ? x : (c >= 6 ? 1.0f : 0.0f);
        text += "Channel " + std::to_string(c) + "\n" + constantBlock(std::to_string(v).c_str());
    }
    return text;
}

const char kCamera[] = "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 6\n";

class ContentScenes : public SceneFolder {
  protected:
    void put(const std::string& path, const std::string& bytes) {
        if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
        write(path, bytes);
    }
    int loadPath(const std::string& path) { return loadFile(path); }
    std::string log() { return saidText(); }
    int countLines(const std::string& part) { return countSaid(part); }
};

TEST_F(ContentScenes, BonesLeaveTheirObjectAlone) {
    write("tri.lwo", triangle(0));
    std::string object =
        "LoadObjectLayer 1 tri.lwo\n" + motionBlock("ObjectMotion", 2) + "ParentItem 10000001\n";
    std::string bones;
    for (const char* keyword : {"AddBone", "AddSkelegon"})
        bones += std::string(keyword) + "\nBoneName B\nBoneMotion\n" + motionBlock("", 7).substr(1) +
                 "ParentItem 10000000\nPivotPosition 5 5 5\nObjectDissolve 1\n";
    ASSERT_EQ(load(lws(object + bones + "AddNullObject Next\n")), kOk) << log();
    ASSERT_EQ(scene_->itemCount, 2);  // bones are not items
    SceneItem* item = scene_->items[0];
    EXPECT_EQ(item->channelCount, 9);
    EXPECT_FLOAT_EQ(evaluateChannel(item, 0, 0), 2);  // not the bones' 7
    EXPECT_EQ(item->parentIndex, 2);
    EXPECT_FLOAT_EQ(item->pivot[0], 0);
    EXPECT_EQ(item->hasDissolve, 0);
    ASSERT_NE(scene_->items[1]->mesh, nullptr);
    EXPECT_EQ(scene_->items[1]->mesh->isNull, 1);
}

TEST_F(ContentScenes, ElevenNullsAndAnUpperCaseParentId) {
    std::string body;
    for (int i = 0; i < 11; ++i) body += "AddNullObject N" + std::to_string(i) + "\n";
    body += "AddNullObject Child\nParentItem 1000000A\nMorphTarget 1000000A\n";
    body += "AddNullObject Other\nParentItem 1000000a\nMorphTarget 10000002\n";
    ASSERT_EQ(load(lws(body)), kOk) << log();
    EXPECT_EQ(scene_->items[11]->parentIndex, 11);  // the eleventh null, id digit A
    EXPECT_EQ(scene_->items[12]->parentIndex, 11);  // lower case alike
    EXPECT_EQ(scene_->items[11]->morphTarget, 11);
    EXPECT_EQ(scene_->items[12]->morphTarget, 3);
    ASSERT_EQ(scene_->meshCount, 13);
    EXPECT_EQ(scene_->meshes[10]->isMorphTarget, 1);
    EXPECT_EQ(scene_->meshes[2]->isMorphTarget, 1);
    EXPECT_EQ(scene_->meshes[1]->isMorphTarget, 0);
}

// A content directory with Scenes/, Objects/, Images/ and a folder of its
// own for objects named through "../"; the scene names files every way
// LightWave content does.
TEST_F(ContentScenes, ContentLayoutsFromAnyWorkingFolder) {
    put("proj/Objects/Tri.lwo", triangle(0, "Images/Wood.tga"));
    put("proj/LWO/Far.lwo", triangle(2, "C:\\storage\\3d\\box\\beside.tga"));
    put("proj/LWO/beside.tga", targa(2, 2, 0, 255, 0));
    put("proj/Objects/boxi.lwo", triangle(4));
    put("proj/Images/wood.tga", targa(4, 2, 255, 0, 0));
    std::string body =
        "LoadObjectLayer 1 Objects/Tri.lwo\nLoadObjectLayer 1 ../LWO/Far.lwo\n"
        "LoadObjectLayer 1 E:\\LightWave\\boxi.lwo\n" +
        std::string(kCamera);
    put("proj/Scenes/x.lws", lws(body));
    fs::create_directories("elsewhere");
    ASSERT_EQ(chdir("elsewhere"), 0);
    struct Case {
        const char* given;
        const char* scene;
    } cases[] = {
        {"", "../proj/Scenes/x.lws"},  // by its path: the content directory is above Scenes/
        {"../proj", "Scenes/x.lws"},   // --content and a path below it
        {"../proj", "scenes\\X.LWS"},  // Windows spelling, any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        startOver();
        loading_->files().contentDirectory = c.given;
        ASSERT_EQ(loadPath(c.scene), kOk) << log();
        ASSERT_EQ(scene_->meshCount, 3);
        EXPECT_FLOAT_EQ(scene_->meshes[1]->points[0], 2);
        EXPECT_FLOAT_EQ(scene_->meshes[2]->points[0], 4);
        // The pictures: one below the content directory, one beside its object.
        ASSERT_NE(scene_->meshes[0]->clips, nullptr);
        ASSERT_NE(scene_->meshes[1]->clips, nullptr);
        const Image& wood = scene_->meshes[0]->clips[0];
        ASSERT_NE(wood.pixels, nullptr);
        EXPECT_EQ(wood.width, 4);
        EXPECT_EQ(wood.pixels[0], 255);
        const Image& beside = scene_->meshes[1]->clips[0];
        ASSERT_NE(beside.pixels, nullptr);
        EXPECT_EQ(beside.pixels[1], 255);
        EXPECT_TRUE(said("Found E:\\LightWave\\boxi.lwo as ")) << log();
        EXPECT_TRUE(said("Found ../LWO/Far.lwo as ")) << log();
        EXPECT_TRUE(said("Found c:\\storage\\3d\\box\\beside.tga as ")) << log();
        EXPECT_EQ(countLines("Error"), 0) << log();
    }
}

// Started from its own folder, as a user does: the scene's name alone says
// nothing of Scenes/, its absolute path does.
TEST_F(ContentScenes, ASceneNamedFromItsOwnFolderFindsItsContent) {
    put("proj/Objects/floor.lwo", triangle(3, "Images/Tiles.tga"));
    put("proj/Images/tiles.tga", targa(2, 2, 0, 0, 255));
    put("proj/Scenes/floor.lws", "LWSC\n1\n\nLoadObject C:\\Work\\Objects\\floor.lwo\n");
    ASSERT_EQ(chdir("proj/Scenes"), 0);
    const std::string content = fs::current_path().parent_path().string();
    for (const char* name : {"floor.lws", "./floor.lws", "../Scenes/floor.lws"}) {
        SCOPED_TRACE(name);
        startOver();
        ASSERT_EQ(loadPath(name), kOk) << log();
        ASSERT_EQ(scene_->meshCount, 1);
        EXPECT_FLOAT_EQ(scene_->meshes[0]->points[0], 3);
        ASSERT_NE(scene_->meshes[0]->clips, nullptr);
        ASSERT_NE(scene_->meshes[0]->clips[0].pixels, nullptr);
        const std::string found = "Found C:\\Work\\Objects\\floor.lwo as ";
        std::string where;
        for (const ReportLine& line : report_.lines)
            if (std::string(line.text.c_str()).rfind(found, 0) == 0) where = line.text.c_str() + found.size();
        ASSERT_FALSE(where.empty()) << log();
        EXPECT_TRUE(fs::equivalent(where, content + "/Objects/floor.lwo")) << where;
        EXPECT_EQ(countLines("Error"), 0) << log();
    }
}

TEST_F(ContentScenes, WithoutContentFoldersTheMissesStayRefusals) {
    put("proj/Objects/Tri.lwo", triangle(0));
    put("proj/Scenes/x.lws", lws("LoadObjectLayer 1 Objects/Tri.lwo\n"));
    fs::create_directories("elsewhere");
    ASSERT_EQ(chdir("elsewhere"), 0);
    // Named below --content but the folder is not there: nothing is found.
    loading_->files().contentDirectory = "../nowhere";
    EXPECT_EQ(loadPath("Scenes/x.lws"), kErrSceneUnreadable);
    EXPECT_TRUE(said("Error while opening Scenes/x.lws !"));
    EXPECT_TRUE(said("Error : Scenes/x.lws can not be opened !"));
    EXPECT_FALSE(said("Found"));
}

TEST_F(ContentScenes, ASceneIsNotLookedForBesideTheOneBefore) {
    put("proj/Scenes/a.lws", lws("AddNullObject A\n"));
    put("proj/Scenes/b.lws", lws("AddNullObject B\n"));
    ASSERT_EQ(loadPath("proj/Scenes/a.lws"), kOk);
    EXPECT_EQ(loadPath("b.lws"), kErrSceneUnreadable);
    // Its objects are: the scene's folder is known once it was found.
    put("proj/Scenes/c.lws", lws("LoadObjectLayer 1 tri.lwo\n"));
    put("proj/Scenes/tri.lwo", triangle(0));
    EXPECT_EQ(loadPath("proj/Scenes/c.lws"), kOk) << log();
}

struct KeepGoingCase {
    const char* name;
    const char* scene;    // the scene's body; files come from the test
    const char* refusal;  // without --keep-going: a line of the refusal
    int status;           // with --keep-going
    const char* note;     // with --keep-going: what the log says it did
    const char* hint;     // without --keep-going: the last line, the switch that plays past
};

class KeepGoing : public ContentScenes {
  protected:
    // The keep-going notes show once per run: the log's own rule, so what
    // these loads say goes to the log.
    void SetUp() override {
        ContentScenes::SetUp();
        logAtOnce_ = true;
        write("tri.lwo", triangle(0));
        write("textured.lwo", triangle(0, "missing.tga"));
        write("layers.lwo", twoLayers("beside.tga"));
        write("beside.tga", targa(2, 2, 0, 0, 255));
    }
    // Loads `body` without and then with --keep-going.
    void both(const KeepGoingCase& c) {
        SCOPED_TRACE(c.name);
        keepGoing_ = false;
        logShutdown();
        EXPECT_NE(load(lws(c.scene)), kOk) << log();
        EXPECT_TRUE(said(c.refusal)) << log();
        EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !")) << log();
        ASSERT_GT(logLineCount(), 0u);
        EXPECT_STREQ(logLine(logLineCount() - 1), c.hint) << log();
        keepGoing_ = true;
        logShutdown();
        startOver();
        EXPECT_EQ(load(lws(c.scene)), c.status) << log();
        EXPECT_EQ(countLines(c.note), 1) << log();
        EXPECT_EQ(countLines("(--"), 0) << log();
    }
};

TEST_F(KeepGoing, AMissingPictureLeavesItsSurfaceUntexturedAndLit) {
    KeepGoingCase c = {"missing picture",
                       "LoadObjectLayer 1 textured.lwo\nLoadObjectLayer 1 textured.lwo\n",
                       "Error : can not load textured.lwo !",
                       0,
                       "Warning : missing.tga can not be read, surfaces using it are drawn untextured !",
                       "(--lightwave and --keep-going play objects without the pictures they cannot read)"};
    both(c);
    ASSERT_EQ(scene_->meshCount, 2);  // both objects, one report for the one picture
    for (int i = 0; i < 2; ++i) {
        const Surface& s = scene_->meshes[i]->surfaces[0];
        EXPECT_EQ(s.textured, 0);
        EXPECT_EQ(s.image, nullptr);
        EXPECT_EQ(s.smoothing, 1);
        EXPECT_EQ(scene_->meshes[i]->triangleCount, 1);
    }
    EXPECT_TRUE(said("Error : textured.lwo (Skin) -> texture problem !"));
}

TEST_F(KeepGoing, ALayerOfSeveralIsReadWithItsPivot) {
    KeepGoingCase c = {"two layers",
                       "LoadObjectLayer 2 layers.lwo\nLoadObjectLayer 1 layers.lwo\n",
                       "Error : layers.lwo has more than 1 layer !",
                       0,
                       "Warning : layers.lwo has 2 layers, layer 2 is read !",
                       "(--lightwave plays objects of several layers)"};
    both(c);
    ASSERT_EQ(scene_->meshCount, 2);
    const Mesh* second = scene_->meshes[0];
    EXPECT_EQ(second->pointCount, 4);
    EXPECT_FLOAT_EQ(second->points[0], 10);
    EXPECT_EQ(second->triangleCount, 2);
    EXPECT_EQ(second->surfaces[0].textured, 1);
    ASSERT_NE(second->surfaces[0].image, nullptr);
    EXPECT_EQ(second->surfaces[0].image->pixels[2], 255);
    float scale = scene_->unitScale;
    EXPECT_FLOAT_EQ(scene_->items[0]->pivot[0], 1 * scale);
    EXPECT_FLOAT_EQ(scene_->items[0]->pivot[1], 2 * scale);
    EXPECT_FLOAT_EQ(scene_->items[0]->pivot[2], 3 * scale);
    const Mesh* first = scene_->meshes[1];
    EXPECT_EQ(first->pointCount, 3);
    EXPECT_FLOAT_EQ(first->points[0], 0);
    EXPECT_EQ(first->triangleCount, 1);
    EXPECT_FLOAT_EQ(scene_->items[1]->pivot[0], 0);
    EXPECT_TRUE(said("Warning : layers.lwo has 2 layers, layer 1 is read !"));
}

// The LightWave look reads what LightWave reads, without --keep-going: the
// layer each line names, at that layer's pivot, and an object whose picture
// is missing, drawn untextured. The original look refuses both (above).
TEST_F(KeepGoing, TheLightWaveLookPlaysLayersAndObjectsWithoutTheirPictures) {
    look_ = kLookLightWave;
    ASSERT_EQ(load(lws("LoadObjectLayer 2 layers.lwo\nLoadObjectLayer 1 layers.lwo\n"
                       "LoadObjectLayer 1 textured.lwo\nLoadObject layers.lwo\n")),
              kOk)
        << log();
    ASSERT_EQ(scene_->meshCount, 4);
    // LoadObject, which LightWave 6 wrote in version 3 scenes: the first layer.
    EXPECT_FLOAT_EQ(scene_->meshes[3]->points[0], 0);
    EXPECT_EQ(scene_->meshes[3]->pointCount, 3);
    float scale = scene_->unitScale;
    const float pivots[2][3] = {{1, 2, 3}, {0, 0, 0}};
    const float firstX[2] = {10, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene_->meshes[i]->layerPicked, 1);
        EXPECT_FLOAT_EQ(scene_->meshes[i]->points[0], firstX[i]);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(scene_->items[i]->pivot[k], pivots[i][k] * scale);
    }
    EXPECT_EQ(scene_->meshes[2]->surfaces[0].textured, 0);
    EXPECT_EQ(countLines("Warning : missing.tga can not be read, surfaces using it are drawn untextured !"),
              1);
    EXPECT_EQ(countLines("layers, layer"), 0) << log();
}

TEST_F(KeepGoing, AnObjectThatCannotBeReadIsLeftOut) {
    KeepGoingCase c = {"missing object",
                       "LoadObjectLayer 1 gone.lwo\nLoadObjectLayer 3 layers.lwo\nLoadObjectLayer 1 tri.lwo\n"
                       "MorphTarget 1\nParentItem 10000001\n",
                       "Error : can not load gone.lwo !",
                       0,
                       "Warning : gone.lwo is left out of scene.lws, the rest of the scene plays !",
                       "(--keep-going plays the scene without the objects it cannot read)"};
    both(c);
    // Left-out objects keep their places, so the numbers of later lines still count right.
    ASSERT_EQ(scene_->meshCount, 3);
    ASSERT_EQ(scene_->itemCount, 4);  // and the default camera, last
    EXPECT_EQ(scene_->meshes[0]->isNull, 1);
    EXPECT_EQ(scene_->meshes[0]->isMorphTarget, 1);
    EXPECT_EQ(scene_->meshes[1]->isNull, 1);  // no layer 3: refused as any object of several layers
    EXPECT_TRUE(said("Error : layers.lwo has more than 1 layer !"));
    EXPECT_EQ(countLines("Warning : layers.lwo is left out of scene.lws"), 1);
    EXPECT_EQ(scene_->meshes[2]->isNull, 0);
    EXPECT_EQ(scene_->meshes[2]->triangleCount, 1);
    EXPECT_EQ(scene_->triangleCount, 1);
    EXPECT_EQ(scene_->items[2]->parentIndex, 2);
}

TEST_F(KeepGoing, NothingLeftToPlayStaysRefused) {
    keepGoing_ = true;
    EXPECT_EQ(load(lws("LoadObjectLayer 1 gone.lwo\nLoadObjectLayer 1 alsogone.lwo\n")),
              kErrSceneNothingToPlay);
    EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !"));
    // Other refusals are not softened.
    EXPECT_EQ(load(lws("AddNullObject A\nParentItem 10000007\n")), kErrSceneReference);
    EXPECT_TRUE(said("Error : there is an initialization problem with scene.lws !"));
}

TEST_F(KeepGoing, ASceneWithoutACameraGetsTheDefaultOne) {
    std::string body = "LoadObjectLayer 1 tri.lwo\n" + motionBlock("ObjectMotion", 4) + "FrameSize 640 480\n";
    ASSERT_EQ(load(lws(body)), kOk);
    EXPECT_EQ(scene_->cameraList, nullptr);  // the default: the render pass draws nothing
    keepGoing_ = true;
    ASSERT_EQ(load(lws(body)), kOk) << log();
    ASSERT_NE(scene_->cameraList, nullptr);
    EXPECT_EQ(countLines("Warning : scene.lws has no camera, it is viewed through a default camera !"), 1);
    const SceneItem* camera = scene_->cameraList;
    EXPECT_EQ(camera, scene_->items[scene_->itemCount - 1]);
    EXPECT_EQ(camera->kind, kItemCamera);
    ASSERT_NE(camera->camera, nullptr);
    EXPECT_STREQ(camera->camera->name.c_str(), "Default");
    // The triangle spans x 4..5, y 0..1 at z 0 (file units): the camera
    // stands in front of its centre on the -z side, looking along +z.
    EXPECT_FLOAT_EQ(evaluateChannel(camera, 0, 0), 4.5f);
    EXPECT_FLOAT_EQ(evaluateChannel(camera, 1, 0), 0.5f);
    float z = evaluateChannel(camera, 2, 0);
    EXPECT_LT(z, -1.0f / scene_->unitScale);
    for (int c = 3; c < 6; ++c) EXPECT_FLOAT_EQ(evaluateChannel(camera, c, 0), 0);
    // A scene with a camera keeps it.
    logShutdown();
    ASSERT_EQ(load(lws(body + kCamera)), kOk);
    EXPECT_STREQ(scene_->cameraList->camera->name.c_str(), "Camera");
    EXPECT_EQ(scene_->cameraList->next, nullptr);
}

}  // namespace
