// Tests of the content writers: each file is read back with the bounds-checked
// reader (or an independent decoder: libjpeg, libopenmpt) and checked against
// the rules the player's readers depend on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <string>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

#include "authoring/authoring.h"
#include "base/log.h"
#include "data/byte_reader.h"
#include "data/memory.h"
#include "object/mesh.h"
#include "scene/scene.h"
#include "support/loading.h"

namespace {

using authoring::Bytes;

// One top-level chunk: its four-letter id, the length it declared and a copy of its body.
struct Chunk {
    std::string id;
    uint32_t length;
    Bytes body;
};

// Top-level chunks after "FORM" length "LWO2"; fails the test on any overrun.
std::vector<Chunk> chunksOf(const Bytes& file) {
    // The header is read first: "FORM", then a length that must equal the file size less those 8
    // bytes, then the type "LWO2".
    ByteReader r = makeReader(file.data(), file.size());
    char form[4];
    readBytes(r, form, 4);
    uint32_t formLength = readU4be(r);
    EXPECT_EQ(std::string(form, 4), "FORM");
    EXPECT_EQ(formLength, file.size() - 8);
    char type[4];
    readBytes(r, type, 4);
    EXPECT_EQ(std::string(type, 4), "LWO2");
    std::vector<Chunk> chunks;
    // Reads id, length and body back to back with no pad-byte skip, so an odd length would
    // misalign every later chunk. The reader's failed flag stops the loop on an overrun.
    while (!atEnd(r) && !r.failed) {
        char id[4];
        readBytes(r, id, 4);
        Chunk c{std::string(id, 4), readU4be(r), {}};
        c.body.resize(c.length);
        readBytes(r, c.body.data(), c.length);
        chunks.push_back(c);
    }
    EXPECT_FALSE(r.failed);
    return chunks;
}

// Five points make a quad 0-1-2-3 tagged 0 ("Skin") and a triangle 3-2-4 tagged 1 ("Eye"). Skin is
// double-sided with a UV image block on clip 1, the first clip. There is a TXUV map on four
// points, a MORF map moving point 4, and one VMAD entry.
authoring::LwoObject quadObject() {
    authoring::LwoObject o;
    o.points = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}};
    o.polygons = {{{0, 1, 2, 3}, 0}, {{3, 2, 4}, 1}};
    o.tags = {"Skin", "Eye"};
    o.clips = {"Images/a.tga"};
    authoring::LwoSurface skin;
    skin.name = "Skin";
    skin.color = {1.0f, 0.5f, 0.0f};
    skin.doubleSided = true;
    authoring::LwoImageBlock block;
    block.projection = authoring::Projection::kUv;
    block.uvMapName = "UV";
    block.clip = 1;
    skin.blocks.push_back(block);
    authoring::LwoSurface eye;
    eye.name = "Eye";
    eye.transparency = 0.25f;
    o.surfaces = {skin, eye};
    o.vertexMaps.push_back({"TXUV", "UV", {0, 1, 2, 3}, {0, 0, 0, 1, 1, 1, 1, 0}});
    o.vertexMaps.push_back({"MORF", "Group.Smile", {4}, {0, 0, 1}});
    o.polygonUvMaps.push_back({"UV", {{3, 1, 0.5f, 0.5f}}});
    return o;
}

TEST(LwoWriter, WritesChunksInReaderOrderWithEvenLengths) {
    Bytes file = authoring::writeLwo2(quadObject());
    ASSERT_FALSE(file.empty());
    std::vector<std::string> ids;
    for (const Chunk& c : chunksOf(file)) {
        ids.push_back(c.id);
        EXPECT_EQ(c.length % 2, 0u) << c.id << " would need a pad byte";
    }
    // The two VMAPs are the TXUV and MORF maps, VMAD comes from polygonUvMaps, and there is one
    // SURF per surface.
    std::vector<std::string> expected{"TAGS", "LAYR", "PNTS", "BBOX", "VMAP", "VMAP",
                                      "POLS", "PTAG", "VMAD", "CLIP", "SURF", "SURF"};
    EXPECT_EQ(ids, expected);
}

TEST(LwoWriter, PointsPolygonsAndTagsReadBack) {
    std::vector<Chunk> chunks = chunksOf(authoring::writeLwo2(quadObject()));
    ASSERT_GE(chunks.size(), 8u);
    // TAGS: "Skin" takes a pad byte, "Eye" none.
    const char tags[] = "Skin\0\0Eye";
    // "Skin" and its terminator take 5 bytes, padded to 6; "Eye" and its terminator take 4; 10 in
    // all.
    ASSERT_EQ(chunks[0].body.size(), 10u);
    EXPECT_EQ(memcmp(chunks[0].body.data(), tags, 10), 0);
    ByteReader points = makeReader(chunks[2].body.data(), chunks[2].body.size());
    // Three 4-byte floats per point, times 5 points.
    EXPECT_EQ(chunks[2].length, 5u * 12);
    // Skips point 0 to read x and y of point 1, which are (0, 1).
    skip(points, 12);
    EXPECT_EQ(readF4be(points), 0.0f);
    EXPECT_EQ(readF4be(points), 1.0f);
    ByteReader pols = makeReader(chunks[6].body.data(), chunks[6].body.size());
    char type[4];
    readBytes(pols, type, 4);
    EXPECT_EQ(std::string(type, 4), "FACE");
    // Each polygon is a vertex count followed by 2-byte indices: 4 then 0..3, then the triangle's
    // count of 3.
    EXPECT_EQ(readU2be(pols), 4);
    for (uint16_t index : {0, 1, 2, 3}) EXPECT_EQ(readU2be(pols), index);
    EXPECT_EQ(readU2be(pols), 3);
    ByteReader ptag = makeReader(chunks[7].body.data(), chunks[7].body.size());
    // After the 4-byte type come (polygon, tag) pairs, (0, 0) and (1, 1), and nothing more.
    skip(ptag, 4);
    EXPECT_EQ(readU2be(ptag), 0);
    EXPECT_EQ(readU2be(ptag), 0);
    EXPECT_EQ(readU2be(ptag), 1);
    EXPECT_EQ(readU2be(ptag), 1);
    EXPECT_TRUE(atEnd(ptag));
}

TEST(LwoWriter, SurfaceCarriesColourSidesTransparencyAndBlock) {
    std::vector<Chunk> chunks = chunksOf(authoring::writeLwo2(quadObject()));
    const Bytes& skin = chunks[10].body;
    std::string text(skin.begin(), skin.end());
    // The name padded to 6 bytes is followed by an empty source name, a terminator padded to 2.
    EXPECT_EQ(text.compare(0, 8, std::string("Skin\0\0\0\0", 8)), 0) << "name, pad, empty source name";
    EXPECT_NE(text.find("COLR"), std::string::npos);
    size_t side = text.find("SIDE");
    ASSERT_NE(side, std::string::npos);
    // A subchunk has a 4-byte id and a 2-byte length, so its value starts 6 bytes after the id. A
    // double-sided surface writes 3.
    EXPECT_EQ(skin[side + 6] << 8 | skin[side + 7], 3);
    size_t proj = text.find("PROJ");
    ASSERT_NE(proj, std::string::npos);
    // The projection is a 2-byte value at offset 6, so its low byte is at 7.
    EXPECT_EQ(skin[proj + 7], 5) << "UV projection";
    size_t vmap = text.find("VMAP");
    ASSERT_NE(vmap, std::string::npos);
    // The block's VMAP subchunk names the map "UV" followed by a terminator.
    EXPECT_EQ(text.compare(vmap + 6, 3, "UV\0", 3), 0);
    std::string eye(chunks[11].body.begin(), chunks[11].body.end());
    EXPECT_NE(eye.find("TRAN"), std::string::npos);
    // A one-sided surface writes no SIDE subchunk at all.
    EXPECT_EQ(eye.find("SIDE"), std::string::npos);
}

// The LWO3 file of an object gives the player the same records as its LWO2
// file: geometry, maps, and the surfaces from the node graph.
TEST(LwoWriter, Lwo3ReadsBackAsTheLwo2OfTheSameObject) {
    authoring::LwoObject o = quadObject();
    // Non-default smoothing and diffuse values make the per-surface comparisons below depend on
    // what each format carried.
    o.surfaces[0].smoothingAngle = 1.0f;
    o.surfaces[0].diffuse = 0.75f;
    Bytes lwo2 = authoring::writeLwo2(o), lwo3 = authoring::writeLwo3(o);
    ASSERT_FALSE(lwo3.empty());
    EXPECT_EQ(std::string(lwo3.begin() + 8, lwo3.begin() + 12), "LWO3");
    LoadContext context;
    // A clip loader that reports success without reading an image lets readObject resolve clip
    // references with no files present.
    context.clipLoader = ClipLoader{[](void*, Image*, const ImageRequest&) { return 0; }, nullptr};
    Mesh* meshes[2];
    Bytes* files[2] = {&lwo2, &lwo3};
    for (int i = 0; i < 2; ++i) {
        meshes[i] = trackedArray<Mesh>(1);
        meshes[i]->unitScale = 1;
        // The FileBuffer points into the Bytes vectors, which keep ownership of the data.
        FileBuffer file{};
        file.path.set("x.lwo");
        file.data = files[i]->data();
        file.size = int(files[i]->size());
        ASSERT_EQ(readObject(meshes[i], &file, context), 0) << i;
    }
    const Mesh &a = *meshes[0], &b = *meshes[1];
    ASSERT_EQ(a.pointCount, b.pointCount);
    // Each point is 12 bytes: three floats.
    EXPECT_EQ(0, memcmp(a.points, b.points, size_t(a.pointCount) * 12));
    ASSERT_EQ(a.triangleCount, b.triangleCount);
    for (int t = 0; t < a.triangleCount; ++t) EXPECT_EQ(a.triangles[t].c, b.triangles[t].c);
    EXPECT_EQ(a.morphCount, b.morphCount);
    EXPECT_EQ(a.uvMaps[0].vmadCount, b.uvMaps[0].vmadCount);
    ASSERT_EQ(a.surfaceCount, b.surfaceCount);
    for (int s = 0; s < a.surfaceCount; ++s) {
        const Surface &x = a.surfaces[s], &y = b.surfaces[s];
        EXPECT_EQ(0, memcmp(x.color, y.color, 3)) << s;
        EXPECT_EQ(x.projection, y.projection) << s;
        EXPECT_EQ(x.doubleSided, y.doubleSided) << s;
        EXPECT_EQ(x.smoothing, y.smoothing) << s;
        EXPECT_EQ(x.transparent, y.transparent) << s;
        EXPECT_EQ(x.textured, y.textured) << s;
        EXPECT_STREQ(x.uvMapName.c_str(), y.uvMapName.c_str()) << s;
        EXPECT_FLOAT_EQ(x.shading.diffuse, y.shading.diffuse) << s;
    }
    EXPECT_EQ(b.surfaces[0].textured, 1);
    // The clips array and the mesh itself are released separately after freeMesh, both through
    // tracked memory.
    for (Mesh* m : meshes) {
        freeMesh(m);
        trackedFree(m->clips);
        trackedFree(m);
    }
}

TEST(LwoWriter, LargeIndicesTakeFourBytes) {
    authoring::LwoObject o;
    // 0xFF02 points, so that indices 0xFF00 and 0xFF01 exist.
    o.points.resize(0xFF02, authoring::Vec3{0, 0, 0});
    o.tags = {"A"};
    o.polygons = {{{0, 0xFF00, 0xFF01}, 0}};
    std::vector<Chunk> chunks = chunksOf(authoring::writeLwo2(o));
    // With no vertex maps, POLS is the fifth chunk, after TAGS, LAYR, PNTS and BBOX.
    ASSERT_EQ(chunks[4].id, "POLS");
    const Bytes& pols = chunks[4].body;
    // The body is a 4-byte type, a 2-byte count, index 0 in 2 bytes, then the two large indices in
    // 4 bytes each: 16 bytes.
    ASSERT_EQ(pols.size(), 4u + 2 + 2 + 4 + 4);
    EXPECT_EQ(pols[6], 0);
    EXPECT_EQ(pols[7], 0);
    // An index of 0xFF00 or more is written as four bytes with the top byte 0xFF, giving
    // 0xFF00FF00 and 0xFF00FF01.
    const uint8_t big[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x01};
    EXPECT_EQ(memcmp(&pols[8], big, 8), 0);
}

TEST(LwoWriter, RefusesRecordsThatBreakReaderRules) {
    struct Case {
        const char* name;
        void (*spoil)(authoring::LwoObject&);
    };
    const Case cases[] = {
        {"point index past the points", [](authoring::LwoObject& o) { o.polygons[0].points[0] = 99; }},
        {"tag past the tags", [](authoring::LwoObject& o) { o.polygons[1].tag = 2; }},
        {"surface without a tag", [](authoring::LwoObject& o) { o.surfaces[0].name = "Nose"; }},
        {"clip index 0", [](authoring::LwoObject& o) { o.surfaces[0].blocks[0].clip = 0; }},
        {"UV block naming no TXUV map",
         [](authoring::LwoObject& o) { o.surfaces[0].blocks[0].uvMapName = "X"; }},
        {"MORF map with two values", [](authoring::LwoObject& o) { o.vertexMaps[1].values.pop_back(); }},
        {"VMAD polygon past the polygons",
         [](authoring::LwoObject& o) { o.polygonUvMaps[0].corners[0].polygon = 5; }},
        {"polygon of 1024 points", [](authoring::LwoObject& o) { o.polygons[0].points.assign(1024, 0); }},
    };
    // Each case spoils a fresh copy of the good object, so each write breaks exactly one rule.
    for (const Case& c : cases) {
        authoring::LwoObject o = quadObject();
        c.spoil(o);
        EXPECT_TRUE(authoring::writeLwo2(o).empty()) << c.name;
    }
}

TEST(LwoWriter, TriangleCountsFollowTheFanRule) {
    authoring::LwoObject o = quadObject();
    o.polygons.push_back({{0, 1, 2, 3, 4}, 0});
    o.polygons.push_back({{0, 1}, 1});
    // An n-point polygon counts n - 2 triangles, and a two-point polygon counts one. Tag 0 has the
    // quad (2) and the pentagon (3); tag 1 has the triangle (1) and the line (1).
    EXPECT_EQ(authoring::trianglesPerTag(o), (std::vector<int>{2 + 3, 1 + 1}));
    // Only "Eye" has a transparency, 0.25.
    EXPECT_FALSE(authoring::tagIsTransparent(o, 0));
    EXPECT_TRUE(authoring::tagIsTransparent(o, 1));
}

// ---------------------------------------------------------------- LWS

authoring::LwsItem item(authoring::ItemKind kind, const char* path) {
    // The name "L" has no space, which the writer refuses in light names.
    authoring::LwsItem i;
    i.kind = kind;
    i.path = path;
    i.name = "L";
    i.channels = authoring::restChannels();
    return i;
}

TEST(LwsWriter, WritesVersionThreeLinesThePlayerReads) {
    authoring::LwsScene s;
    s.lastFrame = 90;
    s.frameWidth = 640;
    s.frameHeight = 360;
    // Eleven nulls put the object at index 11, so its parent, 10, needs a hex digit above 9.
    for (int i = 0; i < 11; ++i) s.items.push_back(item(authoring::ItemKind::kNull, "Rig"));
    authoring::LwsItem ball = item(authoring::ItemKind::kObject, "Objects/ball.lwo");
    ball.parent = 10;
    ball.dissolves = true;
    // Two default keys; the second then moves to time 2 with a value so small that scientific
    // notation would use an exponent, which the later check forbids.
    ball.dissolve.keys = {authoring::LwsKey{}, authoring::LwsKey{}};
    ball.dissolve.keys[1].time = 2;
    ball.dissolve.keys[1].value = 0.000001f;
    ball.morphGroup = "Face";
    ball.morphForms.push_back({"Smile", authoring::constantEnvelope(0.5f)});
    s.items.push_back(ball);
    // The light and camera follow the object, the order the writer requires.
    s.items.push_back(item(authoring::ItemKind::kLight, ""));
    s.items.push_back(item(authoring::ItemKind::kCamera, ""));
    std::string text = authoring::writeLws(s);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.compare(0, 7, "LWSC\n3\n"), 0);
    EXPECT_NE(text.find("\nLoadObjectLayer 1 Objects/ball.lwo\n"), std::string::npos);
    EXPECT_NE(text.find("\nParentItem 1000000a\n"), std::string::npos) << "lower-case hex, index 10";
    EXPECT_NE(text.find("\nObjectDissolve (envelope)\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Key 0.000001 2 0 "), std::string::npos) << "no exponent in numbers";
    EXPECT_NE(text.find("{ Group\n  1\n  \"Face\"\n}\n{ MorfForm\n  \"Smile\"\n  0\n  { Envelope\n    1\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nFrameSize 640 360\n"), std::string::npos);
    EXPECT_LT(text.find("ViewZoomFactor"), text.find("GridSize")) << "the zoom must be read before the grid";
    EXPECT_EQ(text.find('\t'), std::string::npos) << "tabs are not token separators";
}

TEST(LwsWriter, RefusesOrdersThatMakeItemNumbersAmbiguous) {
    struct Case {
        const char* name;
        void (*spoil)(authoring::LwsScene&);
    };
    const Case cases[] = {
        {"object after a light",
         [](authoring::LwsScene& s) { s.items.push_back(item(authoring::ItemKind::kObject, "a.lwo")); }},
        {"parent is a light", [](authoring::LwsScene& s) { s.items[0].parent = 1; }},
        {"parent past the items", [](authoring::LwsScene& s) { s.items[0].parent = 9; }},
        {"morph target is a light", [](authoring::LwsScene& s) { s.items[0].morphTarget = 1; }},
        {"path with a space", [](authoring::LwsScene& s) { s.items[0].path = "my ball.lwo"; }},
        {"light name with a space", [](authoring::LwsScene& s) { s.items[1].name = "Key Light"; }},
        {"morph form with a quote",
         [](authoring::LwsScene& s) {
             s.items[0].morphGroup = "Face";
             s.items[0].morphForms.push_back({"Big\"Smile", authoring::constantEnvelope(1)});
         }},
    };
    for (const Case& c : cases) {
        authoring::LwsScene s;
        s.items = {item(authoring::ItemKind::kObject, "ball.lwo"), item(authoring::ItemKind::kLight, "")};
        // The unspoilt scene, an object then a light, must write first, so each refusal comes from
        // its spoil alone.
        ASSERT_FALSE(authoring::writeLws(s).empty());
        c.spoil(s);
        EXPECT_TRUE(authoring::writeLws(s).empty()) << c.name;
    }
}

TEST(LwsWriter, ParentNumbersStayWithinTwoHexDigitsTheReaderTakes) {
    // The reader takes the seventh digit only when it is 0..9: 160 objects fit.
    authoring::LwsScene s;
    for (int i = 0; i < 160; ++i) s.items.push_back(item(authoring::ItemKind::kNull, "n"));
    // Parent 158 is 9e in hex, the last two digits of the ParentItem value checked next.
    s.items.back().parent = 159 - 1;
    std::string text = authoring::writeLws(s);
    EXPECT_NE(text.find("\nParentItem 1000009e\n"), std::string::npos);
    // A 161st item is refused even though no parent number changes.
    s.items.push_back(item(authoring::ItemKind::kNull, "n"));
    EXPECT_TRUE(authoring::writeLws(s).empty()) << "161 objects";
}

// ---------------------------------------------------------------- envelopes

authoring::LwsEnvelope linear010(authoring::Behavior post) {
    // Keys at (0, 0) and (1, 10), both linear, so the span rises 10 per second. Only the post
    // behaviour varies.
    authoring::LwsEnvelope e;
    authoring::LwsKey a, b;
    a.shape = b.shape = authoring::KeyShape::kLinear;
    b.time = 1;
    b.value = 10;
    e.keys = {a, b};
    e.post = post;
    return e;
}

TEST(Envelope, ShapesAndBehavioursGiveLightWaveValues) {
    using authoring::Behavior;
    struct Case {
        const char* name;
        authoring::LwsEnvelope envelope;
        float time, expected;
    };
    authoring::LwsEnvelope tcb = linear010(Behavior::kConstant);
    tcb.keys[0].shape = tcb.keys[1].shape = authoring::KeyShape::kTcb;
    tcb.keys[1].value = 1;
    authoring::LwsEnvelope stepped = linear010(Behavior::kConstant);
    stepped.keys[1].shape = authoring::KeyShape::kStepped;
    authoring::LwsEnvelope late = linear010(Behavior::kRepeat);
    late.keys[0].time = 5;
    late.keys[1].time = 20;
    late.keys[1].value = 15;  // value = time - 5 on the span
    // Past the span at 1.5, repeat folds to 0.5, giving 5, and offset repeat adds the span's rise
    // of 10, giving 15. Oscillate runs backwards on odd cycles, so 1.75 mirrors to 0.25, giving
    // 2.5. Linear extends the last slope, giving 20 at time 2.
    const Case cases[] = {
        {"linear span", linear010(Behavior::kConstant), 0.5f, 5},
        {"repeat", linear010(Behavior::kRepeat), 1.5f, 5},
        {"offset repeat", linear010(Behavior::kOffsetRepeat), 1.5f, 15},
        {"oscillate, forward", linear010(Behavior::kOscillate), 1.5f, 5},
        {"oscillate, mirrored", linear010(Behavior::kOscillate), 1.75f, 2.5f},
        {"constant", linear010(Behavior::kConstant), 3, 10},
        {"reset", linear010(Behavior::kReset), 3, 0},
        {"linear extrapolation", linear010(Behavior::kLinear), 2, 20},
        {"TCB without neighbours", tcb, 0.5f, 0.5f},
        {"stepped holds", stepped, 0.9f, 0},
        {"key time exact", linear010(Behavior::kConstant), 1, 10},
        {"wrap from a late first key", late, 25, 10},  // time 30 - 15 = 15, value 10
    };
    for (const Case& c : cases)
        EXPECT_NEAR(authoring::envelopeValue(c.envelope, c.time), c.expected, 1e-4) << c.name;
    // An envelope with no keys gives 0.
    EXPECT_EQ(authoring::envelopeValue(authoring::LwsEnvelope{}, 3), 0);
}

TEST(Envelope, BezierSpanStaysBetweenItsKeysAndEnds) {
    authoring::LwsEnvelope e;
    authoring::LwsKey a, b;
    a.shape = b.shape = authoring::KeyShape::kBezier2d;
    b.time = 2;
    b.value = 4;
    a.p = {-0.5f, 0, 0.5f, 1, 0, 0};
    b.p = {-0.5f, -1, 0.5f, 0, 0, 0};
    e.keys = {a, b};
    float previous = -1;
    // Samples from 0.05 to 1.95 in steps of 0.05. Each value must exceed the previous one and stay
    // below the end key's 4.
    for (float t = 0.05f; t < 2; t += 0.05f) {
        float v = authoring::envelopeValue(e, t);
        EXPECT_GT(v, previous);
        EXPECT_LT(v, 4.0f);
        previous = v;
    }
}

// The precalculation writer must move items exactly as the player will: the
// writers' value of every key shape and end behaviour, with every p[] slot
// filled (the reader takes only some per shape), equals the player's value of
// the scene the LWS writer prints. Numbers are whole or halves, which the
// reader's decimal conversion takes exactly.
TEST(Envelope, WritersAndPlayerAgreeOnTheSceneTheyShare) {
    using authoring::Behavior;
    using authoring::KeyShape;
    // Channel c uses shapes[c] for its middle keys and shapes[c + 2] for its end keys. It uses
    // behaviours[c] before the first key and behaviours[c + 1] after the last, so every shape and
    // behaviour appears in both roles.
    const KeyShape shapes[] = {KeyShape::kTcb,    KeyShape::kHermite, KeyShape::kBezier,
                               KeyShape::kLinear, KeyShape::kStepped, KeyShape::kBezier2d};
    const Behavior behaviours[] = {Behavior::kRepeat, Behavior::kOscillate, Behavior::kOffsetRepeat,
                                   Behavior::kLinear, Behavior::kReset,     Behavior::kConstant};
    authoring::LwsItem rig = item(authoring::ItemKind::kNull, "Rig");
    for (int c = 0; c < 6; ++c) {
        authoring::LwsEnvelope& e = rig.channels[size_t(c)];
        e.keys.clear();
        const float times[] = {0, 1.5f, 2.5f, 4};
        const float values[] = {0.5f, 2, -1.5f, 1};
        for (int k = 0; k < 4; ++k) {
            authoring::LwsKey key;
            key.time = times[k];
            key.value = values[k];
            // The middle keys take the channel's shape; the ends another, so
            // spans mix shapes as scenes do.
            key.shape = k == 1 || k == 2 ? shapes[c] : shapes[(c + 2) % 6];
            // Every slot differs by key and channel, so taking the wrong slot for a shape changes
            // the value.
            key.p = {0.5f * float(k), -0.5f, 0.5f * float(c), 1.5f, -0.5f * float(k + 1), 2};
            e.keys.push_back(key);
        }
        e.pre = behaviours[c];
        e.post = behaviours[(c + 1) % 6];
    }
    authoring::LwsScene s;
    s.items = {rig, item(authoring::ItemKind::kCamera, "")};
    const std::string text = authoring::writeLws(s);
    ASSERT_FALSE(text.empty());

    // mkdtemp replaces the XXXXXX with a unique name and creates the folder. The scene is written
    // there so that loadScene reads it from a file, as the player does.
    char folder[] = "/tmp/zelvor-authoring-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/envelopes.lws";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    logSetEcho(false);
    Scene* scene = trackedArray<Scene>(1);
    ASSERT_NE(scene, nullptr);
    TestLoading loading;
    Report report;
    int status = loadScene(scene, path.c_str(), loading.context(&report));
    ASSERT_EQ(status, 0) << reportText(report);
    // The file and folder are removed once the scene has loaded, before the checks.
    std::remove(path.c_str());
    rmdir(folder);
    ASSERT_GE(scene->itemCount, 1);
    const SceneItem* loaded = scene->items[0];
    for (int c = 0; c < 6; ++c) {
        int differ = 0;
        // Steps -60..140 give t from -3 to 7, covering times before the first key at 0 and after
        // the last at 4, so both end behaviours run. That is 201 samples per channel.
        for (int step = -60; step <= 140; ++step) {
            float t = float(step) * 0.05f;
            float written = authoring::envelopeValue(rig.channels[size_t(c)], t);
            float played = evaluateChannel(loaded, c, t);
            // memcmp demands identical bits, which is stricter than == (0 and -0 differ). Only the
            // first mismatch is reported, but differ counts them all.
            if (std::memcmp(&written, &played, sizeof written) != 0 && differ++ == 0)
                ADD_FAILURE() << "channel " << c << " at " << t << ": " << written << " against " << played;
        }
        EXPECT_EQ(differ, 0) << "channel " << c;
    }
    // Releases the scene and everything loadScene allocated through tracked memory.
    freeAllTracked();
}

// ---------------------------------------------------------------- pictures

authoring::Picture gradient(int w, int h) {
    // Red ramps 0..255 across x and green across y, blue is fixed at 64, and alpha is 255 - x. w
    // and h must be at least 2, because the ramps divide by w - 1 and h - 1.
    authoring::Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(x * 255 / (w - 1));
            px[1] = uint8_t(y * 255 / (h - 1));
            px[2] = 64;
            px[3] = uint8_t(255 - x);
        }
    return p;
}

TEST(TargaWriter, HeaderAndBottomRowFirstPixels) {
    authoring::Picture p = gradient(3, 2);
    for (int depth : {24, 32}) {
        Bytes t = authoring::writeTarga(p, depth);
        size_t bytesPerPixel = size_t(depth / 8);
        // An 18-byte header, then 6 pixels at 3 or 4 bytes each.
        ASSERT_EQ(t.size(), 18 + 6 * bytesPerPixel);
        // Image type 2: uncompressed true colour.
        EXPECT_EQ(t[2], 2);
        // Width and height are little-endian 16-bit values at offsets 12 and 14.
        EXPECT_EQ(t[12] | t[13] << 8, 3);
        EXPECT_EQ(t[14] | t[15] << 8, 2);
        EXPECT_EQ(t[16], depth);
        EXPECT_EQ(t[17] & 0x20, 0) << "bottom-left origin";
        // First stored pixel: the picture's bottom-left, as B, G, R (, A).
        const uint8_t* first = &p.rgba[size_t(1) * 3 * 4];
        EXPECT_EQ(t[18], first[2]);
        EXPECT_EQ(t[19], first[1]);
        EXPECT_EQ(t[20], first[0]);
        if (depth == 32) {
            EXPECT_EQ(t[21], first[3]);
        }
    }
    EXPECT_TRUE(authoring::writeTarga(p, 16).empty());
    EXPECT_TRUE(authoring::writeTarga(authoring::Picture{0, 2, {}}, 24).empty());
    // A 2 by 2 picture needs 16 bytes of RGBA, so 15 is refused.
    EXPECT_TRUE(authoring::writeTarga(authoring::Picture{2, 2, std::vector<uint8_t>(15)}, 24).empty());
}

TEST(JpegWriter, DecodesToThePictureWithinLossyTolerance) {
    authoring::Picture p = gradient(64, 32);
    Bytes j = authoring::writeJpeg(p, 95);
    ASSERT_GT(j.size(), 100u);
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, j.data(), j.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    // Asks the decoder for RGB output so its channels line up with the picture's first three.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    EXPECT_EQ(info.output_width, 64u);
    EXPECT_EQ(info.output_height, 32u);
    std::vector<uint8_t> row(64 * 3);
    int worst = 0;
    while (info.output_scanline < info.output_height) {
        int y = int(info.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(row[x * 3 + c] - p.rgba[(y * 64 + x) * 4 + c]));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_LT(worst, 24);
    // An empty default picture is refused.
    EXPECT_TRUE(authoring::writeJpeg(authoring::Picture{}, 90).empty());
}

// ---------------------------------------------------------------- XM

authoring::XmSong tinySong() {
    // Two channels of 16 rows need 32 cells.
    authoring::XmSong s;
    s.name = "Test";
    s.channels = 2;
    authoring::XmPattern p;
    p.rows = 16;
    p.cells.resize(32);
    // Cell 0 is row 0, channel 0: note 49, C-4, with volume column 0x50, full level.
    p.cells[0].note = 49;
    p.cells[0].instrument = 1;
    p.cells[0].volume = 0x50;
    // Cell 8 * 2 + 1 is row 8, channel 1: three semitones higher, with an empty volume column.
    p.cells[8 * 2 + 1].note = 52;
    p.cells[8 * 2 + 1].instrument = 1;
    s.patterns = {p};
    // The one pattern plays twice.
    s.order = {0, 0};
    authoring::XmInstrument in;
    in.name = "Sine";
    // One 64-sample sine cycle, looped over its whole length.
    for (int i = 0; i < 64; ++i) in.sample.data.push_back(int16_t(12000 * std::sin(i * 6.2831853 / 64)));
    in.sample.loopLength = 64;
    in.volumeEnvelope = {{0, 64}, {10, 32}};
    in.volumeSustain = 1;
    s.instruments = {in};
    return s;
}

TEST(XmWriter, OpenMptLoadsAndPlaysTheModule) {
    Bytes xm = authoring::writeXm(tinySong());
    ASSERT_FALSE(xm.empty());
    EXPECT_EQ(std::string(xm.begin(), xm.begin() + 17), "Extended Module: ");
    // The format version, little-endian at offset 58, must read 0x0104.
    EXPECT_EQ(xm[58] | xm[59] << 8, 0x0104);
    openmpt::module m(std::vector<char>(xm.begin(), xm.end()));
    EXPECT_EQ(m.get_num_channels(), 2);
    EXPECT_EQ(m.get_num_orders(), 2);
    EXPECT_EQ(m.get_num_samples(), 1);
    EXPECT_EQ(m.get_num_instruments(), 1);
    // Two orders of 16 rows at speed 6, 125 BPM: 32 x 0.12 s.
    EXPECT_NEAR(m.get_duration_seconds(), 3.84, 0.01);
    std::vector<float> left(4410), right(4410);
    // 4410 frames at 44100 Hz is the first 0.1 s, while the row-0 note plays. Only the left
    // channel is checked.
    size_t n = m.read(44100, 4410, left.data(), right.data());
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(left[i]));
    EXPECT_GT(peak, 0.01f) << "the first note sounds";
}

TEST(XmWriter, RefusesCountsOutsideTheFormat) {
    struct Case {
        const char* name;
        void (*spoil)(authoring::XmSong&);
    };
    const Case cases[] = {
        {"order names a missing pattern", [](authoring::XmSong& s) { s.order.push_back(1); }},
        {"odd channel count", [](authoring::XmSong& s) { s.channels = 3; }},
        {"cells do not fill the rows", [](authoring::XmSong& s) { s.patterns[0].cells.pop_back(); }},
        {"note past key off", [](authoring::XmSong& s) { s.patterns[0].cells[0].note = 98; }},
        {"loop past the sample", [](authoring::XmSong& s) { s.instruments[0].sample.loopStart = 1; }},
        {"13 envelope points", [](authoring::XmSong& s) { s.instruments[0].volumeEnvelope.resize(13); }},
        {"no instrument", [](authoring::XmSong& s) { s.instruments.clear(); }},
    };
    // Each case spoils a fresh tinySong. For example, loopStart 1 with a 64-sample loop on 64
    // samples runs one past the end, and XM allows at most 12 envelope points.
    for (const Case& c : cases) {
        authoring::XmSong s = tinySong();
        c.spoil(s);
        EXPECT_TRUE(authoring::writeXm(s).empty()) << c.name;
    }
}

// ---------------------------------------------------------------- PRK

// The player's bit reader: most significant bit first.
struct Bits {
    const Bytes& b;
    size_t position;
    // Reads n bits from the bit position, most significant first, and advances it. An overrun
    // fails the test and returns the bits read so far.
    uint32_t read(int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i, ++position) {
            EXPECT_LT(position / 8, b.size());
            if (position / 8 >= b.size()) return v;
            // Bit position p lies in byte p / 8, counted from the top bit. For example, position 9
            // is byte 1, shifted right by 6.
            v |= uint32_t((b[position / 8] >> (7 - position % 8)) & 1) << i;
        }
        return v;
    }
};

TEST(PrkWriter, LayoutTableAndFlagOrder) {
    // Item 0: a drawn object with opaque surfaces of 2 and 0 triangles; item 1: a null.
    std::vector<authoring::PrkItem> items(2);
    items[0].drawn = true;
    items[0].opaqueSurfaceTriangles = {2, 0};
    // One row per record and one flag per item: record 1 hides item 0, and record 2 hides the
    // null.
    std::vector<std::vector<bool>> visible{{true, true}, {false, true}, {true, false}};
    Bytes f = authoring::writePrkRecords(items, 10, 3, visible);
    ASSERT_FALSE(f.empty());
    Bits r{f, 0};
    // Three 32-bit header words: an identifier, then the second and third arguments, 10 and 3.
    EXPECT_EQ(r.read(32), 0x50524B31u);
    EXPECT_EQ(r.read(32), 10u);
    EXPECT_EQ(r.read(32), 3u);
    uint32_t table[3];
    for (uint32_t& t : table) t = r.read(32);
    // Offsets are in bits: the 96-bit header plus three 32-bit table entries puts record 0 at bit
    // 192.
    EXPECT_EQ(table[0], 96u + 3 * 32);
    // Record 0: item 0 on, surface 0 (on, spare, 2 triangles), surface 1 (on,
    // spare), null on; additive pass: both on.
    EXPECT_EQ(table[1] - table[0], 1u + 4 + 2 + 1 + 2);
    EXPECT_EQ(table[2] - table[1], 1u + 1 + 2) << "a hidden item takes one flag per pass";
    r.position = table[0];
    // Record 0 is all set: 10 flags.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.read(1), 1u) << "flag " << i;
    r.position = table[2];
    std::vector<uint32_t> last;
    for (int i = 0; i < 1 + 4 + 2 + 1 + 2; ++i) last.push_back(r.read(1));
    // Record 2: item 0's seven flags are set and the hidden null's is 0. Then comes the additive
    // pass: item 0 on, null off.
    EXPECT_EQ(last, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 0, 1, 0}));
    size_t bits = r.position;
    // The last record ends at bit 192 + 10 + 4 + 10 = 216, so the file is 216 / 8 + 1 = 28 bytes.
    EXPECT_EQ(f.size(), bits / 8 + 1) << "every bit plus one byte";
}

TEST(PrkWriter, RefusesTablesThatDoNotMatch) {
    std::vector<authoring::PrkItem> items(1);
    // The second and third arguments set how many visibility rows are required. Here 10 and 3 need
    // three, 6 and 3 need two, and 3 and 3 need one; a third argument of 0 is refused outright.
    EXPECT_TRUE(authoring::writePrkRecords(items, 10, 0, {}).empty());
    EXPECT_TRUE(authoring::writePrkRecords(items, 2, 3, {}).empty()) << "no record";
    EXPECT_TRUE(authoring::writePrkRecords(items, 6, 3, {{true}}).empty()) << "one row for two records";
    EXPECT_TRUE(authoring::writePrkRecords(items, 3, 3, {{true, false}}).empty())
        << "row wider than the items";
    EXPECT_FALSE(authoring::writePrkRecords(items, 3, 3, {{true}}).empty());
}

}  // namespace
