// Damaged object files: indices outside their tables, lengths running past
// their parents, misplaced point lists, strings without terminators, more maps
// than a mesh holds, over-long names, empty polygons, bad clip indices and
// repeated polygon chunks. Each is either skipped with a log line or refused;
// none may read or write outside a buffer (run under ASan/UBSan). The last
// tests read every truncation and many byte flips of a full object.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/status.h"
#include "base/render_settings.h"
#include "object_fixture.h"

using namespace lwo2;
using namespace objtest;

namespace {

// Adds readDamaged, which loads any bytes and, when both load and prepare succeed, checks that
// every prepared index stays inside its table.
class DamagedObject : public ObjectTest {
  protected:
    void readDamaged(const Bytes& bytes);
};

// Four points, indices 0 to 3, so any polygon that names point 4 is out of range.
const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST_F(DamagedObject, PolygonPointsOutOfRangeSkipThePolygon) {
    LoadedMesh m;
    // The second polygon names point 4 and is skipped. It keeps its slot with no triangles, so the
    // quad at index 2 starts at triangle 1 and the total is 1 + 2 = 3.
    load(m, form({tags({"A"}), layr(), pnts(kSquare), pols({{{0, 1, 2}}, {{0, 4, 2}}, {{3, 2, 1, 0}}})}));
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.prepareStatus, 0);
    EXPECT_TRUE(said("Warning : test.lwo has 1 polygons with points out of range, skipped !"));
    EXPECT_EQ(m->polygonCount, 3) << "polygon numbers stay those of the file";
    EXPECT_EQ(m->polygons[1].triangleCount, 0);
    EXPECT_EQ(m->polygons[2].firstTriangle, 1);
    EXPECT_EQ(m->triangleCount, 3);
    EXPECT_EQ(m->surfaces[0].triangleCount, 3);
}

TEST_F(DamagedObject, MapEntriesOutOfRangeAreSkipped) {
    LoadedMesh m;
    load(m,
         form({tags({"A"}), layr(), pnts(kSquare),
               vmapMorf("M", {{4, 1, 1, 1}, {70000, 1, 1, 1}, {1, 0, 2, 0}}),
               vmapTxuv("UV", {{9, 1, 1}, {3, 0.5f, 0.5f}}), pols({{{0, 1, 2, 3}}}),
               vmadTxuv("UV", {{8, 0, 1, 1}, {0, 3, 1, 1}, {2, 0, 0.25f, 0.75f}}), ptagSurf({{5, 0}, {0, 0}}),
               clipStil(1, "a.tga"), surf("A", {blok({imap("COLR"), proj(5), blokVmap("UV"), imag(1)})})}));
    // The morph entries for points 4 and 70000 and the UV entry for point 9 are dropped. The VMAD
    // entries for point 8 and for polygon 3 are dropped, which is the count of 2 in the log, and
    // the tag for polygon 5 is dropped too.
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.prepareStatus, 0);
    ASSERT_NE(m->morphs[0].deltas, nullptr);
    ASSERT_NE(m->uvMaps[0].pointUvs, nullptr);
    EXPECT_VEC_NEAR(vec3(m->morphs[0].deltas, 1), {0, 2, 0});
    EXPECT_EQ(m->uvMaps[0].pointUvs[3].u, 0.5f);
    ASSERT_EQ(m->uvMaps[0].vmadCount, 1);
    EXPECT_EQ(m->uvMaps[0].vmadEntries[0].point, 2);
    EXPECT_TRUE(said("Warning : test.lwo has 2 polygon UVs out of range, skipped !"));
    EXPECT_TRUE(said("Warning : test.lwo has 1 polygon tags out of range, skipped !"));
    ASSERT_NE(m->surfaces[0].uvMap, nullptr);
    EXPECT_EQ(m->surfaces[0].uvMap->vertexCount, 6) << "point 2 is a corner of both triangles of polygon 0";
}

TEST_F(DamagedObject, LengthsRunningPastTheirParent) {
    // In every case the declared length overruns the bytes that are really there. Loading must
    // still succeed and keep the one triangle it could read.
    struct {
        const char* name;
        Bytes bytes;
        int status;
    } cases[] = {
        // The last chunk claims 1000 bytes; what is there is read.
        {"chunk past the file",
         join({form({tags({"A"}), layr(), pnts(kSquare)}),
               Writer().id("POLS").u4(1000).id("FACE").u2(3).vx(0).vx(1).vx(2)}),
         0},
        {"surface sub-chunk past its chunk",
         form({tags({"A"}), layr(), pnts(kSquare), pols({{{0, 1, 2}}}),
               chunk("SURF", Writer().s0("A").s0("").id("COLR").u2(400).f4(1).f4(1))}),
         0},
        {"block sub-chunk past its block",
         form({tags({"A"}), layr(), pnts(kSquare), pols({{{0, 1, 2}}}), clipStil(1, "a.tga"),
               surf("A", {subChunk("BLOK", Writer().id("TMAP").u2(300).id("SIZE").u2(12).f4(1))})}),
         0},
        {"clip sub-chunk past its clip",
         form({layr(), pnts(kSquare), pols({{{0, 1, 2}}}),
               chunk("CLIP", Writer().u4(1).id("STIL").u2(900).raw({'a', 'b'}))}),
         0},
        {"header length shorter than the file",
         Writer().id("FORM").u4(4).id("LWO2").append(join({layr(), pnts(kSquare), pols({{{0, 1, 2}}})})), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m, c.bytes);
        EXPECT_EQ(m.status, c.status);
        if (m.status == 0) {
            EXPECT_EQ(m.prepareStatus, 0);
        }
        // The triangle count is checked whatever the status, so every case must still leave a mesh
        // to read.
        EXPECT_EQ(m->triangleCount, 1);
    }
}

// A point list after a VMAP, after the polygons, or a second point list must refuse the whole
// object.
TEST_F(DamagedObject, PointListAfterMapsOrPolygonsIsRefused) {
    struct {
        const char* name;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"after a VMAP", {layr(), vmapMorf("M", {}), pnts(kSquare), pols({{{0, 1, 2}}})}},
        {"after the polygons", {layr(), pols({{{0, 1, 2}}}), pnts(kSquare)}},
        {"a second list", {layr(), pnts(kSquare), pols({{{0, 1, 2}}}), pnts({{0, 0, 0}})}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the report so said() can only match the error from this case.
        report_ = Report();
        LoadedMesh m;
        load(m, form(c.chunks));
        EXPECT_EQ(m.status, kErrObjectUnreadable);
        EXPECT_TRUE(said("Error : test.lwo has a misplaced point list !"));
    }
}

TEST_F(DamagedObject, StringsWithoutTerminators) {
    // A VMAP name, a tag, a STIL name and a surface name running to the end of
    // their chunks.
    LoadedMesh m;
    // The last tag "BB" has no terminator yet still becomes a second surface. The TXUV name runs
    // to the chunk end with no entries, and the STIL name uses all 3 of its declared bytes.
    load(m, form({chunk("TAGS", Writer().raw({'A', 0, 'B', 'B'})), layr(), pnts(kSquare), pols({{{0, 1, 2}}}),
                  chunk("VMAP", Writer().id("TXUV").u2(2).raw({'U', 'V', 'U', 'V'})),
                  chunk("CLIP", Writer().u4(1).id("STIL").u2(3).raw({'x', '.', 't'})),
                  chunk("SURF", Writer().raw({'B', 'B'}))}));
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->surfaceCount, 2);
    EXPECT_STREQ(m->surfaces[1].name.c_str(), "BB");
    EXPECT_STREQ(m->uvMaps[0].name.c_str(), "UVUV");
    ASSERT_NE(m->clips, nullptr);
    EXPECT_STREQ(m->clips[0].path.c_str(), "x.t");
}

TEST_F(DamagedObject, MoreMapsThanAMeshHolds) {
    std::vector<Bytes> chunks = {layr(), pnts(kSquare)};
    // 70 morph maps and 40 UV maps exceed the limits of 64 and 32. The VMAD for T35 names a map
    // past the 32 that were kept.
    for (int i = 0; i < 70; ++i) chunks.push_back(vmapMorf("M" + std::to_string(i), {{0, 0, 0, 1}}));
    for (int i = 0; i < 40; ++i) chunks.push_back(vmapTxuv("T" + std::to_string(i), {{0, 1, 1}}));
    chunks.push_back(pols({{{0, 1, 2}}}));
    chunks.push_back(vmadTxuv("T35", {{0, 0, 1, 1}}));
    LoadedMesh m;
    load(m, form(chunks));
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->morphCount, 64);
    EXPECT_STREQ(m->morphs[63].name.c_str(), "M63");
    EXPECT_EQ(m->uvMapCount, 32);
    EXPECT_STREQ(m->uvMaps[31].name.c_str(), "T31");
    EXPECT_TRUE(said("Warning : test.lwo has more than 64 morph maps, the rest are ignored !"));
    EXPECT_TRUE(said("Warning : test.lwo has more than 32 UV maps, the rest are ignored !"));
}

TEST_F(DamagedObject, LongNamesAreCutAndStillMatch) {
    std::string longName(300, 'n');
    LoadedMesh m;
    // Names of 300 characters are cut to 191. The tag and the SURF name are cut alike, so the red
    // colour 1, 0, 0 still reaches the surface as 255.
    load(m, form({tags({longName}), layr(), pnts(kSquare), pols({{{0, 1, 2}}}), vmapMorf(longName, {}),
                  clipStil(1, "C/" + longName + ".tga"), surf(longName, {colr(1, 0, 0)})}));
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->surfaces[0].name.size(), 191u);
    EXPECT_EQ(m->morphs[0].name.size(), 191u);
    ASSERT_NE(m->clips, nullptr);
    EXPECT_EQ(m->clips[0].path.size(), 191u);
    EXPECT_EQ(m->surfaces[0].color[0], 255) << "the cut surface name still finds its tag";
    EXPECT_TRUE(said("Warning : test.lwo has names longer than 191 characters, cut !"));
}

TEST_F(DamagedObject, ClipIndicesOutsideTheirTable) {
    LoadedMesh m;
    // Four CLIP chunks are counted. Indices 0 and 5 fall outside the table and the second clip 1
    // is ignored, so only one.tga loads; imag(9) and imag(0) then find no image and the surface
    // stays untextured.
    load(m,
         form({tags({"A"}), layr(), pnts(kSquare), pols({{{0, 1, 2}}}), clipStil(0, "zero.tga"),
               clipStil(5, "five.tga"), clipStil(1, "one.tga"), clipStil(1, "again.tga"),
               surf("A", {blok({imap("COLR"), proj(0), imag(9)}), blok({imap("COLR"), proj(0), imag(0)})})}));
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->clipCount, 4);
    EXPECT_EQ(loadedClipNames(), std::vector<std::string>{"one.tga"});
    EXPECT_TRUE(said("Warning : test.lwo has clip 1 twice, the second is ignored !"));
    EXPECT_EQ(m->surfaces[0].image, nullptr);
    EXPECT_EQ(m->surfaces[0].textured, 0);
}

TEST_F(DamagedObject, OnlyTheCountedPolygonChunkIsRead) {
    // A larger FACE chunk before the last one would overflow tables sized for
    // the last one.
    LoadedMesh m;
    // The first POLS holds three polygons and the second holds one. Only the last one is read,
    // giving one triangle that starts at point 3.
    load(m, form({layr(), pnts(kSquare), pols({{{0, 1, 2, 3}}, {{0, 1, 2}}, {{1, 2, 3}}}),
                  pols({{{3, 2, 1}}})}));
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->polygonCount, 1);
    EXPECT_EQ(m->triangleCount, 1);
    EXPECT_EQ(m->triangles[0].a, 3);
}

TEST_F(DamagedObject, WrongMapDimensionsAndSecondTagLists) {
    LoadedMesh m;
    // This TXUV declares 3 dimensions and is dropped whole. The second TAGS list is ignored, so
    // only surface A exists.
    load(m, form({tags({"A"}), layr(), pnts(kSquare),
                  chunk("VMAP", Writer().id("TXUV").u2(3).s0("UV").vx(0).f4(1).f4(1).f4(1)),
                  pols({{{0, 1, 2}}}), tags({"B", "C"})}));
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->uvMapCount, 0);
    EXPECT_EQ(m->surfaceCount, 1);
    EXPECT_TRUE(said("Warning : test.lwo has a vertex map of a wrong dimension, ignored !"));
    EXPECT_TRUE(said("Warning : test.lwo has a second tag list, ignored !"));
}

TEST_F(DamagedObject, PrepareRefusesTrianglesOutsideThePoints) {
    LoadedMesh m;
    // A hand-built mesh with 2 points whose triangle names point 2, one past the last, so
    // prepareMesh must refuse it before it reads any point.
    newMesh(m, 1.0f, "hand-made");
    m->pointCount = 2;
    m->points = trackedArray<float>(6);
    m->triangleCount = 1;
    m->triangles = trackedArray<Triangle>(1);
    m->triangles[0].c = 2;
    EXPECT_EQ(prepareMesh(m.mesh, renderSettingsFor(kLookOriginal), &report_), kErrGeneral);
    EXPECT_TRUE(said("Error : hand-made has triangles outside its points !"));
}

// A full object touching every handler, for the truncation and flip tests.
Bytes fullObject() {
    // Five points and four polygons, a quad, a triangle, a one-point and a two-point polygon, plus
    // UVs, a morph, two clips and two surfaces with blocks. The tests below assert 5 triangles
    // from it.
    return form({tags({"Skin", "Eye"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}}),
                 vmapTxuv("UV", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}}), vmapMorf("Smile", {{2, 0, 0, 1}}),
                 pols({{{0, 1, 2, 3}}, {{1, 4, 2}}, {{4}}, {{3, 4}}}), ptagSurf({{0, 0}, {1, 1}, {2, 1}}),
                 vmadTxuv("UV", {{0, 0, 0.5f, 0.5f}, {2, 1, 0.25f, 0.25f}}), clipStil(1, "C/maps/skin.tga"),
                 clipStil(2, "eye.tga"),
                 surf("Skin", {colr(1, 0.5f, 0), side(3), sman(1), tran(0.1f),
                               blok({imap("COLR"), tmap({1, 1, 1}, {0, 0, 0}), proj(5), axis(1),
                                     blokVmap("UV"), imag(1)}),
                               blok({imap("REFL"), proj(3), imag(2)})}),
                 surf("Eye", {blok({imap("COLR"), tmap({2, 2, 2}, {0, 1, 0}), proj(2), axis(2), imag(2)})})});
}

// A refused load or prepare passes silently; the only failures here are indices outside their
// tables.
void DamagedObject::readDamaged(const Bytes& bytes) {
    LoadedMesh m;
    load(m, bytes);
    if (m.status != 0 || m.prepareStatus != 0) return;
    // Whatever was read, the prepared arrays stay inside their tables.
    for (int s = 0; s < m->surfaceCount; ++s) {
        const Surface& surface = m->surfaces[s];
        // Surface indices refer to the UV map's split vertices when the surface has one, and to
        // the points otherwise.
        uint32_t limit = uint32_t(surface.uvMap ? surface.uvMap->vertexCount : m->pointCount);
        for (int i = 0; i < surface.triangleCount * 3; ++i) ASSERT_LT(surface.indices[i], limit);
        const LitVertices* lit = surface.lit;
        if (!lit) continue;
        for (int i = 0; i < surface.triangleCount * 3; ++i)
            ASSERT_LT(lit->indices[i], uint32_t(lit->vertexCount));
        for (int v = 0; v < lit->vertexCount; ++v) {
            ASSERT_LT(uint32_t(lit->point[v]), uint32_t(m->pointCount));
            // faceStart[v] to faceStart[v + 1] bounds the polygons listed for lit vertex v.
            for (int k = lit->faceStart[v]; k < lit->faceStart[v + 1]; ++k)
                ASSERT_LT(uint32_t(lit->faces[k]), uint32_t(m->polygonCount));
        }
    }
    // A deformation rebuilds the lit vertices from the same tables.
    if (m->morphCount > 0 && m->morphs[0].deltas) {
        // A full weight on the first morph forces the deformed positions and the lit vertices to
        // be rebuilt from the damaged tables.
        m->morphs[0].weight = 1;
        applyMorphs(m.mesh);
        refreshLitSurfaces(m.mesh);
    }
}

TEST_F(DamagedObject, EveryTruncationIsReadSafely) {
    Bytes full = fullObject();
    {
        // First confirms the intact object loads into 5 triangles, so each prefix below really
        // cuts a valid file.
        LoadedMesh m;
        load(m, full);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.prepareStatus, 0);
        ASSERT_EQ(m->triangleCount, 5);
    }
    // Every prefix from empty up to one byte short of the full object.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        readDamaged(Bytes(full.begin(), full.begin() + long(n)));
    }
}

TEST_F(DamagedObject, FlippedBytesAreReadSafely) {
    Bytes full = fullObject();
    std::mt19937 random(20261212);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = full;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Offsets start at 12 so the FORM id, its length and the LWO2 type stay intact and the
            // chunk readers are the ones that see the damage.
            size_t at = 12 + random() % (damaged.size() - 12);
            // A third of the flips write 0xFF, which makes large lengths and indices likely; the
            // rest write a random byte.
            damaged[at] = (random() % 3 == 0) ? 0xFF : uint8_t(random());
        }
        readDamaged(damaged);
    }
}

// The LightWave look's preparation splits corners and lists polygons per
// vertex: damaged files keep those inside their tables too.
TEST_F(DamagedObject, LitPreparationOfDamagedFilesStaysInBounds) {
    // The LightWave look makes preparation build lit vertices, which the check after loading the
    // full object confirms.
    look_ = kLookLightWave;
    Bytes full = fullObject();
    {
        LoadedMesh m;
        load(m, full);
        ASSERT_EQ(m.prepareStatus, 0);
        ASSERT_NE(m->surfaces[0].lit, nullptr);
    }
    // Every third prefix length, then 1000 single-byte flips past the 12-byte header.
    for (size_t n = 0; n < full.size(); n += 3) readDamaged(Bytes(full.begin(), full.begin() + long(n)));
    std::mt19937 random(20261213);
    for (int round = 0; round < 1000; ++round) {
        Bytes damaged = full;
        size_t at = 12 + random() % (damaged.size() - 12);
        damaged[at] = uint8_t(random());
        readDamaged(damaged);
    }
}

}  // namespace
