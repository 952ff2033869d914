// Buffer objects for mesh drawing: what the vertex-data wrapper counts for
// client and buffer draws, what a still and a deforming mesh send each frame,
// that buffers go with their scene and count as tracked memory, and that the
// same frames come out with buffers and without them. The built player's
// frames of the default show, and a context that hides buffer objects (run in
// a process of its own, since Mesa reads its overrides once), are checked at
// the end.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/render_settings.h"
#include "platform/gl_vertex_data.h"
#include "render/render.h"
#include "render_fixtures.h"
#include "support/command_run.h"
#include "support/lwo2_builder.h"
#include "support/testdata.h"
#include "support/work_folder.h"

using namespace fixtures;

namespace {

namespace fs = std::filesystem;

const Rgb kRed{{255, 0, 0}};
const Rgb kBlue{{0, 0, 255}};

uint64_t sent() { return vertexDataCounters().bytesSent; }

class VertexBuffers : public GlTest {
  protected:
    std::vector<uint8_t> drawn() { return offscreenReadRgb(); }
    // One frame of the mesh through both passes, as the scene pass draws it.
    std::vector<uint8_t> frameOf(Mesh* m) {
        clear();
        EXPECT_EQ(drawObject(m, 0), 0);
        EXPECT_EQ(drawObject(m, 1), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        reread();
        return drawn();
    }
};

TEST(VertexBufferRule, ContextsOfferThemFromVersionOneFiveOrByTheirExtension) {
    struct Case {
        const char* version;
        const char* extensions;
        bool offered;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true},
        {"1.5.0 NVIDIA 1.0", nullptr, true},
        {"2.1 Mesa", "GL_ARB_multitexture", true},
        {"1.4 Mesa 22.3.6", "GL_ARB_multitexture GL_EXT_texture", false},
        {"1.4 Mesa 22.3.6", "GL_ARB_multitexture GL_ARB_vertex_buffer_object", true},
        {"1.4", "GL_ARB_vertex_buffer_object GL_EXT_x", true},
        {"1.4", "GL_ARB_vertex_buffer_object_rgb32", false},
        {"1.4", "GL_XARB_vertex_buffer_object", false},
        {"1.1", nullptr, false},
        {nullptr, nullptr, false},
        {"OpenGL ES 3.2", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contextOffersVertexBuffers(c.version, c.extensions), c.offered)
            << (c.version ? c.version : "(none)") << " / " << (c.extensions ? c.extensions : "(none)");
}

// Client draws send the indices and, for every switched-on client array,
// each vertex from the lowest index to the highest.
TEST_F(VertexBuffers, ClientDrawsCountTheVerticesAndIndicesTheyReference) {
    setVertexBuffersAllowed(0);
    struct Case {
        const char* name;
        bool textured, smooth, upperPoints;
        uint64_t bytes;
    } cases[] = {
        {"flat: positions", false, false, false, 6 * 4 + 4 * 12},
        {"planar texture: positions and coordinates", true, false, false, 6 * 4 + 4 * (12 + 8)},
        {"smooth: positions and normals", false, true, false, 6 * 4 + 4 * (12 + 12)},
        {"indices reaching points 4 to 7 of 8", false, false, true, 6 * 4 + 4 * 12},
    };
    for (const Case& c : cases) {
        Mesh* m = makeQuad(2, -5, 200, 100, 50);
        if (c.textured) {
            givePlanarUvs(m, 0);
            m->surfaces[0].textured = 1;
            m->surfaces[0].image = makeImage(kRed, kBlue);
        }
        m->surfaces[0].smoothing = c.smooth;
        if (c.upperPoints) {
            float* points = trackedArray<float>(24);
            for (int i = 0; i < 12; ++i) points[12 + i] = m->points[i];
            m->points = points;
            m->pointCount = 8;
            for (int i = 0; i < 6; ++i) m->surfaces[0].indices[i] += 4;
        }
        uint64_t before = sent();
        uint64_t clientDraws = vertexDataCounters().clientDraws;
        frameOf(m);
        EXPECT_EQ(sent() - before, c.bytes) << c.name;
        EXPECT_EQ(vertexDataCounters().clientDraws - clientDraws, 1u) << c.name;
        EXPECT_EQ(vertexDataCounters().uploads, 0u) << c.name;
    }
    EXPECT_EQ(liveVertexBuffers(), 0u);
}

// A still mesh sends its arrays once, then draws every frame without sending
// a byte; its buffers count as tracked memory until they are released.
TEST_F(VertexBuffers, StillMeshIsSentOnceAndThenDrawnFromItsBuffers) {
    ASSERT_TRUE(vertexBuffersUsable()) << "Mesa's contexts offer buffer objects";
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    givePlanarUvs(m, 0);
    m->surfaces[0].textured = 1;
    m->surfaces[0].image = makeImage(kRed, kBlue);
    size_t trackedBefore = trackedByteCount();
    const uint64_t arrays = 4 * 12 + 4 * 12 + 4 * 8 + 6 * 4;  // positions, normals, coordinates, indices
    std::vector<uint8_t> first = frameOf(m);
    EXPECT_EQ(sent(), arrays);
    EXPECT_EQ(vertexDataCounters().uploadBytes, arrays);
    EXPECT_EQ(liveVertexBuffers(), 2u) << "one vertex and one index buffer";
    EXPECT_EQ(liveVertexBufferBytes(), arrays);
    EXPECT_EQ(trackedExternalByteCount(), arrays);
    EXPECT_GT(trackedByteCount() - trackedBefore, arrays) << "the buffers and their record";
    for (int frame = 0; frame < 3; ++frame) {
        uint64_t bufferDraws = vertexDataCounters().bufferDraws;
        EXPECT_EQ(frameOf(m), first) << "frame " << frame;
        EXPECT_EQ(sent(), arrays) << "frame " << frame << " sent nothing";
        EXPECT_EQ(vertexDataCounters().bufferDraws - bufferDraws, 1u);
    }
    EXPECT_EQ(pixel(kWidth / 2 - 6, kHeight / 2), kRed);
    EXPECT_EQ(pixel(kWidth / 2 + 6, kHeight / 2), kBlue);
    forgetMeshBuffers(m);
    EXPECT_EQ(liveVertexBuffers(), 0u);
    EXPECT_EQ(trackedByteCount(), trackedBefore) << "the record and the buffers released";
    setVertexBuffersAllowed(0);
    EXPECT_EQ(frameOf(m), first) << "the same pixels from client arrays";
    EXPECT_EQ(liveVertexBuffers(), 0u);
    setVertexBuffersAllowed(1);
    EXPECT_EQ(frameOf(m), first) << "sent again";
    EXPECT_EQ(liveVertexBuffers(), 2u);
    EXPECT_EQ(freeMesh(m), 0);
    EXPECT_EQ(liveVertexBuffers(), 0u);
    EXPECT_EQ(trackedExternalByteCount(), 0u);
}

// A mesh of two surfaces, the second one transparent, so that a frame draws in
// both passes; a morph map moves it right by `shift`.
Mesh* morphingQuads(float shift) {
    Mesh* m = makeQuad(1, -5, 255, 0, 0);
    Surface* two = trackedArray<Surface>(2);
    two[0] = two[1] = m->surfaces[0];
    two[0].triangleCount = two[1].triangleCount = 1;
    two[1].indices = trackedArray<uint32_t>(3);
    for (int i = 0; i < 3; ++i) two[1].indices[i] = m->surfaces[0].indices[3 + i];
    two[1].transparent = 1;
    two[1].color[2] = 255;
    m->surfaces = two;
    m->surfaceCount = 2;
    m->morphCount = 1;
    m->morphs[0].name.set("Shift");
    m->morphs[0].deltas = trackedArray<float>(12);
    for (int i = 0; i < 4; ++i) m->morphs[0].deltas[3 * i] = shift;
    m->morphs[0].normals = trackedArray<float>(12);
    for (int i = 0; i < 4; ++i) m->morphs[0].normals[3 * i] = 0.5f;
    return m;
}

// The morph still morphs from buffers; only the points and normals are sent
// again, in one upload a frame, and the frames are those of client arrays.
TEST_F(VertexBuffers, MorphingMeshSendsItsPointsAndNormalsInOneUploadAFrame) {
    const float weights[] = {0.0f, 1.0f, 0.5f, 1.0f};
    std::vector<std::vector<uint8_t>> client;
    setVertexBuffersAllowed(0);
    Mesh* reference = morphingQuads(2.5f);
    for (float w : weights) {
        setMorphWeight(reference, "Shift", w);
        client.push_back(frameOf(reference));
    }
    setVertexBuffersAllowed(1);
    Mesh* m = morphingQuads(2.5f);
    const uint64_t changing = 4 * 12 + 4 * 12;  // points and normals
    for (size_t f = 0; f < 4; ++f) {
        setMorphWeight(m, "Shift", weights[f]);
        VertexDataCounters before = vertexDataCounters();
        EXPECT_EQ(frameOf(m), client[f]) << "frame " << f;
        const VertexDataCounters& after = vertexDataCounters();
        if (f == 0) continue;  // the first frame sends everything
        EXPECT_EQ(after.uploads - before.uploads, 1u) << "frame " << f;
        EXPECT_EQ(after.bytesSent - before.bytesSent, changing) << "frame " << f;
        EXPECT_EQ(after.clientDraws - before.clientDraws, 0u) << "frame " << f;
    }
    // At weight 1 the opaque triangle has left the centre for the right.
    setMorphWeight(m, "Shift", 0);
    frameOf(m);
    Rgb centreAtRest = pixel(kWidth / 2 + 2, kHeight / 2 - 2);
    setMorphWeight(m, "Shift", 1);
    frameOf(m);
    EXPECT_FALSE(pixel(kWidth / 2 + 2, kHeight / 2 - 2) == centreAtRest);
    EXPECT_EQ(pixel(kWidth / 2 + 2 + 16, kHeight / 2 - 2), centreAtRest) << "moved 2.5 units right";
    EXPECT_EQ(liveVertexBuffers(), 2u) << "a stream and an index buffer: nothing of it stays still";
}

// Scenes read from files written here.
class VertexBufferScenes : public VertexBuffers {
  protected:
    void SetUp() override {
        VertexBuffers::SetUp();
        logSetEcho(false);
        ASSERT_TRUE(folder_.enter("zelvor_buffers"));
    }
    void TearDown() override {
        folder_.leave();
        loading_.images() = ImageList();
        VertexBuffers::TearDown();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.write(name, bytes); }
    // A still smooth quad and a quad whose morph map the mixer drives.
    std::string writeScene() {
        using namespace lwo2;
        write("still.lwo",
              form({tags({"White"}), layr(), pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
                    pols({{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), surf("White", {colr(1, 1, 1), sman(1.5f)})}));
        write("morph.lwo",
              form({tags({"Red"}), layr(), pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
                    vmapMorf("Shift", {{0, 2, 1, 0}, {1, 2, 1, 0}, {2, 2, 1, 0}, {3, 2, 1, 0}}),
                    pols({{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), surf("Red", {colr(1, 0, 0)})}));
        std::string text =
            "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nPreviewFrameStep 1\nFramesPerSecond 30\n\n"
            "LoadObjectLayer 1 still.lwo\nObjectMotion\nNumChannels 9\n" +
            channels({-1, 0, 10}) + "LoadObjectLayer 1 morph.lwo\nObjectMotion\nNumChannels 9\n" +
            channels({1, 0, 12}) +
            "Plugin DisplacementHandler 1 LW_MorphMixer\n1\n1\n{ Group\n  1\n  \"Moves\"\n}\n"
            "{ MorfForm\n  \"Shift\"\n  0\n"
            "{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
            "}\nEndPlugin\n"
            "AddLight\nLightName Light\nLightMotion\nNumChannels 9\n" +
            channels({0, 0, 0}) +
            "LightColor 1 1 1\nLightIntensity 1\nLightType 0\n"
            "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 9\n" +
            channels({0, 0, 0}) +
            "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 0.2\n";
        std::ofstream(folder_.path() + "/scene.lws") << text;
        return "scene.lws";
    }
    // A smooth quad and a transparent one beside it, blending over a second
    // toward a copy of themselves moved right and up. With `lifted`, a morph
    // map the mixer drives lifts them too: the opaque pass then draws the
    // morphed shape and the additive pass the blended one.
    std::string writeBlendScene(bool lifted) {
        using namespace lwo2;
        auto quads = [](float dx, float dy) {
            std::vector<Point> points;
            for (float x0 : {-2.0f, 0.5f})
                for (Point p : {Point{0, 0, 0}, Point{0, 1.5f, 0}, Point{1.5f, 1.5f, 0}, Point{1.5f, 0, 0}})
                    points.push_back({x0 + p.x + dx, p.y - 0.75f + dy, 0});
            return pnts(points);
        };
        auto object = [&](float dx, float dy, std::vector<Bytes> maps) {
            std::vector<Bytes> chunks = {tags({"Green", "Glass"}), layr(), quads(dx, dy)};
            chunks.insert(chunks.end(), maps.begin(), maps.end());
            for (Bytes b :
                 {pols({{{0, 1, 2, 3}}, {{4, 5, 6, 7}}}), ptagSurf({{0, 0}, {1, 1}}),
                  surf("Green", {colr(0, 1, 0), sman(1.5f)}), surf("Glass", {colr(0, 0, 1), tran(0.5f)})})
                chunks.push_back(b);
            return form(chunks);
        };
        std::vector<MorphPoint> lift;
        for (uint32_t i = 0; i < 8; ++i) lift.push_back({i, 0, 1, 0});
        std::string name = lifted ? "lifted" : "blend";
        write(name + ".lwo",
              object(0, 0, lifted ? std::vector<Bytes>{vmapMorf("Lift", lift)} : std::vector<Bytes>{}));
        write("target.lwo", object(1.5f, 0.5f, {}));
        std::string mixer =
            "Plugin DisplacementHandler 1 LW_MorphMixer\n1\n1\n{ Group\n  1\n  \"Moves\"\n}\n"
            "{ MorfForm\n  \"Lift\"\n  0\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
            "}\nEndPlugin\n";
        std::string text =
            "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nPreviewFrameStep 1\nFramesPerSecond 30\n\n"
            "LoadObjectLayer 1 " +
            name + ".lwo\nObjectMotion\nNumChannels 9\n" + channels({0, 0, 10}) +
            "MorphTarget 2\nMorphAmount (envelope)\n"
            "{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n" +
            (lifted ? mixer : "") + "LoadObjectLayer 1 target.lwo\nObjectMotion\nNumChannels 9\n" +
            channels({0, 0, 10}) + "AddLight\nLightName Light\nLightMotion\nNumChannels 9\n" +
            channels({0, 0, 0}) +
            "LightColor 1 1 1\nLightIntensity 1\nLightType 0\n"
            "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 9\n" +
            channels({0, 0, 0}) +
            "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 0.2\n";
        std::ofstream(folder_.path() + "/" + name + ".lws") << text;
        return name + ".lws";
    }
    // Position, then heading, pitch, bank 0 and scale 1.
    static std::string channels(std::vector<float> values) {
        values.insert(values.end(), {0, 0, 0, 1, 1, 1});
        std::string text;
        for (size_t c = 0; c < values.size(); ++c)
            text += "Channel " + std::to_string(c) + "\n{ Envelope\n  1\n  Key " + std::to_string(values[c]) +
                    " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
        return text;
    }
    Scene* load(const std::string& path) {
        Scene* scene = trackedArray<Scene>(1);
        EXPECT_EQ(loadScene(scene, path.c_str(), loading_.context(nullptr, look_, keepGoing_)), 0);
        scene->viewportWidth = kWidth;
        scene->viewportHeight = kHeight;
        return scene;
    }
    // A backdrop of its own, so that unlit black surfaces show too.
    std::vector<uint8_t> frame(Scene* scene, float progress) {
        glClearColor(0.2f, 0.3f, 0.4f, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->progress = progress;
        EXPECT_EQ(renderScene(scene, renderSettingsFor(look_)), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return drawn();
    }
    WorkFolder folder_;
    TestLoading loading_;
    RenderLook look_ = kLookOriginal;
    bool keepGoing_ = false;
};

// Counted by the wrapper: every buffer a drawn scene made is gone once the
// scene is freed, a hundred times over, and tracked memory shows none left.
TEST_F(VertexBufferScenes, SceneFreedAndLoadedAHundredTimesLeavesNoBufferBehind) {
    std::string path = writeScene();
    for (int round = 0; round < 100; ++round) {
        Scene* s = load(path);
        ASSERT_EQ(s->meshCount, 2);
        frame(s, 0.5f);
        frame(s, 0.6f);
        ASSERT_EQ(liveVertexBuffers(), 4u)
            << "round " << round << ": static and index buffers, stream and index buffers";
        ASSERT_GT(trackedExternalByteCount(), 0u);
        EXPECT_EQ(freeScene(s), 0);
        ASSERT_EQ(liveVertexBuffers(), 0u) << "round " << round;
        ASSERT_EQ(liveVertexBufferBytes(), 0u) << "round " << round;
        ASSERT_EQ(trackedExternalByteCount(), 0u) << "round " << round;
    }
}

// Scene-pass deformation by a morph target: sent once a frame (the additive
// pass blends to the same shape again), in both looks, with the frames of
// client arrays. Morph maps as well make two shapes a frame, each sent.
TEST_F(VertexBufferScenes, MorphTargetBlendIsSentOnceForEachShapeOfAFrame) {
    for (bool lifted : {false, true}) {
        std::string path = writeBlendScene(lifted);
        const uint64_t uploads = lifted ? 2 : 1;
        for (RenderLook look : {kLookOriginal, kLookLightWave}) {
            look_ = look;
            std::vector<std::vector<uint8_t>> frames[2];
            for (int buffers = 0; buffers < 2; ++buffers) {
                setVertexBuffersAllowed(buffers);
                Scene* s = load(path);
                ASSERT_EQ(s->meshCount, 2);
                for (int f = 0; f < 4; ++f) {
                    VertexDataCounters before = vertexDataCounters();
                    frames[buffers].push_back(frame(s, 0.3f * float(f)));
                    const VertexDataCounters& after = vertexDataCounters();
                    if (!buffers || f == 0) continue;
                    EXPECT_EQ(after.uploads - before.uploads, uploads)
                        << path << " look " << look << " frame " << f;
                    EXPECT_EQ(after.clientDraws - before.clientDraws, 0u) << path << " look " << look;
                }
                freeScene(s);
            }
            for (size_t f = 0; f < frames[0].size(); ++f)
                EXPECT_TRUE(frames[0][f] == frames[1][f]) << path << " look " << look << " frame " << f;
            // The lit look rebuilds its vertices in the opaque pass only: there
            // the lifted shape hides the blend in both passes.
            if (!lifted || look == kLookOriginal) {
                EXPECT_NE(frames[1][0], frames[1][3])
                    << path << " look " << look << ": the blend moved the shape";
            }
        }
    }
}

// The same frames with buffers and without, byte for byte, in both looks: the
// scene written here and the FaceGen head with its 69 morph maps.
TEST_F(VertexBufferScenes, SameFramesWithAndWithoutBuffersInBothLooks) {
    std::string written = writeScene();
    const std::string faceGen = testdataPath("lwo/facegen-2015");
    const bool haveFaceGen = fs::exists(faceGen + "/meshExportLwo.lws");
    const float moments[] = {0.0f, 0.3f, 0.7f};
    for (RenderLook look : {kLookOriginal, kLookLightWave}) {
        look_ = look;
        std::vector<std::vector<uint8_t>> frames[2];
        for (int buffers = 0; buffers < 2; ++buffers) {
            setVertexBuffersAllowed(buffers);
            uint64_t bufferDraws = vertexDataCounters().bufferDraws;
            Scene* s = load(written);
            for (float t : moments) frames[buffers].push_back(frame(s, t));
            freeScene(s);
            if (haveFaceGen) {
                // Its scene has no camera: the default camera frames the head.
                keepGoing_ = true;
                ASSERT_EQ(chdir(faceGen.c_str()), 0);
                Scene* head = load("meshExportLwo.lws");
                ASSERT_EQ(chdir(folder_.path().c_str()), 0);
                keepGoing_ = false;
                createTextures(&loading_.images());
                for (float t : moments) frames[buffers].push_back(frame(head, t));
                freeScene(head);
            }
            EXPECT_EQ(vertexDataCounters().bufferDraws > bufferDraws, buffers == 1) << "look " << look;
        }
        for (size_t f = 0; f < frames[0].size(); ++f)
            EXPECT_TRUE(frames[0][f] == frames[1][f]) << "look " << look << " frame " << f;
        EXPECT_NE(frames[1][0], frames[1][2]) << "look " << look << ": the morph moved";
    }
    if (!haveFaceGen) GTEST_SKIP() << "shared test data absent: the FaceGen head was not drawn";
}

// ---- the built programs, in processes of their own --------------------------

const char* const kWithoutBufferObjects =
    "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object MESA_GL_VERSION_OVERRIDE=1.4";

// The probe draws a still textured mesh and a morphing one through both
// passes and reports what it used.
TEST(VertexBufferFallback, ContextWithoutBufferObjectsDrawsFromClientArrays) {
    const fs::path probe = fs::path(ZELVOR_BINARY_DIR) / "tests" / "render" / "vertex_buffer_probe";
    if (!fs::exists(probe)) GTEST_SKIP() << "vertex_buffer_probe not built";
    const fs::path out = fs::temp_directory_path() / ("zelvor-probe-" + std::to_string(getpid()));
    struct Case {
        const char* name;
        const char* environment;
        const char* report;
    } cases[] = {
        {"buffers", "", "usable 1 version 4"},
        {"switched off", "ZELVOR_VERTEX_BUFFERS=0", "usable 0 version 4"},
        {"hidden by Mesa", kWithoutBufferObjects, "usable 0 version 1.4"},
    };
    std::string frames[3];
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        fs::path file = out.string() + "-" + std::to_string(i);
        CommandRun r = runCommand(std::string("env ") + c.environment + " '" + probe.string() + "' '" +
                                  file.string() + "'");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << c.name << ": " << r.output;
        bool buffers = i == 0;
        EXPECT_NE(r.output.find(buffers ? "clientDraws 0 " : "bufferDraws 0 "), std::string::npos)
            << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(buffers ? "buffersMade 4 " : "buffersMade 0 "), std::string::npos)
            << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("errors 0"), std::string::npos) << c.name << ": " << r.output;
        frames[i] = readAll(file);
        fs::remove(file);
    }
    ASSERT_FALSE(frames[0].empty());
    EXPECT_TRUE(frames[1] == frames[0]) << "switched off";
    EXPECT_TRUE(frames[2] == frames[0]) << "hidden by Mesa";
}

// The built player draws the default show in both looks to the same bytes
// with buffers, with them switched off, and in a context without them. A
// context without buffers has no shaders either: the LightWave look is drawn
// there by fixed function, as with shaders switched off.
TEST(VertexBufferShow, PlayerDrawsTheSameShowWithAndWithoutBuffers) {
    const fs::path build = ZELVOR_BINARY_DIR;
    if (!fs::exists(build / "QUENDAR.ZLV") || !fs::exists(build / "zelvor"))
        GTEST_SKIP() << "the player or QUENDAR.ZLV is not built";
    const fs::path base = fs::temp_directory_path() / ("zelvor-show-buffers-" + std::to_string(getpid()));
    struct Run {
        const char* environment;
        int sameAs;  // the run whose frames these must equal, -1 for none
    };
    struct Look {
        const char* option;
        std::vector<Run> runs;
    } looks[] = {
        {"", {{"", -1}, {"ZELVOR_VERTEX_BUFFERS=0", 0}, {kWithoutBufferObjects, 0}}},
        {"--lightwave",
         {{"", -1}, {"ZELVOR_VERTEX_BUFFERS=0", 0}, {"ZELVOR_SHADERS=0", -1}, {kWithoutBufferObjects, 2}}},
    };
    for (const Look& look : looks) {
        std::vector<std::vector<std::string>> frames;
        for (size_t e = 0; e < look.runs.size(); ++e) {
            const char* environment = look.runs[e].environment;
            fs::path folder = base.string() + "-" + std::to_string(e);
            fs::remove_all(folder);
            CommandRun r = runCommand("cd '" + build.string() + "' && env " + environment +
                                      " ./zelvor -q --music none --size 320x240 " + look.option +
                                      " --render '" + folder.string() + "' --frames 42 --fps 1");
            ASSERT_EQ(r.status, 0) << environment << " " << look.option << ": " << r.output;
            frames.emplace_back();
            for (int i = 0; i < 42; ++i) {
                char name[32];
                snprintf(name, sizeof name, "frame_%05d.tga", i);
                frames.back().push_back(readAll(folder / name));
            }
            fs::remove_all(folder);
        }
        for (size_t e = 0; e < look.runs.size(); ++e) {
            int reference = look.runs[e].sameAs;
            if (reference < 0) continue;
            for (int i = 0; i < 42; ++i)
                EXPECT_TRUE(!frames[size_t(reference)][size_t(i)].empty() &&
                            frames[e][size_t(i)] == frames[size_t(reference)][size_t(i)])
                    << "frame " << i << " " << look.option << " under '" << look.runs[e].environment << "'";
        }
    }
}

}  // namespace
