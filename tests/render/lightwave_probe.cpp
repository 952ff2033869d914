// Draws one LightWave-look frame of a small scene (a grey square lit by a
// point light and a spot, a transparent pane before it, linear fog and the
// sky gradient behind) in a fresh offscreen context, reports on one line what
// the context offered and whether the square came out lit, and writes the
// frame's RGB bytes to the file named by its argument. The fallback tests
// run it in environments that switch shaders off or hide them, which Mesa
// only reads when a process makes its first context.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "data/memory.h"
#include "lightwave_scene_text.h"
#include "platform/gl_shaders.h"
#include "render/lightwave_shading.h"
#include "support/loading.h"
#include "support/work_folder.h"

using namespace lwscene;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

Scene* probeScene(WorkFolder& folder, TestLoading& loading) {
    folder.write("square.lwo", objectFile(squareGeometry(1.5f, 1),
                                          {lwo2::colr(0.8f, 0.8f, 0.8f), shadingValue("SPEC", 0.5f)}));
    folder.write("pane.lwo", objectFile(squareGeometry(0.5f, 1), {lwo2::colr(1, 0, 0), lwo2::tran(0.5f)}));
    SceneText scene;
    scene.objects = objectItem("square.lwo", 0, 0, 0) + objectItem("pane.lwo", 0.6f, 0.3f, -1);
    scene.lights = {{1, 1, 1, -2, 0, 0, "LightFalloffType 1\nLightRange 4\n"},
                    {2, -1, 0, -3, 0, 0, "LightConeAngle 15\nLightEdgeAngle 5\n"}};
    std::string text = scene.text();
    folder.write("scene.lws", std::vector<uint8_t>(text.begin(), text.end()));
    Scene* s = trackedArray<Scene>(1);
    if (loadScene(s, "scene.lws", loading.context(nullptr, kLookLightWave)) != kOk) return nullptr;
    s->viewportWidth = kWidth;
    s->viewportHeight = kHeight;
    s->fog.type = 1;
    s->fog.minDistance = 3;
    s->fog.maxDistance = 8;
    s->fog.maxAmount = 1;
    s->fog.color[0] = s->fog.color[1] = s->fog.color[2] = 0.5f;
    SceneBackdrop& b = s->backdrop;
    b.gradient = 1;
    b.skySqueeze = b.groundSqueeze = 2;
    const float zenith[3] = {0, 0.2f, 0.6f}, sky[3] = {0.5f, 0.7f, 1}, ground[3] = {0.3f, 0.2f, 0.1f},
                nadir[3] = {0.1f, 0.1f, 0};
    for (int i = 0; i < 3; ++i)
        b.zenith[i] = zenith[i], b.sky[i] = sky[i], b.ground[i] = ground[i], b.nadir[i] = nadir[i];
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: lightwave_probe FRAME.rgb\n");
        return 2;
    }
    setUpLookDrawing();
    logSetEcho(false);
    if (!offscreenCreate(kWidth, kHeight)) {
        fprintf(stderr, "no offscreen OpenGL context\n");
        return 1;
    }
    WorkFolder folder;
    if (!folder.enter("zelvor_lwprobe")) return 1;
    TestLoading loading;
    Scene* scene = probeScene(folder, loading);
    folder.leave();
    if (!scene) {
        fprintf(stderr, "the probe's scene did not load\n");
        return 1;
    }
    Pixels frame = drawScene(scene, kWidth, kHeight, renderSettingsFor(kLookLightWave));
    int errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    // The square's middle, between the lights, well above the ambient level.
    bool lit = frame.brightness(kWidth / 2 - 8, kHeight / 2) > 60;
    printf("shaders %d extensions %d version %s errors %d lit %d\n", shadersUsable() ? 1 : 0,
           shadersThroughExtensions() ? 1 : 0, reinterpret_cast<const char*>(glGetString(GL_VERSION)), errors,
           lit ? 1 : 0);
    freeScene(scene);
    loading.images() = ImageList();
    shutDownLookDrawing();
    offscreenDestroy();
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 1;
    bool written = fwrite(frame.rgb.data(), 1, frame.rgb.size(), out) == frame.rgb.size();
    return fclose(out) == 0 && written ? 0 : 1;
}
