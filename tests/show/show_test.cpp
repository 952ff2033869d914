// Tests of the default show: the generated files are complete and agree with
// each other (the precalculation matches the objects' surfaces and triangles),
// Assimp and libopenmpt read them with the counts the show was built with, and
// the player loads the packed show without an error line.
#include "show/show.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <set>

#include "base/log.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "music/sound.h"
#include "scene/scene.h"
#include "support/loading.h"

namespace {

namespace fs = std::filesystem;

// Built once per test process as a function-local static, and every test shares the same vector.
// BuildsTheSameBytesEveryTime compares a second build against it.
const std::vector<show::ShowFile>& showFiles() {
    static const std::vector<show::ShowFile> files = show::buildShow();
    return files;
}

// Linear search on the exact path, with forward slashes as buildShow writes them. Returns null
// when no file has that path.
const show::ShowFile* fileNamed(const std::string& path) {
    for (const show::ShowFile& f : showFiles())
        if (f.path == path) return &f;
    return nullptr;
}

// The show written once into a fresh folder for the tools that read files.
const fs::path& showFolder() {
    // Runs once. The process id in the folder name keeps concurrent test processes apart, and
    // remove_all clears anything left under the same name first.
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("zelvor-show-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        for (const show::ShowFile& f : showFiles()) {
            // Paths such as "DATAS/1.lws" hold subfolders, which must exist before the file is
            // opened.
            fs::create_directories((dir / f.path).parent_path());
            std::ofstream out(dir / f.path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        }
        return dir;
    }();
    return root;
}

TEST(Show, HasEveryFileThePlayerAsksFor) {
    // An empty list is how buildShow reports that a writer refused the data, so the other checks
    // would be meaningless.
    ASSERT_FALSE(showFiles().empty()) << "a writer refused the show's data";
    for (const char* path : {"DATAS/1.lws", "DATAS/1.PRK", "C:/Tamsilo/LW/particle.tga", "TORVELIN.XM"})
        EXPECT_NE(fileNamed(path), nullptr) << path;
    // Every object the scene loads and every picture an object names is there.
    std::string scene(fileNamed("DATAS/1.lws")->bytes.begin(), fileNamed("DATAS/1.lws")->bytes.end());
    // For each object: its file exists under DATAS, the scene text holds the exact line
    // "LoadObjectLayer 1 <path>" with its newline, and every clip the object names exists under
    // DATAS.
    for (const show::ShowObject& o : show::showObjects()) {
        EXPECT_NE(fileNamed("DATAS/" + o.path), nullptr) << o.path;
        EXPECT_NE(scene.find("LoadObjectLayer 1 " + o.path + "\n"), std::string::npos) << o.path;
        for (const std::string& clip : o.object.clips) EXPECT_NE(fileNamed("DATAS/" + clip), nullptr) << clip;
    }
}

// Golden frames and the packed archive depend on the generator giving the same
// bytes on every run (noise comes from a fixed hash, never from a clock).
TEST(Show, BuildsTheSameBytesEveryTime) {
    // Compared index by index, so the generator must also give the files in the same order, not
    // just the same set.
    std::vector<show::ShowFile> again = show::buildShow();
    ASSERT_EQ(again.size(), showFiles().size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].path, showFiles()[i].path);
        EXPECT_TRUE(again[i].bytes == showFiles()[i].bytes) << again[i].path;
    }
}

TEST(Show, ExercisesWhatThePlayerCanDo) {
    authoring::LwsScene s = show::showScene();
    // Length in seconds is the frame range over the frame rate, e.g. frames 0 to 1350 at 30 fps
    // give 45 s, which lies inside the required 30 to 60.
    const float seconds = float(s.lastFrame - s.firstFrame) / float(s.framesPerSecond);
    EXPECT_GE(seconds, 30.0f);
    EXPECT_LE(seconds, 60.0f);
    // Fails only for an exact 4:3 frame: 640 x 480 gives 1920 on both sides, while 640 x 360
    // passes.
    EXPECT_NE(s.frameHeight * 4, s.frameWidth * 3) << "letterboxed in a 4:3 window";
    // More than one zoom key means the zoom changes over the show.
    EXPECT_GT(s.zoom.keys.size(), 1u);
    std::set<authoring::LightType> lights;
    std::set<authoring::Projection> projections;
    bool parentedObject = false, parentedCamera = false, morphMixer = false, morphTarget = false,
         dissolve = false;
    int emitters[3] = {0, 0, 0};
    for (const authoring::LwsItem& i : s.items) {
        if (i.kind == authoring::ItemKind::kLight) lights.insert(i.lightType);
        // An assignment, not an or: with several cameras only the last one decides.
        if (i.kind == authoring::ItemKind::kCamera) parentedCamera = i.parent >= 0;
        if (i.kind == authoring::ItemKind::kObject && i.parent >= 0) parentedObject = true;
        morphMixer |= !i.morphForms.empty();
        morphTarget |= i.morphTarget >= 0;
        dissolve |= i.dissolves;
        int count = 0, mode = 0;
        float f[6];
        // A null whose name parses into all 8 fields of particle_<count>_<six floats>_<mode>
        // counts as an emitter when its mode is 1 or 2; emitters[0] stays unused. E.g.
        // "particle_200_0_1_0_0.5_0.5_0.5_1" counts for mode 1.
        if (i.kind == authoring::ItemKind::kNull &&
            sscanf(i.path.c_str(), "particle_%d_%f_%f_%f_%f_%f_%f_%d", &count, &f[0], &f[1], &f[2], &f[3],
                   &f[4], &f[5], &mode) == 8 &&
            mode >= 1 && mode <= 2)
            ++emitters[mode];
    }
    // Exactly three distinct light types, not three lights.
    EXPECT_EQ(lights.size(), 3u);
    EXPECT_TRUE(parentedObject && parentedCamera && morphMixer && morphTarget && dissolve);
    EXPECT_GE(emitters[1], 1) << "a fountain";
    EXPECT_GE(emitters[2], 1) << "a burst";
    bool scrolling = false, reflection = false, additive = false, uv = false;
    for (const show::ShowObject& o : show::showObjects()) {
        for (const authoring::LwoSurface& surface : o.object.surfaces) {
            additive |= surface.transparency > 0;
            for (const authoring::LwoImageBlock& b : surface.blocks) {
                projections.insert(b.projection);
                reflection |= b.reflection;
                // b.clip is 1-based, so clip 1 is clips[0]. A clip whose file name contains "scrt"
                // counts as scrolling.
                scrolling |= o.object.clips[b.clip - 1].find("scrt") != std::string::npos;
            }
        }
        uv |= !o.object.polygonUvMaps.empty();
    }
    // The set holds each projection at most once, so a count of 1 means that projection is used by
    // at least one block.
    for (authoring::Projection p :
         {authoring::Projection::kPlanar, authoring::Projection::kCylindrical,
          authoring::Projection::kSpherical, authoring::Projection::kCubic, authoring::Projection::kUv})
        EXPECT_EQ(projections.count(p), 1u) << "projection " << int(p);
    EXPECT_TRUE(scrolling && reflection && additive && uv);
}

// Reads the precalculation the way the drawing consumes it and checks that
// every record ends exactly where the next one begins.
TEST(Show, PrecalculationFollowsTheDrawingOrder) {
    authoring::LwsScene scene = show::showScene();
    std::vector<show::ShowObject> objects = show::showObjects();
    const authoring::Bytes& prk = fileNamed("DATAS/1.PRK")->bytes;
    size_t position = 0;
    // Reads n bits, most significant first, from the running bit position. Past the end of the
    // file it returns early with the bits read so far and stops advancing.
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i, ++position) {
            if (position / 8 >= prk.size()) return v;
            v |= uint32_t((prk[position / 8] >> (7 - position % 8)) & 1) << i;
        }
        return v;
    };
    ASSERT_EQ(read(32), 0x50524B31u);
    // The header is a fixed 32-bit tag, the frame count and the frames per record. Records are
    // counted by integer division, e.g. 900 frames at 30 per record give 30 records.
    uint32_t frames = read(32), perRecord = read(32);
    ASSERT_GT(perRecord, 0u);
    uint32_t records = frames / perRecord;
    EXPECT_EQ(frames, uint32_t(scene.lastFrame));
    std::vector<uint32_t> table;
    // One 32-bit entry per record. Each entry is a bit offset into the file, used directly as the
    // read position below.
    for (uint32_t k = 0; k < records; ++k) table.push_back(read(32));

    // Indices of the items that some item uses as its morph target.
    std::set<int> targets;
    for (const authoring::LwsItem& i : scene.items)
        if (i.morphTarget >= 0) targets.insert(i.morphTarget);
    std::map<std::string, const authoring::LwoObject*> byPath;
    for (const show::ShowObject& o : objects) byPath[o.path] = &o.object;
    int hiddenDrawable = 0;
    // Per record, each object or null in scene order has one visibility bit: nulls always on,
    // morph targets always off. A visible object then has, per opaque tag, a 1 bit, one ignored
    // bit and one bit per triangle, all expected set. After all items, a second row of visibility
    // bits must repeat the first.
    for (uint32_t k = 0; k < records; ++k) {
        position = table[k];
        std::vector<bool> opaque;
        for (size_t i = 0; i < scene.items.size(); ++i) {
            const authoring::LwsItem& item = scene.items[i];
            if (item.kind != authoring::ItemKind::kObject && item.kind != authoring::ItemKind::kNull)
                continue;
            bool on = read(1);
            opaque.push_back(on);
            if (item.kind == authoring::ItemKind::kNull) {
                EXPECT_TRUE(on) << "record " << k;
            }
            if (targets.count(int(i))) {
                EXPECT_FALSE(on) << "a morph target is never drawn";
            }
            if (!on || item.kind == authoring::ItemKind::kNull || targets.count(int(i))) {
                // Only ordinary objects switched off count here, not nulls or morph targets.
                hiddenDrawable += !on && item.kind == authoring::ItemKind::kObject && !targets.count(int(i));
                continue;
            }
            const authoring::LwoObject& o = *byPath.at(item.path);
            std::vector<int> triangles = authoring::trianglesPerTag(o);
            for (size_t tag = 0; tag < o.tags.size(); ++tag) {
                if (authoring::tagIsTransparent(o, int(tag))) continue;
                ASSERT_EQ(read(1), 1u);
                read(1);
                for (int t = 0; t < triangles[tag]; ++t) ASSERT_EQ(read(1), 1u);
            }
        }
        for (bool on : opaque) EXPECT_EQ(read(1), uint32_t(on)) << "additive pass agrees, record " << k;
        // Every record but the last must end exactly at the next table offset. For the last, the
        // file length must be position / 8 + 1, e.g. ending at bit 8001 needs 1001 bytes.
        size_t end = k + 1 < records ? table[k + 1] : prk.size() * 8;
        if (k + 1 < records)
            EXPECT_EQ(position, end) << "record " << k;
        else
            EXPECT_EQ(prk.size(), position / 8 + 1);
    }
    // Without at least one hidden ordinary object, the precalculation would never be shown to
    // leave anything out.
    EXPECT_GT(hiddenDrawable, 0) << "the camera's path leaves some object out of view at some moment";
}

// The first record's first-pass flag of every entry of the player's object
// list (objects and nulls in file order), read past each drawn object's
// surface and triangle flags.
std::vector<bool> firstRecordFlags(const authoring::Bytes& prk, const authoring::LwsScene& scene,
                                   const std::vector<show::ShowObject>& objects) {
    size_t position = 0;
    // Unlike the reader in the test above, this one keeps advancing past the end and reads zeros
    // there, so a short file gives false flags instead of stopping.
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i, ++position)
            if (position / 8 < prk.size()) v |= uint32_t((prk[position / 8] >> (7 - position % 8)) & 1) << i;
        return v;
    };
    std::vector<bool> flags;
    // An unexpected header tag gives an empty vector, which never equals the expected flags.
    if (read(32) != 0x50524B31u) return flags;
    position += 64;  // frames, frames per record
    // Jumps to the first entry of the record table, which holds the first record's bit offset.
    position = read(32);
    for (const authoring::LwsItem& item : scene.items) {
        if (item.kind != authoring::ItemKind::kObject && item.kind != authoring::ItemKind::kNull) continue;
        bool on = read(1);
        flags.push_back(on);
        // Off items and nulls carry no surface bits. A drawn object's opaque tags are skipped at 2
        // bits plus one per triangle, the layout checked in PrecalculationFollowsTheDrawingOrder.
        // The second row of visibility bits is never read.
        if (!on || item.kind == authoring::ItemKind::kNull) continue;
        for (const show::ShowObject& o : objects) {
            if (o.path != item.path) continue;
            std::vector<int> triangles = authoring::trianglesPerTag(o.object);
            for (size_t tag = 0; tag < triangles.size(); ++tag)
                if (!authoring::tagIsTransparent(o.object, int(tag))) position += size_t(2 + triangles[tag]);
        }
    }
    return flags;
}

// The precalculation places the camera and the objects as the player does: a
// camera under two turned parents, one of them pivoted, in a scene whose grid
// makes a file unit 10 drawing units. A small box 0.4 file units ahead of the
// camera stands 4 units into the view; one as far behind it is never seen.
TEST(Show, PrecalculationSeesThroughACameraRig) {
    using authoring::ItemKind;
    // Builds an item whose six channels are constants: position, then heading, pitch and bank
    // given in degrees and stored in radians. The other channels keep restChannels' values.
    auto item = [](ItemKind kind, std::string path, authoring::Vec3 at, authoring::Vec3 hpb, int parent) {
        authoring::LwsItem i;
        i.kind = kind;
        i.path = path;
        i.name = path;
        i.channels = authoring::restChannels();
        const float values[6] = {at.x,
                                 at.y,
                                 at.z,
                                 hpb.x * 3.14159265f / 180,
                                 hpb.y * 3.14159265f / 180,
                                 hpb.z * 3.14159265f / 180};
        for (int c = 0; c < 6; ++c) i.channels[size_t(c)] = authoring::constantEnvelope(values[c]);
        i.parent = parent;
        return i;
    };
    authoring::LwsScene scene;
    scene.lastFrame = 3;
    scene.gridSize = 1;
    // A is the root, B hangs under A, and both boxes and the camera hang under B. The camera
    // therefore sits at B's origin with B's turn, and the boxes sit 0.4 file units in front of it
    // and behind it.
    scene.items = {item(ItemKind::kNull, "A", {3, 1, 2}, {90, 0, 0}, -1),
                   item(ItemKind::kNull, "B", {0, 0, -10}, {0, 30, 20}, 0),
                   item(ItemKind::kObject, "ahead.lwo", {0, 0, 0.4f}, {0, 0, 0}, 1),
                   item(ItemKind::kObject, "behind.lwo", {0, 0, -0.4f}, {0, 0, 0}, 1),
                   item(ItemKind::kCamera, "Camera", {0, 0, 0}, {0, 0, 0}, 1)};
    scene.items[1].pivot = {0.5f, -0.25f, 1};
    authoring::LwoObject box;
    // Corner i takes x from bit 0, y from bit 1 and z from bit 2, each ±0.05, e.g. i = 5 gives
    // (0.05, -0.05, 0.05). Two quads share the one tag.
    for (int i = 0; i < 8; ++i)
        box.points.push_back({i & 1 ? 0.05f : -0.05f, i & 2 ? 0.05f : -0.05f, i & 4 ? 0.05f : -0.05f});
    box.polygons = {{{0, 2, 3, 1}, 0}, {{4, 5, 7, 6}, 0}};
    box.tags = {"Box"};
    box.surfaces.resize(1);
    box.surfaces[0].name = "Box";
    const std::vector<show::ShowObject> objects = {{"ahead.lwo", box}, {"behind.lwo", box}};
    std::vector<bool> flags = firstRecordFlags(show::showPrecalc(scene, objects), scene, objects);
    // In object-list order: nulls A and B are always on, the box ahead is drawn and the box behind
    // is not.
    EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false}));
}

// ---------------------------------------------------------------- Assimp

bool assimpPresent() { return system("command -v assimp >/dev/null 2>&1") == 0; }

// "Name: value" lines of `assimp info` on one file.
std::map<std::string, long> assimpInfo(const fs::path& file) {
    // Runs assimp from the file's own folder on the bare file name, with stderr merged into the
    // pipe so error lines are read too.
    std::string command =
        "cd '" + file.parent_path().string() + "' && assimp info '" + file.filename().string() + "' 2>&1";
    std::map<std::string, long> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string s = line;
        // Any line holding "ERROR" marks the file, whatever else the line says.
        if (s.find("ERROR") != std::string::npos) values["error"] = 1;
        size_t colon = s.find(':');
        // Only a colon within the first 24 characters makes a "Name: value" line. The key is
        // everything before it, including any leading spaces.
        if (colon == std::string::npos || colon > 24) continue;
        std::string key = s.substr(0, colon);
        char* end = nullptr;
        long v = strtol(s.c_str() + colon + 1, &end, 10);
        // Stored only when strtol parsed a number after the colon; a later line with the same key
        // overwrites the earlier value.
        if (end != s.c_str() + colon + 1) values[key] = v;
        // Pivot lines are counted rather than parsed, giving one count per node that reports a
        // pivot.
        if (s.find("Pivot:") != std::string::npos) ++values["pivots"];
    }
    pclose(pipe);
    return values;
}

// A bare if statement, so it must stand as a statement of its own, at the start of a test body.
#define SKIP_WITHOUT_ASSIMP() \
    if (!assimpPresent())     \
    GTEST_SKIP() << "assimp (package assimp-utils) not installed: skipping the cross-check"

TEST(ShowInAssimp, ObjectsLoadWithTheirTriangleAndSurfaceCounts) {
    SKIP_WITHOUT_ASSIMP();
    for (const show::ShowObject& o : show::showObjects()) {
        std::map<std::string, long> info = assimpInfo(showFolder() / "DATAS" / o.path);
        std::vector<int> perTag = authoring::trianglesPerTag(o.object);
        long triangles = 0, usedTags = 0;
        // Faces are all triangles, and meshes are the tags with at least one triangle. E.g. tags
        // with 12, 0 and 4 triangles give 16 faces and 2 meshes.
        for (int n : perTag) triangles += n, usedTags += n > 0;
        EXPECT_EQ(info.count("error"), 0u) << o.path;
        EXPECT_EQ(info["Faces"], triangles) << o.path;
        EXPECT_EQ(info["Meshes"], usedTags) << o.path;
    }
}

TEST(ShowInAssimp, SceneLoadsWithItsItemsAndObjects) {
    SKIP_WITHOUT_ASSIMP();
    std::map<std::string, long> info = assimpInfo(showFolder() / "DATAS" / "1.lws");
    authoring::LwsScene scene = show::showScene();
    // Nulls count with objects, since each should show as one pivot in Assimp's output.
    long lights = 0, cameras = 0, objectItems = 0, faces = 0;
    std::set<std::string> files;
    for (const authoring::LwsItem& i : scene.items) {
        lights += i.kind == authoring::ItemKind::kLight;
        cameras += i.kind == authoring::ItemKind::kCamera;
        objectItems += i.kind == authoring::ItemKind::kObject || i.kind == authoring::ItemKind::kNull;
        if (i.kind == authoring::ItemKind::kObject) files.insert(i.path);
    }
    // Assimp loads a file named twice only once.
    for (const show::ShowObject& o : show::showObjects())
        if (files.count(o.path))
            for (int n : authoring::trianglesPerTag(o.object)) faces += n;
    EXPECT_EQ(info.count("error"), 0u);
    EXPECT_EQ(info["Lights"], lights);
    EXPECT_EQ(info["Cameras"], cameras);
    EXPECT_EQ(info["pivots"], objectItems);
    EXPECT_EQ(info["Faces"], faces);
}

// ---------------------------------------------------------------- libopenmpt

TEST(ShowTune, OpenMptPlaysAboutAMinuteOfSound) {
    const authoring::Bytes& xm = fileNamed("TORVELIN.XM")->bytes;
    // The module is opened from the generated bytes. Its instrument and pattern counts must equal
    // those of the song description it was written from.
    openmpt::module m(std::vector<char>(xm.begin(), xm.end()));
    authoring::XmSong song = show::showTune();
    EXPECT_EQ(m.get_metadata("type"), "xm");
    EXPECT_EQ(m.get_num_instruments(), int(song.instruments.size()));
    EXPECT_EQ(m.get_num_patterns(), int(song.patterns.size()));
    EXPECT_GE(m.get_duration_seconds(), 50.0);
    EXPECT_LE(m.get_duration_seconds(), 70.0);
    std::vector<float> left(44100), right(44100);
    double energy = 0;
    size_t total = 0;
    // Renders stereo at 44100 Hz in chunks of one second until read gives 0. The rendered length
    // must be within 0.5 s of the reported duration. Energy comes from the left channel only, and
    // its root mean square must exceed 0.01.
    for (size_t n; (n = m.read(44100, 44100, left.data(), right.data())) > 0;) {
        for (size_t i = 0; i < n; ++i) energy += double(left[i]) * left[i];
        total += n;
    }
    EXPECT_NEAR(double(total) / 44100, m.get_duration_seconds(), 0.5);
    EXPECT_GT(std::sqrt(energy / double(total)), 0.01) << "audible, not silence";
}

// ---------------------------------------------------------------- the player

// The packed show that the build puts beside the player.
fs::path builtArchive() { return fs::path(ZELVOR_BINARY_DIR) / "QUENDAR.ZLV"; }

// Skips when the archive is missing. Otherwise it moves into the build folder so "QUENDAR.ZLV" and
// the show's paths resolve, and TearDown moves back. After a skip, previous is still empty, so the
// working folder is left alone.
struct PlayerLoad : ::testing::Test {
    fs::path previous;
    void SetUp() override {
        logSetEcho(false);
        logClear();
        if (!fs::exists(builtArchive()))
            GTEST_SKIP() << "QUENDAR.ZLV not built (needs zelvor-pack in the tree)";
        previous = fs::current_path();
        fs::current_path(ZELVOR_BINARY_DIR);
        loading.reset(new TestLoading());
        ASSERT_EQ(openArchive(&loading->archive(), "QUENDAR.ZLV"), 0);
        logClear();  // from here on the log holds the loaders' lines only
    }
    void TearDown() override {
        musicShutdown();
        loading.reset();
        freeAllTracked();
        if (!previous.empty()) fs::current_path(previous);
    }
    std::unique_ptr<TestLoading> loading;
};

// All log lines joined with newlines, for failure messages.
std::string logText() {
    std::string all;
    for (size_t i = 0; i < logLineCount(); ++i) all += std::string(logLine(i)) + "\n";
    return all;
}

// The scene is named with a backslash, as the player names it, and resolves through the archive.
TEST_F(PlayerLoad, SceneObjectsTexturesAndPrecalculationLoadWithoutError) {
    Scene* scene = trackedArray<Scene>(1);
    ASSERT_NE(scene, nullptr);
    Report report;
    int status = loadScene(scene, "DATAS\\1.lws", loading->context(&report));
    EXPECT_EQ(status, 0) << reportText(report);
    EXPECT_FALSE(reportSays(report, "Error")) << reportText(report);
    EXPECT_FALSE(reportSays(report, "Warning")) << reportText(report);
    authoring::LwsScene described = show::showScene();
    int objects = 0;
    for (const authoring::LwsItem& i : described.items)
        objects += i.kind == authoring::ItemKind::kObject || i.kind == authoring::ItemKind::kNull;
    // meshCount counts objects and nulls together, while itemCount counts every item.
    EXPECT_EQ(scene->meshCount, objects);
    EXPECT_EQ(scene->itemCount, int(described.items.size()));
    EXPECT_EQ(scene->frameWidth, described.frameWidth);
    EXPECT_EQ(scene->frameHeight, described.frameHeight);
    EXPECT_FLOAT_EQ(scene->unitScale, 1.0f);
    // Every clip of every loaded object is one listed image.
    std::map<std::string, size_t> clips;
    for (const show::ShowObject& o : show::showObjects()) clips[o.path] = o.object.clips.size();
    size_t images = 0;
    // Clips are counted per object item, so an object file placed twice adds its clips twice to
    // the expected image count.
    for (const authoring::LwsItem& i : described.items)
        if (i.kind == authoring::ItemKind::kObject) images += clips[i.path];
    EXPECT_EQ(loading->images().count, int(images));
    // The precalculation's name is derived from the scene's name. Finding it returns 0 and sets
    // hasPrecalc.
    EXPECT_EQ(findPrecalc(scene, precalcFileName("DATAS\\1.lws").c_str(), &loading->files(), &report), 0);
    EXPECT_EQ(scene->hasPrecalc, 1);
    EXPECT_TRUE(reportSays(report, "Precaching file found"));
    freeScene(scene);
}

TEST_F(PlayerLoad, ParticleTextureAndTuneAreInTheArchive) {
    FileBuffer particle{};
    // loadFile takes a writable path buffer with its size. The path is in drive-letter form with
    // backslashes, and it must be found in the archive.
    char path[200] = "C:\\Tamsilo\\LW\\particle.tga";
    EXPECT_EQ(loadFile(&particle, path, sizeof path, &loading->files()), 0) << logText();
    EXPECT_EQ(particle.size, int(fileNamed("C:/Tamsilo/LW/particle.tga")->bytes.size()));
    FileBuffer tune{};
    char name[200] = "TORVELIN.XM";
    EXPECT_EQ(loadFile(&tune, name, sizeof name, &loading->files()), 0) << logText();
    ASSERT_EQ(tune.size, int(fileNamed("TORVELIN.XM")->bytes.size()));
    // Compares the tune byte for byte with the generated file; the sizes were asserted equal
    // first.
    EXPECT_EQ(memcmp(tune.data, fileNamed("TORVELIN.XM")->bytes.data(), size_t(tune.size)), 0);
    freeFileBuffer(&particle);
    freeFileBuffer(&tune);
}

TEST_F(PlayerLoad, TunePlaysFromTheArchiveAsAModule) {
    // Sound is set up first, then the music is named and started from the archive's files.
    // TearDown's musicShutdown runs after musicStop.
    soundSetup(SoundConfig{false});
    MusicConfig music;
    music.name = "TORVELIN.XM";
    musicSetup(music);
    int status = musicStart(&loading->files());
    EXPECT_EQ(status, 0) << logText();
    EXPECT_TRUE(logContains("Loading audio file"));
    EXPECT_FALSE(logContains("Error")) << logText();
    EXPECT_EQ(musicStop(), 0);
}

}  // namespace
