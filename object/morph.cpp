// Per-frame deformation of a prepared mesh: endomorph weights, blending toward
// a morph-target object, dissolve. Every operation rebuilds the drawn arrays
// from the rest copies (basePoints, baseNormals), so nothing accumulates from
// frame to frame; nothing here allocates.
#include <cstring>

#include "base/status.h"
#include "object/mesh.h"

namespace {

// A morph form arrives as "Group.Form". Object files name their maps without
// the group ("Smile"), or with a group of their own: the FaceGen head names
// its maps "Expression.Anger" while its scene's forms read
// "Miscellaneous.Expression.Anger". So a map matches the whole form name or
// the part after the form's first full stop.
bool formNamesMap(const char* mapName, const char* formName) {
    if (strcmp(mapName, formName) == 0) return true;
    const char* dot = strchr(formName, '.');
    return dot && strcmp(mapName, dot + 1) == 0;
}

}  // namespace

void setMorphWeight(Mesh* mesh, const char* name, float weight) {
    if (!mesh || !name) return;
    int count = mesh->morphCount < kMaxMorphMaps ? mesh->morphCount : kMaxMorphMaps;
    for (int k = 0; k < count; ++k) {
        MorphMap& map = mesh->morphs[k];
        if (!formNamesMap(map.name.c_str(), name)) continue;
        map.weight = weight;
        return;
    }
}

int blendMorphTarget(Mesh* mesh, const Mesh* target, float amount) {
    if (!mesh || !target) return kErrMissing;
    float w = amount;
    // A target with fewer points than the mesh has no source for the rest: the
    // blend is skipped as a whole rather than reading past the target's arrays.
    bool pointsUsable =
        mesh->points && mesh->basePoints && target->basePoints && target->pointCount >= mesh->pointCount;
    if (pointsUsable) {
        for (int i = 0; i < 3 * mesh->pointCount; ++i)
            mesh->points[i] = w * target->basePoints[i] + (1 - w) * mesh->basePoints[i];
    }
    // A target whose surfaces need no normals has no baseNormals: keep ours.
    bool normalsUsable = mesh->needsNormals == 1 && mesh->normals && mesh->baseNormals &&
                         target->baseNormals && target->normalCount >= mesh->normalCount;
    if (normalsUsable) {
        for (int i = 0; i < 3 * mesh->normalCount; ++i)
            mesh->normals[i] = (1 - w) * mesh->baseNormals[i] + w * target->baseNormals[i];
    }
    return 0;
}

int setMeshOpacity(Mesh* mesh, float opacity) {
    if (!mesh) return kErrMissing;
    mesh->opacity = opacity;
    return 0;
}

void applyMorphs(Mesh* mesh) {
    if (!mesh || mesh->morphCount <= 0) return;
    if (!mesh->points || !mesh->basePoints) return;
    int maps = mesh->morphCount < kMaxMorphMaps ? mesh->morphCount : kMaxMorphMaps;
    int n = 3 * mesh->pointCount;
    memcpy(mesh->points, mesh->basePoints, sizeof(float) * size_t(n));
    for (int k = 0; k < maps; ++k) {
        const MorphMap& map = mesh->morphs[k];
        if (!map.deltas || map.weight == 0.0f) continue;
        for (int i = 0; i < n; ++i) mesh->points[i] += map.weight * map.deltas[i];
    }
    if (mesh->needsNormals != 1 || !mesh->normals || !mesh->baseNormals) return;
    // Normals are indexed by point; a mesh holding fewer normals than points
    // gets only those it has.
    if (mesh->normalCount < mesh->pointCount) n = 3 * mesh->normalCount;
    memcpy(mesh->normals, mesh->baseNormals, sizeof(float) * size_t(n));
    for (int k = 0; k < maps; ++k) {
        const MorphMap& map = mesh->morphs[k];
        if (!map.normals || map.weight == 0.0f) continue;
        for (int i = 0; i < n; ++i) mesh->normals[i] += map.weight * map.normals[i];
    }
}
