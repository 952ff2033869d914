// What a LightWave-look frame adds around the scene pass, once the camera's
// view is the model-view matrix: depth planes fitted to the scene, the sky
// gradient behind it, the fog, and the choice between drawing per pixel (the
// lights gathered here for the look's programs) and fixed function.
#pragma once

#include "base/render_settings.h"
#include "scene/scene.h"

// Whether the settings part from the original look anywhere this file
// handles; only then are the calls below made.
bool lookFrameNeeded(const RenderSettings& render);
// Refits the projection (when asked), draws the backdrop and starts the
// frame's fog and, where the context has GLSL, its per-pixel drawing.
void beginLookFrame(Scene* scene, float time, const RenderSettings& render);
// A light placed by the current model-view matrix (its ancestors and own
// placement under the camera, shining along its own +z), for the frame's
// per-pixel drawing; any number of them. Nothing without such a frame.
void addLookLight(const Light* light, float time, float unitScale);
void endLookFrame();
