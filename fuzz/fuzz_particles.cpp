// Particle emitter names: the input is a null object's name (cut to the 191
// characters a name field holds). A name the parser takes becomes an emitter
// through the player's set-up, whose particles are then moved for a while.
#include "fuzz_common.h"

namespace {

constexpr int kFrames = 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    name = name.substr(0, strnlen(name.c_str(), Text192::kCapacity - 1));
    ParticleEmitter parsed{};
    parseEmitterName(name.c_str(), &parsed);

    Scene* scene = trackedArray<Scene>(1);
    Mesh* mesh = trackedArray<Mesh>(1);
    mesh->path.set(name.c_str());
    mesh->isNull = 1;
    scene->meshes[0] = mesh;
    scene->meshCount = 1;
    scene->unitScale = 1;
    setupParticles(scene, fuzz::session().context());
    for (int e = 0; e < particleEmitterCount(); ++e) {
        ParticleEmitter* emitter = particleEmitter(e);
        for (int frame = 0; frame < kFrames; ++frame)
            for (int j = 0; j < emitter->count; ++j) updateParticle(emitter, j);
    }
    fuzz::finishInput();
    return 0;
}
