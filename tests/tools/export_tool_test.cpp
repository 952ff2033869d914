// zelvor-export run in-process on small scenes written here and on the shared
// test scenes: every file passes the Khronos validator, and the .glb read
// back with tinygltf holds the node tree, placements that agree with the
// player's own at every sample, turns in LightWave's heading-pitch-bank
// order, the morph weights, zoom and dissolve computed here from the keys,
// the pictures, the materials and the visible side of every polygon.
#include "tests/tools/export_support.h"  // nlohmann's JSON first: tinygltf would include it again

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_USE_CPP14
#include <tiny_gltf.h>

#include "image/image.h"
#include "scene/placement.h"
#include "base/log.h"
#include "base/status.h"
#include "support/loading.h"
#include "support/lwo2_builder.h"
#include "support/testdata.h"
#include "support/work_folder.h"
#include "tests/tools/export_fixtures.h"
#include "tools/zelvor-export/gltf_export.h"

namespace {

using namespace exportfx;
constexpr float kPi = 3.14159265f;
// Where the look the exporter shows hangs children: from their parents' pivots.
const bool kFromPivots = renderSettingsFor(kLookLightWave).childrenFromPivots;

class ExportToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(work.enter("zelvor-export"));
    }
    void TearDown() override {
        work.leave();
    }

    // Exports `scene` to `out` and checks the tool said it wrote it.
    void exportTo(const std::string& scene, const std::string& out, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--archive", "none", scene, "-o", out};
        args.insert(args.end(), more.begin(), more.end());
        ToolRun run = runExport(args);
        ASSERT_EQ(run.status, 0) << run.errors;
        lastErrors = run.errors;
    }

    // The .glb read back: as JSON chunks, and through tinygltf.
    void readBack(const std::string& file) {
        ASSERT_TRUE(splitGlb(readBytes(file), &glb)) << file;
        std::vector<uint8_t> plain = withoutPointerChannels(glb);
        tinygltf::TinyGLTF loader;
        // Pictures are checked on their own: tinygltf need not decode them.
        loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
                                 int, void*) { return true; },
                              nullptr);
        model = tinygltf::Model();
        std::string error, warning;
        ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &error, &warning, plain.data(), unsigned(plain.size())))
            << error;
    }

    int nodeNamed(const std::string& name) const {
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (model.nodes[i].name == name) return int(i);
        return -1;
    }

    int parentOf(int node) const {
        for (size_t i = 0; i < model.nodes.size(); ++i)
            for (int c : model.nodes[i].children)
                if (c == node) return int(i);
        return -1;
    }

    // The node's local matrix at sample k of the scene's animation.
    Matrix localAt(int node, size_t k) const {
        const tinygltf::Node& n = model.nodes[size_t(node)];
        float t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
        for (size_t i = 0; i < n.translation.size(); ++i) t[i] = float(n.translation[i]);
        for (size_t i = 0; i < n.rotation.size(); ++i) r[i] = float(n.rotation[i]);
        for (size_t i = 0; i < n.scale.size(); ++i) s[i] = float(n.scale[i]);
        for (const tinygltf::Animation& a : model.animations)
            for (const tinygltf::AnimationChannel& c : a.channels) {
                if (c.target_node != node) continue;
                std::vector<float> v = accessorFloats(glb, a.samplers[size_t(c.sampler)].output);
                if (c.target_path == "translation")
                    for (int i = 0; i < 3; ++i) t[i] = v[3 * k + size_t(i)];
                if (c.target_path == "rotation")
                    for (int i = 0; i < 4; ++i) r[i] = v[4 * k + size_t(i)];
                if (c.target_path == "scale")
                    for (int i = 0; i < 3; ++i) s[i] = v[3 * k + size_t(i)];
            }
        MatrixBuilder m;
        m.translate(t[0], t[1], t[2]);
        float angle = 2 * std::acos(std::fmin(std::fmax(r[3], -1.0f), 1.0f)) * kRadiansToDegrees;
        if (std::fabs(angle) > 1e-7f && (r[0] != 0 || r[1] != 0 || r[2] != 0)) m.rotate(angle, r[0], r[1], r[2]);
        m.scale(s[0], s[1], s[2]);
        return m.matrix;
    }

    Matrix worldAt(int node, size_t k) const {
        Matrix m = localAt(node, k);
        for (int p = parentOf(node); p >= 0; p = parentOf(p)) m = multiplyMatrices(localAt(p, k), m);
        return m;
    }

    // The channel of the first animation that a pointer names, its samples.
    std::vector<float> pointerValues(const std::string& pointer) const {
        for (const auto& a : glb.json["animations"])
            for (const auto& c : a["channels"]) {
                if (c["target"].value("path", "") != "pointer") continue;
                if (c["target"]["extensions"]["KHR_animation_pointer"]["pointer"] != pointer) continue;
                return accessorFloats(glb, a["samplers"][c["sampler"].get<size_t>()]["output"].get<int>());
            }
        return {};
    }

    std::vector<float> sampleTimes() const {
        if (!glb.json.contains("animations")) return {};
        const auto& a = glb.json["animations"][0];
        return accessorFloats(glb, a["samplers"][0]["input"].get<int>());
    }

    WorkFolder work;
    Glb glb;
    tinygltf::Model model;
    std::string lastErrors;
};

std::string shared(const std::string& relative) { return testdataPath(relative); }

// ---- validation -------------------------------------------------------------

TEST_F(ExportToolTest, SharedScenesAndFixturesPassTheValidator) {
    SKIP_WITHOUT_TESTDATA();
    struct Case {
        const char* what;
        std::string scene;
    };
    const Case cases[] = {
        {"TCB-moved object", shared("lws/assimp-LWS/move_xz_spline.lws")},
        {"parented chain with pivots", writeChainScene()},
        {"morphing head", shared("lwo/facegen-2015/meshExportLwo.lws")},
        {"morphing fixture", writeMorphScene()},
        {"Targa-textured object", writeTexturedScene()},
        {"camera zoom", writeZoomScene()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "case" + std::to_string(n++) + ".glb";
        exportTo(c.scene, out);
        EXPECT_TRUE(validates(out));
    }
    // The JSON form, with its .bin and the picture beside it.
    exportTo("textured.lws", "textured.gltf");
    EXPECT_TRUE(validates("textured.gltf"));
    EXPECT_FALSE(readBytes("textured.bin").empty());
    EXPECT_FALSE(readBytes("textured_blocks.png").empty());
}

// ---- node tree and placement ---------------------------------------------------------

TEST_F(ExportToolTest, NodeTreeFollowsParentsWithPivotAndUnitScaleNodes) {
    exportTo(writeChainScene(), "chain.glb");
    readBack("chain.glb");
    // parent name -> child name, as the tree must hold them. Children hang
    // from their parent's pivot point, as the LightWave look places them:
    // under its turn, and its scale where it has one (green's 0.8), not
    // under its pivot offset.
    const std::pair<const char*, const char*> links[] = {
        {"red.lwo", "red.lwo (pivot and scale)"},
        {"red.lwo (pivot and scale)", "red.lwo (unit scale)"},
        {"red.lwo", "green.lwo"},
        {"green.lwo", "green.lwo (pivot and scale)"},
        {"green.lwo (pivot and scale)", "green.lwo (unit scale)"},
        {"green.lwo", "green.lwo (scale)"},
        {"green.lwo (scale)", "Tip"},
        {"red.lwo", "Camera"},
    };
    for (const auto& link : links) {
        int child = nodeNamed(link.second);
        ASSERT_GE(child, 0) << link.second;
        int parent = parentOf(child);
        ASSERT_GE(parent, 0) << link.second;
        EXPECT_EQ(model.nodes[size_t(parent)].name, link.first) << link.second;
    }
    for (const char* root : {"red.lwo", "Sun"}) EXPECT_EQ(parentOf(nodeNamed(root)), -1) << root;
    // The meshes sit on the unit-scale nodes (a scale of 2), the null has none.
    const tinygltf::Node& unit = model.nodes[size_t(nodeNamed("red.lwo (unit scale)"))];
    EXPECT_GE(unit.mesh, 0);
    ASSERT_EQ(unit.scale.size(), 3u);
    EXPECT_DOUBLE_EQ(unit.scale[0], 2.0);
    EXPECT_LT(model.nodes[size_t(nodeNamed("Tip"))].mesh, 0);
    EXPECT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.meshes.size(), 2u);
}

// Every object's mesh node, at every sample, where the player's placement
// module puts the object at that moment in the LightWave look (its own load
// of the same scene).
void expectPlacementsMatch(ExportToolTest* test, const Scene& scene, const std::vector<int>& meshNodes,
                           const std::function<Matrix(int, size_t)>& worldAt, const SceneSamples& samples) {
    (void)test;
    size_t object = 0;
    for (int i = 0; i < scene.itemCount; ++i) {
        const SceneItem* item = scene.items[i];
        if (item->kind != kItemObject || item->mesh->isNull || item->mesh->isMorphTarget) continue;
        ASSERT_LT(object, meshNodes.size());
        int node = meshNodes[object++];
        for (size_t k = 0; k < samples.times.size(); ++k) {
            Matrix expected = itemPlacementMatrix(&scene, item, samples.motionTimes[k], kFromPivots);
            Matrix got = worldAt(node, k);
            for (int e = 0; e < 16; ++e)
                ASSERT_NEAR(got.m[e], expected.m[e], 1e-4f * (1 + std::fabs(expected.m[e])))
                    << item->mesh->path.c_str() << " sample " << k << " element " << e;
        }
    }
}

TEST_F(ExportToolTest, SampledPlacementsAgreeWithThePlayersAtEverySample) {
    SKIP_WITHOUT_TESTDATA();
    struct Case {
        std::string scene;
        std::vector<const char*> meshNodes;  // in the scene's object order
    };
    const Case cases[] = {
        {writeChainScene(), {"red.lwo (unit scale)", "green.lwo (unit scale)"}},
        {shared("lws/assimp-LWS/move_xz_spline.lws"), {"simple_cube.lwo (unit scale)"}},
        {writeZoomScene(), {"box.lwo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        exportTo(c.scene, "placed.glb");
        readBack("placed.glb");
        std::vector<int> nodes;
        for (const char* name : c.meshNodes) {
            nodes.push_back(nodeNamed(name));
            ASSERT_GE(nodes.back(), 0) << name;
        }
        TestLoading loading;
        std::unique_ptr<Scene> scene(new Scene());
        ASSERT_EQ(loadScene(scene.get(), c.scene.c_str(), loading.context(nullptr, kLookLightWave)), kOk);
        SceneSamples samples = sceneSamples(*scene);
        std::vector<float> times = sampleTimes();
        ASSERT_EQ(times.size(), samples.times.size());
        for (size_t k = 0; k < times.size(); ++k) ASSERT_FLOAT_EQ(times[k], samples.times[k]);
        expectPlacementsMatch(this, *scene, nodes, [this](int n, size_t k) { return worldAt(n, k); }, samples);
        // The camera's node, undone by the look's view of it, is no move at all.
        int cameraNode = -1;
        for (size_t n = 0; n < model.nodes.size(); ++n)
            if (model.nodes[n].camera == 0) cameraNode = int(n);
        ASSERT_GE(cameraNode, 0);
        const SceneItem* camera = scene->cameraList;
        for (size_t k = 0; k < samples.times.size(); ++k) {
            Camera record = *camera->camera;
            ItemTransform placed = evaluateCamera(&record, camera, scene->unitScale, samples.motionTimes[k]);
            ParentChain chain;
            buildParentChain(&chain, scene.get(), camera, samples.motionTimes[k]);
            Matrix none = multiplyMatrices(cameraViewMatrix(placed, chain, kFromPivots), worldAt(cameraNode, k));
            Matrix identity = identityMatrix();
            for (int e = 0; e < 16; ++e) ASSERT_NEAR(none.m[e], identity.m[e], 1e-4f) << "sample " << k << " element " << e;
        }
        freeScene(scene.get());
        dropImages(&loading.images());
    }
}

// LightWave's axes are left-handed (x right, y up, z forward) and it turns an
// item by bank about its z, then pitch about its x, then heading about y;
// glTF's are right-handed with z towards the viewer. Each case turns one LW
// direction by the angles, worked out by hand, and reads it off the node.
TEST_F(ExportToolTest, TurnsFollowHeadingPitchBankInLightWavesAxes) {
    struct Case {
        Angles angles;   // radians
        float from[3];   // a direction in LightWave's axes
        float to[3];     // where the turned item points it
    };
    const float q = kPi / 2;
    const Case cases[] = {
        {{q, 0, 0}, {0, 0, 1}, {1, 0, 0}},    // heading 90: forward turns right
        {{0, q, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch 90: forward turns down
        {{0, 0, q}, {1, 0, 0}, {0, 1, 0}},    // bank 90: right turns up
        {{q, q, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch first, then heading: still down
        {{q, q, 0}, {1, 0, 0}, {0, 0, -1}},   // right: heading turns it backwards
        {{q, 0, q}, {1, 0, 0}, {0, 1, 0}},    // bank first: right goes up and stays
        {{0, q, q}, {1, 0, 0}, {0, 0, 1}},    // bank up, then pitch tips it forward
    };
    std::vector<Angles> angles;
    for (const Case& c : cases) angles.push_back(c.angles);
    exportTo(writeAnglesScene(angles), "angles.glb");
    readBack("angles.glb");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        int node = nodeNamed("Turn" + std::to_string(i));
        ASSERT_GE(node, 0);
        Matrix m = worldAt(node, 0);
        // Positions: LightWave (i, 2, 3) is glTF (i, 2, -3).
        EXPECT_NEAR(m.m[12], float(i), 1e-5f);
        EXPECT_NEAR(m.m[13], 2.0f, 1e-5f);
        EXPECT_NEAR(m.m[14], -3.0f, 1e-5f);
        const float from[3] = {c.from[0], c.from[1], -c.from[2]};  // to glTF axes
        float to[3];
        for (int a = 0; a < 3; ++a) to[a] = m.m[a] * from[0] + m.m[4 + a] * from[1] + m.m[8 + a] * from[2];
        EXPECT_NEAR(to[0], c.to[0], 1e-5f) << "case " << i;
        EXPECT_NEAR(to[1], c.to[1], 1e-5f) << "case " << i;
        EXPECT_NEAR(-to[2], c.to[2], 1e-5f) << "case " << i;
    }
}

// ---- animation -----------------------------------------------------------------------

TEST_F(ExportToolTest, MorphWeightsBlendAndDissolveFollowTheirKeys) {
    exportTo(writeMorphScene(), "morph.glb");
    readBack("morph.glb");
    std::vector<float> times = sampleTimes();
    ASSERT_EQ(times.size(), 61u);  // 2 s at 30 frames a second, both ends
    auto weightsOf = [&](const std::string& name, size_t* targets) {
        int node = nodeNamed(name);
        EXPECT_GE(node, 0) << name;
        const tinygltf::Mesh& mesh = model.meshes[size_t(model.nodes[size_t(node)].mesh)];
        *targets = mesh.primitives[0].targets.size();
        for (const auto& a : model.animations)
            for (const auto& c : a.channels)
                if (c.target_node == node && c.target_path == "weights")
                    return accessorFloats(glb, a.samplers[size_t(c.sampler)].output);
        return std::vector<float>();
    };
    size_t targets = 0;
    std::vector<float> spike = weightsOf("blob.lwo", &targets);
    ASSERT_EQ(targets, 1u);
    ASSERT_EQ(spike.size(), times.size());
    std::vector<float> blend = weightsOf("narrow.lwo", &targets);
    ASSERT_EQ(targets, 1u);
    ASSERT_EQ(blend.size(), times.size());
    std::vector<float> fade = pointerValues("/materials/2/pbrMetallicRoughness/baseColorFactor");
    ASSERT_EQ(fade.size(), 4 * times.size());
    for (size_t k = 0; k < times.size(); ++k) {
        float t = times[k];
        EXPECT_NEAR(spike[k], envelopeValue(spikeWeight(), t), 1e-5f) << t;
        EXPECT_NEAR(blend[k], envelopeValue(blendAmount(), t), 1e-5f) << t;
        EXPECT_NEAR(fade[4 * k + 3], 1 - envelopeValue(dissolveLevel(), t), 1e-5f) << t;
    }
    // The morph map lifts the blob's top by 1.2 in the target's positions,
    // the blend widens the box to its twin's 1.3.
    const tinygltf::Primitive& top = model.meshes[size_t(model.nodes[size_t(nodeNamed("blob.lwo"))].mesh)].primitives[0];
    std::vector<float> lift = accessorFloats(glb, top.targets[0].at("POSITION"));
    EXPECT_FLOAT_EQ(*std::max_element(lift.begin(), lift.end()), 1.2f);
    const tinygltf::Primitive& side = model.meshes[size_t(model.nodes[size_t(nodeNamed("narrow.lwo"))].mesh)].primitives[0];
    const tinygltf::Accessor& widened = model.accessors[size_t(side.targets[0].at("POSITION"))];
    EXPECT_NEAR(widened.maxValues[0], 0.8, 1e-6);
    // The target object is never drawn: its node holds no mesh.
    EXPECT_LT(model.nodes[size_t(nodeNamed("wide.lwo"))].mesh, 0);
    EXPECT_EQ(model.materials[2].alphaMode, "BLEND");
}

TEST_F(ExportToolTest, CameraZoomIsAnAnimatedFieldOfViewAndConstantChannelsWriteNothing) {
    exportTo(writeZoomScene(), "zoom.glb");
    readBack("zoom.glb");
    std::vector<float> times = sampleTimes();
    std::vector<float> fov = pointerValues("/cameras/0/perspective/yfov");
    ASSERT_EQ(fov.size(), times.size());
    LwsEnvelope zoom = keys(zoomKeys());
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_NEAR(fov[k], 2 * std::atan(1 / envelopeValue(zoom, times[k])), 1e-5f) << times[k];
    ASSERT_EQ(model.cameras.size(), 1u);
    EXPECT_NEAR(model.cameras[0].perspective.aspectRatio, 640.0 / 360.0, 1e-6);
    // Only the box turns: one rotation channel, nothing for the still light,
    // camera and the box's fixed position and scale.
    std::vector<std::string> animated;
    for (const auto& a : model.animations)
        for (const auto& c : a.channels) animated.push_back(model.nodes[size_t(c.target_node)].name + " " + c.target_path);
    EXPECT_EQ(animated, std::vector<std::string>({"box.lwo rotation"}));
}

// ---- meshes, materials, pictures ---------------------------------------------------------

TEST_F(ExportToolTest, TrianglesFaceTheVisibleSideAndMaterialsCarryTheShading) {
    exportTo(writeTexturedScene(), "textured.glb");
    readBack("textured.glb");
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& p = model.meshes[0].primitives[0];
    std::vector<float> positions = accessorFloats(glb, p.attributes.at("POSITION"));
    std::vector<float> normals = accessorFloats(glb, p.attributes.at("NORMAL"));
    const tinygltf::Accessor& ia = model.accessors[size_t(p.indices)];
    ASSERT_EQ(ia.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    const tinygltf::BufferView& view = model.bufferViews[size_t(ia.bufferView)];
    const uint16_t* index = reinterpret_cast<const uint16_t*>(model.buffers[0].data.data() + view.byteOffset + ia.byteOffset);
    ASSERT_EQ(ia.count, 6u);
    // The square's visible side looks at LightWave's -z, glTF's +z: the
    // counter-clockwise side of every triangle and every normal face it.
    for (size_t t = 0; t < 2; ++t) {
        const float* a = &positions[3 * index[3 * t]];
        const float* b = &positions[3 * index[3 * t + 1]];
        const float* c = &positions[3 * index[3 * t + 2]];
        float z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(z, 0.0f) << "triangle " << t;
    }
    for (size_t v = 0; v < normals.size(); v += 3) EXPECT_NEAR(normals[v + 2], 1.0f, 1e-6f);
    const tinygltf::Material& m = model.materials[0];
    EXPECT_EQ(m.name, "Screen");
    EXPECT_GE(m.pbrMetallicRoughness.baseColorTexture.index, 0);
    EXPECT_EQ(m.emissiveTexture.index, m.pbrMetallicRoughness.baseColorTexture.index);
    EXPECT_DOUBLE_EQ(m.pbrMetallicRoughness.baseColorFactor[0], 0.0);  // diffuse 0
    EXPECT_DOUBLE_EQ(m.extensions.at("KHR_materials_emissive_strength").Get("emissiveStrength").GetNumberAsDouble(), 1.0);
    EXPECT_TRUE(m.extensions.count("KHR_materials_specular"));
    EXPECT_FALSE(m.doubleSided);
    EXPECT_EQ(m.alphaMode, "OPAQUE");
    // The texture coordinates put the picture's top row at the square's top.
    std::vector<float> uvs = accessorFloats(glb, p.attributes.at("TEXCOORD_0"));
    for (size_t v = 0; v < positions.size() / 3; ++v) EXPECT_NEAR(uvs[2 * v + 1], positions[3 * v + 1] > 1.0f ? 0.0f : 1.0f, 1e-5f);
}

TEST_F(ExportToolTest, TargaPicturesBecomePngAndJpegFilesStayAsTheyAre) {
    writeTexturedScene();
    Picture photo = blocksPicture();
    writeFile("photo.jpg", writeJpeg(photo, 90));
    LwoObject o;
    o.tags = {"Photo"};
    o.clips = {"photo.jpg"};
    for (Vec3 p : {Vec3{-1, -1, 0}, Vec3{1, -1, 0}, Vec3{1, 1, 0}, Vec3{-1, 1, 0}}) o.points.push_back(p);
    addFacing(o, {0, 1, 2, 3}, Vec3{0, 0, -1});
    LwoSurface s;
    s.name = "Photo";
    LwoImageBlock block;
    block.axis = authoring::Axis::kZ;
    block.size = Vec3{2, 2, 1};
    block.clip = 1;
    s.blocks.push_back(block);
    o.surfaces.push_back(s);
    writeFile("photo.lwo", writeLwo2(o));
    exportTo("screen.lwo", "screen.glb");
    exportTo("photo.lwo", "photo.glb");
    Glb targa, jpeg;
    ASSERT_TRUE(splitGlb(readBytes("screen.glb"), &targa));
    ASSERT_TRUE(splitGlb(readBytes("photo.glb"), &jpeg));
    auto picture = [](const Glb& g) {
        const auto& view = g.json["bufferViews"][g.json["images"][0]["bufferView"].get<size_t>()];
        size_t at = view.value("byteOffset", size_t(0));
        return std::vector<uint8_t>(g.bin.begin() + long(at), g.bin.begin() + long(at + view["byteLength"].get<size_t>()));
    };
    EXPECT_EQ(jpeg.json["images"][0]["mimeType"], "image/jpeg");
    EXPECT_EQ(picture(jpeg), readBytes("photo.jpg"));
    EXPECT_EQ(targa.json["images"][0]["mimeType"], "image/png");
    std::vector<uint8_t> png = picture(targa);
    Image decoded{};
    ASSERT_EQ(decodePng(&decoded, png.data(), png.size()), 0);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 64);
    // Both bottom row first: the PNG holds the Targa's picture exactly.
    std::vector<uint8_t> tga = readBytes("blocks.tga");
    Image original{};
    ASSERT_EQ(decodeTarga(&original, tga.data(), tga.size()), 0);
    EXPECT_EQ(memcmp(decoded.pixels, original.pixels, 64 * 64 * 4), 0);
    EXPECT_TRUE(validates("screen.glb"));
    EXPECT_TRUE(validates("photo.glb"));
}

// ---- what glTF cannot hold, usage --------------------------------------------------------------

TEST_F(ExportToolTest, WhatGltfCannotHoldIsListedOneLineEach) {
    std::string text;
    {
        writeChainScene();
        std::vector<uint8_t> bytes = readBytes("chain.lws");
        text.assign(bytes.begin(), bytes.end());
    }
    writeText("foggy.lws", text + "FogType 2\nSolidBackdrop 0\n");
    exportTo("foggy.lws", "foggy.glb", {"--music", "tune.xm"});
    for (const char* line : {"glTF cannot hold fog: FogType 2\n", "glTF cannot hold backdrop gradient",
                             "glTF cannot hold music: tune.xm"})
        EXPECT_NE(lastErrors.find(line), std::string::npos) << line << " in\n" << lastErrors;
    exportTo("chain.lws", "plain.glb");
    EXPECT_EQ(lastErrors.find("cannot hold"), std::string::npos) << lastErrors;
}

// The LightWave look drawn per pixel lights with every light, linear and
// area lights as point lights: so does the export.
TEST_F(ExportToolTest, EveryLightIsWrittenLinearAndAreaLightsAsPointLights) {
    LwsScene scene = baseScene();  // its distant light first
    for (int i = 0; i < 9; ++i) {
        LwsItem light;
        light.kind = authoring::ItemKind::kLight;
        light.name = "Lamp" + std::to_string(i);
        using Type = authoring::LightType;
        light.lightType = i == 7 ? Type::kLinear : i == 8 ? Type::kArea : Type::kPoint;
        light.channels = restChannels();
        light.channels[0] = constantEnvelope(float(i) - 4);
        scene.items.insert(scene.items.end() - 1, light);  // before the camera
    }
    writeText("lamps.lws", writeLws(scene));
    exportTo("lamps.lws", "lamps.glb");
    readBack("lamps.glb");
    const auto& lights = glb.json["extensions"]["KHR_lights_punctual"]["lights"];
    ASSERT_EQ(lights.size(), 10u);
    EXPECT_EQ(lights[0]["type"], "directional");
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(lights[i]["type"], "point") << lights[i]["name"];
    EXPECT_EQ(lights[8]["name"], "Lamp7");
    EXPECT_EQ(lights[9]["name"], "Lamp8");
    EXPECT_TRUE(validates("lamps.glb"));
}

// Transparency as the LightWave look draws it: a surface that only lets what
// lies behind show through is mixed with it as glTF's alpha blending mixes
// it; one that adds (ADTR) and one whose transparency an envelope keys are
// beyond glTF. A fog type LightWave does not have draws no fog.
TEST_F(ExportToolTest, OnlyAddedOrKeyedTransparencyIsBeyondGltf) {
    using namespace lwo2;
    const Bytes envelope =
        chunk("ENVL", join({Writer().vx(1), subChunk("KEY ", Writer().f4(0).f4(0.2f)),
                            subChunk("SPAN", Writer().id("LINE")), subChunk("KEY ", Writer().f4(2).f4(0.8f)),
                            subChunk("SPAN", Writer().id("LINE"))}));
    std::vector<Point> points;
    std::vector<Face> faces;
    std::vector<PolygonTag> tagsOf;
    for (uint32_t p = 0; p < 3; ++p) {
        float x = 1.5f * float(p) - 1.5f;
        for (Point corner : {Point{x - 0.5f, -0.5f, 0}, Point{x - 0.5f, 0.5f, 0}, Point{x + 0.5f, 0.5f, 0},
                             Point{x + 0.5f, -0.5f, 0}})
            points.push_back(corner);
        faces.push_back({{4 * p, 4 * p + 1, 4 * p + 2, 4 * p + 3}});
        tagsOf.push_back({p, uint16_t(p)});
    }
    writeFile("panes.lwo", form({envelope, tags({"Glass", "Add", "Fade"}), layr(), pnts(points), pols(faces),
                                 ptagSurf(tagsOf), surf("Glass", {colr(1, 0, 0), tran(0.5f)}),
                                 surf("Add", {colr(0, 1, 0), subChunk("ADTR", Writer().f4(1).vx(0))}),
                                 surf("Fade", {colr(0, 0, 1), subChunk("TRAN", Writer().f4(0.5f).vx(1))})}));
    LwsScene scene = baseScene();
    addObject(scene, objectItem("panes.lwo"));
    writeText("panes.lws", writeLws(scene) + "FogType 7\n");
    exportTo("panes.lws", "panes.glb");
    for (const char* line : {"glTF cannot hold additive surface: surface Add of panes.lwo",
                             "glTF cannot hold animated transparency: surface Fade of panes.lwo"})
        EXPECT_NE(lastErrors.find(line), std::string::npos) << line << " in\n" << lastErrors;
    for (const char* line : {"surface Glass", "additive surface: surface Fade", "fog"})
        EXPECT_EQ(lastErrors.find(line), std::string::npos) << line << " in\n" << lastErrors;
}

TEST_F(ExportToolTest, UsageMistakesAndScenesThatDoNotLoad) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"x.lws"}, kExportExitUsage, "no output file"},
        {{"x.lws", "-o", "x.obj"}, kExportExitUsage, "OUT must end in .glb, .gltf or .html"},
        {{"--frobnicate", "-o", "x.glb"}, kExportExitUsage, "unknown option '--frobnicate'"},
        {{"x.lws", "-o"}, kExportExitUsage, "missing value for -o"},
        {{"--archive", "none", "missing.lws", "-o", "x.glb"}, kExportExitFailed, "missing.lws did not load"},
        {{"--archive", "nothing.zlv", "-o", "x.glb"}, kExportExitFailed, "Cannot open archive file (nothing.zlv)"},
    };
    for (const Case& c : cases) {
        ToolRun run = runExport(c.args);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(readBytes("x.glb").empty());
}

}  // namespace
