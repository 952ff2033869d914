// Shared set-up of the object tests: a zero-filled tracked Mesh read from
// builder bytes through a load context whose clip loader records the names
// it is given instead of decoding pictures (or fails them all), what the
// reader said in a Report, and float comparisons of point and pair arrays.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "data/memory.h"
#include "object/mesh.h"
#include "support/loading.h"
#include "support/lwo2_builder.h"

namespace objtest {

// A mesh as the object loader hands it to the reader: zero-filled, with the
// scene's unit scale and the object's path.
struct LoadedMesh {
    Mesh* mesh = nullptr;
    int status = 0;
    int prepareStatus = -100;

    LoadedMesh() = default;
    LoadedMesh(const LoadedMesh&) = delete;
    LoadedMesh& operator=(const LoadedMesh&) = delete;
    ~LoadedMesh() {
        if (!mesh) return;
        freeMesh(mesh);
        trackedFree(mesh->clips);
        trackedFree(mesh);
    }
    Mesh* operator->() const { return mesh; }
};

inline void newMesh(LoadedMesh& out, float unitScale, const char* path) {
    out.mesh = trackedArray<Mesh>(1);
    ASSERT_NE(out.mesh, nullptr);
    out.mesh->unitScale = unitScale;
    out.mesh->opacity = 100.0f;
    out.mesh->path.set(path);
}

// What a test varies of a read: the look, --keep-going, the subdivision
// level, and where the lines go (the fixture's report without one).
struct ReadOptions {
    RenderLook look = kLookOriginal;
    bool keepGoing = false;
    int level = kDefaultSubpatchLevel;
    Report* report = nullptr;
};

inline ReadOptions optionsFor(RenderLook look, bool keepGoing = false, int level = kDefaultSubpatchLevel,
                              Report* report = nullptr) {
    return ReadOptions{look, keepGoing, level, report};
}

class ObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
    }
    void TearDown() override { dropImages(&images_); }

    // The context of a read with `options`: its clips go to the fixture's
    // loader, its lines to options.report or the fixture's report.
    LoadContext context(const ReadOptions& options) {
        LoadContext c;
        c.images = &images_;
        c.report = options.report ? options.report : &report_;
        c.render = renderSettingsFor(options.look);
        c.keepGoing = options.keepGoing;
        c.clipLoader = ClipLoader{loadClip, this};
        return c;
    }

    // Reads `bytes` with `options` (and prepares the mesh when reading succeeded).
    void read(LoadedMesh& out, const lwo2::Bytes& bytes, const ReadOptions& options, bool prepare = true) {
        newMesh(out, 1.0f, "test.lwo");
        // An exact-size heap copy, so a read one byte too far is caught by ASan.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        FileBuffer file = lwo2::asFileBuffer(exact, "test.lwo");
        out.status = readInto(out.mesh, &file, options);
        if (out.status == kOk && prepare)
            out.prepareStatus = prepareMesh(out.mesh, renderSettingsFor(options.look), context(options).report);
    }
    int readInto(Mesh* mesh, FileBuffer* file, const ReadOptions& options, LoadProgress progress = {}) {
        LoadContext c = context(options);
        c.progress = progress;
        ObjectRequest request;
        request.subpatchLevel = options.level;
        return readObject(mesh, file, c, request);
    }

    // Reads `bytes` with the fixture's look and --keep-going (and prepares
    // the mesh when reading succeeded).
    void load(LoadedMesh& out, lwo2::Bytes bytes, bool prepare = true, float unitScale = 1.0f,
              LoadProgress progress = {}) {
        newMesh(out, unitScale, "test.lwo");
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        FileBuffer file = lwo2::asFileBuffer(exact, "test.lwo");
        ReadOptions options = optionsFor(look_, keepGoing_);
        out.status = readInto(out.mesh, &file, options, progress);
        if (out.status == kOk && prepare)
            out.prepareStatus = prepareMesh(out.mesh, renderSettingsFor(look_), &report_);
    }

    // Every clip the reader loads fails from now on.
    void useFailingClips() { failingClips_ = true; }
    std::vector<std::string>& loadedClipNames() { return clipNames_; }
    // Whether a line of the fixture's report contains `text`.
    bool said(const char* text) const { return reportSays(report_, text); }

    Report report_;
    RenderLook look_ = kLookOriginal;
    bool keepGoing_ = false;

  private:
    static int loadClip(void* user, Image* image, const ImageRequest&) {
        ObjectTest* test = static_cast<ObjectTest*>(user);
        if (test->failingClips_) return kErrOpen;
        test->clipNames_.push_back(image->path.c_str());
        return kOk;
    }
    ImageList images_;
    std::vector<std::string> clipNames_;
    bool failingClips_ = false;
};

inline std::vector<float> vec3(const float* array, int index) {
    return {array[index * 3], array[index * 3 + 1], array[index * 3 + 2]};
}

inline std::vector<float> vec2(const float* array, int index) {
    return {array[index * 2], array[index * 2 + 1]};
}

inline std::vector<uint32_t> tri(const uint32_t* indices, int index) {
    return {indices[index * 3], indices[index * 3 + 1], indices[index * 3 + 2]};
}

#define EXPECT_VEC_NEAR(actual, ...)                                              \
    do {                                                                          \
        std::vector<float> expected_ = __VA_ARGS__;                               \
        std::vector<float> actual_ = (actual);                                    \
        ASSERT_EQ(actual_.size(), expected_.size());                              \
        for (size_t i_ = 0; i_ < expected_.size(); ++i_)                          \
            EXPECT_NEAR(actual_[i_], expected_[i_], 1e-5f) << "component " << i_; \
    } while (0)

// A unit quadrilateral in the z = 0 plane (stored positions (0,0,0), (1,0,0),
// (1,1,0), (0,1,0)) with one surface, smooth unless told otherwise.
inline lwo2::Bytes flatQuad(std::vector<lwo2::Bytes> surfaceChunks = {lwo2::sman(1.5f)}) {
    using namespace lwo2;
    return form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                 pols({{{0, 1, 2, 3}}}), ptagSurf({{0, 0}}), surf("Skin", surfaceChunks)});
}

}  // namespace objtest
