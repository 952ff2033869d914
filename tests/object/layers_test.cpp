// Objects of several layers: refused as before unless --keep-going, which
// reads the layer the scene names (LoadObjectLayer N is LAYR number N - 1)
// with its pivot, and still refuses a layer the file does not have; and a
// clip picture that cannot be loaded, refused or left out by the same rule.
#include <string>

#include "base/status.h"
#include "object_fixture.h"
#include "support/testdata.h"

namespace {

using namespace lwo2;
using objtest::LoadedMesh;

Bytes layer(uint32_t number, Point pivot) {
    return chunk("LAYR", Writer().u2(number).u2(0).f4(pivot.x).f4(pivot.y).f4(pivot.z).s0("Name").u2(0));
}

// Layer 1 (pivot 1, 2, 3) first with a quad at x = 10, then layer 0 with a
// triangle at x = 0; a picture clip shared by both.
Bytes twoLayers() {
    return form({tags({"A", "B"}), layer(1, {1, 2, 3}),
                 pnts({{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}}),
                 chunk("BBOX", Writer().f4(0).f4(0).f4(0).f4(1).f4(1).f4(1)),
                 vmapTxuv("UV", {{0, 0, 0}, {3, 0, 1}}), pols({Face{{0, 1, 2, 3}}}), ptagSurf({{0, 1}}),
                 layer(0, {0, 0, 0}), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({Face{{0, 1, 2}}}),
                 ptagSurf({{0, 0}}), clipStil(1, "Images/wood.tga"), surf("A", {colr(1, 0, 0)}),
                 surf("B", {colr(0, 1, 0), blok({imap(), proj(5), imag(1)})})});
}

class Layers : public objtest::ObjectTest {
  protected:
    // Reads `bytes` asking for `wanted` (0: not given), with the fixture's
    // look and --keep-going.
    void read(LoadedMesh& out, const Bytes& bytes, int wanted, const char* path = "test.lwo") {
        objtest::newMesh(out, 1.0f, path);
        out->layer = wanted;
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        FileBuffer file = asFileBuffer(exact, path);
        objtest::ReadOptions options = objtest::optionsFor(look_, keepGoing_);
        out.status = readInto(out.mesh, &file, options);
        if (out.status == kOk) out.prepareStatus = prepareMesh(out.mesh, renderSettingsFor(look_), &report_);
    }
};

TEST_F(Layers, TheNamedLayerOnlyWithKeepGoing) {
    struct Case {
        bool keepGoing;
        int wanted;
        int status;
        int points;  // of the layer read
        float firstX;
        int triangles;
        int surface;  // of polygon 0
        bool picked;
    } cases[] = {
        {false, 1, kErrLayers, 0, 0, 0, 0, false}, {false, 2, kErrLayers, 0, 0, 0, 0, false},
        {true, 0, kErrLayers, 0, 0, 0, 0, false},  // no layer named: refused as before
        {true, 1, kOk, 3, 0, 1, 0, true},          {true, 2, kOk, 4, 10, 2, 1, true},
        {true, 3, kErrLayers, 0, 0, 0, 0, false},  // the file has no such layer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keepGoing) + " layer " + std::to_string(c.wanted));
        report_ = Report();
        keepGoing_ = c.keepGoing;
        LoadedMesh mesh;
        read(mesh, twoLayers(), c.wanted);
        EXPECT_EQ(mesh.status, c.status);
        EXPECT_EQ(mesh->layerPicked, c.picked ? 1 : 0);
        if (c.status != kOk) {
            EXPECT_TRUE(said("Error : test.lwo has more than 1 layer !"));
            continue;
        }
        EXPECT_EQ(mesh.prepareStatus, kOk);
        ASSERT_EQ(mesh->pointCount, c.points);
        EXPECT_FLOAT_EQ(mesh->points[0], c.firstX);
        EXPECT_EQ(mesh->triangleCount, c.triangles);
        EXPECT_EQ(mesh->polygons[0].surface, c.surface);
        // Maps of the other layer are not read into this one.
        EXPECT_EQ(mesh->uvMapCount, c.wanted == 2 ? 1 : 0);
        EXPECT_FLOAT_EQ(mesh->layerPivot[0], c.wanted == 2 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(mesh->layerPivot[2], c.wanted == 2 ? 3.0f : 0.0f);
        EXPECT_TRUE(said(
            ("Warning : test.lwo has 2 layers, layer " + std::to_string(c.wanted) + " is read !").c_str()));
        EXPECT_FALSE(said("out of range"));
        EXPECT_EQ(mesh->surfaces[1].textured, 1);  // surfaces and clips are the object's, not a layer's
    }
}

// Every cut of the two-layer file, for each layer, reads or is refused
// without a read outside the bytes (run under AddressSanitizer).
TEST_F(Layers, EveryTruncationWithALayerChosen) {
    keepGoing_ = true;
    Bytes whole = twoLayers();
    int read = 0;
    for (int wanted = 1; wanted <= 3; ++wanted)
        for (size_t length = 0; length <= whole.size(); ++length) {
            LoadedMesh mesh;
            this->read(mesh, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)), wanted);
            read += mesh.status == kOk;
            if (mesh.status != kOk) continue;
            EXPECT_EQ(mesh.prepareStatus, kOk) << length;
            for (int t = 0; t < mesh->triangleCount; ++t) EXPECT_LT(mesh->triangles[t].c, mesh->pointCount);
        }
    EXPECT_GT(read, 0);
}

TEST_F(Layers, ASingleLayerIsReadWhateverTheSceneNames) {
    Bytes one = form({tags({"A"}), layer(4, {5, 5, 5}), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                      pols({Face{{0, 1, 2}}}), surf("A", {})});
    for (bool on : {false, true}) {
        keepGoing_ = on;
        LoadedMesh mesh;
        read(mesh, one, 2);
        EXPECT_EQ(mesh.status, kOk);
        EXPECT_EQ(mesh->pointCount, 3);
        EXPECT_EQ(mesh->layerPicked, 0);  // the fixed rules: the LAYR content is not used
    }
}

TEST_F(Layers, APictureThatCannotBeLoaded) {
    useFailingClips();
    Bytes object =
        form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({Face{{0, 1, 2}}}),
              clipStil(1, "gone.tga"), surf("A", {colr(1, 1, 1), blok({imap(), proj(0), imag(1)})})});
    LoadedMesh refused;
    read(refused, object, 1);
    EXPECT_EQ(refused.status, kErrImage);
    keepGoing_ = true;
    report_ = Report();
    LoadedMesh kept;
    read(kept, object, 1);
    ASSERT_EQ(kept.status, kOk);
    const Surface& s = kept->surfaces[0];
    EXPECT_EQ(s.textured, 0);
    EXPECT_EQ(s.image, nullptr);
    EXPECT_EQ(s.smoothing, 1);
    EXPECT_EQ(s.projection, kProjectionNone);
    EXPECT_TRUE(said("Warning : gone.tga can not be read, surfaces using it are drawn untextured !"));
    EXPECT_TRUE(said("Error : test.lwo (A) -> texture problem !"));
}

TEST_F(Layers, RealObjectsOfSeveralLayers) {
    SKIP_WITHOUT_TESTDATA();
    struct Case {
        const char* file;
        int wanted;
        int status;
        int points;
        float pivot[3];
        std::vector<std::string> clips;
    } cases[] = {
        // LAYR numbers 3, 4, 2, 1 in file order; none is 0, so layer 1 is
        // the first in file order.
        {"lwo/assimp-LWO/LWO2/hierarchy.lwo", 1, kOk, 8, {0, 0, 0}, {}},
        {"lwo/assimp-LWO/LWO2/hierarchy.lwo", 2, kOk, 8, {-2.75f, 0, -0.85f}, {}},
        {"lwo/assimp-LWO/LWO2/hierarchy.lwo", 3, kOk, 8, {0.8f, 0, 1.35f}, {}},
        {"lwo/assimp-LWO/LWO2/hierarchy.lwo", 5, kOk, 266, {0, 0, 0}, {}},
        // Numbers 1 then 0; the picture is named by a path on another machine.
        {"lwo/blender-import-lwo/LWO2/box/box2-uv.lwo",
         1,
         kOk,
         8,
         {0, 0, 0},
         {"C:storage\\3d\\box\\cc0.png"}},
        {"lwo/blender-import-lwo/LWO2/box/box2-uv.lwo",
         2,
         kOk,
         798,
         {0, 0, 0},
         {"C:storage\\3d\\box\\cc0.png"}},
    };
    keepGoing_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " layer " + std::to_string(c.wanted));
        loadedClipNames().clear();
        report_ = Report();
        std::vector<uint8_t> bytes;
        FILE* f = fopen(testdataPath(c.file).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        for (int ch; (ch = fgetc(f)) != EOF;) bytes.push_back(uint8_t(ch));
        fclose(f);
        LoadedMesh mesh;
        read(mesh, bytes, c.wanted, c.file);
        EXPECT_EQ(mesh.status, c.status);
        if (c.status != kOk) continue;
        EXPECT_EQ(mesh.prepareStatus, kOk);
        EXPECT_EQ(mesh->pointCount, c.points);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(mesh->layerPivot[i], c.pivot[i], 1e-6);
        EXPECT_GT(mesh->triangleCount, 0);
        EXPECT_FALSE(said("out of range")) << reportText(report_);
        EXPECT_EQ(loadedClipNames(), c.clips);
        EXPECT_EQ(said((std::string(c.file) + " has no layer numbered 0").c_str()),
                  std::string(c.file).find("hierarchy") != std::string::npos && c.wanted == 1);
    }
}

// The LightWave look reads the layer the scene names as LightWave does: no
// --keep-going needed, LoadObject (no number) is layer 1, and no warning.
// Layers numbered from 1 (or with gaps) fall back on their place in the
// file, with a note; a layer the file has neither way is refused.
TEST_F(Layers, TheLightWaveLookReadsTheNamedLayer) {
    look_ = kLookLightWave;
    // Layer numbers 1 then 0 (twoLayers), and 5 then 7 (no 0 or 1).
    Bytes gaps =
        form({tags({"A"}), layer(5, {1, 1, 1}), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
              pols({Face{{0, 1, 2}}}), layer(7, {2, 2, 2}),
              pnts({{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}}), pols({Face{{0, 1, 2, 3}}}), surf("A", {})});
    struct Case {
        const char* name;
        Bytes bytes;
        int wanted;
        int status;
        float firstX;
        float pivotX;
        bool byPlace;  // read by its place in the file
    } cases[] = {
        {"LoadObject", twoLayers(), 0, kOk, 0, 0, false},
        {"layer 1", twoLayers(), 1, kOk, 0, 0, false},
        {"layer 2", twoLayers(), 2, kOk, 10, 1, false},
        {"layer 3", twoLayers(), 3, kErrLayers, 0, 0, false},
        {"gaps, layer 1", gaps, 1, kOk, 0, 1, true},
        {"gaps, layer 2", gaps, 2, kOk, 5, 2, true},
        {"gaps, LoadObject", gaps, 0, kOk, 0, 1, true},
        {"gaps, layer 3", gaps, 3, kErrLayers, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report_ = Report();
        LoadedMesh mesh;
        read(mesh, c.bytes, c.wanted);
        ASSERT_EQ(mesh.status, c.status);
        EXPECT_FALSE(said("layers, layer"));  // the --keep-going warning
        if (c.status != kOk) continue;
        EXPECT_EQ(mesh.prepareStatus, kOk);
        EXPECT_EQ(mesh->layerPicked, 1);
        EXPECT_FLOAT_EQ(mesh->points[0], c.firstX);
        EXPECT_FLOAT_EQ(mesh->layerPivot[0], c.pivotX);
        EXPECT_EQ(said("test.lwo has no layer numbered"), c.byPlace);
    }
}

// In the LightWave look a picture that cannot be read leaves its surface
// untextured with the one line --keep-going logs, as LightWave draws it.
TEST_F(Layers, TheLightWaveLookDrawsWithoutAMissingPicture) {
    look_ = kLookLightWave;
    useFailingClips();
    Bytes object =
        form({tags({"A"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({Face{{0, 1, 2}}}),
              clipStil(1, "gone.tga"), surf("A", {colr(1, 1, 1), blok({imap(), proj(0), imag(1)})})});
    LoadedMesh kept;
    read(kept, object, 1);
    ASSERT_EQ(kept.status, kOk);
    EXPECT_EQ(kept->surfaces[0].textured, 0);
    EXPECT_TRUE(said("Warning : gone.tga can not be read, surfaces using it are drawn untextured !"));
}

}  // namespace
