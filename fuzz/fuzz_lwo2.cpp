// LWO2 objects: reading, preparation (normals, triangle lists, texture
// coordinates) and the per-frame deformation the renderer applies: every
// morph map weighted, the mesh blended with itself as a morph target.
#include "fuzz_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    LoadContext context = fuzz::session().context();
    context.clipLoader = ClipLoader{fuzz::fakeClipLoader, nullptr};
    if (readObject(mesh, &file, context) == kOk && prepareMesh(mesh, RenderSettings()) == kOk) {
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
