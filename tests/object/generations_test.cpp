// Objects of the other LightWave generations and subpatch surfaces: LWOB and
// LWO3 files written here (the shared files lack detail polygons, SUBD
// polygons, two material nodes side by side ...), a Catmull-Clark cube
// checked against the rules computed by hand, where subpatches are drawn in
// each look, and cut or damaged files of every generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/status.h"
#include "object_fixture.h"
#include "support/lwo_generations_builder.h"

using namespace objtest;

namespace {

// Wraps the bytes as a buffer named test.lwo and runs the outline pass on it. A nonzero result
// only fails the expectation; the outline filled so far is still returned, so callers can go on
// checking it.
ObjectOutline outlineOf(lwo2::Bytes bytes) {
    FileBuffer file = lwo2::asFileBuffer(bytes, "test.lwo");
    ObjectOutline outline;
    EXPECT_EQ(outlineObject(&file, &outline), 0);
    return outline;
}

// True only when `line` matches one entry of skippedProperties exactly. A partial match does not
// count, so callers must pass the whole sentence, such as "Glass: colour texture (Fractal Noise)".
bool lists(const ObjectOutline& outline, const std::string& line) {
    const auto& s = outline.skippedProperties;
    return std::find(s.begin(), s.end(), line) != s.end();
}

class Generations : public ObjectTest {};

// ---- LWOB ----

lwo2::Bytes lwobHullAndGlass(std::vector<lwo2::Bytes> glassTexture) {
    using namespace lwob;
    // Glass always starts with a blue colour and its flag word; each test's texture sub-chunks are
    // appended after them. That keeps blue as the colour a test can expect when the texture is
    // dropped.
    std::vector<lwo2::Bytes> glass = {colr(0, 0, 255), flag(512)};
    glass.insert(glass.end(), glassTexture.begin(), glassTexture.end());
    // LWOB surfaces are numbered from 1 in POLS: Hull is 1 and Glass is 2. The tests expect them
    // as surfaces 0 and 1 of the mesh.
    return form({srfs({"Hull", "Glass"}),
                 pnts({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}}),
                 // A quadrilateral of Hull with one detail polygon (a Glass
                 // triangle), then a Glass triangle of its own.
                 pols({{{0, 1, 2, 3}, 1, 1}, {{1, 4, 5}, 2}, {{2, 5, 3}, 2}}),
                 surf("Hull", {colr(255, 128, 0), flag(4 | 256), u2Chunk("DIFF", 128), f4Chunk("VDIF", 0.75f),
                               u2Chunk("GLOS", 64), u2Chunk("SPEC", 64)}),
                 surf("Glass", glass)});
}

// Reads the hull-and-glass object with a planar image texture and checks geometry, triangulation
// and the shading values taken from LWOB sub-chunks.
TEST_F(Generations, LwobPolygonsDetailsAndSurfaces) {
    using namespace lwob;
    LoadedMesh m;
    read(m,
         lwobHullAndGlass({text("CTEX", "Planar Image Map"), u2Chunk("TFLG", 2), vector("TSIZ", 2, 3, 4),
                           vector("TCTR", 1, 0, 0), text("TIMG", "images/glass.tga")}),
         optionsFor(kLookOriginal));
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.prepareStatus, 0);
    EXPECT_EQ(m->pointCount, 6);
    // Point 0 is written as (0, 0, 1) and expected as (0, 0, -1), so the reader negates z.
    EXPECT_VEC_NEAR(vec3(m->points, 0), {0, 0, -1});
    ASSERT_EQ(m->polygonCount, 3);
    // Three polygons give four triangles: the quadrilateral splits into two, and each of the two
    // Glass triangles stays one.
    ASSERT_EQ(m->triangleCount, 4);
    EXPECT_EQ(m->polygons[0].surface, 0);
    EXPECT_EQ(m->polygons[1].surface, 1) << "the detail polygon is read as a polygon of its own";
    EXPECT_EQ(m->polygons[2].surface, 1);
    const Triangle& t = m->triangles[1];
    // Triangle 1 is the quadrilateral's second half. Splitting 0-1-2-3 from corner 0 gives (0, 1,
    // 2) and then (0, 2, 3).
    EXPECT_EQ(std::vector<int>({t.polygon, t.a, t.b, t.c}), std::vector<int>({0, 0, 2, 3}));
    const Surface& hull = m->surfaces[0];
    EXPECT_EQ(std::vector<int>(hull.color, hull.color + 3), std::vector<int>({255, 128, 0}));
    EXPECT_EQ(hull.smoothing, 1);
    EXPECT_NEAR(hull.shading.smoothingAngle, 1.5620696f, 1e-6f) << "89.5 degrees without SMAN";
    EXPECT_EQ(hull.doubleSided, 1);
    EXPECT_FLOAT_EQ(hull.shading.diffuse, 0.75f) << "VDIF wins over DIFF";
    // SPEC 64 is expected as 0.25, which is 64 out of 256.
    EXPECT_FLOAT_EQ(hull.shading.specular, 0.25f);
    EXPECT_NEAR(hull.shading.glossiness, 0.4f, 1e-6f) << "exponent 64 draws as glossiness 0.4";
    EXPECT_EQ(hull.transparent, 0);
    const Surface& glass = m->surfaces[1];
    EXPECT_EQ(glass.transparent, 1) << "additive surfaces take the additive pass";
    EXPECT_EQ(glass.projection, kProjectionPlanar);
    EXPECT_EQ(glass.axis, 1);
    EXPECT_VEC_NEAR(vec3(glass.textureSize, 0), {2, 3, 4});
    EXPECT_VEC_NEAR(vec3(glass.textureCenter, 0), {1, 0, 0});
    // The image must be the mesh's first clip, the one made from TIMG.
    EXPECT_EQ(glass.image, &m->clips[0]);
    // The TIMG path "images/glass.tga" is loaded as "images\glass.tga": forward slashes become
    // backslashes in clip names.
    ASSERT_EQ(loadedClipNames(), std::vector<std::string>({"images\\glass.tga"}));
}

// Each case hands Glass a texture that is not drawn: a procedural colour texture, a bump image, or
// an image map naming "(none)". In every case the surface stays untextured and blue, and no clip
// is loaded.
TEST_F(Generations, LwobTexturesThatCannotBeShownLeaveTheColour) {
    using namespace lwob;
    struct {
        std::vector<lwo2::Bytes> texture;
        const char* skipped;
    } cases[] = {
        {{text("CTEX", "Fractal Noise"), u2Chunk("TFLG", 4)}, "Glass: colour texture (Fractal Noise)"},
        {{text("BTEX", "Planar Image Map"), text("TIMG", "bump.tga")},
         "Glass: bump texture (Planar Image Map)"},
        {{text("CTEX", "Planar Image Map"), text("TIMG", "(none)")}, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.skipped ? c.skipped : "(none)");
        // loadedClipNames accumulates across reads, so it is cleared before each case's emptiness
        // check.
        loadedClipNames().clear();
        LoadedMesh m;
        lwo2::Bytes bytes = lwobHullAndGlass(c.texture);
        read(m, bytes, optionsFor(kLookOriginal));
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m->surfaces[1].textured, 0);
        EXPECT_EQ(m->surfaces[1].color[2], 255);
        EXPECT_TRUE(loadedClipNames().empty());
        ObjectOutline outline = outlineOf(bytes);
        EXPECT_EQ(outline.format, "LWOB");
        // The "(none)" case has a null sentence; there it is only checked that nothing is loaded,
        // not what the outline lists.
        if (c.skipped) {
            EXPECT_TRUE(lists(outline, c.skipped));
        }
    }
}

// With clip loading made to fail, the same file is refused with kErrImage by default. With
// keep-going and a report it loads, and the surface is left untextured.
TEST_F(Generations, LwobPictureThatCannotBeReadRefusesUnlessKeepGoing) {
    using namespace lwob;
    useFailingClips();
    lwo2::Bytes bytes =
        lwobHullAndGlass({text("CTEX", "Cylindrical Image Map"), text("TIMG", "C:\\Users\\x\\IMAGE2.jpg")});
    LoadedMesh refused;
    read(refused, bytes, optionsFor(kLookOriginal));
    EXPECT_EQ(refused.status, kErrImage);
    Report report;
    LoadedMesh kept;
    // The second argument turns keep-going on; the subpatch level is left at its default.
    read(kept, bytes, optionsFor(kLookOriginal, true, kDefaultSubpatchLevel, &report));
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(kept->surfaces[1].textured, 0);
    EXPECT_EQ(kept->surfaces[1].projection, kProjectionNone);
    EXPECT_EQ(kept->surfaces[1].smoothing, 1) << "drawn untextured and lit, as LWO2";
}

// ---- LWO3 ----

lwo2::Bytes lwo3Quad(const std::vector<lwo2::Bytes>& surfaceItems, std::vector<lwo2::Bytes> more = {}) {
    using namespace lwo2;
    // One quad tagged Skin, carrying a UV map "Main" whose point 2 sits at (1, 1). Extra chunks
    // from `more` go before the LWO3 surface, which always comes last.
    std::vector<Bytes> chunks = {tags({"Skin"}),
                                 layr(),
                                 pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                 vmapTxuv("Main", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}),
                                 pols({{{0, 1, 2, 3}}}),
                                 ptagSurf({{0, 0}})};
    chunks.insert(chunks.end(), more.begin(), more.end());
    chunks.push_back(lwo3::surf("Skin", surfaceItems));
    return lwo3::file(chunks);
}

// Builds a Surface node and two materials side by side, and wires only the material named by
// `wired` into the Surface's Material input.
lwo2::Bytes twoMaterials(const char* wired) {
    using namespace lwo3;
    Bytes principled =
        material("Principled BSDF", "Principled BSDF (1)",
                 {entry("Color", {1, 0, 0}), entry("Roughness", {0.25}), entry("Sheen", {0.5})});
    Bytes standard =
        material("Standard", "Standard (1)",
                 {entry("Color", {0, 1, 0}), entry("Diffuse", {0.8}), entry("Specular", {0.3}),
                  entry("Glossiness", {0.6}), entry("Luminosity", {0.1}), entry("Transparency", {0})});
    return lwo3Quad(
        {nods({node("Surface", "Surface", {}), principled, standard}, {{"Surface", "Material", wired}})});
}

// Only the wired material may feed the surface. Standard gives green, diffuse 0.8 and glossiness
// 0.6. Principled gives red and glossiness 0.75, which is 1 - 0.25 roughness, with no diffuse
// given. Its Sheen is listed as skipped.
TEST_F(Generations, Lwo3OnlyTheWiredMaterialCounts) {
    struct {
        const char* wired;
        std::vector<int> color;
        float diffuse, glossiness;
        bool sheenListed;
    } cases[] = {
        {"Standard (1)", {0, 255, 0}, 0.8f, 0.6f, false},
        {"Principled BSDF (1)", {255, 0, 0}, 1.0f, 0.75f, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.wired);
        LoadedMesh m;
        read(m, twoMaterials(c.wired), optionsFor(kLookLightWave));
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.prepareStatus, 0);
        const Surface& s = m->surfaces[0];
        EXPECT_EQ(std::vector<int>(s.color, s.color + 3), c.color);
        // When no diffuse is given the test compares 1.0 instead. The Principled case therefore
        // passes only if diffuseGiven stays 0.
        EXPECT_FLOAT_EQ(s.shading.diffuseGiven ? s.shading.diffuse : 1.0f, c.diffuse);
        EXPECT_FLOAT_EQ(s.shading.glossiness, c.glossiness) << "glossiness, or 1 - roughness";
        EXPECT_EQ(s.shading.glossinessGiven, 1);
        EXPECT_EQ(s.transparent, 0);
        ObjectOutline outline = outlineOf(twoMaterials(c.wired));
        EXPECT_EQ(outline.format, "LWO3");
        // Sheen must appear among the skipped properties exactly when the Principled material is
        // wired, and never when Standard is.
        EXPECT_EQ(lists(outline, "Skin: Sheen"), c.sheenListed);
    }
}

// Two ways of putting a picture into Color: an image block on the material's Color entry that
// refers to clip 1, or an Image node wired into Color. Both must give a UV-projected texture on
// map "Main".
TEST_F(Generations, Lwo3ColourTextureFromAnImageBlockOrAnImageNode) {
    using namespace lwo3;
    Bytes inBlock =
        lwo3Quad({nods({node("Surface", "Surface", {}),
                        material("Standard", "Standard (1)",
                                 {texturedEntry("Color", {0.5, 0.5, 0.5}, blok("txtr", 5, 1, "Main"))})},
                       {{"Surface", "Material", "Standard (1)"}})},
                 {clip(1, "Images/block.tga")});
    Bytes inNode = lwo3Quad({nods(
        {node("Surface", "Surface", {}),
         material("Principled BSDF", "Principled BSDF (1)", {entry("Color", {1, 1, 1})}),
         imageNode("Image (1)", "Images/node.png", "Main")},
        {{"Surface", "Material", "Principled BSDF (1)"}, {"Principled BSDF (1)", "Color", "Image (1)"}})});
    struct {
        const char* name;
        Bytes bytes;
        const char* picture;
    } cases[] = {{"image block in Color", inBlock, "Images\\block.tga"},
                 {"Image node wired into Color", inNode, "Images\\node.png"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadedClipNames().clear();
        LoadedMesh m;
        read(m, c.bytes, optionsFor(kLookOriginal));
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.prepareStatus, 0);
        const Surface& s = m->surfaces[0];
        EXPECT_EQ(s.textured, 1);
        EXPECT_EQ(s.projection, kProjectionUv);
        EXPECT_STREQ(s.uvMapName.c_str(), "Main");
        ASSERT_NE(s.image, nullptr);
        EXPECT_EQ(loadedClipNames(), std::vector<std::string>({c.picture}));
        ASSERT_NE(s.uvMap, nullptr);
        // UV point 2 was written as (1, 1), so this checks that the map the surface links to is
        // the one from VMAP "Main".
        EXPECT_VEC_NEAR(vec2(s.uvMap->uvs, 2), {1, 1});
    }
}

TEST_F(Generations, Lwo3ClassicSubChunksAndLayers) {
    using namespace lwo2;
    // Wraps an LWO2-style sub-chunk body as an LWO3 surface item, to check that classic items
    // inside an LWO3 SURF are still read.
    auto classic = [](const char* id, const Bytes& body) { return lwo3::item(id, body); };
    Bytes surface = lwo3::surf("Skin", {classic("COLR", Writer().f4(1).f4(0.5f).f4(0).vx(0)),
                                        classic("SMAN", Writer().f4(0.5f)), classic("SIDE", Writer().u2(3))});
    Bytes file = lwo3::file({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
                             pols({{{0, 1, 2}}}), ptagSurf({{0, 0}}), surface});
    LoadedMesh c;
    read(c, file, optionsFor(kLookOriginal));
    ASSERT_EQ(c.status, 0);
    const Surface& s = c->surfaces[0];
    // COLR 1, 0.5, 0 becomes 255, 127, 0: 0.5 x 255 = 127.5, which is expected as 127.
    EXPECT_EQ(std::vector<int>(s.color, s.color + 3), std::vector<int>({255, 127, 0}));
    EXPECT_EQ(s.smoothing, 1);
    // SMAN is read as 0.5 as written, with no conversion from degrees.
    EXPECT_FLOAT_EQ(s.shading.smoothingAngle, 0.5f);
    EXPECT_EQ(s.doubleSided, 1);

    // A LAYR body with layer number n, flags 0, pivot (0, pivotY, 0) and the name "L".
    auto layer = [](uint32_t n, float pivotY) {
        return chunk("LAYR", Writer().u2(n).u2(0).f4(0).f4(pivotY).f4(0).s0("L"));
    };
    Bytes layered =
        lwo3::file({tags({"Skin"}), layer(0, 0), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), pols({{{0, 1, 2}}}),
                    ptagSurf({{0, 0}}), layer(1, 2.5f), pnts({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}),
                    pols({{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), surface});
    // Without keep-going, two layers are refused with kErrLayers.
    LoadedMesh refused;
    read(refused, layered, optionsFor(kLookOriginal));
    EXPECT_EQ(refused.status, kErrLayers);
    LoadedMesh second;
    // readInto is called directly so that mesh->layer can be set to 2 before reading. With
    // keep-going that picks LAYR number 1, the four-point quad, together with its pivot.
    newMesh(second, 1.0f, "test.lwo");
    second->layer = 2;
    std::vector<uint8_t> exact(layered.begin(), layered.end());
    FileBuffer buffer = lwo2::asFileBuffer(exact);
    ASSERT_EQ(readInto(second.mesh, &buffer, optionsFor(kLookOriginal, true)), 0);
    EXPECT_EQ(second->pointCount, 4);
    EXPECT_EQ(second->layerPicked, 1);
    EXPECT_VEC_NEAR(vec3(second->layerPivot, 0), {0, 2.5f, 0});
}

TEST_F(Generations, ObjectsWithNothingToDrawAreRefusedWithASentence) {
    using namespace lwo2;
    // Two cages with nothing to draw: two one-point polygons, then two two-point lines. Both must
    // be refused with kErrNoPolygons, and the report's last line must be the error sentence.
    for (std::vector<Face> faces : {std::vector<Face>{{{0}}, {{1}}}, std::vector<Face>{{{0, 1}}, {{1, 2}}}}) {
        Report report;
        LoadedMesh m;
        read(m, lwo3::file({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), pols(faces)}),
             optionsFor(kLookOriginal, false, 3, &report));
        EXPECT_EQ(m.status, kErrNoPolygons);
        ASSERT_FALSE(report.lines.empty());
        EXPECT_STREQ(report.lines.back().text.c_str(),
                     "Error : test.lwo has no polygon to draw, only points or lines !");
    }
}

// ---- subpatches ----

const std::vector<lwo2::Point> kCube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each face lists its corners in an order chosen so that the six faces close the cube.
const std::vector<lwo2::Face> kCubeFaces = {{{0, 3, 2, 1}}, {{4, 5, 6, 7}}, {{0, 1, 5, 4}},
                                            {{3, 7, 6, 2}}, {{0, 4, 7, 3}}, {{1, 2, 6, 5}}};

// Writes the cube with its polygons typed `type` (PTCH, SUBD), optional VMAP chunks placed before
// POLS, and one PTAG tagging all six faces as Skin. For LWO3 the trailing LWO2 SURF is replaced by
// an empty LWO3 one.
lwo2::Bytes subpatchCube(const char* generation, const char* type, std::vector<lwo2::Bytes> maps = {}) {
    using namespace lwo2;
    std::vector<Bytes> chunks = {tags({"Skin"}), layr(), pnts(kCube)};
    chunks.insert(chunks.end(), maps.begin(), maps.end());
    chunks.push_back(polsOfType(type, kCubeFaces));
    chunks.push_back(ptagSurf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    chunks.push_back(surf("Skin", {colr(1, 1, 1)}));
    if (std::string(generation) == "LWO3") chunks.back() = lwo3::surf("Skin", {});
    return formOfType(generation, chunks);
}

// Copies the points from index `from` on, skipping the cage. It rounds each coordinate to the
// nearest 1/3600 and sorts them, so the comparison ignores order and float noise. 3600 is a
// multiple of both 9 and 4, so 5/9 and 3/4 survive the rounding as the same float the expected
// list computes.
std::vector<std::array<float, 3>> sortedPoints(const Mesh* m, int from) {
    std::vector<std::array<float, 3>> out;
    for (int i = from; i < m->pointCount; ++i)
        out.push_back({m->points[i * 3], m->points[i * 3 + 1], m->points[i * 3 + 2]});
    for (auto& p : out)
        for (float& v : p) v = std::round(v * 3600.0f) / 3600.0f;  // ninths and quarters exactly
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Generations, CubeCageAtLevelOneFollowsCatmullClarkByHand) {
    // Face points are the face centres; an edge point averages the edge's
    // ends with its two face points: (3/4, 3/4, 0); a corner of valence 3
    // moves to (F + 2R) / 3 with F the average face point (1/3 each) and R
    // the average edge midpoint (2/3 each): 5/9.
    std::vector<std::array<float, 3>> expected;
    // Bits 0, 1 and 2 of s choose the sign of x, y and z, giving the eight moved corners at (±5/9,
    // ±5/9, ±5/9).
    for (int s = 0; s < 8; ++s)
        expected.push_back(
            {s & 1 ? 5.f / 9 : -5.f / 9, s & 2 ? 5.f / 9 : -5.f / 9, s & 4 ? 5.f / 9 : -5.f / 9});
    // Twelve edge points, two coordinates at ±3/4 and one at 0, then the six face points at ±1 on
    // one axis: 8 + 12 + 6 = 26.
    for (float a : {-0.75f, 0.75f})
        for (float b : {-0.75f, 0.75f}) {
            expected.push_back({a, b, 0});
            expected.push_back({a, 0, b});
            expected.push_back({0, a, b});
        }
    for (float a : {-1.f, 1.f}) {
        expected.push_back({a, 0, 0});
        expected.push_back({0, a, 0});
        expected.push_back({0, 0, a});
    }
    for (auto& p : expected)
        for (float& v : p) v = std::round(v * 3600.0f) / 3600.0f;
    std::sort(expected.begin(), expected.end());
    // The same cage must refine identically as LWO2 PTCH and as LWO3 SUBD polygons.
    for (auto [generation, type] : {std::pair{"LWO2", "PTCH"}, std::pair{"LWO3", "SUBD"}}) {
        SCOPED_TRACE(std::string(generation) + " " + type);
        LoadedMesh m;
        read(m, subpatchCube(generation, type), optionsFor(kLookLightWave, false, 1));
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->pointCount, 8 + 26) << "the cage's points, then 8 + 12 + 6 refined vertices";
        // The 6 cage polygons stay first; level 1 adds 6 x 4 = 24 quads, which draw as 48
        // triangles.
        EXPECT_EQ(m->polygonCount, 6 + 24);
        EXPECT_EQ(m->triangleCount, 48);
        EXPECT_EQ(m->polygons[0].triangleCount, 0) << "the cage polygon itself is not drawn";
        EXPECT_EQ(m->surfaces[0].triangleCount, 48);
        EXPECT_EQ(sortedPoints(m.mesh, 8), expected);
    }
}

// On this closed quad cube a level-n refinement has F = 6 x 4^n faces and F + 2 vertices. Level 2
// gives 96 + 2 = 98 points and 192 triangles; level 3 gives 386 and 768. Level 9 gives the level-4
// counts, so levels above 4 refine no further.
TEST_F(Generations, SubpatchLevelSetsTheRefinement) {
    struct {
        int level;
        int points, triangles;
    } cases[] = {
        {0, 8 + 8, 12}, {2, 8 + 98, 192}, {3, 8 + 386, 768}, {4, 8 + 1538, 3072}, {9, 8 + 1538, 3072}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.level);
        LoadedMesh m;
        read(m, subpatchCube("LWO2", "SUBD"), optionsFor(kLookLightWave, false, c.level), false);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m->pointCount, c.points);
        EXPECT_EQ(m->triangleCount, c.triangles);
    }
}

TEST_F(Generations, CageTooLargeForTheLevelIsRefinedLessWithAWarning) {
    // A grid of 129 x 64 quads: 256 faces each at level 4 passes the cap of
    // 2^21 refined faces, 64 each at level 3 stays below it. Only the
    // lowered level is ever refined.
    using namespace lwo2;
    const uint32_t across = 129, down = 64;
    std::vector<Point> points;
    for (uint32_t y = 0; y <= down; ++y)
        for (uint32_t x = 0; x <= across; ++x) points.push_back({float(x), float(y), 0});
    std::vector<Face> quads;
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            // Rows hold across + 1 = 130 points. Each quad takes its corner, the next point, and
            // the two points above them, one row later.
            uint32_t corner = y * (across + 1) + x;
            quads.push_back({{corner, corner + 1, corner + across + 2, corner + across + 1}});
        }
    Bytes grid = form({tags({"Skin"}), layr(), pnts(points), polsOfType("SUBD", quads), ptagSurf({{0, 0}}),
                       surf("Skin", {colr(1, 1, 1)})});
    Report report;
    LoadedMesh m;
    read(m, grid, optionsFor(kLookLightWave, false, 4, &report), false);
    ASSERT_EQ(m.status, 0);
    // 129 x 64 = 8256 quads. At level 4 that makes 8256 x 256 = 2,113,536 faces, above 2^21 =
    // 2,097,152. At level 3 it makes 528,384, so the level-3 count of 8256 x 64 x 2 triangles is
    // expected.
    EXPECT_EQ(m->triangleCount, int64_t(quads.size()) * 64 * 2) << "level 3: 64 quadrilaterals per cage quad";
    // Lowering the level must log exactly one line, the warning, and nothing else.
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_STREQ(report.lines[0].text.c_str(),
                 "Warning : test.lwo has too many subpatches for level 4, level 3 is used !");
}

// A cube of subpatches and a triangle of FACE polygons far from it, in
// either chunk order, against the looks and --keep-going.
lwo2::Bytes mixedObject(bool faceLast) {
    using namespace lwo2;
    // The triangle's points follow the eight cube points, so its FACE polygon uses indices 8, 9
    // and 10.
    std::vector<Point> points = kCube;
    points.insert(points.end(), {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}});
    Bytes patches =
        join({polsOfType("PTCH", kCubeFaces), ptagSurf({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}})});
    Bytes faces = join({pols({{{8, 9, 10}}}), ptagSurf({{0, 0}})});
    return form({tags({"Plain", "Patch"}), layr(), pnts(points), faceLast ? patches : faces,
                 faceLast ? faces : patches, surf("Plain", {colr(1, 0, 0)}), surf("Patch", {colr(0, 0, 1)})});
}

TEST_F(Generations, SubpatchesAreDrawnInTheLightWaveLookOrWhereKeepGoingWouldPlayARefusal) {
    using namespace lwo2;
    // Without keep-going, the original look refuses subpatch-only objects, and mixed ones whose
    // subpatch chunk comes last, with status -21. When the FACE chunk is last it draws only the
    // triangle. 768 matches the level-3 count above, so the default options refine the cube three
    // times.
    Bytes only = form({tags({"Patch"}), layr(), pnts(kCube), polsOfType("PTCH", kCubeFaces),
                       ptagSurf({{0, 0}}), surf("Patch", {colr(0, 0, 1)})});
    struct {
        const char* name;
        Bytes bytes;
        RenderLook look;
        bool keepGoing;
        int status;
        int triangles;  // 1 for the FACE triangle, 768 per subdivided cube
    } cases[] = {
        {"subpatches only, original", only, kLookOriginal, false, -21, 0},
        {"subpatches only, original, keep going", only, kLookOriginal, true, 0, 768},
        {"subpatches only, LightWave", only, kLookLightWave, false, 0, 768},
        {"faces last, original", mixedObject(true), kLookOriginal, false, 0, 1},
        {"faces last, original, keep going", mixedObject(true), kLookOriginal, true, 0, 1},
        {"faces last, LightWave", mixedObject(true), kLookLightWave, false, 0, 769},
        {"subpatches last, original", mixedObject(false), kLookOriginal, false, -21, 0},
        {"subpatches last, original, keep going", mixedObject(false), kLookOriginal, true, 0, 769},
        {"subpatches last, LightWave", mixedObject(false), kLookLightWave, false, 0, 769},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        read(m, c.bytes, optionsFor(c.look, c.keepGoing));
        ASSERT_EQ(m.status, c.status);
        if (c.status != 0) continue;
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->triangleCount, c.triangles);
        // Only in the 769-triangle cases are both chunks drawn, so only there can the split
        // between the two surfaces be checked.
        if (c.triangles == 769) {
            // Each chunk's PTAG names its own polygons.
            EXPECT_EQ(m->surfaces[0].triangleCount, 1);
            EXPECT_EQ(m->surfaces[1].triangleCount, 768);
        }
    }
}

TEST_F(Generations, MorphsAndUvsOfSubpatchesAreRefinedWithThem) {
    using namespace lwo2;
    // Refinement is linear: the refined morph at weight 1 is the refinement
    // of the displaced cage.
    Bytes morphed = subpatchCube("LWO2", "SUBD", {vmapMorf("Push", {{6, 0.5f, 0.25f, 1}})});
    std::vector<Point> displaced = kCube;
    // Cage point 6 is (1, 1, 1); adding the morph offset (0.5, 0.25, 1) gives the displaced (1.5,
    // 1.25, 2).
    displaced[6] = {1.5f, 1.25f, 2};
    Bytes moved = form({tags({"Skin"}), layr(), pnts(displaced), polsOfType("SUBD", kCubeFaces),
                        ptagSurf({{0, 0}}), surf("Skin", {colr(1, 1, 1)})});
    LoadedMesh a, b;
    read(a, morphed, optionsFor(kLookLightWave, false, 2));
    read(b, moved, optionsFor(kLookLightWave, false, 2));
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    ASSERT_EQ(a->pointCount, b->pointCount);
    setMorphWeight(a.mesh, "Push", 1.0f);
    applyMorphs(a.mesh);
    // Only the refined points from index 8 on are compared.
    for (int i = 8; i < a->pointCount; ++i) EXPECT_VEC_NEAR(vec3(a->points, i), vec3(b->points, i));

    // A UV seam: polygon 1 gives point 4 other coordinates than its neighbours.
    std::vector<UvPoint> uvs;
    // Each cage point i gets UV (i/8, 0.5). The VMAD then gives point 4 on polygon 1 (4-5-6-7) the
    // coordinates (0.9, 0.9), which opens a seam.
    for (uint32_t i = 0; i < 8; ++i) uvs.push_back({i, float(i) / 8, 0.5f});
    Bytes seamed =
        form({tags({"Skin"}), clipStil(1, "skin.tga"), layr(), pnts(kCube), vmapTxuv("Main", uvs),
              polsOfType("SUBD", kCubeFaces), ptagSurf({{0, 0}}), vmadTxuv("Main", {{4, 1, 0.9f, 0.9f}}),
              surf("Skin", {colr(1, 1, 1), blok({imap(), proj(5), blokVmap("Main"), imag(1)})})});
    LoadedMesh s;
    read(s, seamed, optionsFor(kLookLightWave, false, 1));
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.prepareStatus, 0);
    const UvMap& map = s->uvMaps[0];
    ASSERT_EQ(map.pointCount, s->pointCount);
    ASSERT_NE(map.pointUvs, nullptr);
    EXPECT_GT(map.vmadCount, 0) << "refined corners on the seam keep their own coordinates";
    // Cage polygons are 0 to 5, so every VMAD entry must name a refined polygon, index 6 or above.
    for (int i = 0; i < map.vmadCount; ++i)
        EXPECT_GE(map.vmadEntries[i].polygon, 6) << "refined polygons only";
    // The refined vertex of cage point 4 sits on the seam: polygon 1's
    // corners there carry 0.9, its other polygons' 0.5.
    bool seamCorner = false;
    for (int i = 0; i < map.vmadCount; ++i) seamCorner = seamCorner || map.vmadEntries[i].v == 0.9f;
    bool pointSide = false;
    for (int i = 8; i < s->pointCount; ++i) pointSide = pointSide || map.pointUvs[i].v == 0.5f;
    // The test accepts either record of the seam: a corner entry carrying 0.9, or a refined point
    // keeping the shared 0.5.
    EXPECT_TRUE(seamCorner || pointSide);
    ASSERT_NE(s->surfaces[0].uvMap, nullptr);
    EXPECT_GT(s->surfaces[0].uvMap->vertexCount, s->pointCount) << "the seam duplicates vertices";
}

// ---- damaged files ----

TEST_F(Generations, CutAndCorruptedFilesOfEveryGenerationAreRefusedCleanly) {
    using namespace lwob;
    // One file per generation and feature: LWOB with a texture, LWO3 with material nodes, an LWO3
    // subpatch cube with a morph, and the mixed LWO2 object.
    std::vector<lwo2::Bytes> files = {
        lwobHullAndGlass({text("CTEX", "Planar Image Map"), u2Chunk("TFLG", 2), text("TIMG", "g.tga")}),
        twoMaterials("Standard (1)"),
        subpatchCube("LWO3", "SUBD", {lwo2::vmapMorf("Push", {{6, 0.5f, 0.25f, 1}})}),
        mixedObject(false),
    };
    for (size_t f = 0; f < files.size(); ++f) {
        const lwo2::Bytes& whole = files[f];
        // Every third length from 0 up to the whole file, checking only that a file that does read
        // also prepares.
        for (size_t cut = 0; cut < whole.size(); cut += 3) {
            SCOPED_TRACE("file " + std::to_string(f) + " cut at " + std::to_string(cut));
            LoadedMesh m;
            read(m, lwo2::Bytes(whole.begin(), whole.begin() + long(cut)),
                 optionsFor(kLookLightWave, true, 1));
            if (m.status == 0) {
                EXPECT_EQ(m.prepareStatus, 0);
            }
        }
        // Starting at byte 12 keeps the FORM header (ID, size and type) intact. Each pass XORs one
        // byte with a nonzero value, so the byte always changes. Reading and outlining assert
        // nothing; the loop passes if both return.
        for (size_t at = 12; at < whole.size(); at += 5) {
            lwo2::Bytes damaged = whole;
            damaged[at] ^= 0xA5;
            LoadedMesh m;
            read(m, damaged, optionsFor(kLookLightWave, true, 1));
            FileBuffer file = lwo2::asFileBuffer(damaged);
            ObjectOutline outline;
            outlineObject(&file, &outline);
        }
    }
}

}  // namespace
