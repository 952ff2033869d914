// Precalculation files: the input is a PRK file. It is read raw (seek to any
// moment, then flags of every width), and then through findPrecalc for a
// fixed scene of three grids, two surfaces each, rendered headless at several
// moments so the render pass consumes object, surface and triangle flags.
#include <sys/stat.h>

#include "fuzz_common.h"
#include "fuzz_content.h"
#include "platform/offscreen_gl.h"

namespace {

constexpr int kViewport = 32;
Scene* gScene = nullptr;

void writeFile(const std::string& name, const fuzz::Bytes& bytes) {
    fuzz::writeTemp(name.c_str(), bytes.data(), bytes.size());
}

// Loose files in the work folder: the scene, its objects and their picture.
Scene* loadFixedScene() {
    mkdir((fuzz::workFolder() + "/Objects").c_str(), 0755);
    mkdir((fuzz::workFolder() + "/Images").c_str(), 0755);
    fuzz::GridOptions textured;
    fuzz::GridOptions plain;
    plain.textured = false;
    plain.cells = 6;
    writeFile("Objects/grid.lwo", fuzz::gridObject(textured));
    writeFile("Objects/plain.lwo", fuzz::gridObject(plain));
    writeFile("Images/tex.tga", fuzz::targaPicture(8, 8, false));
    fuzz::SceneOptions options;
    options.objects = {"Objects\\grid.lwo", "Objects\\plain.lwo", "Objects\\grid.lwo"};
    writeFile("scene.lws", fuzz::textBytes(fuzz::sceneText(options)));
    Scene* scene = trackedArray<Scene>(1);
    if (loadScene(scene, "scene.lws", fuzz::session().context()) != kOk || !scene->cameraList) return nullptr;
    scene->viewportWidth = kViewport;
    scene->viewportHeight = kViewport;
    return scene;
}

void readRaw(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    FileBuffer file{};
    file.size = int(bytes.size());
    file.data = bytes.data();
    fuzz::FloatSource moments{data, size};
    for (int i = 0; i < 4; ++i) {
        PrecalcStream stream = precalcStream(&file, moments.next());
        for (int n = 0; n <= 32; ++n) readBits(&stream, n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    if (!offscreenCreate(kViewport, kViewport)) {
        fputs("fuzz_precalc: no offscreen OpenGL context\n", stderr);
        abort();
    }
    gScene = loadFixedScene();
    if (!gScene) {
        fputs("fuzz_precalc: the fixed scene did not load\n", stderr);
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readRaw(data, size);
    fuzz::writeTemp("scene.PRK", data, size);
    findPrecalc(gScene, precalcFileName("scene.lws").c_str(), &fuzz::session().files);
    if (gScene->hasPrecalc)
        for (float progress : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, -0.5f, 2.0f}) {
            gScene->progress = progress;
            renderScene(gScene);
        }
    freeFileBuffer(&gScene->precalcFile);
    gScene->hasPrecalc = 0;
    logClear();
    return 0;
}
