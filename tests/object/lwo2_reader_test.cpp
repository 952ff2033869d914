// The LWO2 reader on fixtures written by the builder: refusals, polygon fans,
// primitive forms (VX, Z negation, S0 padding), surface attributes, clips and
// their names, texture blocks, vertex maps and the progress figures.
#include <gtest/gtest.h>

#include <cstring>

#include "base/status.h"
#include "object_fixture.h"

using namespace lwo2;
using namespace objtest;

namespace {

// Lwo2Reader adds nothing to ObjectTest, so each test starts with the fixture's fresh report,
// image list and record of clip names.
class Lwo2Reader : public ObjectTest {};

Bytes oneTriangle(std::vector<Bytes> extra = {}) {
    // The smallest mesh the reader accepts: one tag "Skin", a layer, three points and one
    // three-point face, so a SURF named "Skin" among the extra chunks fills surface 0.
    std::vector<Bytes> chunks = {tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                 pols({{{0, 1, 2}}})};
    // Extra chunks go after POLS, so clips, maps and surfaces in a test are read after the
    // geometry.
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    return form(chunks);
}

// ---- refusals ----

struct Refusal {
    const char* name;
    Bytes bytes;
    // The raw code the read is expected to return; these cases compare numbers rather than named
    // constants.
    int status;
    const char* message;
};

// Every case passes prepare = false, so only the read's status and its message are checked, and
// prepareMesh never runs on a refused file.
TEST_F(Lwo2Reader, RefusesWhatThePlayerCannotShow) {
    const Refusal cases[] = {
        // LWOB and LWO3 have readers of their own now; another vendor's form is refused.
        {"another vendor's header", formOfType("LXOB", {pnts({{0, 0, 0}}), pols({{{0}}})}), -20,
         "Error : test.lwo is not a LWO2 file (LW 6.X+) !"},
        {"empty file", {}, -20, "Error : test.lwo is not a LWO2 file (LW 6.X+) !"},
        {"shorter than a header", Writer().id("FORM").u2(0), -20,
         "Error : test.lwo is not a LWO2 file (LW 6.X+) !"},
        {"only patches",
         form({layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), polsOfType("PTCH", {{{0, 1, 2}}})}), -21,
         "Error : test.lwo has a bad polyCount definitions ! (Nurbs & Bones are not supported)"},
        {"no polygon chunk", form({layr(), pnts({{0, 0, 0}})}), -21,
         "Error : test.lwo has a bad polyCount definitions ! (Nurbs & Bones are not supported)"},
        {"face chunk without polygons", form({layr(), pnts({{0, 0, 0}}), pols({})}), -21,
         "Error : test.lwo has a bad polyCount definitions ! (Nurbs & Bones are not supported)"},
        {"faces followed by patches",
         form({layr(), pnts({{0, 0, 0}}), pols({{{0}}}), polsOfType("PTCH", {{{0}}})}), -21,
         "Error : test.lwo has a bad polyCount definitions ! (Nurbs & Bones are not supported)"},
        {"two layers",
         form({tags({"A"}), layr(0), pnts({{0, 0, 0}}), pols({{{0}}}), layr(1), pnts({{1, 1, 1}})}), -18,
         "Error : test.lwo has more than 1 layer !"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture outlives the loop, so the report is emptied for each case; otherwise a
        // message from an earlier case could satisfy said() for a later one.
        report_ = Report();
        LoadedMesh m;
        load(m, c.bytes, false);
        EXPECT_EQ(m.status, c.status);
        EXPECT_TRUE(said(c.message));
    }
}

// A second LAYR ends the read with kErrLayers, but the point and triangle read before it stay in
// the mesh. The SURF after it would set red to 255; red staying 0 shows the read stopped there.
TEST_F(Lwo2Reader, SecondLayerStopsTheReadWithEarlierChunksKept) {
    LoadedMesh m;
    load(m,
         form({tags({"A"}), layr(0), pnts({{1, 2, 3}}), pols({{{0}}}), layr(1), surf("A", {colr(1, 1, 1)})}),
         false);
    EXPECT_EQ(m.status, kErrLayers);
    EXPECT_EQ(m->pointCount, 1);
    EXPECT_EQ(m->triangleCount, 1);
    EXPECT_EQ(m->surfaces[0].color[0], 0) << "the SURF after the second LAYR is not read";
}

// ---- polygons ----

struct FanCase {
    const char* name;
    Face face;
    std::vector<std::vector<int>> triangles;
};

// A face of n points is fanned into n - 2 triangles (p0, pi, pi+1). The pentagon {4,0,1,2,3} gives
// (4,0,1), (4,1,2), (4,2,3). A face of one or two points gives one degenerate triangle that
// repeats points, and a face of no points gives none.
TEST_F(Lwo2Reader, FansPolygonsAroundTheirFirstPoint) {
    const FanCase cases[] = {
        {"quadrilateral", {{0, 1, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}},
        {"pentagon", {{4, 0, 1, 2, 3}}, {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}}},
        {"two points", {{3, 1}}, {{3, 3, 1}}},
        {"one point", {{2}}, {{2, 2, 2}}},
        {"flag bits above the count (0x8004)", {{0, 1, 2, 3}, 0x20}, {{0, 1, 2}, {0, 2, 3}}},
        {"no points", {{}}, {}},
    };
    for (const FanCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        // The fixed face {0,1,2} always becomes triangle 0, so the face under test is polygon 1
        // and its triangles start at index 1. That is why the counts add 1 and firstTriangle is 1.
        load(m,
             form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}}),
                   pols({{{0, 1, 2}}, c.face})}),
             false);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m->polygonCount, 2);
        ASSERT_EQ(m->triangleCount, int(1 + c.triangles.size()));
        EXPECT_EQ(m->polygons[1].firstTriangle, 1);
        EXPECT_EQ(m->polygons[1].triangleCount, int(c.triangles.size()));
        for (size_t i = 0; i < c.triangles.size(); ++i) {
            const Triangle& t = m->triangles[1 + i];
            EXPECT_EQ(t.polygon, 1);
            EXPECT_EQ((std::vector<int>{t.a, t.b, t.c}), c.triangles[i]);
        }
    }
}

// Only the low ten bits are the point count. With bit 10 kept, 0x0404 would read as 1028 points.
TEST_F(Lwo2Reader, FlagBitsOfTheCountWordAreDropped) {
    // Count words written by hand: four points under each of the six flag
    // bits 10 to 15, alone and all together. The quadrilateral is followed by
    // a triangle, so a count read with any flag bit kept runs into it.
    for (uint16_t flags : {0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000, 0xFC00}) {
        SCOPED_TRACE(flags);
        Bytes polsChunk = chunk("POLS", Writer()
                                            .id("FACE")
                                            .u2(uint16_t(flags | 4))
                                            .vx(0)
                                            .vx(1)
                                            .vx(2)
                                            .vx(3)
                                            .u2(3)
                                            .vx(3)
                                            .vx(2)
                                            .vx(1));
        LoadedMesh m;
        load(m, form({layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), polsChunk}), false);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m->polygonCount, 2);
        ASSERT_EQ(m->triangleCount, 3);
        // The quadrilateral fans to (0,1,2), (0,2,3), so triangle 1 ends at point 3. Triangle 2 is
        // the next face (3,2,1) and starts at 3, which holds only if exactly four indices were
        // consumed.
        EXPECT_EQ(m->triangles[1].c, 3);
        EXPECT_EQ(m->triangles[2].a, 3);
    }
}

// 1023 is 0x3FF, the largest count ten bits hold. Fanning 1023 points gives 1021 triangles, and
// the last one, index 1020, is (0, 1021, 1022).
TEST_F(Lwo2Reader, CountWordHoldsUpTo1023Points) {
    std::vector<Point> points(1023, Point{0, 0, 0});
    Writer face;
    face.id("FACE").u2(1023);
    for (int i = 0; i < 1023; ++i) face.vx(uint32_t(i));
    LoadedMesh m;
    load(m, form({layr(), pnts(points), chunk("POLS", face)}), false);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->polygonCount, 1);
    EXPECT_EQ(m->triangleCount, 1021);
    EXPECT_EQ(m->triangles[1020].c, 1022);
}

// A VX index takes two bytes unless its first byte is 0xFF; then the next three bytes are the
// index. So FF 01 02 03 gives 0x010203 = 66051, and 12 34 gives 0x1234 = 4660.
TEST_F(Lwo2Reader, ReadsBothFormsOfVariableLengthIndices) {
    struct {
        Bytes vx;
        int index;
    } cases[] = {{Writer().raw({0xFF, 0x01, 0x02, 0x03}), 66051}, {Writer().raw({0x12, 0x34}), 4660}};
    // 66052 points make 66051 the last valid index, so reading one byte too few or too many gives
    // a different point or an out-of-range index.
    std::vector<Point> many(66052, Point{0, 0, 0});
    many[66051] = {7, 8, 9};
    many[4660] = {4, 5, 6};
    for (auto& c : cases) {
        SCOPED_TRACE(c.index);
        Bytes polsChunk = chunk("POLS", Writer().id("FACE").u2(1).append(c.vx));
        LoadedMesh m;
        load(m, form({layr(), pnts(many), polsChunk}), false);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m->triangleCount, 1);
        EXPECT_EQ(m->triangles[0].a, c.index);
    }
}

// Each ptagSurf pair is (polygon, tag): {1,2} gives polygon 1 tag 2 and {0,1} gives polygon 0 tag
// 1, even though PTAG comes before POLS. The PART pair {2,1} would give polygon 2 surface 1 if it
// were taken as a surface.
TEST_F(Lwo2Reader, PolygonTagsMayComeBeforeThePolygons) {
    LoadedMesh m;
    load(m,
         form({tags({"A", "B", "C"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
               ptagSurf({{1, 2}, {0, 1}}), pols({{{0, 1, 2}}, {{2, 1, 0}}, {{0}}}),
               ptagOfType("PART", {{2, 1}})}),
         false);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->polygons[0].surface, 1);
    EXPECT_EQ(m->polygons[1].surface, 2);
    EXPECT_EQ(m->polygons[2].surface, 0) << "a PART tag is not a surface";
}

// ---- points and maps ----

TEST_F(Lwo2Reader, NegatesZOfPointsAndMorphDisplacements) {
    // Two loads. p checks that the stored point (1,2,3) becomes (1,2,-3). m checks the morph:
    // point 1 moved by (0,0,1) is stored as (0,0,-1), points with no entry get zero deltas, and
    // the weight starts at 0.
    LoadedMesh m;
    load(m, oneTriangle({vmapMorf("Smile", {{1, 0, 0, 1}})}), false);
    ASSERT_EQ(m.status, 0);
    LoadedMesh p;
    load(p, form({layr(), pnts({{1, 2, 3}}), pols({{{0}}})}), false);
    EXPECT_VEC_NEAR(vec3(p->points, 0), {1, 2, -3});
    ASSERT_EQ(m->morphCount, 1);
    EXPECT_STREQ(m->morphs[0].name.c_str(), "Smile");
    EXPECT_EQ(m->morphs[0].weight, 0.0f);
    ASSERT_NE(m->morphs[0].deltas, nullptr);
    EXPECT_VEC_NEAR(vec3(m->morphs[0].deltas, 1), {0, 0, -1});
    EXPECT_VEC_NEAR(vec3(m->morphs[0].deltas, 0), {0, 0, 0});
    EXPECT_VEC_NEAR(vec3(m->morphs[0].deltas, 2), {0, 0, 0});
}

// Point 1 has no entry in "Main", so its UV stays 0. The empty "Other" map still counts, giving
// two maps. The VMAD naming "Missing" matches no TXUV map, so it adds neither a map nor an entry.
TEST_F(Lwo2Reader, ReadsUvMapsAndPerPolygonUvs) {
    LoadedMesh m;
    load(m,
         oneTriangle({vmapTxuv("Main", {{0, 0.25f, 0.5f}, {2, 1, 1}}), vmapTxuv("Other", {}),
                      vmadTxuv("Main", {{1, 0, 0.75f, 0.125f}}), vmadTxuv("Missing", {{1, 0, 9, 9}})}),
         false);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->uvMapCount, 2);
    const UvMap& main = m->uvMaps[0];
    EXPECT_STREQ(main.name.c_str(), "Main");
    ASSERT_NE(main.pointUvs, nullptr);
    EXPECT_EQ(main.pointUvs[0].u, 0.25f);
    EXPECT_EQ(main.pointUvs[0].v, 0.5f);
    EXPECT_EQ(main.pointUvs[1].u, 0.0f);
    EXPECT_EQ(main.pointUvs[2].v, 1.0f);
    ASSERT_EQ(main.vmadCount, 1);
    EXPECT_EQ(main.vmadEntries[0].point, 1);
    EXPECT_EQ(main.vmadEntries[0].polygon, 0);
    EXPECT_EQ(main.vmadEntries[0].u, 0.75f);
    EXPECT_EQ(m->uvMaps[1].vmadCount, 0);
}

TEST_F(Lwo2Reader, SkipsOtherMapTypesWhole) {
    // A vertex-colour map between the points and the polygons.
    Bytes rgb = chunk("VMAP", Writer().id("RGB ").u2(3).s0("Colours").vx(0).f4(1).f4(0).f4(0));
    LoadedMesh m;
    // RGB (dimension 3) and RGBA (dimension 4) maps are skipped by their chunk lengths, so the
    // read resumes at POLS and ends with one triangle and no maps or morphs.
    load(m,
         form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), rgb, pols({{{0, 1, 2}}}),
               chunk("VMAD", Writer().id("RGBA").u2(4).s0("C").vx(0).vx(0).f4(1).f4(1).f4(1).f4(1))}),
         false);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->triangleCount, 1);
    EXPECT_EQ(m->morphCount, 0);
    EXPECT_EQ(m->uvMapCount, 0);
    EXPECT_EQ(logLineCount(), 0u) << "unhandled types are skipped without comment";
}

TEST_F(Lwo2Reader, WarnsAboutPerPolygonMorphsAndGoesOn) {
    // A per-polygon MORF only logs a warning: the status stays 0, and the SURF after it is still
    // read (red 255).
    LoadedMesh m;
    load(m,
         oneTriangle({chunk("VMAD", Writer().id("MORF").u2(3).s0("M").vx(0).vx(0).f4(1).f4(1).f4(1)),
                      surf("Skin", {colr(1, 0, 0)})}),
         false);
    EXPECT_EQ(m.status, 0);
    EXPECT_TRUE(said("Warning : UVMAP mapping AND EndoMorph used simultaneously are not supported !"));
    EXPECT_EQ(m->surfaces[0].color[0], 255);
}

// ---- tags and surfaces ----

TEST_F(Lwo2Reader, TagStringsWithAndWithoutPadBytes) {
    // "Skin" + terminator + pad, then "Eye" + terminator (even, no pad).
    Bytes tagChunk = chunk("TAGS", Writer().raw({'S', 'k', 'i', 'n', 0, 0, 'E', 'y', 'e', 0}));
    // "Skin" plus its terminator is five bytes, so one pad byte follows; "Eye" plus its terminator
    // is four, so none does. surfaceCount 2 shows the pad byte is not read as a third tag.
    LoadedMesh m;
    load(m, form({tagChunk, layr(), pnts({{0, 0, 0}}), pols({{{0}}})}), false);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->surfaceCount, 2);
    EXPECT_STREQ(m->surfaces[0].name.c_str(), "Skin");
    EXPECT_STREQ(m->surfaces[1].name.c_str(), "Eye");
}

struct ColourCase {
    float r, g, b;
    uint8_t bytes[3];
};

// Each component is multiplied by 255 and truncated: 0.5 gives 127.5, so 127; 0.999 gives 254.745,
// so 254; 0.01 gives 2.55, so 2. In the third case 2.0 and 1.0001 clamp to 255 and -0.5 clamps to
// 0.
TEST_F(Lwo2Reader, ColourComponentsTimes255Truncated) {
    const ColourCase cases[] = {
        {1.0f, 0.5f, 0.0f, {255, 127, 0}},
        {0.999f, 0.2f, 0.01f, {254, 51, 2}},
        // Outside 0..1 (not written by LightWave): clamped rather than wrapped.
        {2.0f, -0.5f, 1.0001f, {255, 0, 255}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.r);
        LoadedMesh m;
        load(m, oneTriangle({surf("Skin", {colr(c.r, c.g, c.b)})}), false);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m->surfaces[0].color[0], c.bytes[0]);
        EXPECT_EQ(m->surfaces[0].color[1], c.bytes[1]);
        EXPECT_EQ(m->surfaces[0].color[2], c.bytes[2]);
    }
}

struct FlagCase {
    const char* name;
    Bytes subChunk;
    int doubleSided, transparent, smoothing;
};

// Only SIDE 3 sets doubleSided. TRAN counts as transparent only above zero. SMAN sets smoothing
// whenever its bits are not all zero, so -0.0 (sign bit set) does too. The unknown LUMI is skipped
// by its length, so the COLR after it still sets green to 255.
TEST_F(Lwo2Reader, SurfaceFlags) {
    const FlagCase cases[] = {
        {"SIDE 1", side(1), 0, 0, 0},
        {"SIDE 3", side(3), 1, 0, 0},
        {"SIDE 2", side(2), 0, 0, 0},
        {"TRAN 0", tran(0.0f), 0, 0, 0},
        {"TRAN 0.01", tran(0.01f), 0, 1, 0},
        {"TRAN -0.5", tran(-0.5f), 0, 0, 0},
        {"SMAN 0", sman(0.0f), 0, 0, 0},
        {"SMAN 89.5 degrees", sman(1.5621f), 0, 0, 1},
        {"SMAN -0.0 (bits not all zero)", sman(-0.0f), 0, 0, 1},
        {"unknown sub-chunk", subChunk("LUMI", Writer().f4(1).vx(0)), 0, 0, 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m, oneTriangle({surf("Skin", {c.subChunk, colr(0, 1, 0)})}), false);
        ASSERT_EQ(m.status, 0);
        const Surface& s = m->surfaces[0];
        EXPECT_EQ(s.doubleSided, c.doubleSided);
        EXPECT_EQ(s.transparent, c.transparent);
        EXPECT_EQ(s.smoothing, c.smoothing);
        EXPECT_EQ(s.color[1], 255) << "the sub-chunk after it is still read";
    }
}

TEST_F(Lwo2Reader, SurfaceIsMatchedByExactNameAndReadsPastASourceName) {
    // A SURF naming a source surface, as LightWave writes for derived surfaces.
    Bytes derived = chunk("SURF", Writer().s0("Eye").s0("Skin").append(colr(0, 0, 1)));
    // The SURF "skin" differs in case from the tag "Skin", so surface 0 keeps red 0. The derived
    // SURF for "Eye" must skip its source name "Skin" before reaching COLR, which makes surface 1
    // blue.
    LoadedMesh m;
    load(m,
         form({tags({"Skin", "Eye"}), layr(), pnts({{0, 0, 0}}), pols({{{0}}}), surf("skin", {colr(1, 0, 0)}),
               derived}),
         false);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m->surfaces[0].color[0], 0) << "names are compared byte for byte";
    EXPECT_EQ(m->surfaces[1].color[2], 255);
}

// ---- clips ----

struct StillName {
    // The name as written in the STIL sub-chunk.
    const char* file;
    // The name expected both at the clip loader and in the mesh's clip path; in the C++ literals
    // "\\" is one backslash, so the fourth case expects two backslashes after "C".
    const char* loaded;
};

// These expected strings are what the loader receives. The cases cover a leading "..", a leading
// "/", a dot in a folder name, a one-letter first folder, a drive colon and a name without an
// extension.
TEST_F(Lwo2Reader, RewritesStillImageNames) {
    const StillName cases[] = {
        {"images/earth.jpg", "images\\earth.jpg"},
        {"../images/earth.jpg", "../images/earth.jpg"},
        {"textures/v1.2/skin.tga", "textures\\v1.2/skin.tga"},
        {"C/maps/a.tga", "C\\\\maps\\a.tga"},
        {"C:/storage/3d/box/cc0.png", "C:\\storage\\3d\\box\\cc0.png"},
        {"folder/noextension", "folder\\noextension"},
        {"/root.tga", "/root.tga"},
    };
    for (const StillName& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixture's list of loaded names builds up across loop iterations, so it is cleared
        // before each case and size 1 counts only that case's clip.
        loadedClipNames().clear();
        LoadedMesh m;
        load(m, oneTriangle({clipStil(1, c.file)}), false);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(loadedClipNames().size(), 1u);
        EXPECT_EQ(loadedClipNames()[0], c.loaded);
        ASSERT_NE(m->clips, nullptr);
        EXPECT_STREQ(m->clips[0].path.c_str(), c.loaded);
    }
}

// Clip index 2 fills clips[1] and clip 1 fills clips[0]. The loader is called only for the two
// STIL clips, which the count of 2 names shows.
TEST_F(Lwo2Reader, ClipTableAndFailingImages) {
    LoadedMesh m;
    load(m,
         oneTriangle(
             {clipStil(2, "b.tga"), clip(1, {subChunk("FLAG", Writer().u2(0))}), clipStil(3, "c.tga")}),
         false);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->clipCount, 3);
    ASSERT_NE(m->clips, nullptr);
    EXPECT_STREQ(m->clips[1].path.c_str(), "b.tga") << "clip index i fills entry i - 1";
    EXPECT_TRUE(m->clips[0].path.empty()) << "a clip without STIL loads nothing";
    EXPECT_EQ(loadedClipNames().size(), 2u);

    // From here every clip load returns kErrOpen. The read then returns kErrImage and never
    // reaches the SURF after the clip, so red stays 0.
    useFailingClips();
    LoadedMesh f;
    load(f, oneTriangle({clipStil(1, "a.tga"), surf("Skin", {colr(1, 0, 0)})}), false);
    EXPECT_EQ(f.status, kErrImage);
    EXPECT_EQ(f->surfaces[0].color[0], 0) << "the read ends at the failing clip";
}

// ---- texture blocks ----

Bytes imageBlock(const char* channel, uint32_t clipIndex, int projection = -1, std::vector<Bytes> more = {}) {
    // The sub-chunks are written as IMAP, an optional PROJ (omitted when projection is negative),
    // any extras, and IMAG last. The PROJ-after-IMAG case in a later test builds its block by hand
    // to change that order.
    std::vector<Bytes> parts = {imap(channel)};
    if (projection >= 0) parts.push_back(proj(uint32_t(projection)));
    parts.insert(parts.end(), more.begin(), more.end());
    parts.push_back(imag(clipIndex));
    return blok(parts);
}

// Whatever the channel, the first image block's clip becomes image and its PROJ the projection,
// and the second block's clip becomes reflectionImage. So PROJ 0 gives planar in one order and
// PROJ 3 gives cubic in the other.
TEST_F(Lwo2Reader, BlockOrderDecidesColourAndReflectionImages) {
    struct {
        const char* name;
        std::vector<Bytes> blocks;
        int image, reflectionImage, projection;
    } cases[] = {
        {"colour then reflection",
         {imageBlock("COLR", 1, 0), imageBlock("REFL", 2, 3)},
         1,
         2,
         kProjectionPlanar},
        {"reflection then colour",
         {imageBlock("REFL", 2, 3), imageBlock("COLR", 1, 0)},
         2,
         1,
         kProjectionCubic},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m, oneTriangle({clipStil(1, "colour.tga"), clipStil(2, "chrome.tga"), surf("Skin", c.blocks)}),
             false);
        ASSERT_EQ(m.status, 0);
        const Surface& s = m->surfaces[0];
        // The surface's images are pointers into m->clips, where clip index i is entry i - 1.
        EXPECT_EQ(s.image, &m->clips[c.image - 1]);
        EXPECT_EQ(s.reflectionImage, &m->clips[c.reflectionImage - 1]);
        EXPECT_EQ(s.reflection, 1);
        EXPECT_EQ(s.textured, 1);
        EXPECT_EQ(s.projection, c.projection);
    }
}

// PROJ 5 maps to kProjectionUv. The VMAP name is only stored as uvMapName (oneTriangle has no map
// of that name). The WRAP sub-chunk after IMAG is skipped. A single block leaves reflection at 0.
TEST_F(Lwo2Reader, BlockMappingFields) {
    Bytes block = blok({imap("COLR"), tmap({2, 3, 4}, {0.5f, -1, 7}), proj(5), axis(1), blokVmap("Main"),
                        imag(1), subChunk("WRAP", Writer().u2(1).u2(1))});
    LoadedMesh m;
    load(m, oneTriangle({clipStil(1, "a.tga"), surf("Skin", {block})}), false);
    ASSERT_EQ(m.status, 0);
    const Surface& s = m->surfaces[0];
    EXPECT_EQ(s.projection, kProjectionUv);
    EXPECT_EQ(s.axis, 1);
    EXPECT_STREQ(s.uvMapName.c_str(), "Main");
    EXPECT_VEC_NEAR(std::vector<float>(s.textureSize, s.textureSize + 3), {2, 3, 4});
    EXPECT_VEC_NEAR(std::vector<float>(s.textureCenter, s.textureCenter + 3), {0.5f, -1, 7});
    EXPECT_EQ(s.reflection, 0);
}

// A PROJ that comes after IMAG, or one with an unlisted value such as 9, leaves the projection at
// none. The surface is textured in every case.
TEST_F(Lwo2Reader, ImageWithoutProjectionAndUnknownProjections) {
    struct {
        const char* name;
        Bytes block;
        int projection;
    } cases[] = {
        {"no PROJ", imageBlock("COLR", 1), kProjectionNone},
        {"PROJ after IMAG", blok({imap("COLR"), imag(1), proj(1)}), kProjectionNone},
        {"PROJ 4 (front)", imageBlock("COLR", 1, 4), kProjectionFront},
        {"PROJ 9 (not a LightWave value)", imageBlock("COLR", 1, 9), kProjectionNone},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMesh m;
        load(m, oneTriangle({clipStil(1, "a.tga"), surf("Skin", {c.block})}), false);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m->surfaces[0].projection, c.projection);
        EXPECT_EQ(m->surfaces[0].textured, 1);
    }
}

// The REFL block names clip 1, which has no still image. That logs the texture problem but keeps
// status 0, and it clears both images, textured and reflection, even though the colour block named
// a loadable clip. The surface is also left smoothed.
TEST_F(Lwo2Reader, ImageOfAClipWithoutStillImageMakesTheSurfaceLitAndUntextured) {
    LoadedMesh m;
    load(m,
         oneTriangle({clip(1, {}), clipStil(2, "a.tga"),
                      surf("Skin", {imageBlock("COLR", 2, 0), imageBlock("REFL", 1, 0)})}),
         false);
    ASSERT_EQ(m.status, 0);
    const Surface& s = m->surfaces[0];
    EXPECT_TRUE(said("Error : test.lwo (Skin) -> texture problem !"));
    EXPECT_EQ(s.smoothing, 1);
    EXPECT_EQ(s.textured, 0);
    EXPECT_EQ(s.reflection, 0);
    EXPECT_EQ(s.image, nullptr);
    EXPECT_EQ(s.reflectionImage, nullptr);
}

TEST_F(Lwo2Reader, TextureProblemAfterAProjectedImageLeavesNoProjection) {
    // A cylindrical image, then a block naming a clip without a still image:
    // the surface must not keep a projection that needs a vertex set.
    LoadedMesh m;
    // load prepares the mesh here, so prepareStatus 0 shows the cleared projection leaves
    // prepareMesh nothing to fail on, and no UV map is bound.
    load(m, oneTriangle({clipStil(1, "a.tga"), clip(2, {}),
                         surf("Skin", {imageBlock("COLR", 1, 1), imageBlock("COLR", 2, 1)})}));
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.prepareStatus, 0);
    const Surface& s = m->surfaces[0];
    EXPECT_EQ(s.projection, kProjectionNone);
    EXPECT_EQ(s.textured, 0);
    EXPECT_EQ(s.uvMap, nullptr);
}

// ---- progress ----

void recordProgress(void* user, int percent) { static_cast<std::vector<int>*>(user)->push_back(percent); }

TEST_F(Lwo2Reader, ProgressFigures) {
    struct {
        const char* name;
        int clips, surfaces;
        std::vector<int> expected;
    } cases[] = {
        {"2 clips, 4 surfaces", 2, 4, {25, 50, 62, 75, 87, 100}},
        {"no clips, 4 surfaces", 0, 4, {25, 50, 75, 100}},
        {"2 clips, no surfaces", 2, 0, {50, 100}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> chunks = {tags({"A"}), layr(), pnts({{0, 0, 0}}), pols({{{0}}})};
        for (int i = 0; i < c.clips; ++i) chunks.push_back(clipStil(uint32_t(i + 1), "x.tga"));
        for (int i = 0; i < c.surfaces; ++i) chunks.push_back(surf("A", {}));
        std::vector<int> seen;
        LoadedMesh m;
        // &seen travels as the callback's user pointer, and recordProgress casts it back to append
        // each figure.
        load(m, form(chunks), false, 1.0f, LoadProgress{recordProgress, &seen});
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(seen, c.expected);
        // All SURF chunks name the same tag "A", yet each one is counted, so four chunks give 4.
        EXPECT_EQ(m->surfaceChunkCount, c.surfaces);
        EXPECT_EQ(m->clipChunkCount, c.clips);
    }
}

}  // namespace
