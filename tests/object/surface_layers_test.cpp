// Texture layers, surface envelopes and vertex colour maps: every blend mode
// stacking two layers over a known colour, blocks read in ordinal order with
// their header, placement and clip, envelopes of a colour and a
// transparency at three times, the vertex colour map VCOL names, and the
// LightWave look's stacked picture where image alpha cuts a shape.
#include <cmath>
#include <map>
#include <string>

#include "base/render_settings.h"
#include "base/status.h"
#include "data/memory.h"
#include "image/image.h"
#include "object_fixture.h"
#include "scene/scene.h"

namespace {

using namespace lwo2;
using objtest::LoadedMesh;

// ---- the maths -----------------------------------------------------------

struct ConstantSample {
    LayerValue value[4];
};

bool constantSampler(const TextureLayer& layer, void* context, LayerValue* value, float* alpha) {
    *value = static_cast<ConstantSample*>(context)->value[layer.clip];
    *alpha = 1.0f;
    return true;
}

float mix(float a, float b, float t) { return a * (1 - t) + b * t; }

TEST(LayerMaths, EveryBlendModeStacksTwoLayersOverAColour) {
    // Two layers over the colour (0.6, 0.4, 0.2): (0.5, 0.25, 0.8) at
    // opacity 0.5, then (0.2, 0.9, 0.4) at opacity 0.75, each computed here
    // the way the mode mixes a value v over u.
    const float base[3] = {0.6f, 0.4f, 0.2f};
    const float first[3] = {0.5f, 0.25f, 0.8f}, second[3] = {0.2f, 0.9f, 0.4f};
    const float a1 = 0.5f, a2 = 0.75f;
    struct Row {
        const char* name;
        int blend;
        float (*over)(float u, float v, float a);
    } rows[] = {
        {"normal", kBlendNormal, [](float u, float v, float a) { return mix(u, v, a); }},
        {"subtractive", kBlendSubtractive, [](float u, float v, float a) { return u - v * a; }},
        {"difference", kBlendDifference,
         [](float u, float v, float a) { return mix(u, std::fabs(u - v), a); }},
        {"multiply", kBlendMultiply, [](float u, float v, float a) { return mix(u, u * v, a); }},
        {"divide", kBlendDivide, [](float u, float v, float a) { return mix(u, u / v, a); }},
        {"displacement", kBlendDisplacement, [](float u, float, float) { return u; }},
        {"additive", kBlendAdditive, [](float u, float v, float a) { return u + v * a; }},
    };
    ConstantSample sample{};
    for (int k = 0; k < 3; ++k) {
        sample.value[0].v[k] = first[k];
        sample.value[1].v[k] = second[k];
    }
    Image picture{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextureLayer layers[2] = {};
        for (int i = 0; i < 2; ++i) {
            layers[i].enabled = 1;
            layers[i].blend = row.blend;
            layers[i].clip = uint32_t(i);
            layers[i].image = &picture;
            layers[i].opacity = i == 0 ? a1 : a2;
        }
        LayerValue under{{base[0], base[1], base[2]}};
        LayerValue got = stackLayers(layers, 2, nullptr, under, 3, constantSampler, &sample);
        for (int k = 0; k < 3; ++k) {
            float expected = row.over(row.over(base[k], first[k], a1), second[k], a2);
            EXPECT_NEAR(got.v[k], expected, 1e-6f) << "component " << k;
        }
    }
}

TEST(LayerMaths, AnAlphaLayerIsTheOpacityOfTheNextAndNegativeInverts) {
    ConstantSample sample{};
    sample.value[0] = LayerValue{{0.5f, 0.5f, 0.5f}};  // alpha layer: luminance 0.5
    sample.value[1] = LayerValue{{1.0f, 0.0f, 0.2f}};
    Image picture{};
    TextureLayer layers[2] = {};
    for (int i = 0; i < 2; ++i) {
        layers[i].enabled = 1;
        layers[i].image = &picture;
        layers[i].clip = uint32_t(i);
        layers[i].opacity = 1.0f;
    }
    layers[0].blend = kBlendAlpha;
    layers[0].opacity = 0.8f;
    layers[1].blend = kBlendNormal;
    LayerValue base{{0.0f, 0.0f, 1.0f}};
    LayerValue got = stackLayers(layers, 2, nullptr, base, 3, constantSampler, &sample);
    const float a = 0.5f * 0.8f;
    EXPECT_NEAR(got.v[0], mix(0.0f, 1.0f, a), 1e-6f);
    EXPECT_NEAR(got.v[2], mix(1.0f, 0.2f, a), 1e-6f);
    // Negative: the layer's value inverted before it mixes; disabled: passed over.
    layers[1].negative = 1;
    got = stackLayers(layers + 1, 1, nullptr, base, 3, constantSampler, &sample);
    EXPECT_NEAR(got.v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(got.v[1], 1.0f, 1e-6f);
    EXPECT_NEAR(got.v[2], 0.8f, 1e-6f);
    layers[1].enabled = 0;
    got = stackLayers(layers + 1, 1, nullptr, base, 3, constantSampler, &sample);
    EXPECT_EQ(got.v[2], 1.0f);
}

// ---- reading -------------------------------------------------------------

// Pictures the fake clip loader decodes, 2 x 1 each by name.
using Pictures = std::map<std::string, std::vector<uint8_t>>;

int pictureLoader(void* user, Image* image, const ImageRequest&) {
    const Pictures& pictures = *static_cast<const Pictures*>(user);
    auto it = pictures.find(image->path.c_str());
    if (it == pictures.end()) return kErrOpen;
    image->width = 2;
    image->height = 1;
    image->bitsPerPixel = 32;
    image->pixels = static_cast<uint8_t*>(trackedAlloc(8));
    memcpy(image->pixels, it->second.data(), 8);
    return kOk;
}

// Objects read with the fixture's look, their clips decoded by the fake
// loader: a picture whose left texel is clear and right texel opaque red
// ("cut.tga"), and a plain grey one.
class SurfaceLayersTest : public objtest::ObjectTest {
  protected:
    void load(LoadedMesh& out, const Bytes& bytes) {
        objtest::newMesh(out, 1.0f, "test.lwo");
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        FileBuffer file = asFileBuffer(exact, "test.lwo");
        LoadContext c = context(objtest::optionsFor(look_));
        c.clipLoader = ClipLoader{pictureLoader, &pictures_};
        listed_ = c.images;
        out.status = readObject(out.mesh, &file, c);
        if (out.status == kOk) out.prepareStatus = prepareMesh(out.mesh, c.render, c.report);
    }
    Pictures pictures_ = {{"cut.tga", {0, 0, 0, 0, 255, 0, 0, 255}},
                          {"grey.tga", {128, 128, 128, 255, 128, 128, 128, 255}}};
    ImageList* listed_ = nullptr;  // the list the reads' pictures join
};

Bytes quad(const std::vector<Bytes>& surface, std::vector<Bytes> more = {}) {
    std::vector<Bytes> chunks = {tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                 pols({Face{{0, 1, 2, 3}}}), ptagSurf({{0, 0}})};
    chunks.insert(chunks.end(), more.begin(), more.end());
    chunks.push_back(surf("A", surface));
    return form(chunks);
}

TEST_F(SurfaceLayersTest, BlocksAreLayersInOrdinalOrderPerChannel) {
    Header late, early, diffuse, procedural;
    late.ordinal = "\x90";
    late.blend = kBlendMultiply;
    late.opacity = 0.25f;
    late.opacityEnvelope = 7;
    early.ordinal = "\x80";
    early.negative = 1;
    early.enabled = 0;
    diffuse.ordinal = "\x70";
    diffuse.channel = "DIFF";
    procedural.kind = "PROC";
    procedural.ordinal = "\x85";
    LoadedMesh mesh;
    load(mesh,
         quad({colr(1, 1, 1), blok({header(late), tmap({2, 3, 4}, {5, 6, 7}), proj(2), axis(1), imag(2)}),
               blok({header(early), proj(5), imag(1), blokVmap("UV")}),
               blok({header(diffuse), proj(0), axis(2), imag(1)}),
               blok({header(procedural), subChunk("FUNC", Writer().s0("Fractal Noise"))})},
              {clipStil(1, "cut.tga"), clipStil(2, "grey.tga"), envl(7, {{0, 0.5f}, {1, 1}})}));
    ASSERT_EQ(mesh.status, kOk);
    const SurfaceLayers* x = mesh->surfaces[0].layers;
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->count, 4);
    const TextureLayer* colour;
    ASSERT_EQ(channelLayers(x, kChannelColor, &colour), 3);
    // Colour: ordinals 80, 85 (procedural), 90 whatever the file order.
    EXPECT_EQ(colour[0].negative, 1);
    EXPECT_EQ(colour[0].enabled, 0);
    EXPECT_EQ(colour[0].projection, kProjectionUv);
    EXPECT_STREQ(colour[0].uvMapName.c_str(), "UV");
    EXPECT_EQ(colour[0].image, &mesh->clips[0]);
    EXPECT_EQ(colour[1].kind, kLayerProcedural);
    EXPECT_STREQ(colour[1].server.c_str(), "Fractal Noise");
    EXPECT_FALSE(layerDrawn(colour[1]));
    EXPECT_EQ(colour[2].blend, kBlendMultiply);
    EXPECT_FLOAT_EQ(colour[2].opacity, 0.25f);
    ASSERT_NE(colour[2].opacityEnvelope, nullptr);
    EXPECT_FLOAT_EQ(evaluateEnvelope(colour[2].opacityEnvelope, 0.5f), 0.75f);
    EXPECT_EQ(colour[2].projection, kProjectionSpherical);  // PROJ 2
    EXPECT_EQ(colour[2].axis, 1);
    EXPECT_FLOAT_EQ(colour[2].size[1], 3);
    EXPECT_FLOAT_EQ(colour[2].center[2], 7);
    EXPECT_EQ(colour[2].image, &mesh->clips[1]);
    const TextureLayer* diffuseLayers;
    ASSERT_EQ(channelLayers(x, kChannelDiffuse, &diffuseLayers), 1);
    EXPECT_EQ(diffuseLayers[0].axis, 2);
    // The original reader's fields stay as they were: the last block's image.
    EXPECT_EQ(mesh->surfaces[0].image, &mesh->clips[0]);
}

TEST_F(SurfaceLayersTest, AnEnvelopedColourAndTransparencyAtThreeTimes) {
    // Red from 0 to 1 over 2 s (linear), transparency 0.2 -> 0.8 over 1..3 s.
    LoadedMesh mesh;
    load(mesh, quad({colrEnvelope(0, 0.5f, 0.5f, 1), valueEnvelope("TRAN", 0.2f, 4)},
                    {envl(1, {{0, 0}, {2, 1}}), envl(2, {{0, 0.5f}}, 1), envl(3, {{0, 0.5f}}, 2),
                     envl(4, {{1, 0.2f}, {3, 0.8f}})}));
    ASSERT_EQ(mesh.status, kOk);
    const Surface& s = mesh->surfaces[0];
    ASSERT_NE(s.layers, nullptr);
    EXPECT_EQ(s.layers->envelopes.color[0], &mesh->envelopes[0].envelope);
    EXPECT_EQ(s.layers->envelopes.color[1], &mesh->envelopes[1].envelope);
    for (float t : {0.5f, 1.5f, 2.5f}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(evaluateSurfaceFrame(mesh.mesh, t), kOk);
        float red = std::fmin(t / 2.0f, 1.0f);
        float transparency = t <= 1 ? 0.2f : 0.2f + (t - 1.0f) / 2.0f * 0.6f;
        EXPECT_NEAR(s.frameColor[0], red, 1e-5f);
        EXPECT_NEAR(s.frameColor[1], 0.5f, 1e-5f);
        EXPECT_NEAR(s.shading.transparency, transparency, 1e-5f);
    }
}

TEST_F(SurfaceLayersTest, TheVertexColourMapVcolNames) {
    LoadedMesh mesh;
    load(mesh, quad({colr(1, 1, 1), vcol(0.5f, "Paint")},
                    {vmapRgb("Other", {{0, 0, 0, 0}}), vmapRgb("Paint", {{1, 1, 0, 0}, {3, 0, 0, 1}})}));
    ASSERT_EQ(mesh.status, kOk);
    ASSERT_EQ(mesh->vertexColorMapCount, 2);
    const VertexColorMap& paint = mesh->vertexColorMaps[1];
    EXPECT_STREQ(paint.name.c_str(), "Paint");
    const float expected[4][3] = {{1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {0, 0, 1}};  // white where silent
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(paint.colors[p * 4 + k], expected[p][k]) << p;
    EXPECT_STREQ(mesh->surfaces[0].layers->vertexColorMap.c_str(), "Paint");
    EXPECT_FLOAT_EQ(mesh->surfaces[0].layers->vertexColorIntensity, 0.5f);
}

// In the LightWave look a picture's alpha cuts its shape out of the layer:
// the surface colour shows where the picture is clear.
TEST_F(SurfaceLayersTest, ImageAlphaCutsAShapeInTheStackedPicture) {
    look_ = kLookLightWave;
    LoadedMesh mesh;
    Header h;
    load(mesh, quad({colr(0, 0, 1), blok({header(h), proj(0), axis(2), imag(1)})}, {clipStil(1, "cut.tga")}));
    ASSERT_EQ(mesh.status, kOk);
    const Surface& s = mesh->surfaces[0];
    ASSERT_NE(s.layers->composite, nullptr);
    EXPECT_EQ(s.image, s.layers->composite);
    const uint8_t* p = s.layers->composite->pixels;
    ASSERT_EQ(s.layers->composite->width, 2);
    const uint8_t left[4] = {0, 0, 255, 255}, right[4] = {255, 0, 0, 255};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p[k], left[k]) << k;
        EXPECT_EQ(p[4 + k], right[k]) << k;
    }
    ASSERT_NE(listed_, nullptr);
    EXPECT_EQ(listed_->head, s.layers->composite);  // uploaded with the other pictures
    // A plain opaque picture is drawn as it is; the original look keeps it too.
    LoadedMesh plain;
    load(plain,
         quad({colr(0, 0, 1), blok({header(h), proj(0), axis(2), imag(1)})}, {clipStil(1, "grey.tga")}));
    EXPECT_EQ(plain->surfaces[0].layers->composite, nullptr);
    EXPECT_EQ(plain->surfaces[0].image, &plain->clips[0]);
}

}  // namespace
