// One call that puts every module back to its start and then releases every
// tracked block. Modules keep pointers into tracked blocks (the particle
// tables and texture record, the image list, the archive's image, the music
// file), so the blocks may only go once no module remembers them: a fixture
// that released them first would leave the next test reading freed memory.
#pragma once

#include "base/keep_going.h"
#include "base/render_settings.h"
#include "data/content.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "object/mesh.h"
#include "platform/gl_shaders.h"
#include "player/controller.h"
#include "player/window.h"
#include "render/lightwave_shading.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/scene.h"

inline void resetEveryModule() {
    setRenderSettings(renderSettingsFor(kLookOriginal));
    resetKeepGoing();
    resetContentLookup();
    controllerReset();
    windowReset();
    musicReset();  // also closes the sound layer
    resetParticles();
    resetScenePass();
    resetMeshDraw();
    shadingShutDown();
    shadingSetUp();
    transparencyShutDown();
    transparencySetUp();
    shaderCallsShutDown();
    shaderCallsSetUp();
    resetPrecalcReader();
    resetObjectReader();
    resetImageState();
    resetFileState();
    freeAllTracked();
}
