// Mesh preparation: culling and normal flags, face and per-point normals (also
// for the fully displaced shape of every morph map), one triangle list per
// surface, texture coordinates, and the rest copies morphing starts from.
// Triangles whose polygon tag names no surface belong to no list; a point that
// no triangle uses keeps a zero normal.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/render_settings.h"
#include "base/status.h"
#include "data/memory.h"
#include "object/mesh.h"

namespace {

// Four floats divided in one instruction; each lane rounds exactly as a
// single division would.
typedef float Float4 __attribute__((vector_size(16)));

template <class T>
void replace(T*& block, T* fresh) {
    trackedFree(block);
    block = fresh;
}

// The surface of a triangle, or -1 when its polygon's tag is at or above
// surfaceCount (such triangles are never drawn). Looked up through the
// polygon each time: a table of it per triangle would cost more to fill than
// the lookups.
inline int surfaceOf(const Mesh* mesh, const Triangle& tri) {
    if (uint32_t(tri.polygon) >= uint32_t(mesh->polygonCount)) return -1;
    int surface = mesh->polygons[tri.polygon].surface;
    return uint32_t(surface) < uint32_t(mesh->surfaceCount) ? surface : -1;
}

// Face normal of length unitScale; zero for a degenerate triangle. The three
// quotients come from one packed division, which rounds each exactly as three
// single ones would.
inline void faceNormal(const float* A, const float* B, const float* C, float inverseUnit, float* out) {
    float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f) length = 1.0f;
    float divisor = length * inverseUnit;
    Float4 q = Float4{n[0], n[1], n[2], 0.0f} / divisor;
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[2];
}

// Per-point normals of one shape: every triangle adds its face normal to its
// three corners, in triangle order. `corner(i, p)` writes the position of
// point i into p. Face normals are stored in the triangles when
// `keepFaceNormals` is set (the base shape only).
template <class Corner>
void sumFaceNormals(Mesh* mesh, Corner corner, bool keepFaceNormals, float* out) {
    Triangle* triangles = mesh->triangles;
    const float inverseUnit = 1.0f / mesh->unitScale;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Triangle& tri = triangles[t];
        float A[3], B[3], C[3], n[3];
        corner(tri.a, A);
        corner(tri.b, B);
        corner(tri.c, C);
        faceNormal(A, B, C, inverseUnit, n);
        if (keepFaceNormals) memcpy(tri.normal, n, sizeof n);
        float* na = out + size_t(tri.a) * 3;
        float* nb = out + size_t(tri.b) * 3;
        float* nc = out + size_t(tri.c) * 3;
        for (int j = 0; j < 3; ++j) {
            na[j] += n[j];
            nb[j] += n[j];
            nc[j] += n[j];
        }
    }
}

// The sums become averages over each point's corner count; a point that no
// triangle uses stays zero.
void averageNormals(int pointCount, const std::vector<int>& uses, float* out) {
    for (int i = 0; i < pointCount; ++i) {
        if (uses[size_t(i)] == 0) continue;
        float* n = out + size_t(i) * 3;
        Float4 q = Float4{n[0], n[1], n[2], 0.0f} / float(uses[size_t(i)]);
        n[0] = q[0];
        n[1] = q[1];
        n[2] = q[2];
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
    const float* points = mesh->points;
    auto basePosition = [points](int i, float* p) { memcpy(p, points + size_t(i) * 3, 3 * sizeof(float)); };
    sumFaceNormals(mesh, basePosition, true, mesh->normals);
    averageNormals(mesh->pointCount, uses, mesh->normals);
    // The fully displaced shape of each map: base point plus displacement,
    // added where a corner is read.
    for (int k = 0; k < mesh->morphCount; ++k) {
        MorphMap& morph = mesh->morphs[k];
        replace(morph.normals, trackedArray<float>(size_t(mesh->normalCount) * 3));
        if (!morph.normals) return kErrMemory;
        const float* deltas = morph.deltas;
        auto displaced = [points, deltas](int i, float* p) {
            const float* q = points + size_t(i) * 3;
            const float* d = deltas + size_t(i) * 3;
            p[0] = q[0] + d[0];
            p[1] = q[1] + d[1];
            p[2] = q[2] + d[2];
        };
        sumFaceNormals(mesh, displaced, false, morph.normals);
        averageNormals(mesh->pointCount, uses, morph.normals);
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

// Counts each surface's triangles (warning about those of no surface),
// allocates the lists and fills them in triangle order.
int buildSurfaceLists(Mesh* mesh, Report* report) {
    std::vector<uint32_t*> fill(size_t(mesh->surfaceCount), nullptr);
    for (int s = 0; s < mesh->surfaceCount; ++s) mesh->surfaces[s].triangleCount = 0;
    int unassigned = 0;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        int s = surfaceOf(mesh, mesh->triangles[t]);
        if (s >= 0)
            ++mesh->surfaces[s].triangleCount;
        else
            ++unassigned;
    }
    if (unassigned)
        reportWarning(report, "Warning : %s has %d triangles without a surface, not drawn !",
                      mesh->path.c_str(), unassigned);
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        Surface& surface = mesh->surfaces[s];
        replace(surface.indices, trackedArray<uint32_t>(size_t(surface.triangleCount) * 3));
        surface.planarUvCount = mesh->pointCount;
        replace(surface.planarUvs, trackedArray<float>(size_t(mesh->pointCount) * 2));
        if (!surface.indices || !surface.planarUvs) return kErrMemory;
        fill[size_t(s)] = surface.indices;
    }
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const Triangle& tri = mesh->triangles[t];
        int s = surfaceOf(mesh, tri);
        if (s < 0) continue;
        uint32_t*& dst = fill[size_t(s)];
        dst[0] = uint32_t(tri.a);
        dst[1] = uint32_t(tri.b);
        dst[2] = uint32_t(tri.c);
        dst += 3;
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

int prepare(Mesh* mesh, const RenderSettings& render, Report* report) {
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
    if (buildSurfaceLists(mesh, report) != kOk) return kErrMemory;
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
    for (int s = 0; s < mesh->surfaceCount; ++s)
        for (int k = 0; k < 3; ++k) mesh->surfaces[s].frameColor[k] = mesh->surfaces[s].color[k] / 255.0f;
    if (!render.litSurfaces) return kOk;
    int status = prepareLitSurfaces(mesh);
    if (status == kOk && render.textureLayers) status = prepareVertexColors(mesh);
    return status;
}

}  // namespace

int prepareMesh(Mesh* mesh, const RenderSettings& render, Report* report) {
    if (!mesh) return kErrMissing;
    if (mesh->pointCount < 0 || mesh->triangleCount < 0 || mesh->surfaceCount < 0 ||
        !trianglesInRange(mesh)) {
        reportError(report, "Error : %s has triangles outside its points !", mesh->path.c_str());
        return kErrGeneral;
    }
    int status = prepare(mesh, render, report);
    if (status == kErrMemory) reportError(report, "Error : %s is too large !", mesh->path.c_str());
    return status;
}
