// Objects loaded on several threads give what one thread gives: the same
// records (every array of every mesh, the pictures and the image list), the
// same log lines and the same progress, for the show from its archive and for
// written scenes whose objects share pictures, fail, or are left out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/keep_going.h"
#include "base/log.h"
#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "scene/object_prefetch.h"
#include "scene/scene.h"
#include "support/lwo2_builder.h"
#include "support/module_reset.h"
#include "support/work_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void add(Bytes& out, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p && size) out.insert(out.end(), p, p + size);
}

template <class T>
void addValue(Bytes& out, const T& value) {
    add(out, &value, sizeof value);
}

template <class T>
void addArray(Bytes& out, const T* data, size_t count) {
    addValue(out, count);
    add(out, data, data ? count * sizeof(T) : 0);
}

// A picture by what it shows and where it stands in the image list; a
// shared one by the picture it shares.
void addImage(Bytes& out, const Image* image) {
    if (!image) {
        addValue(out, -1);
        return;
    }
    add(out, image->path.s, strlen(image->path.s) + 1);
    addValue(out, image->number);
    addValue(out, image->width);
    addValue(out, image->height);
    addValue(out, image->scrollMode);
    addValue(out, image->sharedFrom ? image->sharedFrom->number : -1);
    addArray(out, image->pixels, image->pixels ? size_t(image->width) * size_t(image->height) * 4 : 0);
}

void addSurface(Bytes& out, const Mesh* m, const Surface& s) {
    add(out, s.name.s, strlen(s.name.s) + 1);
    add(out, s.color, 3);
    const int flags[] = {s.projection,  s.axis,       s.smoothing,     s.doubleSided,  s.textured,
                         s.transparent, s.reflection, s.triangleCount, s.planarUvCount};
    add(out, flags, sizeof flags);
    addArray(out, s.indices, size_t(s.triangleCount) * 3);
    addArray(out, s.planarUvs, size_t(s.planarUvCount) * 2);
    addImage(out, s.image);
    addImage(out, s.reflectionImage);
    add(out, &s.shading, sizeof s.shading);
    if (s.uvMap) {
        addArray(out, s.uvMap->positions, size_t(s.uvMap->vertexCount) * 3);
        addArray(out, s.uvMap->uvs, size_t(s.uvMap->vertexCount) * 2);
        addArray(out, s.uvMap->normals, size_t(s.uvMap->vertexCount) * 3);
    }
    if (s.lit) {
        addArray(out, s.lit->positions, size_t(s.lit->vertexCount) * 3);
        addArray(out, s.lit->normals, size_t(s.lit->vertexCount) * 3);
        addArray(out, s.lit->indices, size_t(s.triangleCount) * 3);
    }
    (void)m;
}

// Every value a loaded mesh holds, pointers aside.
Bytes meshBytes(const Mesh* m) {
    Bytes out;
    add(out, m->path.s, strlen(m->path.s) + 1);
    const int counts[] = {m->pointCount,    m->morphCount,    m->uvMapCount,    m->needsNormals,
                          m->normalCount,   m->surfaceCount,  m->clipCount,     m->polygonCount,
                          m->triangleCount, m->cullBackFaces, m->isMorphTarget, m->isNull,
                          m->layer,         m->layerPicked};
    add(out, counts, sizeof counts);
    addArray(out, m->points, size_t(m->pointCount) * 3);
    addArray(out, m->basePoints, size_t(m->pointCount) * 3);
    addArray(out, m->normals, size_t(m->normalCount) * 3);
    addArray(out, m->baseNormals, size_t(m->normalCount) * 3);
    addArray(out, m->polygons, size_t(m->polygonCount));
    addArray(out, m->triangles, size_t(m->triangleCount));
    for (int i = 0; i < m->morphCount; ++i) {
        add(out, m->morphs[i].name.s, strlen(m->morphs[i].name.s) + 1);
        addArray(out, m->morphs[i].deltas, size_t(m->pointCount) * 3);
    }
    for (int i = 0; i < m->surfaceCount && m->surfaces; ++i) addSurface(out, m, m->surfaces[i]);
    for (int i = 0; i < m->clipCount && m->clips; ++i) addImage(out, &m->clips[i]);
    add(out, m->layerPivot, sizeof m->layerPivot);
    return out;
}

struct Load {
    int status = 0;
    PrefetchCounts prefetch;
    Bytes records;
    std::vector<std::string> log;
    std::vector<int> progress;
};

std::vector<int>& progressSeen() {
    static std::vector<int> seen;
    return seen;
}
void recordProgress(int percent) { progressSeen().push_back(percent); }

// Loads `path` with the look, --keep-going and thread count given, from a
// fresh start (the archive opened again when one is named), and keeps
// everything it gave.
Load loadWith(const std::string& path, int threads, bool keepGoingOn, RenderLook look,
              const std::string& archive = "") {
    resetEveryModule();
    logClear();
    progressSeen().clear();
    startImageCodecs();
    logClear();
    if (!archive.empty()) {
        EXPECT_EQ(openArchive(archive.c_str()), 0);
    }
    setKeepGoing(keepGoingOn);
    LoadOptions options;
    options.render = renderSettingsFor(look);
    options.keepGoing = keepGoingOn;
    options.threads = threads;
    Load out;
    Scene* scene = trackedArray<Scene>(1);
    out.status = loadScene(scene, path.c_str(), recordProgress, options);
    out.prefetch = lastPrefetchCounts();
    for (int i = 0; i < scene->meshCount; ++i) {
        Bytes m = meshBytes(scene->meshes[i]);
        out.records.insert(out.records.end(), m.begin(), m.end());
    }
    addValue(out.records, scene->itemCount);
    addValue(out.records, scene->triangleCount);
    for (int i = 0; i < scene->itemCount; ++i) add(out.records, scene->items[i]->pivot, sizeof(float) * 3);
    for (Image* it = imageListHead(); it; it = it->next) addImage(out.records, it);
    addValue(out.records, imageListCount());
    add(out.records, rememberedFolder(), strlen(rememberedFolder()) + 1);
    for (size_t i = 0; i < logLineCount(); ++i) out.log.push_back(logLine(i));
    out.progress = progressSeen();
    resetEveryModule();
    return out;
}

void expectSame(const Load& one, const Load& many) {
    EXPECT_EQ(one.status, many.status);
    EXPECT_TRUE(one.records == many.records)
        << "records differ (" << one.records.size() << " and " << many.records.size() << " bytes)";
    EXPECT_EQ(one.log, many.log);
    EXPECT_EQ(one.progress, many.progress);
}

class ParallelLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(folder_.enter("zelvor-parallel"));
    }
    void TearDown() override {
        resetEveryModule();
        folder_.leave();
    }
    void write(const std::string& name, const Bytes& bytes) { folder_.write(name, bytes); }
    WorkFolder folder_;
};

// A w x h 24-bit Targa of one colour.
Bytes targa(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Bytes t(18, 0);
    t[2] = 2;
    t[12] = uint8_t(w);
    t[14] = uint8_t(h);
    t[16] = 24;
    for (int i = 0; i < w * h; ++i) t.insert(t.end(), {b, g, r});
    return t;
}

// A grid of quads at x offset `x`, planar-textured from `picture` when given.
Bytes gridObject(float x, int cells, const std::string& picture) {
    using namespace lwo2;
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) points.push_back({x + float(i), float(j), float(i * j % 3)});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            uint32_t a = uint32_t(j * (cells + 1) + i);
            faces.push_back(Face{{a, a + 1, a + uint32_t(cells) + 2, a + uint32_t(cells) + 1}});
        }
    std::vector<PolygonTag> tagged;
    for (size_t f = 0; f < faces.size(); ++f) tagged.push_back({uint32_t(f), 0});
    std::vector<Bytes> chunks = {tags({"Skin"}), layr(), pnts(points), pols(faces), ptagSurf(tagged)};
    if (!picture.empty()) {
        chunks.push_back(clipStil(1, picture));
        chunks.push_back(
            surf("Skin", {colr(1, 1, 1), sman(1.0f), blok({imap(), proj(0), axis(2), imag(1)})}));
    } else {
        chunks.push_back(surf("Skin", {colr(0.5f, 1, 1), sman(1.0f)}));
    }
    return form(chunks);
}

std::string sceneText(const std::vector<std::string>& objects) {
    std::string text = "LWSC\n3\n\nPreviewFirstFrame 0\nPreviewLastFrame 30\nFramesPerSecond 30\n";
    for (const std::string& o : objects)
        text += "LoadObjectLayer 1 " + o +
                "\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n  Key 1 0 0 0 "
                "0 0 0 0 0\n  Behaviors 1 1\n}\nPivotPosition 0.5 0 0\n";
    return text + "AddLight\nLightType 0\nAddCamera\nFrameSize 640 480\n";
}

// Pictures shared between objects (the second user shares the first's
// decode, even where its own folder holds another file of that name), a
// picture that is missing, an object that is missing, and plain ones.
TEST_F(ParallelLoad, WrittenScenesLoadAsOnOneThread) {
    ASSERT_EQ(system("mkdir -p sub"), 0);
    write("wood.tga", targa(4, 4, 200, 100, 0));
    write("sub/wood.tga", targa(2, 2, 0, 0, 255));
    write("stone.tga", targa(8, 2, 90, 90, 90));
    write("a.lwo", gridObject(0, 12, "wood.tga"));
    write("b.lwo", gridObject(20, 16, "stone.tga"));
    write("sub/c.lwo", gridObject(40, 8, "wood.tga"));
    write("d.lwo", gridObject(60, 10, ""));
    write("e.lwo", gridObject(80, 6, "gone.tga"));
    std::string shared = sceneText({"a.lwo", "b.lwo", "sub/c.lwo", "d.lwo", "a.lwo"});
    write("shared.lws", Bytes(shared.begin(), shared.end()));
    std::string failing = sceneText({"d.lwo", "e.lwo", "b.lwo", "missing.lwo", "a.lwo"});
    write("failing.lws", Bytes(failing.begin(), failing.end()));
    struct Case {
        const char* scene;
        bool keepGoing;
        RenderLook look;
    } cases[] = {
        {"shared.lws", false, kLookOriginal},  {"shared.lws", false, kLookLightWave},
        {"failing.lws", false, kLookOriginal}, {"failing.lws", true, kLookOriginal},
        {"failing.lws", true, kLookLightWave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + (c.keepGoing ? " --keep-going" : "") +
                     (c.look == kLookLightWave ? " --lightwave" : ""));
        Load one = loadWith(c.scene, 1, c.keepGoing, c.look);
        ASSERT_FALSE(one.records.empty());
        ASSERT_FALSE(one.progress.empty());
        for (int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            Load many = loadWith(c.scene, threads, c.keepGoing, c.look);
            expectSame(one, many);
            EXPECT_GT(many.prefetch.kept, 0) << "nothing was loaded on another thread";
        }
    }
    // The cases show what they are meant to: a shared decode, a refusal, a
    // left-out object.
    Load shared1 = loadWith("shared.lws", 1, false, kLookOriginal);
    EXPECT_EQ(shared1.status, 0);
    // sub/c.lwo and the second a.lwo share wood.tga with the first a.lwo: on
    // one thread they never read a picture of their own.
    Load sharedMany = loadWith("shared.lws", 2, false, kLookOriginal);
    EXPECT_EQ(sharedMany.prefetch.kept, 3);
    EXPECT_EQ(sharedMany.prefetch.reloaded, 2);
    Load failed = loadWith("failing.lws", 1, false, kLookOriginal);
    EXPECT_NE(failed.status, 0);
    Load kept = loadWith("failing.lws", 1, true, kLookOriginal);
    EXPECT_EQ(kept.status, 0);
    bool leftOut = false;
    for (const std::string& line : kept.log)
        leftOut = leftOut || line.find("is left out of") != std::string::npos;
    EXPECT_TRUE(leftOut);
}

// In an archive a name not found as given is looked up beside the last file
// found under its own name: b.lwo is found only after objs\\a.lwo was, and
// a.lwo's picture only beside it. An object loaded ahead without that folder
// is loaded again in place.
TEST_F(ParallelLoad, ArchiveLookupsBesideTheLastFileFoundLoadAsOnOneThread) {
    std::string text = sceneText({"objs\\a.lwo", "b.lwo", "c.lwo"});
    Bytes scene(text.begin(), text.end());
    Bytes a = gridObject(0, 10, "tex.tga"), b = gridObject(20, 12, ""), c = gridObject(40, 6, "tex.tga");
    Bytes picture = targa(4, 4, 10, 200, 10);
    std::vector<Dat1Input> entries = {
        {"scenes\\s.lws", kDat1Stored, scene.data(), scene.size(), uint32_t(scene.size())},
        {"objs\\a.lwo", kDat1Stored, a.data(), a.size(), uint32_t(a.size())},
        {"objs\\b.lwo", kDat1Stored, b.data(), b.size(), uint32_t(b.size())},
        {"objs\\c.lwo", kDat1Stored, c.data(), c.size(), uint32_t(c.size())},
        {"objs\\tex.tga", kDat1Stored, picture.data(), picture.size(), uint32_t(picture.size())},
    };
    Bytes image;
    ASSERT_TRUE(dat1Build(entries, image));
    write("lookup.zlv", image);
    const std::string archive = folder_.path() + "/lookup.zlv";
    Load one = loadWith("scenes\\s.lws", 1, false, kLookOriginal, archive);
    ASSERT_EQ(one.status, 0);
    Load many = loadWith("scenes\\s.lws", 3, false, kLookOriginal, archive);
    expectSame(one, many);
    EXPECT_EQ(many.prefetch.kept, 1);      // a.lwo
    EXPECT_EQ(many.prefetch.reloaded, 2);  // b.lwo and c.lwo were looked for beside scenes, not objs
}

// The show from its archive, where file names are looked up beside the last
// file found under its own name.
TEST_F(ParallelLoad, TheShowFromItsArchiveLoadsAsOnOneThread) {
    const std::string archive = std::string(ZELVOR_BINARY_DIR) + "/QUENDAR.ZLV";
    if (access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "QUENDAR.ZLV not built";
    for (RenderLook look : {kLookOriginal, kLookLightWave}) {
        Load one = loadWith("DATAS\\1.lws", 1, false, look, archive);
        ASSERT_EQ(one.status, 0);
        Load many = loadWith("DATAS\\1.lws", 4, false, look, archive);
        expectSame(one, many);
        EXPECT_GT(many.prefetch.kept, 0) << "nothing was loaded on another thread";
    }
}

}  // namespace
