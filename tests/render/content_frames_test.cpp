// Frames of scenes loaded the way users have them: a layer of a two-layer
// object in a content folder, textured from a PNG named by a path from another
// machine, a long thin object without a camera framed by the default camera,
// and a real scene without a camera played by its path from another folder
// through the default camera. Each is checked for what it shows.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "image/image.h"
#include "render_fixtures.h"
#include "support/lwo2_builder.h"
#include "support/scene_text.h"
#include "support/testdata.h"
#include "support/work_folder.h"

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// A w x h PNG of one RGB colour, written with zlib.
std::vector<uint8_t> solidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) raw.insert(raw.end(), {r, g, b});
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto u4 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        u4(png, uint32_t(body.size()));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        u4(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    std::vector<uint8_t> header;
    u4(header, uint32_t(w));
    u4(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

std::string constant(float value) {
    return "{ Envelope\n  1\n  Key " + std::to_string(value) + " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}

std::string motion(const char* keyword, std::vector<float> values) {
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t c = 0; c < values.size(); ++c)
        text += "Channel " + std::to_string(c) + "\n" + constant(values[c]);
    return text;
}

class ContentFrames : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        logSetEcho(false);
        logClear();
        loading_.reset(new TestLoading());
        ASSERT_TRUE(folder_.enter("zelvor_content_frames"));
    }
    void TearDown() override {
        folder_.leave();
        if (loading_) deleteTextures(&loading_->images());
        loading_.reset();
        GlTest::TearDown();
    }
    void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Loads `path` with the fixture's look and --keep-going, what it says in report_.
    Scene* load(const std::string& path, int expected = 0) {
        Scene* scene = trackedArray<Scene>(1);
        report_ = Report();
        EXPECT_EQ(loadScene(scene, path.c_str(), loading_->context(&report_, look_, keepGoing_)), expected)
            << reportText(report_);
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        return scene;
    }
    void draw(Scene* scene) {
        createTextures(&loading_->images());
        clear();
        reread();
        scene->progress = 0;
        EXPECT_EQ(renderScene(scene, renderSettingsFor(look_)), kOk);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    bool said(const char* text) const { return reportSays(report_, text); }
    WorkFolder folder_;
    std::unique_ptr<TestLoading> loading_;
    Report report_;
    RenderLook look_ = kLookOriginal;
    bool keepGoing_ = false;
};

// Layer 0: a red quad far to the side; layer 1: a quad in front of the
// camera, planar-textured (z axis) with the PNG the clip names by a foreign
// absolute path.
std::vector<uint8_t> twoLayerQuad() {
    using namespace lwo2;
    auto layer = [](uint32_t n) { return chunk("LAYR", Writer().u2(n).u2(0).f4(0).f4(0).f4(0).s0("")); };
    return form({tags({"Red", "Picture"}), layer(0), pnts({{50, -1, 0}, {50, 1, 0}, {52, 1, 0}, {52, -1, 0}}),
                 pols({Face{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), layer(1),
                 pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}), pols({Face{{0, 1, 2, 3}}}),
                 ptagSurf({{0, 1}}), clipStil(1, "D:/Work/Textures/Green.png"), surf("Red", {colr(1, 0, 0)}),
                 surf("Picture", {colr(1, 1, 1),
                                  blok({imap(), tmap({2, 2, 2}, {0, 0, 0}), proj(0), axis(2), imag(1)})})});
}

TEST_F(ContentFrames, ALayerInAContentFolderTexturedFromAPng) {
    put("proj/Objects/quad.lwo", twoLayerQuad());
    put("proj/Images/green.png", solidPng(4, 4, 0, 200, 0));
    std::string scene = timedScene(
        "LoadObjectLayer 2 Objects/quad.lwo\n" + motion("ObjectMotion", {0, 0, 10, 0, 0, 0, 1, 1, 1}) +
        "AddCamera\n" + motion("CameraMotion", {0, 0, 0, 0, 0, 0}) +
        "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 1\n");
    std::vector<uint8_t> text(scene.begin(), scene.end());
    put("proj/Scenes/s.lws", text);
    fs::create_directories("work");
    ASSERT_EQ(chdir("work"), 0);

    load("../proj/Scenes/s.lws", kErrSceneObject);  // two layers: refused without --keep-going
    EXPECT_TRUE(said("Error : Objects\\quad.lwo has more than 1 layer !"));

    keepGoing_ = true;
    Scene* s = load("../proj/Scenes/s.lws");
    EXPECT_TRUE(said("Found d:\\work\\textures\\green.png as "));
    draw(s);
    // The textured quad covers the centre; the red layer is not drawn at all.
    Rgb centre = pixel(32, 32);
    EXPECT_EQ(centre, (Rgb{{0, 200, 0}})) << centre;
    int red = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) red += pixel(x, y)[0] > 0;
    EXPECT_EQ(red, 0);
    EXPECT_EQ(pixel(2, 2), (Rgb{{0, 0, 0}}));
}

// A long, thin object in a scene without a camera, lying along x or along y,
// seen through the default camera. The camera frames the longer side of the
// object's box so that it fills the view's narrower half-extent (the frame's
// aspect or a square, over the zoom) less a tenth: in the direction where the
// window shows exactly that extent the object spans 1 / 1.1 of the window,
// elsewhere less, and it lies in the middle with a margin on every side.
TEST_F(ContentFrames, TheDefaultCameraFramesALongThinObjectWhole) {
    using namespace lwo2;
    struct Case {
        const char* what;
        int frameWidth, frameHeight;
        RenderLook look;
        bool alongX;
        float span;  // the long side's extent on screen, as a part of the window's
    } cases[] = {
        // A 4:3 frame: framed by a square, which the 64 x 64 window shows up
        // and down in the original look; across (and up and down with square
        // pixels) the view is 4/3 of that.
        {"4:3 frame, along y", 640, 480, kLookOriginal, false, 1 / 1.1f},
        {"4:3 frame, along x", 640, 480, kLookOriginal, true, 0.75f / 1.1f},
        {"4:3 frame, along y, LightWave look", 640, 480, kLookLightWave, false, 0.75f / 1.1f},
        {"4:3 frame, along x, LightWave look", 640, 480, kLookLightWave, true, 0.75f / 1.1f},
        // A 3:4 frame: framed by its own aspect, which the window shows across
        // (and up and down with square pixels).
        {"3:4 frame, along x", 480, 640, kLookOriginal, true, 1 / 1.1f},
        {"3:4 frame, along y", 480, 640, kLookOriginal, false, 0.75f / 1.1f},
        {"3:4 frame, along x, LightWave look", 480, 640, kLookLightWave, true, 1 / 1.1f},
        {"3:4 frame, along y, LightWave look", 480, 640, kLookLightWave, false, 1 / 1.1f},
    };
    // Ten units by one, clockwise as seen from -z, placed off the origin.
    auto quad = [](bool alongX) {
        float w = alongX ? 5 : 0.5f, h = alongX ? 0.5f : 5;
        return form({tags({"Skin"}), layr(), pnts({{-w, -h, 0}, {-w, h, 0}, {w, h, 0}, {w, -h, 0}}),
                     pols({Face{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), surf("Skin", {colr(1, 1, 1)})});
    };
    keepGoing_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        look_ = c.look;
        put("./quad.lwo", quad(c.alongX));
        std::string scene =
            timedScene("LoadObjectLayer 1 quad.lwo\n" + motion("ObjectMotion", {3, -2, 4, 0, 0, 0, 1, 1, 1}) +
                       "FrameSize " + std::to_string(c.frameWidth) + " " + std::to_string(c.frameHeight) +
                       "\nAmbientColor 1 1 1\nAmbientIntensity 1\n");
        put("./scene.lws", std::vector<uint8_t>(scene.begin(), scene.end()));
        Scene* s = load("scene.lws");
        ASSERT_NE(s->cameraList, nullptr);
        draw(s);
        int left = kWidth, right = -1, bottom = kHeight, top = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!(pixel(x, y) == Rgb{{0, 0, 0}})) {
                    left = std::min(left, x), right = std::max(right, x);
                    bottom = std::min(bottom, y), top = std::max(top, y);
                }
        ASSERT_GE(right, 0) << "nothing drawn";
        // A tenth of the half-extent to spare, 2.9 of 32 pixels: the three
        // outermost rows and columns, whose centres lie in it, stay clear.
        const int margin = int(kWidth / 2 * (1 - 1 / 1.1f) + 0.5f);
        EXPECT_GE(left, margin);
        EXPECT_GE(bottom, margin);
        EXPECT_GE(kWidth - 1 - right, margin);
        EXPECT_GE(kHeight - 1 - top, margin);
        EXPECT_LE(std::abs(left - (kWidth - 1 - right)), 1) << "not in the middle across";
        EXPECT_LE(std::abs(bottom - (kHeight - 1 - top)), 1) << "not in the middle up and down";
        int span = c.alongX ? right - left + 1 : top - bottom + 1;
        EXPECT_NEAR(float(span), c.span * float(kWidth), 1.0f);
    }
}

TEST_F(ContentFrames, ARealSceneWithoutACameraByItsPath) {
    SKIP_WITHOUT_TESTDATA();
    std::string path = testdataPath("lwo/facegen-2015/meshExportLwo.lws");
    Scene* plain = load(path);
    EXPECT_TRUE(said("Found meshExportLwo.lwo as "));
    EXPECT_TRUE(said("Found meshexportlwo0.png as "));
    EXPECT_EQ(plain->cameraList, nullptr);
    EXPECT_EQ(renderScene(plain, renderSettingsFor(look_)), kErrNoCamera);  // nothing to look through

    keepGoing_ = true;
    Scene* s = load(path);
    ASSERT_NE(s->cameraList, nullptr);
    // The scene has no light and no ambient: lit from the ambient here so
    // the frame shows the object and its picture.
    s->ambientIntensity = 1;
    for (float& c : s->ambientColor) c = 1;
    draw(s);
    std::set<int> colours;
    int left = kWidth, right = -1, bottom = kHeight, top = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb p = pixel(x, y);
            if (p == Rgb{{0, 0, 0}}) continue;
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
            left = std::min(left, x), right = std::max(right, x);
            bottom = std::min(bottom, y), top = std::max(top, y);
        }
    EXPECT_FALSE(pixel(32, 32) == (Rgb{{0, 0, 0}}));
    EXPECT_GT(colours.size(), 100u);  // the picture, not one flat colour
    // The whole object is in view, around the centre, and fills a good part of it.
    EXPECT_GT(left, 0);
    EXPECT_LT(right, kWidth - 1);
    EXPECT_GT(bottom, 0);
    EXPECT_LT(top, kHeight - 1);
    EXPECT_GT(right - left, kWidth / 3);
    EXPECT_NEAR((left + right) / 2.0, kWidth / 2.0, 4);
}

}  // namespace

// Objects of the other LightWave generations in a scene, each checked for
// what it shows in the original look: the material's colour, the LWOB
// surface facing the camera, a UV-mapped picture, a picture that cannot be
// read (refused, then drawn untextured with --keep-going), and the subpatch
// cube drawn subdivided at the scene's level, smaller than its cage.
class GenerationFrames : public ContentFrames {
  protected:
    Scene* sceneOf(const std::string& object, float distance, const char* subpatchLevel = nullptr,
                   int expected = 0) {
        std::string scene = timedScene("LoadObjectLayer 1 " + testdataPath(object) + "\n" +
                                       motion("ObjectMotion", {0, 0, 0, 0, 0, 0, 1, 1, 1}));
        if (subpatchLevel) scene += std::string("SubPatchLevel ") + subpatchLevel + "\n";
        scene += "AddCamera\n" + motion("CameraMotion", {0, 0, -distance, 0, 0, 0}) +
                 "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 1\n";
        put("./scene.lws", std::vector<uint8_t>(scene.begin(), scene.end()));
        return load("scene.lws", expected);
    }
    int covered() {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) n += !(pixel(x, y) == Rgb{{0, 0, 0}});
        return n;
    }
};

TEST_F(GenerationFrames, ColoursOfLwo3MaterialsAndLwobSurfaces) {
    SKIP_WITHOUT_TESTDATA();
    struct {
        const char* object;
        Rgb centre;
    } cases[] = {
        {"lwo/lwoloader-LWO3/Objects/LWO3/Cube00-Basic.lwo", {{128, 128, 128}}},
        {"lwo/lwoloader-LWO3/Objects/LWO3/Cube05-MultiplePhong.lwo", {{128, 255, 128}}},  // Front, Standard
        {"lwo/blender-import-lwo/box/box1.5.lwo", {{255, 128, 0}}},  // its -z side, which it names Back
        {"lwo/blender-import-lwo/LWO3/box/box0.lwo", {{200, 200, 200}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.object);
        Scene* s = sceneOf(c.object, 3);
        draw(s);
        EXPECT_EQ(pixel(32, 32), c.centre);
        EXPECT_EQ(pixel(1, 1), (Rgb{{0, 0, 0}}));
    }
}

TEST_F(GenerationFrames, PicturesOfLwo3AndLwobObjects) {
    SKIP_WITHOUT_TESTDATA();
    loading_->files().contentDirectory = testdataPath("lwo/lwoloader-LWO3");
    Scene* cube = sceneOf("lwo/lwoloader-LWO3/Objects/LWO3/Cube06-UVTextureMapStandard.lwo", 3);
    draw(cube);
    // The UV grid: many colours across the face, none of them the grey the
    // material gives without its picture.
    std::set<std::tuple<int, int, int>> colours;
    for (int x = 20; x < 44; ++x) {
        Rgb c = pixel(x, 32);
        colours.insert({c[0], c[1], c[2]});
        EXPECT_FALSE(c == (Rgb{{128, 128, 128}}));
    }
    EXPECT_GE(colours.size(), 4u);

    const char* blue = "lwo/assimp-LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo";
    sceneOf(blue, 6, nullptr, kErrSceneObject);  // its picture is on another machine
    keepGoing_ = true;
    Scene* s = sceneOf(blue, 6);
    EXPECT_TRUE(said("-> texture problem !"));
    draw(s);
    Rgb centre = pixel(32, 32);
    // Drawn untextured and lit: the surface's blue, shaded.
    EXPECT_EQ(centre[0], 0);
    EXPECT_GT(centre[2], centre[1]);
    EXPECT_GT(centre[1], 0);
}

TEST_F(GenerationFrames, SubpatchCubeIsDrawnSubdividedAtTheScenesLevel) {
    SKIP_WITHOUT_TESTDATA();
    const char* object = "lwo/assimp-LWO/LWO2/Subdivision.lwo";
    sceneOf(object, 4, "3 3", kErrSceneObject);  // the original rule refuses a subpatch-only object
    keepGoing_ = true;
    Scene* cage = sceneOf(object, 4, "0 0");
    EXPECT_EQ(cage->triangleCount, 48);
    draw(cage);
    int cageCovers = covered();
    Scene* smooth = sceneOf(object, 4, "1 3");
    EXPECT_EQ(smooth->triangleCount, 24 * 64 * 2);
    draw(smooth);
    EXPECT_EQ(pixel(32, 40), (Rgb{{200, 200, 200}})) << "the surface's flat colour";
    EXPECT_LT(covered(), cageCovers * 9 / 10) << "subdivision draws inside the cage";
}
