// The light of a scene that has none. LightWave never shows a scene unlit: a
// new scene starts with one distant light, and Layout keeps at least one. A
// scene without any (exporters write such files) is lit by that light, so it
// does not draw black; the scene's ambient light stays as the file gives it.
#include "base/status.h"
#include "data/memory.h"
#include "scene/scene.h"

namespace {

// LightWave's starting light, channels in the file's units (radians).
constexpr float kHeading = 0.785398163f;  // 45 degrees
constexpr float kPitch = 0.610865238f;    // 35 degrees

}  // namespace

int addDefaultLight(Scene* scene) {
    if (!scene) return kErrMissing;
    if (scene->lightList) return kOk;  // a scene with a light keeps its own
    SceneItem* item = trackedArray<SceneItem>(1);
    Light* light = trackedArray<Light>(1);
    Envelope* channels = trackedArray<Envelope>(9);
    if (!item || !light || !channels) return kErrMemory;
    const float values[9] = {0, 0, 0, kHeading, kPitch, 0, 1, 1, 1};
    for (int c = 0; c < 9; ++c)
        if (!setConstantEnvelope(&channels[c], values[c])) return kErrMemory;
    light->name.set("Default");
    light->type = kLightDistant;
    for (float& c : light->color) c = 1.0f;
    light->intensity = 1.0f;
    item->kind = kItemLight;
    item->light = light;
    item->channels = channels;
    item->channelCount = 9;
    // Not one of the scene's items: nothing in the file can name it.
    scene->defaultLight = item;
    scene->lightList = item;
    return kOk;
}
