// The look's features beyond glTF, read from the loaded records: emitters are
// the null objects whose names the particle pass accepts, surfaces are judged
// by the flags the drawing pass branches on.
#include "render/gltf_limits.h"

#include <algorithm>
#include <cstdio>

#include "render/render.h"

namespace {

// Keeps only the first copy of each line, in its first place, so two items with the same mesh path
// report their surfaces once; the search is linear over the lines gathered so far.
void addOnce(std::vector<std::string>& lines, const std::string& line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}

void surfaceLines(const Mesh& mesh, std::vector<std::string>& lines) {
    const std::string object = mesh.path.c_str();
    for (int i = 0; i < mesh.surfaceCount; ++i) {
        const Surface& s = mesh.surfaces[i];
        const std::string where = "surface " + std::string(s.name.c_str()) + " of " + object;
        // A reflection is reported only when it has a picture to map: the surface's image or its
        // reflection image.
        if (s.reflection && (s.image || s.reflectionImage))
            addOnce(lines, "sphere-mapped reflection: " + where + " (written without it)");
        if (s.transparent) addOnce(lines, "additive surface: " + where + " (written with alpha blending)");
        // All three are needed: a picture, the textured flag and a scroll mode other than 0.
        if (s.image && s.textured && s.image->scrollMode != 0)
            addOnce(lines, "scrolling texture: " + std::string(s.image->path.c_str()) + " on " + where +
                               " (written still)");
    }
}

}  // namespace

std::vector<std::string> gltfLimits(const Scene& scene, const SceneOutline& outline) {
    std::vector<std::string> lines;
    // Stops at kMaxSceneItems even when itemCount is larger.
    for (int i = 0; i < scene.itemCount && i < kMaxSceneItems; ++i) {
        const SceneItem* item = scene.items[i];
        if (!item || item->kind != kItemObject || !item->mesh) continue;
        const Mesh& mesh = *item->mesh;
        ParticleEmitter emitter{};
        // A null object adds a line only when parseEmitterName accepts its name (returns 0), with
        // the count it parsed; it never adds surface lines.
        if (mesh.isNull) {
            if (parseEmitterName(mesh.path.c_str(), &emitter) == 0)
                addOnce(lines, "particles: " + std::string(mesh.path.c_str()) + " emits " +
                                   std::to_string(emitter.count) + " particles (written as an empty node)");
            continue;
        }
        if (!mesh.isMorphTarget) surfaceLines(mesh, lines);
    }
    // The scene's own lines come after every item's.
    if (outline.fogType != 0) addOnce(lines, "fog: FogType " + std::to_string(outline.fogType));
    if (outline.gradientBackdrop) addOnce(lines, "backdrop gradient (written as the backdrop colour)");
    return lines;
}
