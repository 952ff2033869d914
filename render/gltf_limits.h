// What the LightWave look draws of a loaded scene that a glTF 2.0 file has no
// way to hold, one line each, so that an export never drops it silently:
// zelvor-export prints the lines and zelvor-info lists them in its reports.
#pragma once
#include <string>
#include <vector>

#include "scene/scene.h"

// Lines in item order, then the scene's own: particle emitters, sphere-mapped
// reflections, additive (transparent) surfaces, scrolling textures, fog and
// the backdrop gradient (from the file's outline). Each line once.
std::vector<std::string> gltfLimits(const Scene& scene, const SceneOutline& outline);
