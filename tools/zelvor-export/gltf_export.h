// LightWave scenes, as the LightWave look shows them, to one glTF 2.0
// document: every scene a glTF scene with its animation, in show order.
//
// Axes: the loaded records keep z negated (x right, y up, z towards the
// viewer), which is glTF's right-handed frame, so positions, placements and
// normals go over as they are; only the winding turns round, since the look
// shows the side whose points run clockwise and glTF the counter-clockwise
// one. Placements are taken from scene/placement as steps and regrouped into
// translation-rotation-scale nodes; where one node cannot hold an item's
// steps (a pivot after its rotation, the unit scale of its own mesh) extra
// nodes carry the rest.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "tools/zelvor-export/gltf_document.h"

struct ExportScene {
    std::string name;
    Scene* scene = nullptr;
    SceneOutline outline;
};

// The files of pictures that are kept as they are (JPEG, PNG), by the image
// record's path; every other picture is written as PNG from its pixels.
using PictureFiles = std::map<std::string, std::vector<uint8_t>>;

// How a light's intensity goes over, decided once for every export: a
// LightWave light of intensity I lights a white surface facing it with I
// times white, and glTF's lighting divides the diffuse term by pi, so
// directional lights get pi x I (lux). Point and spot lights fall off with the
// square of the distance in glTF: pi x I x D^2 (candela), D being the
// distance at which LightWave lights with I: its range for the inverse
// distance falloffs (exact for inverse distance squared), a quarter of it
// scaled by the linear falloff's half-way value for linear falloff (with the
// range as glTF's cut-off), and for lights that do not fall off, the distance
// from the light to the middle of what the scene's first frame shows.
constexpr float kLightIntensityScale = 3.14159265358979f;

// Builds the document; `lost` receives what glTF cannot hold, one line each
// (gltfLimits of every scene, each line once).
void buildShowDocument(const std::vector<ExportScene>& scenes, const PictureFiles& files, GltfDocument* doc,
                       std::vector<std::string>* lost);

// The picture's pixels (R, G, B, A, bottom row first) as a PNG file, rows top
// first, without the alpha channel when every pixel is opaque; empty on
// failure.
std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height);

// The times a scene is sampled at, in seconds of its playing time: one per
// frame at its rate, the last one at its end (one sample at 0 for a scene
// that plays no time), and the time of its motion each stands for.
struct SceneSamples {
    std::vector<float> times;
    std::vector<float> motionTimes;
};
SceneSamples sceneSamples(const Scene& scene);
