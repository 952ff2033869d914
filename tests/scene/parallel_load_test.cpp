// Loads spread over threads give what loads one after another give: a scene
// whose objects load on several threads gives the records (every record and
// array the scene and its picture list reach), report lines and progress of
// one thread, for the show from its archive and for written scenes whose
// objects share pictures, fail, or are left out; and two scenes loaded at
// once on two threads, each through a context of its own, give what loading
// them in turn gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "data/dat1.h"
#include "data/memory.h"
#include "scene/scene.h"
#include "support/loading.h"
#include "support/lwo2_builder.h"
#include "support/record_graph.h"
#include "support/scene_text.h"
#include "support/work_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One load of a scene, kept whole until the test compares it.
struct Load {
    std::unique_ptr<TestLoading> loading;
    Scene* scene = nullptr;
    int status = kErrGeneral;
    Report report;
    LoadAheadCounts ahead;

    std::vector<int>& progress() { return loading->progress(); }
};

struct LoadSettings {
    int threads = 1;
    bool keepGoing = false;
    RenderLook look = kLookOriginal;
    std::string archive;  // a DAT1 file to load from; "" for loose files
};

// A session of its own for `path`, its archive opened; the load itself is
// run() (on any thread).
std::unique_ptr<Load> prepare(const LoadSettings& settings) {
    std::unique_ptr<Load> out(new Load());
    out->loading.reset(new TestLoading());
    if (!settings.archive.empty()) {
        EXPECT_EQ(openArchive(&out->loading->archive(), settings.archive.c_str()), kOk);
    }
    out->scene = trackedArray<Scene>(1);
    return out;
}

void run(Load& load, const std::string& path, const LoadSettings& settings) {
    LoadContext context =
        load.loading->context(&load.report, settings.look, settings.keepGoing, settings.threads);
    context.aheadCounts = &load.ahead;
    load.status = loadScene(load.scene, path.c_str(), context);
}

std::unique_ptr<Load> loadWith(const std::string& path, const LoadSettings& settings) {
    std::unique_ptr<Load> out = prepare(settings);
    run(*out, path, settings);
    return out;
}

bool sameLines(const Report& a, const Report& b) {
    if (a.lines.size() != b.lines.size()) return false;
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const ReportLine &x = a.lines[i], &y = b.lines[i];
        if (x.kind != y.kind || x.oncePerRun != y.oncePerRun || !x.text.equals(y.text.c_str()) ||
            x.status != y.status || x.fileLine != y.fileLine)
            return false;
    }
    return true;
}

void expectSame(Load& one, Load& many) {
    EXPECT_EQ(one.status, many.status);
    RecordGraph graph;
    EXPECT_TRUE(graph.same(one.scene, many.scene, sizeof(Scene))) << "scene: " << graph.why();
    const ImageList &a = one.loading->images(), &b = many.loading->images();
    EXPECT_EQ(a.count, b.count);
    EXPECT_TRUE(graph.same(&a.head, &b.head, sizeof a.head)) << "picture list: " << graph.why();
    EXPECT_STREQ(one.loading->files().rememberedFolder.c_str(), many.loading->files().rememberedFolder.c_str());
    EXPECT_TRUE(sameLines(one.report, many.report)) << reportText(one.report) << "against\n"
                                                    << reportText(many.report);
    EXPECT_EQ(one.progress(), many.progress());
}

class ParallelLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        ASSERT_TRUE(folder_.enter("zelvor-parallel"));
    }
    void TearDown() override {
        folder_.leave();
        logShutdown();
        freeAllTracked();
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

Bytes sceneText(const std::vector<std::string>& objects) {
    std::string body;
    for (const std::string& o : objects)
        body += "LoadObjectLayer 1 " + o + "\nObjectMotion\nNumChannels 1\nChannel 0\n" + constantBlock("1") +
                "PivotPosition 0.5 0 0\n";
    std::string text = timedScene(body + "AddLight\nLightType 0\nAddCamera\nFrameSize 640 480\n");
    return Bytes(text.begin(), text.end());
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
    write("shared.lws", sceneText({"a.lwo", "b.lwo", "sub/c.lwo", "d.lwo", "a.lwo"}));
    write("failing.lws", sceneText({"d.lwo", "e.lwo", "b.lwo", "missing.lwo", "a.lwo"}));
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
        LoadSettings settings;
        settings.keepGoing = c.keepGoing;
        settings.look = c.look;
        std::unique_ptr<Load> one = loadWith(c.scene, settings);
        ASSERT_GT(one->scene->meshCount, 0);
        ASSERT_FALSE(one->progress().empty());
        for (int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            settings.threads = threads;
            std::unique_ptr<Load> many = loadWith(c.scene, settings);
            expectSame(*one, *many);
            EXPECT_GT(many->ahead.kept, 0) << "nothing was loaded on another thread";
        }
    }
    // The cases show what they are meant to: a shared decode, a refusal, a
    // left-out object.
    LoadSettings plain;
    EXPECT_EQ(loadWith("shared.lws", plain)->status, kOk);
    // sub/c.lwo and the second a.lwo share wood.tga with the first a.lwo: on
    // one thread they never read a picture of their own.
    LoadSettings two;
    two.threads = 2;
    std::unique_ptr<Load> sharedMany = loadWith("shared.lws", two);
    EXPECT_EQ(sharedMany->ahead.kept, 3);
    EXPECT_EQ(sharedMany->ahead.reloaded, 2);
    EXPECT_NE(loadWith("failing.lws", plain)->status, kOk);
    LoadSettings keepGoing;
    keepGoing.keepGoing = true;
    std::unique_ptr<Load> kept = loadWith("failing.lws", keepGoing);
    EXPECT_EQ(kept->status, kOk);
    EXPECT_TRUE(reportSays(kept->report, "is left out of")) << reportText(kept->report);
}

// In an archive a name not found as given is looked up beside the last file
// found under its own name: b.lwo is found only after objs\\a.lwo was, and
// a.lwo's picture only beside it. An object loaded ahead without that folder
// is loaded again in place.
TEST_F(ParallelLoad, ArchiveLookupsBesideTheLastFileFoundLoadAsOnOneThread) {
    Bytes scene = sceneText({"objs\\a.lwo", "b.lwo", "c.lwo"});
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
    LoadSettings settings;
    settings.archive = folder_.path() + "/lookup.zlv";
    std::unique_ptr<Load> one = loadWith("scenes\\s.lws", settings);
    ASSERT_EQ(one->status, kOk) << reportText(one->report);
    settings.threads = 3;
    std::unique_ptr<Load> many = loadWith("scenes\\s.lws", settings);
    expectSame(*one, *many);
    EXPECT_EQ(many->ahead.kept, 1);      // a.lwo
    EXPECT_EQ(many->ahead.reloaded, 2);  // b.lwo and c.lwo were looked for beside scenes, not objs
}

// The show from its archive, where file names are looked up beside the last
// file found under its own name.
TEST_F(ParallelLoad, TheShowFromItsArchiveLoadsAsOnOneThread) {
    const std::string archive = std::string(ZELVOR_BINARY_DIR) + "/QUENDAR.ZLV";
    if (access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "QUENDAR.ZLV not built";
    for (RenderLook look : {kLookOriginal, kLookLightWave}) {
        LoadSettings settings;
        settings.look = look;
        settings.archive = archive;
        std::unique_ptr<Load> one = loadWith("DATAS\\1.lws", settings);
        ASSERT_EQ(one->status, kOk);
        settings.threads = 4;
        std::unique_ptr<Load> many = loadWith("DATAS\\1.lws", settings);
        expectSame(*one, *many);
        EXPECT_GT(many->ahead.kept, 0) << "nothing was loaded on another thread";
    }
}

// Two scenes at once, each through a context of its own, on two threads
// (each spreading its objects over two more): the same records, report lines
// and progress as the two loaded one after the other. Nothing a load touches
// is shared but what is guarded (tracked memory, the log) or only read.
TEST_F(ParallelLoad, TwoScenesAtOnceLoadAsInTurn) {
    ASSERT_EQ(system("mkdir -p sub"), 0);
    write("wood.tga", targa(4, 4, 200, 100, 0));
    write("stone.tga", targa(8, 2, 90, 90, 90));
    write("a.lwo", gridObject(0, 12, "wood.tga"));
    write("b.lwo", gridObject(20, 16, "stone.tga"));
    write("sub/c.lwo", gridObject(40, 8, "wood.tga"));
    write("d.lwo", gridObject(60, 10, ""));
    write("e.lwo", gridObject(80, 6, "gone.tga"));
    write("first.lws", sceneText({"a.lwo", "b.lwo", "sub/c.lwo", "a.lwo"}));
    write("second.lws", sceneText({"d.lwo", "e.lwo", "missing.lwo", "b.lwo", "a.lwo"}));
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        LoadSettings first, second;
        first.look = kLookLightWave;
        second.keepGoing = true;
        first.threads = second.threads = threads;
        std::unique_ptr<Load> firstInTurn = loadWith("first.lws", first);
        std::unique_ptr<Load> secondInTurn = loadWith("second.lws", second);
        ASSERT_EQ(firstInTurn->status, kOk) << reportText(firstInTurn->report);
        ASSERT_EQ(secondInTurn->status, kOk) << reportText(secondInTurn->report);
        ASSERT_TRUE(reportSays(secondInTurn->report, "is left out of"));

        std::unique_ptr<Load> firstAtOnce = prepare(first);
        std::unique_ptr<Load> secondAtOnce = prepare(second);
        std::thread one([&] { run(*firstAtOnce, "first.lws", first); });
        std::thread two([&] { run(*secondAtOnce, "second.lws", second); });
        one.join();
        two.join();
        expectSame(*firstInTurn, *firstAtOnce);
        expectSame(*secondInTurn, *secondAtOnce);
    }
}

}  // namespace
