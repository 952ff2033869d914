// Every real object file under the shared test data: the LWO2 ones the player
// reads load with the counts an independent walk of their chunks gives, and
// the others are refused with the right code and message; the LWOB and LWO3
// ones give the colours, textures, smoothing, layers and morphs they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/status.h"
#include "data/files.h"
#include "object_fixture.h"
#include "support/testdata.h"

using namespace objtest;

namespace {

// Returns an empty vector when the file cannot be opened. The caller treats that as a missing
// file, except for the one file that is meant to be empty.
std::vector<uint8_t> readWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// A walk of the file written apart from the reader: plain offsets into the
// byte vector, counting what the reader should find.
struct Walk {
    // Set only when the FORM type at offset 8 is "LWO2". Every other field keeps its zero
    // otherwise.
    bool lwo2 = false;
    int layers = 0;
    // The point count of the last PNTS chunk seen while at most one LAYR had been met.
    int points = 0;
    int polygons = 0;
    // Follows the reader's rule: n - 2 triangles for n >= 3 corners, one for a one- or two-point
    // polygon, none for zero.
    long triangles = 0;
    // Counts entries of the first TAGS chunk only.
    int tags = 0;
    // True when the last POLS chunk has the FACE type.
    bool faces = false;
};

// Reads a big-endian 32-bit value. The caller must ensure o + 4 <= b.size().
uint32_t be32(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}

Walk walk(const std::vector<uint8_t>& b) {
    Walk w;
    // The first 12 bytes are "FORM", its length and the form type. Chunks start after them.
    if (b.size() < 12 || memcmp(&b[8], "LWO2", 4) != 0) return w;
    w.lwo2 = true;
    size_t lastPols = 0, lastPolsEnd = 0;
    // Each chunk is a 4-byte id, a 4-byte big-endian length and the body. The body end is clamped
    // to the file size, so a length past the end cannot read out of range.
    for (size_t o = 12; o + 8 <= b.size();) {
        std::string id(reinterpret_cast<const char*>(&b[o]), 4);
        size_t length = be32(b, o + 4), body = o + 8, end = std::min(body + length, b.size());
        if (id == "LAYR") ++w.layers;
        if (id == "PNTS" && w.layers <= 1) w.points = int(length / 12);
        if (id == "POLS") lastPols = body, lastPolsEnd = end;
        // Tag names are NUL-terminated and padded to an even length. After the terminator, one
        // extra zero is skipped. For "AB\0\0", z stops at 2, i becomes 3, b[3] is 0, and the next
        // name starts at 4.
        if (id == "TAGS" && w.tags == 0) {
            for (size_t i = body; i < end;) {
                size_t z = i;
                while (z < end && b[z]) ++z;
                ++w.tags;
                i = z + 1;
                if (i < end && b[i] == 0) ++i;
            }
        }
        o = body + length;
    }
    // Only the last POLS chunk is walked, and only if its first 4 bytes are "FACE" and it has more
    // than just the type.
    if (lastPols && lastPolsEnd - lastPols > 4 && memcmp(&b[lastPols], "FACE", 4) == 0) {
        w.faces = true;
        for (size_t i = lastPols + 4; i + 2 <= lastPolsEnd;) {
            // The low 10 bits of the 16-bit polygon header are the corner count, and the top 6
            // bits are flags. A header of 0x0004 is a quad, two triangles.
            int n = (b[i] << 8 | b[i + 1]) & 0x3FF;
            i += 2;
            // Each corner index is a variable-length index: 2 bytes, or 4 when its first byte is
            // 0xFF.
            for (int k = 0; k < n; ++k) i += (b[i] == 0xFF) ? 4 : 2;
            // A polygon running past the chunk end stops the walk uncounted.
            if (i > lastPolsEnd) break;
            ++w.polygons;
            w.triangles += n >= 3 ? n - 2 : (n > 0 ? 1 : 0);
        }
    }
    return w;
}

struct RealFile {
    const char* path;
    // 0 when the file should load. Otherwise the error code readObject must return.
    int status;  // expected from readObject
};

// Paths are relative to the shared test data root. Several LWO folders hold LWO2 content; the
// boxes with more than one layer are expected to fail with kErrLayers.
const RealFile kFiles[] = {
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_x.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_x_scale_222_wrap_21.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_y.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_y_scale_111.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_y_scale_111_wrap_21.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_z.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_planar_x.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_planar_y.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_planar_z.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_planar_z_scale_111.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_x.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_x_scale_222_wrap_22.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_y.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_z.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_z_wrap_22.lwo", 0},
    {"lwo/assimp-LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", 0},
    {"lwo/assimp-LWO/LWO2/ModoExport_vertNormals.lwo", 0},
    {"lwo/assimp-LWO/LWO2/Subdivision.lwo", kErrNoPolygons},
    {"lwo/assimp-LWO/LWO2/UglyVertexColors.lwo", 0},
    {"lwo/assimp-LWO/LWO2/box_2uv_1unused.lwo", 0},
    {"lwo/assimp-LWO/LWO2/box_2vc_1unused.lwo", 0},
    {"lwo/assimp-LWO/LWO2/boxuv.lwo", 0},
    {"lwo/assimp-LWO/LWO2/concave_polygon.lwo", 0},
    {"lwo/assimp-LWO/LWO2/concave_self_intersecting.lwo", 0},
    {"lwo/assimp-LWO/LWO2/hierarchy.lwo", kErrLayers},
    {"lwo/assimp-LWO/LWO2/hierarchy_smoothed.lwo", kErrLayers},
    {"lwo/assimp-LWO/LWO2/nonplanar_polygon.lwo", 0},
    {"lwo/assimp-LWO/LWO2/shader_test/CellShader.lwo", 0},
    {"lwo/assimp-LWO/LWO2/shader_test/SuperCellShader.lwo", 0},
    {"lwo/assimp-LWO/LWO2/shader_test/fastFresnel.lwo", 0},
    {"lwo/assimp-LWO/LWO2/shader_test/realFresnel.lwo", 0},
    {"lwo/assimp-LWO/LWO2/sphere_with_gradient.lwo", 0},
    {"lwo/assimp-LWO/LWO2/sphere_with_mat_gloss_10pc.lwo", 0},
    {"lwo/assimp-LWO/LWO2/transparency.lwo", 0},
    {"lwo/assimp-LWO/LWO2/uvtest.lwo", 0},
    // Another vendor's format.
    {"lwo/assimp-LWO/LXOB_Modo/CrazyEngine.lxo", kErrNotLwo2},
    {"lwo/assimp-LWO/LXOB_Modo/sphereWithVertMap.lxo", kErrNotLwo2},
    {"lwo/assimp-invalid/empty.lwo", kErrNotLwo2},
    {"lwo/blender-import-lwo/LWO/box/box0.lwo", 0},
    {"lwo/blender-import-lwo/LWO/box/box1-uv.lwo", 0},
    {"lwo/blender-import-lwo/LWO/box/box1.lwo", 0},
    {"lwo/blender-import-lwo/LWO/box/box2-uv.lwo", kErrLayers},
    {"lwo/blender-import-lwo/LWO2/box/box0.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/box/box1-uv.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/box/box1.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/box/box2-uv.lwo", kErrLayers},
    {"lwo/blender-import-lwo/LWO2/box/box3-uv-layers.lwo", kErrLayers},
    {"lwo/blender-import-lwo/LWO2/box/box4-uv-layers.lwo", kErrLayers},
    {"lwo/blender-import-lwo/LWO2/box/box5-ngon.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/naming/box0.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/naming/box1.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/ngon/ngon0.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/ngon/ngon2.lwo", 0},
    {"lwo/blender-import-lwo/LWO2/ngon/ngon3.lwo", 0},
    {"lwo/facegen-2015/meshExportLwo.lwo", 0},
};

// The report text that follows the file path for each refusal code. It gives nullptr for 0, and is
// only consulted when a file was refused.
const char* messageFor(int status) {
    switch (status) {
        case kErrLayers:
            return "has more than 1 layer !";
        case kErrNotLwo2:
            return "is not a LWO2 file (LW 6.X+) !";
        case kErrNoPolygons:
            return "has a bad polyCount definitions ! (Nurbs & Bones are not supported)";
        default:
            return nullptr;
    }
}

class RealObjectFiles : public ObjectTest {};

TEST_F(RealObjectFiles, LoadOrAreRefusedAsTheirChunksSay) {
    SKIP_WITHOUT_TESTDATA();
    for (const RealFile& f : kFiles) {
        SCOPED_TRACE(f.path);
        // The report is cleared per file, so said() sees only this file's lines.
        report_ = Report();
        std::vector<uint8_t> bytes = readWhole(testdataPath(f.path));
        // Only empty.lwo may read back empty. Any other empty read means the test data is
        // incomplete.
        ASSERT_TRUE(!bytes.empty() || strstr(f.path, "empty.lwo")) << "missing test file";
        Walk w = walk(bytes);
        LoadedMesh m;
        newMesh(m, 1.0f, f.path);
        FileBuffer file = lwo2::asFileBuffer(bytes, f.path);
        int status = readInto(m.mesh, &file, optionsFor(kLookOriginal));
        EXPECT_EQ(status, f.status);
        if (status != 0) {
            EXPECT_TRUE(said((std::string(f.path) + " " + messageFor(f.status)).c_str()));
            // A refusal must match what the walk sees: the file is not LWO2, or its last POLS is
            // not FACE, or it has more than one layer.
            EXPECT_EQ(w.lwo2 && w.faces && w.layers <= 1, false) << "the walk agrees the file is refused";
            continue;
        }
        EXPECT_EQ(m->pointCount, w.points);
        EXPECT_EQ(m->polygonCount, w.polygons);
        EXPECT_EQ(m->triangleCount, w.triangles);
        // The reader makes one surface per entry of the first TAGS chunk.
        EXPECT_EQ(m->surfaceCount, w.tags);
        ASSERT_EQ(prepareMesh(m.mesh, renderSettingsFor(kLookOriginal), &report_), 0);
        int listed = 0;
        for (int s = 0; s < m->surfaceCount; ++s) listed += m->surfaces[s].triangleCount;
        // Triangles whose tag names no surface are left out of the lists, so the lists may hold
        // fewer than the mesh.
        EXPECT_LE(listed, m->triangleCount);
        EXPECT_FALSE(said("out of range")) << "real files hold no index outside its table";
    }
}

TEST_F(RealObjectFiles, MappingModesGetTheirProjections) {
    SKIP_WITHOUT_TESTDATA();
    struct {
        const char* path;
        int projection, axis;
    } cases[] = {
        {"lwo/assimp-LWO/LWO2/MappingModes/earth_planar_x.lwo", kProjectionPlanar, 0},
        {"lwo/assimp-LWO/LWO2/MappingModes/earth_cylindrical_y.lwo", kProjectionCylindrical, 1},
        {"lwo/assimp-LWO/LWO2/MappingModes/earth_spherical_z.lwo", kProjectionSpherical, 2},
        {"lwo/assimp-LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", kProjectionUv, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes = readWhole(testdataPath(c.path));
        LoadedMesh m;
        load(m, bytes);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.prepareStatus, 0);
        // Tag 0 names a colour; the surface is "Default".
        ASSERT_EQ(m->surfaceCount, 2);
        const Surface& s = m->surfaces[1];
        EXPECT_STREQ(s.name.c_str(), "Default");
        EXPECT_EQ(s.projection, c.projection);
        // The UV case has no axis to check, so it uses -1.
        if (c.axis >= 0) {
            EXPECT_EQ(s.axis, c.axis);
        }
        EXPECT_EQ(s.textured, 1);
        // Planar projection needs no per-surface UV map. The other projections build one.
        EXPECT_EQ(s.uvMap != nullptr, c.projection != kProjectionPlanar);
        if (s.uvMap) {
            EXPECT_GT(s.uvMap->vertexCount, m->pointCount) << "seams need duplicated vertices";
            // Every surface triangle index must address a vertex of that surface's UV map, not the
            // mesh's points.
            for (int i = 0; i < s.triangleCount * 3; ++i)
                ASSERT_LT(s.indices[i], uint32_t(s.uvMap->vertexCount));
        }
    }
}

TEST_F(RealObjectFiles, SurfaceNamingASourceSurfaceIsReadPastIt) {
    SKIP_WITHOUT_TESTDATA();
    // Its SURF chunk names the source surface "test" after its own name.
    std::vector<uint8_t> bytes = readWhole(testdataPath("lwo/assimp-LWO/LWO2/concave_polygon.lwo"));
    LoadedMesh m;
    load(m, bytes);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m->surfaceCount, 1);
    const Surface& s = m->surfaces[0];
    EXPECT_STREQ(s.name.c_str(), "test_Smoothing");
    // The colour comes from the COLR that follows the source surface name. This shows the reader
    // skipped that name rather than reading it as data.
    EXPECT_EQ(s.color[0], 35);
    EXPECT_EQ(s.color[1], 47);
    EXPECT_EQ(s.color[2], 105);
}

TEST_F(RealObjectFiles, FaceWithMoreThan64MorphMapsKeepsTheFirst64) {
    SKIP_WITHOUT_TESTDATA();
    std::vector<uint8_t> bytes = readWhole(testdataPath("lwo/facegen-2015/meshExportLwo.lwo"));
    LoadedMesh m;
    load(m, bytes);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.prepareStatus, 0);
    // The file's morph maps beyond the 64th are dropped, with a warning.
    EXPECT_EQ(m->morphCount, 64);
    EXPECT_TRUE(said("has more than 64 morph maps, the rest are ignored !"));
    EXPECT_EQ(m->uvMapCount, 1);
    EXPECT_GT(m->uvMaps[0].vmadCount, 0);
    // Only the clip this file names is loaded.
    ASSERT_EQ(loadedClipNames().size(), 1u);
    EXPECT_EQ(loadedClipNames()[0], "meshExportLwo0.png");
}

}  // namespace

namespace {

// Returns the 0-255 colour as a vector, so gtest can compare and print it.
std::vector<int> colorOf(const Surface& s) { return {s.color[0], s.color[1], s.color[2]}; }

// Searches by name in surface order. Returns the first match, or nullptr when no surface has that
// name.
const Surface* surfaceNamed(const Mesh* m, const char* name) {
    for (int i = 0; i < m->surfaceCount; ++i)
        if (strcmp(m->surfaces[i].name.c_str(), name) == 0) return &m->surfaces[i];
    return nullptr;
}

struct GenerationFile {
    const char* path;
    int status;  // original look, without --keep-going
    // Points and triangles are only checked when status is 0.
    int points, triangles;
    // surface name, colour, smoothing, textured
    std::vector<std::tuple<const char*, std::vector<int>, int, int>> surfaces;
};

// Directory prefix added to table entries that do not start with "lwo/".
const char* const kCubes = "lwo/lwoloader-LWO3/Objects/LWO3/";

}  // namespace

TEST_F(RealObjectFiles, OtherGenerationsGiveWhatTheirSurfacesSay) {
    SKIP_WITHOUT_TESTDATA();
    const std::vector<int> grey = {128, 128, 128};
    std::vector<std::tuple<const char*, std::vector<int>, int, int>> sixSides = {
        {"Back", {0, 128, 0}, 0, 0},   {"Bottom", {128, 0, 128}, 0, 0},  {"Front", {128, 255, 128}, 0, 0},
        {"Left", {0, 128, 255}, 0, 0}, {"Right", {255, 128, 128}, 0, 0}, {"Top", {128, 128, 255}, 0, 0}};
    const GenerationFile files[] = {
        {"lwo/assimp-LWO/LWOB/ConcavePolygon.lwo", 0, 64, 64, {{"test_Smoothing", {36, 47, 105}, 1, 0}}},
        {"lwo/assimp-LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo",
         0,
         8,
         12,
         {{"Test", {0, 128, 192}, 0, 1}}},
        {"lwo/assimp-LWO/LWOB/sphere_with_mat_gloss_10pc.lwo",
         0,
         266,
         528,
         {{"Default", {255, 128, 192}, 1, 0}}},
        {"lwo/blender-import-lwo/box/box0.5.lwo", 0, 8, 12, {{"Default", {200, 200, 200}, 0, 0}}},
        {"lwo/blender-import-lwo/box/box1.5.lwo",
         0,
         8,
         12,
         {{"Bottom", {64, 0, 0}, 0, 0}, {"Front", {255, 255, 0}, 0, 0}, {"Top", {0, 0, 255}, 0, 0}}},
        {"lwo/blender-import-lwo/LWO/box/box3-uv-layers.lwo", 0, 798, 1584, {{"Left", {255, 0, 0}, 0, 0}}},
        {"lwo/java3d/src/main/resources/geometry/greenball.lwo",
         0,
         266,
         528,
         {{"green", {0, 200, 50}, 1, 0}}},
        {"lwo/java3d/src/main/resources/geometry/redcone.lwo", 0, 26, 48, {{"red", {200, 0, 0}, 1, 0}}},
        {"lwo/blender-import-lwo/LWO3/box/box0.lwo", 0, 8, 12, {{"Default", {200, 200, 200}, 0, 0}}},
        {"Cube00-Basic.lwo", 0, 8, 12, {{"Default", grey, 0, 0}}},
        {"Cube01-LayerName.lwo", 0, 8, 12, {{"Default", grey, 0, 0}}},
        {"Cube02-MultipleLayers.lwo", kErrLayers, 0, 0, {}},
        {"Cube03-ParentedLayers-PivotPoints.lwo", kErrLayers, 0, 0, {}},
        {"Cube04-MultipleStandard.lwo", 0, 8, 12, sixSides},
        {"Cube05-MultiplePhong.lwo", 0, 8, 12, sixSides},
        {"Cube06-UVTextureMapStandard.lwo", 0, 8, 12, {{"Default", grey, 0, 1}}},
        {"Cube07-UVTextureMapPhong.lwo", 0, 8, 12, {{"Default", grey, 0, 1}}},
        {"Cube10-Morphs.lwo", 0, 8, 12, {{"Default", grey, 0, 0}}},
        {"Cylinder01_UVMaps_Smoothing.lwo",
         0,
         96,
         184,
         {{"Cylinder", grey, 1, 1}, {"Cylinder-Phong", grey, 1, 1}}},
        {"Line-Basic.lwo", kErrNoPolygons, 0, 0, {}},
        {"Points-Basic.lwo", kErrNoPolygons, 0, 0, {}},
        {"SmoothingSphere.lwo",
         0,
         266,
         528,
         {{"Sphere-Flat", grey, 0, 0}, {"Sphere-Smooth", grey, 1, 0}, {"Sphere-SmoothDeg", grey, 1, 0}}},
        {"UV-Discontinuous-VMAD-Cube.lwo", 0, 8, 12, {{"UV", grey, 0, 1}}},
    };
    for (const GenerationFile& f : files) {
        std::string path = strncmp(f.path, "lwo/", 4) == 0 ? f.path : std::string(kCubes) + f.path;
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes = readWhole(testdataPath(path));
        ASSERT_FALSE(bytes.empty()) << "missing test file";
        Report report;
        LoadedMesh m;
        newMesh(m, 1.0f, path.c_str());
        FileBuffer file = lwo2::asFileBuffer(bytes, path.c_str());
        // The report is passed through the options, so the kErrNoPolygons message can be read from
        // its last line.
        ASSERT_EQ(readInto(m.mesh, &file, optionsFor(kLookOriginal, false, kDefaultSubpatchLevel, &report)),
                  f.status);
        if (f.status == kErrNoPolygons) {
            EXPECT_STREQ(report.lines.back().text.c_str(),
                         ("Error : " + path + " has no polygon to draw, only points or lines !").c_str());
        }
        if (f.status != 0) continue;
        ASSERT_EQ(prepareMesh(m.mesh, renderSettingsFor(kLookOriginal), &report), 0);
        EXPECT_EQ(m->pointCount, f.points);
        EXPECT_EQ(m->triangleCount, f.triangles);
        // Each tuple is name, colour, smoothing flag and textured flag. Surfaces not listed are
        // not checked.
        for (const auto& [name, color, smoothing, textured] : f.surfaces) {
            const Surface* s = surfaceNamed(m.mesh, name);
            ASSERT_NE(s, nullptr) << name;
            EXPECT_EQ(colorOf(*s), color) << name;
            EXPECT_EQ(s->smoothing, smoothing) << name;
            EXPECT_EQ(s->textured, textured) << name;
        }
    }
}

TEST_F(RealObjectFiles, OtherGenerationsDetails) {
    SKIP_WITHOUT_TESTDATA();
    // Reads with a chosen look and keep-going flag. layer is set on the mesh before reading, as a
    // scene would name it. Prepares only when the read returned kOk, leaving prepareStatus
    // untouched otherwise.
    auto loadWith = [this](LoadedMesh& m, const std::string& path, RenderLook look, bool keepGoing,
                           int layer = 0) {
        std::vector<uint8_t> bytes = readWhole(testdataPath(path));
        newMesh(m, 1.0f, path.c_str());
        m->layer = layer;
        FileBuffer file = lwo2::asFileBuffer(bytes, path.c_str());
        m.status = readInto(m.mesh, &file, optionsFor(look, keepGoing));
        if (m.status == kOk) m.prepareStatus = prepareMesh(m.mesh, renderSettingsFor(look), &report_);
    };
    std::string cubes = kCubes;
    {
        // Texture maps: the UV map, its projection, the picture.
        LoadedMesh m;
        loadWith(m, cubes + "UV-Discontinuous-VMAD-Cube.lwo", kLookOriginal, false);
        ASSERT_EQ(m.prepareStatus, 0);
        ASSERT_GT(m->surfaceCount, 1);
        // The UV surface is the second one, after the surface that tag 0 makes.
        const Surface& s = m->surfaces[1];
        EXPECT_EQ(s.projection, kProjectionUv);
        EXPECT_STREQ(s.uvMapName.c_str(), "Texture");
        EXPECT_GT(m->uvMaps[0].vmadCount, 0);
        ASSERT_NE(s.uvMap, nullptr);
        // A VMAD gives a point different UVs per polygon. Each discontinuity needs its own vertex,
        // so there are more vertices than points.
        EXPECT_GT(s.uvMap->vertexCount, m->pointCount) << "discontinuous UVs need vertices of their own";
        EXPECT_EQ(loadedClipNames().back(), "Images\\general\\UV_Grid.jpg");
    }
    {
        // The cylindrical colour map on z of the LWOB file.
        LoadedMesh m;
        loadWith(m, "lwo/assimp-LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo", kLookOriginal, false);
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->surfaces[0].projection, kProjectionCylindrical);
        EXPECT_EQ(m->surfaces[0].axis, 2);
    }
    {
        // Layers, pivots and parents; the layer a scene names with --keep-going.
        std::vector<uint8_t> bytes = readWhole(testdataPath(cubes + "Cube03-ParentedLayers-PivotPoints.lwo"));
        FileBuffer file = lwo2::asFileBuffer(bytes);
        ObjectOutline outline;
        // outlineObject lists the layers without loading the mesh. The third layer's parent is
        // layer 1.
        ASSERT_EQ(outlineObject(&file, &outline), 0);
        EXPECT_EQ(outline.format, "LWO3");
        ASSERT_EQ(outline.layers.size(), 3u);
        EXPECT_EQ(outline.layers[2].name, "Cube_3");
        EXPECT_EQ(outline.layers[2].parent, 1);
        LoadedMesh m;
        // Asking for layer 3 with keep-going set lets the multi-layer file load instead of failing
        // with kErrLayers, as in the table above. The picked layer's pivot and its own points are
        // checked.
        loadWith(m, cubes + "Cube03-ParentedLayers-PivotPoints.lwo", kLookOriginal, true, 3);
        ASSERT_EQ(m.prepareStatus, 0);
        EXPECT_EQ(m->layerPicked, 1);
        EXPECT_VEC_NEAR(vec3(m->layerPivot, 0), {0, 1.76f, 0});
        EXPECT_NEAR(m->points[1], 1.47875f, 1e-5f) << "the third cube's own points";
    }
    {
        // Morph maps, and smoothing in the LightWave look: a faceted surface
        // has a vertex per corner of each polygon, a smooth one shares them.
        LoadedMesh morphs;
        loadWith(morphs, cubes + "Cube10-Morphs.lwo", kLookLightWave, false);
        ASSERT_EQ(morphs.prepareStatus, 0);
        // The LWO3 file's three morphs keep their names as written, ampersand included.
        ASSERT_EQ(morphs->morphCount, 3);
        EXPECT_STREQ(morphs->morphs[1].name.c_str(), "Tall & Skinny");
        LoadedMesh sphere;
        loadWith(sphere, cubes + "SmoothingSphere.lwo", kLookLightWave, false);
        ASSERT_EQ(sphere.prepareStatus, 0);
        const Surface* flat = surfaceNamed(sphere.mesh, "Sphere-Flat");
        const Surface* smooth = surfaceNamed(sphere.mesh, "Sphere-Smooth");
        ASSERT_TRUE(flat && smooth && flat->lit && smooth->lit);
        EXPECT_GT(flat->triangleCount, 0);
        // This is the ratio flat vertices per triangle > 2 × smooth vertices per triangle, written
        // without division. A faceted surface has 3 vertices per triangle, while shared vertices
        // bring a smooth sphere far below 1.5.
        EXPECT_GT(flat->lit->vertexCount * smooth->triangleCount,
                  2 * smooth->lit->vertexCount * flat->triangleCount);
    }
    {
        // The subpatch cube: refused by the original rule, drawn subdivided
        // (level 3) in the LightWave look and with --keep-going.
        const char* path = "lwo/assimp-LWO/LWO2/Subdivision.lwo";
        LoadedMesh refused, kept, lightwave;
        loadWith(refused, path, kLookOriginal, false);
        loadWith(kept, path, kLookOriginal, true);
        loadWith(lightwave, path, kLookLightWave, false);
        EXPECT_EQ(refused.status, kErrNoPolygons);
        ASSERT_EQ(kept.prepareStatus, 0);
        ASSERT_EQ(lightwave.prepareStatus, 0);
        // At level 3, each of the 24 patches splits into 8 × 8 = 64 quads of two triangles each:
        // 3072 triangles in both the keep-going and the LightWave reads.
        EXPECT_EQ(kept->triangleCount, 24 * 64 * 2);
        EXPECT_EQ(lightwave->triangleCount, 24 * 64 * 2);
        EXPECT_EQ(colorOf(kept->surfaces[1]), std::vector<int>({200, 200, 200}));
    }
}
