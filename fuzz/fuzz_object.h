// The body of the object fuzz targets: an input read as an object in both
// looks (the LightWave look with --keep-going draws subpatches and reads the
// layer the scene names), prepared and deformed as the renderer does, and
// outlined as zelvor-info outlines it.
#pragma once
#include "fuzz_common.h"
#include "scene/scene.h"

namespace fuzz {

// Clips load as a small picture or fail, by the parity of their name's
// length, so both roads of the reader are taken without any file.
inline int fakeClipLoader(void*, Image* image, const ImageRequest&) {
    if (image->path.size() % 2) return kErrOpen;
    image->width = 4;
    image->height = 4;
    image->bitsPerPixel = 32;
    image->pixels = trackedArray<uint8_t>(4 * 4 * 4);
    return image->pixels ? kOk : kErrMemory;
}

inline void readObjectInBothLooks(const uint8_t* data, size_t size) {
    // An exact-size copy: the file's size is the reader's only bound.
    std::vector<uint8_t> bytes(data, data + size);
    FileBuffer file{};
    file.path.set("Objects\\fuzz.lwo");
    file.size = int(bytes.size());
    file.data = bytes.data();
    for (RenderLook look : {kLookOriginal, kLookLightWave}) {
        LoadContext context = session().context();
        context.clipLoader = ClipLoader{fakeClipLoader, nullptr};
        context.render = renderSettingsFor(look);
        context.keepGoing = look == kLookLightWave;
        // Level 2 keeps a run short; higher levels only repeat the same steps.
        ObjectRequest request;
        request.subpatchLevel = 2;
        Mesh* mesh = trackedArray<Mesh>(1);
        mesh->unitScale = 1.0f;
        mesh->opacity = 100.0f;
        mesh->layer = size % 3;
        mesh->path.set("Objects\\fuzz.lwo");
        if (readObject(mesh, &file, context, request) == kOk && prepareMesh(mesh, context.render) == kOk) {
            int maps = mesh->morphCount < kMaxMorphMaps ? mesh->morphCount : kMaxMorphMaps;
            for (int k = 0; k < maps; ++k) setMorphWeight(mesh, mesh->morphs[k].name.c_str(), 0.5f);
            applyMorphs(mesh);
            if (context.render.litSurfaces) refreshLitSurfaces(mesh);
            if (context.render.textureLayers) evaluateSurfaceFrame(mesh, 0.7f);
        }
        freeMesh(mesh);
        fuzz::finishInput();
    }
    ObjectOutline outline;
    outlineObject(&file, &outline);
}

}  // namespace fuzz
