// Mesh preparation: culling, when normals are needed, face and point normals
// (scale, weighting, degenerate and unused points, morph shapes), the
// per-surface triangle lists, the rest copies, and freeMesh.
#include <gtest/gtest.h>

#include <cmath>

#include "base/status.h"
#include "object_fixture.h"

using namespace lwo2;
using namespace objtest;

namespace {

// Each test builds an LWO2 form in memory from the fixture's chunk writers, loads and prepares it
// through load(), and then checks the prepared Mesh. The tests pass only when prepareStatus is 0.
class MeshPreparation : public ObjectTest {};

// Surface A is left at its defaults, and B carries the case's sub-chunks. So side(3), a non-zero
// TRAN, or any morph map is enough to turn the object-wide cullBackFaces off. Only an opaque,
// single-sided B keeps it at 1.
TEST_F(MeshPreparation, CullingIsOffForDoubleSidedTransparentOrMorphingObjects) {
    struct {
        const char* name;
        std::vector<Bytes> surface;
        bool morph;
        int cull;
    } cases[] = {
        {"single-sided and opaque", {side(1), tran(0)}, false, 1},
        {"double-sided", {side(3)}, false, 0},
        {"transparent", {tran(0.5f)}, false, 0},
        {"with a morph map", {}, true, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> chunks = {
            tags({"A", "B"}),    layr(),        pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
            pols({{{0, 1, 2}}}), surf("A", {}), surf("B", c.surface)};
        // The morph map is appended after the SURF chunks. Its single entry moves point 0, so the
        // object has exactly one morph.
        if (c.morph) chunks.push_back(vmapMorf("M", {{0, 0, 0, 1}}));
        LoadedMesh m;
        load(m, form(chunks));
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->cullBackFaces, c.cull);
        // Culling must not touch the transform: scale stays 1 on x and z whatever the case.
        EXPECT_EQ(m->transform.scale[0], 1.0f);
        EXPECT_EQ(m->transform.scale[2], 1.0f);
    }
}

// A morph map and a clip are always present, so whether baseNormals and the morph's normals get
// allocated depends only on the surface. A flat colour needs none; smoothing, a REFL image map and
// a cubic projection (PROJ 3) each do.
TEST_F(MeshPreparation, NormalsOnlyWhenASurfaceNeedsThem) {
    struct {
        const char* name;
        std::vector<Bytes> surface;
        int needs;
    } cases[] = {
        {"flat colour", {colr(1, 1, 1)}, 0},
        {"smooth", {sman(1.0f)}, 1},
        {"reflection block", {blok({imap("REFL"), imag(1)})}, 1},
        {"cubic projection", {blok({imap("COLR"), proj(3), imag(1)})}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m, form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({{{0, 1, 2}}}),
                      ptagSurf({{0, 0}}), vmapMorf("M", {{0, 0, 0, 1}}), clipStil(1, "a.tga"),
                      surf("A", c.surface)}));
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->needsNormals, c.needs);
        // There is one normal per point, allocated even when no surface asks for normals.
        EXPECT_EQ(m->normalCount, 3);
        ASSERT_NE(m->normals, nullptr) << "the normal array always exists";
        EXPECT_EQ(m->baseNormals != nullptr, c.needs == 1);
        EXPECT_EQ(m->morphs[0].normals != nullptr, c.needs == 1);
        // The triangle (0,0,0), (1,0,0), (0,1,0) lies in z = 0 and its cross product is (0, 0, 1).
        // When normals are not needed, both the point normal and the face normal stay zero.
        float expectedZ = c.needs ? 1.0f : 0.0f;
        EXPECT_EQ(m->normals[2], expectedZ);
        EXPECT_EQ(m->triangles[0].normal[2], expectedZ);
    }
}

TEST_F(MeshPreparation, FlatQuadrilateralNormalsHaveTheUnitScaleLength) {
    for (float unitScale : {1.0f, 0.5f}) {
        SCOPED_TRACE(unitScale);
        LoadedMesh m;
        // The fourth argument is the unit scale. With 0.5, every face and point normal of the quad
        // comes out as (0, 0, 0.5) rather than unit length.
        load(m, flatQuad(), true, unitScale);
        ASSERT_EQ(m.prepareStatus, 0);
        ASSERT_EQ(m->triangleCount, 2);
        for (int t = 0; t < 2; ++t) EXPECT_VEC_NEAR(vec3(m->triangles[t].normal, 0), {0, 0, unitScale});
        for (int i = 0; i < 4; ++i) EXPECT_VEC_NEAR(vec3(m->normals, i), {0, 0, unitScale});
    }
}

TEST_F(MeshPreparation, PointNormalIsThePlainAverageOfItsCorners) {
    // Point 0 is a corner of both triangles of the quadrilateral (normal
    // (0, 0, 1)) and of a side triangle (0, 3, 4) standing in the x = 0
    // plane (normal (-1, 0, 0)): the quadrilateral weighs two to one.
    LoadedMesh m;
    load(m, form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}}),
                  pols({{{0, 1, 2, 3}}, {{0, 3, 4}}}), surf("A", {sman(1)})}));
    ASSERT_EQ(m.prepareStatus, 0);
    // The quadrilateral is split into triangles 0 and 1 first, so the side triangle (0, 3, 4) is
    // triangle 2.
    EXPECT_VEC_NEAR(vec3(m->triangles[2].normal, 0), {-1, 0, 0});
    // The sum (0,0,1) + (0,0,1) + (-1,0,0) divided by three corners is left unnormalised, giving
    // (-1/3, 0, 2/3).
    EXPECT_VEC_NEAR(vec3(m->normals, 0), {-1.0f / 3.0f, 0, 2.0f / 3.0f});
    // Point 1 is a corner of the first triangle only.
    EXPECT_VEC_NEAR(vec3(m->normals, 1), {0, 0, 1});
    // Point 3 is in the quad's second triangle (0, 2, 3) and in the side triangle: ((0,0,1) +
    // (-1,0,0)) / 2.
    EXPECT_VEC_NEAR(vec3(m->normals, 3), {-0.5f, 0, 0.5f});
}

TEST_F(MeshPreparation, DegenerateTrianglesCountAndUnusedPointsStayZero) {
    // Polygon 1 is a two-point polygon: triangle (1, 1, 2), a zero normal that
    // counts twice at point 1 and once at point 2. Point 4 is used by nothing.
    LoadedMesh m;
    load(m, form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5}}),
                  pols({{{0, 1, 2}}, {{1, 2}}}), surf("A", {sman(1)})}));
    ASSERT_EQ(m.prepareStatus, 0);
    EXPECT_VEC_NEAR(vec3(m->triangles[1].normal, 0), {0, 0, 0});
    // Point 0 appears only in triangle 0, so it keeps that triangle's full normal.
    EXPECT_VEC_NEAR(vec3(m->normals, 0), {0, 0, 1});
    // Point 1 gets (0,0,1) plus two zeros from the degenerate triangle, divided by 3 corners.
    // Point 2 gets one of each, divided by 2.
    EXPECT_VEC_NEAR(vec3(m->normals, 1), {0, 0, 1.0f / 3.0f});
    EXPECT_VEC_NEAR(vec3(m->normals, 2), {0, 0, 0.5f});
    EXPECT_VEC_NEAR(vec3(m->normals, 4), {0, 0, 0});
}

TEST_F(MeshPreparation, MorphNormalsDescribeTheFullyDisplacedShape) {
    // Lifting point 2 of the quad by file z = -1 (stored +1) tilts the
    // second triangle; the morph normal set is that shape's absolute normals.
    LoadedMesh m;
    load(m, form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                  pols({{{0, 1, 2}}}), vmapMorf("Up", {{2, 0, 0, -1}}), surf("Skin", {sman(1)})}));
    ASSERT_EQ(m.prepareStatus, 0);
    // Triangle (0,0,0), (1,0,0), (1,1,1): normal (0,-1,1)/sqrt2.
    const float h = 0.70710678f;
    // (1,1,1) - (0,0,0) crossed with (1,0,0) - (0,0,0) gives (0, 1, -1) up to sign. The morph
    // normal is (0, -h, h). Point 3 is used by no triangle, so its morph normal stays zero.
    EXPECT_VEC_NEAR(vec3(m->morphs[0].normals, 0), {0, -h, h});
    EXPECT_VEC_NEAR(vec3(m->morphs[0].normals, 3), {0, 0, 0});
    // The base normals are unchanged and displaced face normals are not kept.
    EXPECT_VEC_NEAR(vec3(m->normals, 0), {0, 0, 1});
    EXPECT_VEC_NEAR(vec3(m->triangles[0].normal, 0), {0, 0, 1});
}

TEST_F(MeshPreparation, SurfaceTriangleListsKeepMeshOrder) {
    LoadedMesh m;
    // No SURF chunk is written, so the three surfaces come from the tag table alone.
    load(m, form({tags({"A", "B", "Unused"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                  pols({{{0, 1, 2}}, {{0, 1, 2, 3}}, {{3, 2, 1}}, {{1}}}),
                  ptagSurf({{0, 1}, {1, 0}, {2, 1}, {3, 0}})}));
    ASSERT_EQ(m.prepareStatus, 0);
    const Surface& a = m->surfaces[0];
    const Surface& b = m->surfaces[1];
    ASSERT_EQ(a.triangleCount, 3);
    EXPECT_EQ(tri(a.indices, 0), (std::vector<uint32_t>{0, 1, 2}));
    // The quad is fanned from its first corner: (0,1,2) then (0,2,3).
    EXPECT_EQ(tri(a.indices, 1), (std::vector<uint32_t>{0, 2, 3}));
    // The one-point polygon 3 becomes the degenerate triangle (1, 1, 1).
    EXPECT_EQ(tri(a.indices, 2), (std::vector<uint32_t>{1, 1, 1}));
    ASSERT_EQ(b.triangleCount, 2);
    EXPECT_EQ(tri(b.indices, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(tri(b.indices, 1), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(m->surfaces[2].triangleCount, 0);
    // A surface with no triangles still gets one planar UV per point (4 here).
    EXPECT_EQ(m->surfaces[2].planarUvCount, 4);
    EXPECT_NE(m->surfaces[2].planarUvs, nullptr);
    // Every triangle has a valid tag, so the lists together hold all of them.
    EXPECT_EQ(a.triangleCount + b.triangleCount, m->triangleCount);
}

TEST_F(MeshPreparation, TrianglesWhoseTagNamesNoSurfaceAreLeftOut) {
    LoadedMesh m;
    load(m, form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                  pols({{{0, 1, 2}}, {{2, 1, 0}}}), ptagSurf({{1, 7}}), surf("A", {sman(1)})}));
    ASSERT_EQ(m.prepareStatus, 0);
    // Point 0's normal is zero because (0,0,1) from polygon 0 and (0,0,-1) from the reversed
    // polygon 1 cancel. This shows the left-out triangle still counted.
    EXPECT_EQ(m->surfaces[0].triangleCount, 1);
    EXPECT_TRUE(said("Warning : test.lwo has 1 triangles without a surface, not drawn !"));
    // It still shares its normal at its points, as every triangle does.
    EXPECT_VEC_NEAR(vec3(m->normals, 0), {0, 0, 0});
}

TEST_F(MeshPreparation, RestCopiesMatchThePreparedArrays) {
    LoadedMesh m;
    load(m, flatQuad());
    ASSERT_EQ(m.prepareStatus, 0);
    // The rest copies must be separate buffers, so that deforming points or normals leaves them
    // intact.
    ASSERT_NE(m->basePoints, m->points);
    ASSERT_NE(m->baseNormals, m->normals);
    // The flat quad has 4 points: 12 floats in each array.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m->basePoints[i], m->points[i]);
        EXPECT_EQ(m->baseNormals[i], m->normals[i]);
    }
}

TEST_F(MeshPreparation, FreeMeshReleasesEveryArray) {
    // A null mesh is refused with kErrMissing rather than ignored.
    EXPECT_EQ(freeMesh(nullptr), kErrMissing);
    size_t before = trackedBlockCount();
    {
        LoadedMesh empty;
        newMesh(empty, 1.0f, "null object");
        empty->isNull = 1;
        EXPECT_EQ(freeMesh(empty.mesh), 0);
        // A null object holds no arrays, so after freeMesh only its record is still tracked.
        // LoadedMesh releases that record at the end of the scope.
        EXPECT_EQ(trackedBlockCount(), before + 1) << "only the record itself";
    }
    EXPECT_EQ(trackedBlockCount(), before);
    {
        LoadedMesh m;
        load(m, form({tags({"A", "B"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({{{0, 1, 2}}}),
                      vmapMorf("M", {{0, 0, 0, 1}}), vmapTxuv("UV", {{0, 1, 1}}),
                      vmadTxuv("UV", {{0, 0, 1, 1}}), clipStil(1, "a.tga"),
                      surf("A", {sman(1), blok({imap("COLR"), proj(5), blokVmap("UV"), imag(1)})}),
                      surf("B", {blok({imap("COLR"), proj(1), imag(1)})})}));
        ASSERT_EQ(m.prepareStatus, 0);
        // Surface A's block uses the UV map with a VMAD, so a per-surface uvMap was built and
        // freeMesh has it to release too.
        ASSERT_NE(m->surfaces[0].uvMap, nullptr);
        EXPECT_EQ(freeMesh(m.mesh), 0);
        // Released pointers are set to null. That is what lets the second freeMesh call below
        // return 0 without touching freed memory.
        EXPECT_EQ(m->points, nullptr);
        EXPECT_EQ(m->surfaces, nullptr);
        EXPECT_EQ(m->morphs[0].deltas, nullptr);
        EXPECT_EQ(m->uvMaps[0].pointUvs, nullptr);
        EXPECT_EQ(m->pointCount, 3) << "counts are left as they are";
        // What is left: the record and its clip table (owned by the image list).
        EXPECT_EQ(trackedBlockCount(), before + 2);
        EXPECT_EQ(freeMesh(m.mesh), 0) << "a second call finds nothing to release";
    }
    EXPECT_EQ(trackedBlockCount(), before);
}

}  // namespace
