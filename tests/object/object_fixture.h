// Shared set-up of the object tests: a zero-filled tracked Mesh read from
// builder bytes, a clip loader that records the names it is given instead of
// decoding pictures, and float comparisons of point and pair arrays.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "object/mesh.h"
#include "support/lwo2_builder.h"
#include "support/run_options.h"

namespace objtest {

inline std::vector<std::string>& loadedClipNames() {
    static std::vector<std::string> names;
    return names;
}

inline int recordingLoader(Image* image, const ImageRequest&) {
    loadedClipNames().push_back(image->path.c_str());
    return 0;
}

inline int failingLoader(Image*, const ImageRequest&) { return -3; }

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

// Reads `bytes` (and prepares the mesh when reading succeeded).
inline void load(LoadedMesh& out, lwo2::Bytes bytes, bool prepare = true, float unitScale = 1.0f,
                 ProgressCallback progress = nullptr) {
    newMesh(out, unitScale, "test.lwo");
    // An exact-size heap copy, so a read one byte too far is caught by ASan.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    FileBuffer file = lwo2::asFileBuffer(exact, "test.lwo");
    LoadOptions options = runLoadOptions();
    out.status = readObject(out.mesh, &file, progress, options);
    if (out.status == 0 && prepare) out.prepareStatus = prepareMesh(out.mesh, options.render);
}

// Sets up the log and the clip loader for every object test.
class ObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        logClear();
        resetObjectReader();
        setClipImageLoader(recordingLoader);
        loadedClipNames().clear();
    }
    void TearDown() override { resetObjectReader(); }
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
