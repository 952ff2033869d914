// Texture coordinates of every projection with hand-worked values, the
// expanded vertex sets (duplicates, their positions and normals), and the
// rule that every surface drawn from an expanded set owns its set.
#include <gtest/gtest.h>

#include <cmath>

#include "object_fixture.h"

using namespace lwo2;
using namespace objtest;

namespace {

// Adds nothing to ObjectTest, so every test here runs with that fixture's own setup and helpers.
class TextureCoordinates : public ObjectTest {};

// One surface "S" over `faces`, textured from clip 1 by a block of
// `projection` (the file's PROJ value) with `size` and a zero centre.
Bytes textured(std::vector<Point> points, std::vector<Face> faces, uint32_t projection, uint32_t axisValue,
               Point size, std::vector<Bytes> surfaceExtra = {}) {
    // The surface holds one block first: a colour image map with the given size and a zero centre,
    // the asked projection and axis, and image 1, which is the clip that clipStil(1, ...) adds
    // below.
    std::vector<Bytes> surface = {
        blok({imap("COLR"), tmap(size, {0, 0, 0}), proj(projection), axis(axisValue), imag(1)})};
    // Extra subchunks such as sman(1) go after the block, so the block stays the surface's first.
    surface.insert(surface.end(), surfaceExtra.begin(), surfaceExtra.end());
    // Only one tag and one surface are written, and the tests read that surface as m->surfaces[0].
    return form({tags({"S"}), layr(), pnts(points), pols(faces), clipStil(1, "map.tga"), surf("S", surface)});
}

// These are the values written into the file's PROJ subchunk; the loaded surface reports its own
// constants, such as kProjectionPlanar and kProjectionFront.
constexpr uint32_t kPlanar = 0, kCylindrical = 1, kSpherical = 2, kCubic = 3, kFront = 4, kUv = 5;

// With size 2 and a zero centre the pairs follow pu = 0.5 + x / 2, pv = 0.5 + y / 2 and pw = 0.5 -
// z / 2 on stored coordinates. For Y, file (0.5, 0, 1) is stored as (0.5, 0, -1), which gives (pu,
// pw) = (0.75, 1.0).
TEST_F(TextureCoordinates, PlanarPairsPerAxis) {
    struct {
        const char* name;
        uint32_t axis;
        Point filePoint;
        std::vector<float> uv;
    } cases[] = {
        {"Z, (1, 1, 0)", 2, {1, 1, 0}, {1.0f, 1.0f}},
        {"Z, (-1, -1, 0)", 2, {-1, -1, 0}, {0.0f, 0.0f}},
        // Stored (0, 0, -1): pw = 0.5 - (-1 / 2) = 1.0.
        {"X, file z = 1", 0, {0, 0, 1}, {1.0f, 0.5f}},
        {"Y, file (0.5, 0, 1)", 1, {0.5f, 0, 1}, {0.75f, 1.0f}},
    };
    // Each case loads a fresh mesh, and SCOPED_TRACE adds the case name to any failure inside the
    // loop.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        // Only point 0 is checked; the other two points sit at the origin.
        load(m, textured({c.filePoint, {0, 0, 0}, {0, 0, 0}}, {{{0, 1, 2}}}, kPlanar, c.axis, {2, 2, 2}));
        ASSERT_EQ(m.prepareStatus, 0);
        const Surface& s = m->surfaces[0];
        EXPECT_EQ(s.projection, kProjectionPlanar);
        EXPECT_EQ(s.uvMap, nullptr) << "planar surfaces draw from the mesh points";
        EXPECT_VEC_NEAR(vec2(s.planarUvs, 0), c.uv);
    }
}

// Axis 7 is none of X (0), Y (1) or Z (2). The load still succeeds, and point 0 keeps (0, 0) where
// the Z axis would have given (1, 1).
TEST_F(TextureCoordinates, PlanarWithAnAxisOutOfRangeStoresNothing) {
    LoadedMesh m;
    load(m, textured({{1, 1, 0}, {0, 0, 0}, {0, 0, 0}}, {{{0, 1, 2}}}, kPlanar, 7, {2, 2, 2}));
    ASSERT_EQ(m.prepareStatus, 0);
    EXPECT_VEC_NEAR(vec2(m->surfaces[0].planarUvs, 0), {0, 0});
}

// Size 1 throughout. Under the Y axis, each case with x = z = 0 gives u = 1.0. The cylindrical v
// there tracks 0.5 + y and is raised by one only when it is negative, so y = 2.75 keeps 3.25.
TEST_F(TextureCoordinates, CylindricalAndSphericalWorkedExamples) {
    struct {
        const char* name;
        uint32_t projection, axis;
        Point filePoint;
        std::vector<float> uv;
    } cases[] = {
        // theta = angle(-1, 0) = pi / 2.
        {"cylindrical Y at (1, 0, 0)", kCylindrical, 1, {1, 0, 0}, {0.75f, 0.5f}},
        // v = -0.5 + 1 after one whole turn is added.
        {"cylindrical Y at (0, -1, 0)", kCylindrical, 1, {0, -1, 0}, {1.0f, 0.5f}},
        {"cylindrical Y at (0, 2.75, 0): v above 1 stays", kCylindrical, 1, {0, 2.75f, 0}, {1.0f, 3.25f}},
        // A = C = 0, B = -1.
        {"spherical Y at (0, 1, 0)", kSpherical, 1, {0, 1, 0}, {1.0f, 1.0f}},
        {"spherical Y at the centre", kSpherical, 1, {0, 0, 0}, {1.0f, 0.5f}},
        // A = -1, C = 0: longitude = angle(-1, 0) = pi / 2, latitude 0.
        {"spherical Z at (1, 0, 0)", kSpherical, 2, {1, 0, 0}, {0.75f, 0.5f}},
        // One point off every axis, so a swapped or negated term shows on
        // every axis: stored (1, 2, -0.25), cylindrical dz = 0.25,
        // spherical dz = -0.25.
        // X: theta = angle(0.25, -2), t = 1.
        {"cylindrical X at (1, 2, 0.25)", kCylindrical, 0, {1, 2, 0.25f}, {0.4802083f, 1.5f}},
        // Y: theta = angle(-1, 0.25), t = 2.
        {"cylindrical Y at (1, 2, 0.25)", kCylindrical, 1, {1, 2, 0.25f}, {0.7889896f, 2.5f}},
        // Z: theta = angle(-1, -2), t = 0.25.
        {"cylindrical Z at (1, 2, 0.25)", kCylindrical, 2, {1, 2, 0.25f}, {0.5737918f, 0.75f}},
        // X: A = 0.25, B = -1, C = -2.
        {"spherical X at (1, 2, 0.25)", kSpherical, 0, {1, 2, 0.25f}, {0.4802083f, 0.6465989f}},
        // Y: A = -1, B = -2, C = 0.25.
        {"spherical Y at (1, 2, 0.25)", kSpherical, 1, {1, 2, 0.25f}, {0.7889896f, 0.8485220f}},
        // Z: A = -1, B = -0.25, C = -2.
        {"spherical Z at (1, 2, 0.25)", kSpherical, 2, {1, 2, 0.25f}, {0.5737918f, 0.5354409f}},
    };
    // Points (5, 5, 5) and (6, 6, 6) only complete the triangle; only point 0's pair is compared.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m,
             textured({c.filePoint, {5, 5, 5}, {6, 6, 6}}, {{{0, 1, 2}}}, c.projection, c.axis, {1, 1, 1}));
        ASSERT_EQ(m.prepareStatus, 0);
        // Cylindrical and spherical coordinates go into a UvMap set attached to the surface, not
        // into planarUvs, so a null set ends the case before the read.
        const UvMap* set = m->surfaces[0].uvMap;
        ASSERT_NE(set, nullptr);
        EXPECT_VEC_NEAR(vec2(set->uvs, 0), c.uv);
    }
}

// Cubic uses the planar pair of the axis on which each triangle's normal is largest. In "facing
// -X" the stored third point (0, 0, -1) gives pw = 0.5 - (-1) / 4 = 0.75 and pv = 0.5 + 0 / 2 =
// 0.5. In "45 degrees between X and Z", (1, 0, -1) gives pu = 0.5 + 1 / 1 = 1.5.
TEST_F(TextureCoordinates, CubicUsesTheDominantAxisOfEachTriangle) {
    // Size (1, 2, 4) tells the pairs apart. Stored z is the file's negated.
    struct {
        const char* name;
        std::vector<Point> filePoints;
        std::vector<float> uvOfThird;
    } cases[] = {
        // Normal (-1, 0, 0): the X pair (pw, pv) of stored (0, 0, -1).
        {"facing -X", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.75f, 0.5f}},
        // Normal (-1, 0, -1): |Nx| = |Nz| goes to Z, (pu, pv) of (1, 0, -1).
        {"45 degrees between X and Z", {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}}, {1.5f, 0.5f}},
        // Normal (1, 1, 0): |Nx| = |Ny| goes to X, (pw, pv) of (1, -1, 0).
        {"45 degrees between X and Y", {{0, 0, 0}, {0, 0, -1}, {1, -1, 0}}, {0.5f, 0.0f}},
        // Normal (0, 1, 0) (a floor): the Y pair (pu, pw) of (1, 0, 0).
        {"facing Y", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {1.5f, 0.5f}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        // Axis 1 is passed in every case, yet "facing -X" gets the X pair, so the triangle's
        // normal decides and not the block's axis.
        load(m, textured(c.filePoints, {{{0, 1, 2}}}, kCubic, 1, {1, 2, 4}));
        ASSERT_EQ(m.prepareStatus, 0);
        // Cubic projection sets needsNormals on the mesh, because each triangle's pair depends on
        // its normal.
        EXPECT_EQ(m->needsNormals, 1);
        ASSERT_NE(m->surfaces[0].uvMap, nullptr);
        EXPECT_VEC_NEAR(vec2(m->surfaces[0].uvMap->uvs, 2), c.uvOfThird);
    }
}

// The quad is drawn as triangles (0, 1, 2) and (0, 2, 3). The second triangle takes copies of its
// two shared corners, 4 for point 0 and 5 for point 2, so the set holds 4 points plus 2 copies: 6
// vertices and 6 pairs.
TEST_F(TextureCoordinates, CylindricalQuadrilateralGrowsByTwo) {
    LoadedMesh m;
    load(m, textured({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 3}}}, kCylindrical, 1,
                     {1, 1, 1}, {sman(1)}));
    ASSERT_EQ(m.prepareStatus, 0);
    const Surface& s = m->surfaces[0];
    const UvMap* set = s.uvMap;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pointCount, 4);
    EXPECT_EQ(set->vertexCount, 6);
    EXPECT_EQ(set->uvCount, 6);
    EXPECT_EQ(tri(s.indices, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(tri(s.indices, 1), (std::vector<uint32_t>{4, 5, 3}));
    // Each copy sits where its source point does.
    EXPECT_VEC_NEAR(vec3(set->positions, 4), vec3(m->points, 0));
    EXPECT_VEC_NEAR(vec3(set->positions, 5), vec3(m->points, 2));
    // Duplicates carry the normal of the point they copy.
    EXPECT_VEC_NEAR(vec3(set->normals, 4), vec3(m->normals, 0));
    // The quad lies flat at z = 0, so the expected normal runs along Z.
    EXPECT_VEC_NEAR(vec3(set->normals, 5), {0, 0, 1});
    // The copy also carries its source's pair, so the extra vertices here change no coordinate.
    EXPECT_VEC_NEAR(vec2(set->uvs, 4), vec2(set->uvs, 0));
}

// The VMAD entry sets point 0 of polygon 0 to (0.9, 0.8), over the VMAP's (0.1, 0.1). Both
// triangles (0, 1, 2) and (0, 2, 3) use point 0, so each gets its own copy, 4 and 5, and the set
// grows from 4 to 6.
TEST_F(TextureCoordinates, UvDuplicatesFromPerPolygonEntries) {
    LoadedMesh m;
    load(m, form({tags({"S"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                  vmapTxuv("Main", {{0, 0.1f, 0.1f}, {1, 0.2f, 0.2f}, {2, 0.3f, 0.3f}, {3, 0.4f, 0.4f}}),
                  pols({{{0, 1, 2, 3}}}), vmadTxuv("Main", {{0, 0, 0.9f, 0.8f}}), clipStil(1, "map.tga"),
                  surf("S", {blok({imap("COLR"), proj(kUv), blokVmap("Main"), imag(1)})})}));
    ASSERT_EQ(m.prepareStatus, 0);
    const Surface& s = m->surfaces[0];
    const UvMap* set = s.uvMap;
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set, &m->uvMaps[0]) << "the surface draws from a set of its own";
    EXPECT_EQ(set->vertexCount, 6);
    EXPECT_EQ(tri(s.indices, 0), (std::vector<uint32_t>{4, 1, 2}));
    EXPECT_EQ(tri(s.indices, 1), (std::vector<uint32_t>{5, 2, 3}));
    EXPECT_VEC_NEAR(vec2(set->uvs, 4), {0.9f, 0.8f});
    EXPECT_VEC_NEAR(vec2(set->uvs, 5), {0.9f, 0.8f});
    // Points without a per-polygon entry keep their VMAP pairs and their own indices: 1 stays
    // (0.2, 0.2) and 3 stays (0.4, 0.4).
    EXPECT_VEC_NEAR(vec2(set->uvs, 1), {0.2f, 0.2f});
    EXPECT_VEC_NEAR(vec2(set->uvs, 3), {0.4f, 0.4f});
    EXPECT_VEC_NEAR(vec3(set->positions, 5), vec3(m->points, 0));
}

// Through the PTAG pairs, polygon 0 (1, 2, 3, 0) belongs to A and polygon 1 (1, 4, 5, 2) to B.
// Each set holds all 6 points plus 2 copies of point 1, one per triangle, so 8 vertices. A's
// copies take 0.25 and B's take 0.75.
TEST_F(TextureCoordinates, SurfacesSharingOneMapEachKeepTheirOwnDuplicates) {
    // Two quadrilaterals on two surfaces, both drawn from the map "Main" and
    // both with a per-polygon entry at their shared point 1.
    Bytes block = blok({imap("COLR"), proj(kUv), blokVmap("Main"), imag(1)});
    LoadedMesh m;
    load(m, form({tags({"A", "B"}), layr(),
                  pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}),
                  vmapTxuv("Main", {}), pols({{{1, 2, 3, 0}}, {{1, 4, 5, 2}}}), ptagSurf({{0, 0}, {1, 1}}),
                  vmadTxuv("Main", {{1, 0, 0.25f, 0.25f}, {1, 1, 0.75f, 0.75f}}), clipStil(1, "map.tga"),
                  surf("A", {block}), surf("B", {block})}));
    ASSERT_EQ(m.prepareStatus, 0);
    const Surface& a = m->surfaces[0];
    const Surface& b = m->surfaces[1];
    ASSERT_NE(a.uvMap, nullptr);
    ASSERT_NE(b.uvMap, nullptr);
    EXPECT_NE(a.uvMap, b.uvMap);
    EXPECT_EQ(a.uvMap->vertexCount, 8);
    EXPECT_EQ(b.uvMap->vertexCount, 8);
    // A's first triangle (1, 2, 3) has point 1 replaced by copy 6; B's second triangle (1, 5, 2)
    // has it replaced by copy 7.
    EXPECT_EQ(tri(a.indices, 0), (std::vector<uint32_t>{6, 2, 3}));
    EXPECT_EQ(tri(b.indices, 1), (std::vector<uint32_t>{7, 5, 2}));
    EXPECT_VEC_NEAR(vec2(a.uvMap->uvs, 6), {0.25f, 0.25f});
    EXPECT_VEC_NEAR(vec2(a.uvMap->uvs, 7), {0.25f, 0.25f});
    EXPECT_VEC_NEAR(vec2(b.uvMap->uvs, 6), {0.75f, 0.75f});
    EXPECT_VEC_NEAR(vec2(b.uvMap->uvs, 7), {0.75f, 0.75f});
}

// Both surfaces use one spherical block, and polygon 1 (0, 2, 1) is tagged to B. Each surface gets
// its own 3-vertex set with no copies. Point 0 at (0, 1, 0) gives (1, 1), the same pair as the
// spherical Y case at the top.
TEST_F(TextureCoordinates, GeneratedProjectionsOfTwoSurfacesDoNotShareASet) {
    Bytes block = blok({imap("COLR"), tmap({1, 1, 1}, {0, 0, 0}), proj(kSpherical), axis(1), imag(1)});
    LoadedMesh m;
    load(m, form({tags({"A", "B"}), layr(), pnts({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}),
                  pols({{{0, 1, 2}}, {{0, 2, 1}}}), ptagSurf({{1, 1}}), clipStil(1, "map.tga"),
                  surf("A", {block}), surf("B", {block})}));
    ASSERT_EQ(m.prepareStatus, 0);
    const UvMap* a = m->surfaces[0].uvMap;
    const UvMap* b = m->surfaces[1].uvMap;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->vertexCount, 3);
    EXPECT_EQ(b->vertexCount, 3);
    EXPECT_EQ(tri(m->surfaces[1].indices, 0), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_VEC_NEAR(vec2(b->uvs, 0), {1.0f, 1.0f});
    // uvMapCount counts only maps read from the file, and this file has none.
    EXPECT_EQ(m->uvMapCount, 0);
    EXPECT_TRUE(m->uvMaps[0].name.empty()) << "generated sets take no UV slot";
}

// Front projection keeps planarUvs at zero for all three points and attaches no set.
TEST_F(TextureCoordinates, FrontProjectionAndUnnamedUvMapsGiveZeroCoordinates) {
    LoadedMesh front;
    load(front, textured({{1, 1, 0}, {2, 0, 0}, {0, 3, 0}}, {{{0, 1, 2}}}, kFront, 2, {1, 1, 1}));
    ASSERT_EQ(front.prepareStatus, 0);
    EXPECT_EQ(front->surfaces[0].projection, kProjectionFront);
    EXPECT_EQ(front->surfaces[0].uvMap, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_VEC_NEAR(vec2(front->surfaces[0].planarUvs, i), {0, 0});

    LoadedMesh unnamed;
    // The block names "Missing", which no VMAP has, so the "Main" map's (1, 1) at point 0 must not
    // appear. A set is still made, and every pair in it is zero.
    load(unnamed, form({tags({"S"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                        vmapTxuv("Main", {{0, 1, 1}}), pols({{{0, 1, 2}}}), clipStil(1, "map.tga"),
                        surf("S", {blok({imap("COLR"), proj(kUv), blokVmap("Missing"), imag(1)})})}));
    ASSERT_EQ(unnamed.prepareStatus, 0);
    const UvMap* set = unnamed->surfaces[0].uvMap;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->vertexCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_VEC_NEAR(vec2(set->uvs, i), {0, 0});
}

// A zero size on every axis must still give finite values in all uvCount pairs, read as 2 floats
// each.
TEST_F(TextureCoordinates, ZeroTextureSizeKeepsCoordinatesFinite) {
    LoadedMesh m;
    load(m, textured({{1, 1, 1}, {2, 0, 0}, {0, 3, 0}}, {{{0, 1, 2}}}, kCylindrical, 0, {0, 0, 0}));
    ASSERT_EQ(m.prepareStatus, 0);
    const UvMap* set = m->surfaces[0].uvMap;
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < set->uvCount * 2; ++i) EXPECT_TRUE(std::isfinite(set->uvs[i])) << i;
}

}  // namespace
