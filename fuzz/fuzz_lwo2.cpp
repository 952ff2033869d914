// LWO2 objects: reading, preparation (normals, triangle lists, texture
// coordinates) and the per-frame deformation the renderer applies: every
// morph map weighted, the mesh blended with itself as a morph target.
#include "fuzz_common.h"

namespace {

// Clips load as a small picture or fail, by the parity of their name's
// length, so both roads of the reader are taken without any file.
int fakeClipLoader(Image* image, const ImageRequest&) {
    if (image->path.size() % 2) return -3;
    image->width = 4;
    image->height = 4;
    image->bitsPerPixel = 32;
    image->pixels = trackedArray<uint8_t>(4 * 4 * 4);
    return image->pixels ? 0 : -5;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setClipImageLoader(fakeClipLoader);
    // An exact-size copy: the file's size is the reader's only bound.
    std::vector<uint8_t> bytes(data, data + size);
    Mesh* mesh = trackedArray<Mesh>(1);
    mesh->unitScale = 1.0f;
    mesh->opacity = 100.0f;
    mesh->path.set("Objects\\fuzz.lwo");
    FileBuffer file{};
    file.path.set("Objects\\fuzz.lwo");
    file.size = int(bytes.size());
    file.data = bytes.data();
    if (readObject(mesh, &file, nullptr, LoadOptions()) == 0 && prepareMesh(mesh, RenderSettings()) == 0) {
        int maps = mesh->morphCount < kMaxMorphMaps ? mesh->morphCount : kMaxMorphMaps;
        for (int k = 0; k < maps; ++k) setMorphWeight(mesh, mesh->morphs[k].name.c_str(), 0.5f);
        applyMorphs(mesh);
        blendMorphTarget(mesh, mesh, 0.25f);
        setMeshOpacity(mesh, 0.5f);
    }
    freeMesh(mesh);
    fuzz::finishInput();
    return 0;
}
