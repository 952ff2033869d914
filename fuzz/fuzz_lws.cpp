// Whole scenes: the input is a scene file followed by any number of named
// files (objects, pictures, a precalculation file; see fuzz_common.h), all
// packed into a DAT1 archive that the player opens as its own. The scene is
// loaded with everything it names, its particles and textures set up, and a
// few frames rendered headless: one input reaches the whole loader and the
// frame path.
#include <GL/gl.h>

#include "fuzz_common.h"
#include "platform/offscreen_gl.h"

namespace {

constexpr char kScenePath[] = "DATAS\\1.lws";
constexpr int kViewport = 32;

// The player's init callback: particles, then textures of every listed
// picture, whose pixel memory is then released; then frames. The texture
// names are kept here because releasing the pixels empties the image list.
void playFrames(Scene* scene) {
    scene->viewportWidth = kViewport;
    scene->viewportHeight = kViewport;
    LoadSession& session = fuzz::session();
    setupParticles(scene, session.context());
    createTextures(&session.images);
    std::vector<GLuint> textures;
    for (Image* image = session.images.head; image; image = image->next)
        if (!image->sharedFrom && image->texture) textures.push_back(image->texture);
    releaseImageMemory(&session.images);
    for (float progress : {0.0f, 0.3f, 0.999f, 1.0f}) {
        scene->progress = progress;
        scene->linesMode = progress > 0.5f;
        renderScene(scene);
        drawParticles(progress * 1000);
    }
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    if (!offscreenCreate(kViewport, kViewport)) {
        fputs("fuzz_lws: no offscreen OpenGL context\n", stderr);
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<fuzz::Part> parts = fuzz::splitParts(data, size, kScenePath);
    if (fuzz::openPartsArchive(parts, "scene.zlv")) {
        Scene* scene = trackedArray<Scene>(1);
        LoadSession& session = fuzz::session();
        if (loadScene(scene, kScenePath, session.context()) == kOk) {
            findPrecalc(scene, precalcFileName(kScenePath).c_str(), &session.files);
            playFrames(scene);
        }
        freeScene(scene);
    }
    fuzz::finishInput();
    return 0;
}
