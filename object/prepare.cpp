// Mesh preparation: culling and normal flags, face and per-point normals (also
// for the fully displaced shape of every morph map), one triangle list per
// surface, texture coordinates, and the rest copies morphing starts from.
// Triangles whose polygon tag names no surface belong to no list; a point that
// no triangle uses keeps a zero normal.
#include <cmath>
#include <cstring>
#include <vector>

#include "data/memory.h"
#include "data/status.h"
#include "object/mesh.h"
#include "base/log.h"
#include "base/render_settings.h"

namespace {

template <class T>
void replace(T*& block, T* fresh) {
    trackedFree(block);
    block = fresh;
}

// The surface of every triangle, or -1 when its polygon's tag is at or above
// surfaceCount (such triangles are never drawn).
std::vector<int> triangleSurfaces(const Mesh* mesh) {
    std::vector<int> surfaceOf(size_t(mesh->triangleCount), -1);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        int polygon = mesh->triangles[t].polygon;
        if (polygon < 0 || polygon >= mesh->polygonCount) continue;
        int surface = mesh->polygons[polygon].surface;
        if (surface >= 0 && surface < mesh->surfaceCount) surfaceOf[t] = surface;
    }
    return surfaceOf;
}

// Face normal of length unitScale; zero for a degenerate triangle.
void faceNormal(const float* A, const float* B, const float* C, float unitScale, float* out) {
    float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f) length = 1.0f;
    float divisor = length * (1.0f / unitScale);
    out[0] = n[0] / divisor;
    out[1] = n[1] / divisor;
    out[2] = n[2] / divisor;
}

// Per-point normals of the shape with the positions `positions`: the plain
// average of the face normals of the corners using each point. `uses` holds
// each point's corner count. Face normals are stored in the triangles when
// `keepFaceNormals` is set (the base shape only).
void pointNormals(Mesh* mesh, const float* positions, bool keepFaceNormals, const std::vector<int>& uses,
                  float* out) {
    Triangle* triangles = mesh->triangles;
    const float unitScale = mesh->unitScale;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Triangle& tri = triangles[t];
        float* na = out + size_t(tri.a) * 3;
        float* nb = out + size_t(tri.b) * 3;
        float* nc = out + size_t(tri.c) * 3;
        float n[3];
        faceNormal(positions + size_t(tri.a) * 3, positions + size_t(tri.b) * 3,
                   positions + size_t(tri.c) * 3, unitScale, n);
        if (keepFaceNormals) memcpy(tri.normal, n, sizeof n);
        for (int j = 0; j < 3; ++j) {
            na[j] += n[j];
            nb[j] += n[j];
            nc[j] += n[j];
        }
    }
    for (int i = 0; i < mesh->pointCount; ++i) {
        if (uses[size_t(i)] == 0) continue;  // used by no triangle: stays zero
        float count = float(uses[size_t(i)]);
        for (int j = 0; j < 3; ++j) out[size_t(i) * 3 + j] /= count;
    }
}

int computeNormals(Mesh* mesh) {
    std::vector<int> uses(size_t(mesh->pointCount), 0);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const Triangle& tri = mesh->triangles[t];
        ++uses[size_t(tri.a)];
        ++uses[size_t(tri.b)];
        ++uses[size_t(tri.c)];
    }
    pointNormals(mesh, mesh->points, true, uses, mesh->normals);
    // The fully displaced shape of each map, built once per map.
    size_t floats = size_t(mesh->pointCount) * 3;
    std::vector<float> displaced(mesh->morphCount > 0 ? floats : 0);
    for (int k = 0; k < mesh->morphCount; ++k) {
        MorphMap& morph = mesh->morphs[k];
        replace(morph.normals, trackedArray<float>(size_t(mesh->normalCount) * 3));
        if (!morph.normals) return kErrMemory;
        for (size_t i = 0; i < floats; ++i) displaced[i] = mesh->points[i] + morph.deltas[i];
        pointNormals(mesh, displaced.data(), false, uses, morph.normals);
    }
    return kOk;
}

// Every triangle must address existing points: readObject guarantees it, and
// a mesh that breaks it is refused here rather than read out of bounds.
bool trianglesInRange(const Mesh* mesh) {
    if (mesh->triangleCount > 0 && (!mesh->triangles || !mesh->points)) return false;
    const uint32_t count = uint32_t(mesh->pointCount);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const Triangle& tri = mesh->triangles[t];
        if (uint32_t(tri.a) >= count || uint32_t(tri.b) >= count || uint32_t(tri.c) >= count) return false;
    }
    for (int k = 0; k < mesh->morphCount; ++k) {
        if (!mesh->morphs[k].deltas && mesh->pointCount > 0) return false;
    }
    return true;
}

int buildSurfaceLists(Mesh* mesh, const std::vector<int>& surfaceOf) {
    std::vector<int> fill(size_t(mesh->surfaceCount), 0);
    for (int s = 0; s < mesh->surfaceCount; ++s) mesh->surfaces[s].triangleCount = 0;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        if (surfaceOf[size_t(t)] >= 0) ++mesh->surfaces[surfaceOf[size_t(t)]].triangleCount;
    }
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        Surface& surface = mesh->surfaces[s];
        replace(surface.indices, trackedArray<uint32_t>(size_t(surface.triangleCount) * 3));
        surface.planarUvCount = mesh->pointCount;
        replace(surface.planarUvs, trackedArray<float>(size_t(mesh->pointCount) * 2));
        if (!surface.indices || !surface.planarUvs) return kErrMemory;
    }
    for (int t = 0; t < mesh->triangleCount; ++t) {
        int s = surfaceOf[size_t(t)];
        if (s < 0) continue;
        const Triangle& tri = mesh->triangles[t];
        uint32_t* dst = mesh->surfaces[s].indices + size_t(fill[size_t(s)]++) * 3;
        dst[0] = uint32_t(tri.a);
        dst[1] = uint32_t(tri.b);
        dst[2] = uint32_t(tri.c);
    }
    return kOk;
}

bool needsVertexSet(int projection) {
    return projection == kProjectionCylindrical || projection == kProjectionSpherical ||
           projection == kProjectionCubic || projection == kProjectionUv;
}

float* copyOf(const float* source, size_t count) {
    float* copy = trackedArray<float>(count);
    if (copy && count) memcpy(copy, source, count * sizeof(float));
    return copy;
}

int prepare(Mesh* mesh) {
    mesh->cullBackFaces = 1;
    mesh->transform.scale[0] = mesh->transform.scale[1] = mesh->transform.scale[2] = 1.0f;
    mesh->normalCount = mesh->pointCount;
    replace(mesh->normals, trackedArray<float>(size_t(mesh->normalCount) * 3));
    if (!mesh->normals) return kErrMemory;
    mesh->needsNormals = 0;
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        const Surface& surface = mesh->surfaces[s];
        if (surface.doubleSided || surface.transparent) mesh->cullBackFaces = 0;
        if (surface.smoothing || surface.reflection || surface.projection == kProjectionCubic)
            mesh->needsNormals = 1;
    }
    if (mesh->needsNormals && computeNormals(mesh) != kOk) return kErrMemory;
    std::vector<int> surfaceOf = triangleSurfaces(mesh);
    int unassigned = 0;
    for (int s : surfaceOf) unassigned += s < 0;
    if (unassigned)
        logPrint("Warning : %s has %d triangles without a surface, not drawn !", mesh->path.c_str(),
                 unassigned);
    if (buildSurfaceLists(mesh, surfaceOf) != kOk) return kErrMemory;
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        Surface& surface = mesh->surfaces[s];
        if (!surface.image) continue;
        generateTextureCoordinates(mesh, s);
        if (needsVertexSet(surface.projection) && !surface.uvMap) return kErrMemory;
    }
    replace(mesh->basePoints, copyOf(mesh->points, size_t(mesh->pointCount) * 3));
    if (!mesh->basePoints) return kErrMemory;
    if (mesh->needsNormals) {
        replace(mesh->baseNormals, copyOf(mesh->normals, size_t(mesh->normalCount) * 3));
        if (!mesh->baseNormals) return kErrMemory;
    }
    if (mesh->morphCount > 0) mesh->cullBackFaces = 0;
    if (renderSettings().litSurfaces) return prepareLitSurfaces(mesh);
    return kOk;
}

}  // namespace

int prepareMesh(Mesh* mesh) {
    if (!mesh) return kErrMissing;
    if (mesh->pointCount < 0 || mesh->triangleCount < 0 || mesh->surfaceCount < 0 ||
        !trianglesInRange(mesh)) {
        logPrint("Error : %s has triangles outside its points !", mesh->path.c_str());
        return kErrGeneral;
    }
    int status = prepare(mesh);
    if (status == kErrMemory) logPrint("Error : %s is too large !", mesh->path.c_str());
    return status;
}
