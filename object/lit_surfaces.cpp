// Preparation for the LightWave look. LightWave lights every surface with the
// normal of the side from which a polygon's points run clockwise; stored
// points have z negated, which turns that side's winding round, so the
// outward normal here is e2 x e1 where the original look takes e1 x e2.
// A corner's normal is its polygon's normal averaged with those of the other
// polygons of the same surface at that point that lie within the surface's
// smoothing angle of it (none for an unsmoothed surface: faceted). Corners of
// one point that end up with different normals, or that already had different
// texture coordinates, become vertices of their own in the surface's
// LitVertices; a deformed shape (morphs) rebuilds positions and normals from
// the same polygon lists.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "object/mesh.h"

namespace {

template <class T>
void release(T*& block) {
    trackedFree(block);
    block = nullptr;
}

void negate(float* values, size_t count) {
    if (!values) return;
    for (size_t i = 0; i < count; ++i) values[i] = -values[i];
}

// The original preparation's normals point into the object; turned round here
// so that every normal the mesh keeps points out of its visible side.
void turnNormalsOutward(Mesh* mesh) {
    size_t floats = size_t(mesh->normalCount) * 3;
    negate(mesh->normals, floats);
    negate(mesh->baseNormals, floats);
    for (int k = 0; k < mesh->morphCount && k < kMaxMorphMaps; ++k) negate(mesh->morphs[k].normals, floats);
    for (int t = 0; t < mesh->triangleCount; ++t) negate(mesh->triangles[t].normal, 3);
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        UvMap* set = mesh->surfaces[s].uvMap;
        if (set) negate(set->normals, size_t(set->vertexCount) * 3);
    }
}

void normalize(float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// Unit outward normal of every polygon: the sum of its triangles' e2 x e1
// (so a fanned polygon that is not quite flat gets its overall direction).
void computePolygonNormals(Mesh* mesh) {
    float* out = mesh->polygonNormals;
    memset(out, 0, size_t(mesh->polygonCount) * 3 * sizeof(float));
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const Triangle& tri = mesh->triangles[t];
        if (tri.polygon < 0 || tri.polygon >= mesh->polygonCount) continue;
        const float* A = mesh->points + size_t(tri.a) * 3;
        const float* B = mesh->points + size_t(tri.b) * 3;
        const float* C = mesh->points + size_t(tri.c) * 3;
        float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        float* n = out + size_t(tri.polygon) * 3;
        n[0] += e2[1] * e1[2] - e2[2] * e1[1];
        n[1] += e2[2] * e1[0] - e2[0] * e1[2];
        n[2] += e2[0] * e1[1] - e2[1] * e1[0];
    }
    for (int p = 0; p < mesh->polygonCount; ++p) normalize(out + size_t(p) * 3);
}

// Positions from the current points, normals from the current polygon normals.
void fillLitVertices(const Mesh* mesh, LitVertices* lit) {
    for (int v = 0; v < lit->vertexCount; ++v) {
        memcpy(lit->positions + size_t(v) * 3, mesh->points + size_t(lit->point[v]) * 3, 3 * sizeof(float));
        float n[3] = {0, 0, 0};
        for (int k = lit->faceStart[v]; k < lit->faceStart[v + 1]; ++k) {
            const float* f = mesh->polygonNormals + size_t(lit->faces[k]) * 3;
            n[0] += f[0];
            n[1] += f[1];
            n[2] += f[2];
        }
        normalize(n);
        memcpy(lit->normals + size_t(v) * 3, n, sizeof n);
    }
}

bool drawsFromVertexSet(const Surface& s) {
    bool expanded = s.projection == kProjectionCylindrical || s.projection == kProjectionSpherical ||
                    s.projection == kProjectionCubic || s.projection == kProjectionUv;
    return expanded && s.uvMap && s.uvMap->positions && s.uvMap->uvs;
}

// One corner of the surface's triangle list: the point it sits on, its polygon
// and the vertex the surface drew it from (a mesh point, or an entry of the
// surface's expanded vertex set with its own texture coordinates).
struct Corner {
    int32_t point;
    int32_t polygon;
    uint32_t source;
};

// Everything the surface's vertices are gathered in before they are copied
// into tracked blocks.
struct LitBuild {
    std::vector<int32_t> point;
    std::vector<uint32_t> source;
    std::vector<int32_t> faceStart{0};
    std::vector<int32_t> faces;
    std::vector<uint32_t> indices;
};

std::vector<Corner> surfaceCorners(const Mesh* mesh, int surfaceIndex) {
    const Surface& s = mesh->surfaces[surfaceIndex];
    std::vector<Corner> corners;
    corners.reserve(size_t(s.triangleCount) * 3);
    size_t j = 0;
    for (int t = 0; t < mesh->triangleCount && j < size_t(s.triangleCount); ++t) {
        const Triangle& tri = mesh->triangles[t];
        if (tri.polygon < 0 || tri.polygon >= mesh->polygonCount) continue;
        if (mesh->polygons[tri.polygon].surface != surfaceIndex) continue;
        const int32_t points[3] = {tri.a, tri.b, tri.c};
        for (int k = 0; k < 3; ++k) corners.push_back({points[k], tri.polygon, s.indices[j * 3 + size_t(k)]});
        ++j;
    }
    return corners;
}

// The polygons of the surface at each point, each list sorted and without
// repeats: those of point p are polygons[start[p]] up to polygons[start[p + 1]].
struct PointPolygons {
    std::vector<int32_t> start;
    std::vector<int32_t> polygons;
};

PointPolygons pointPolygons(const std::vector<Corner>& corners, int pointCount) {
    PointPolygons out;
    std::vector<int32_t> start(size_t(pointCount) + 1, 0);
    for (const Corner& c : corners) ++start[size_t(c.point) + 1];
    for (size_t p = 0; p < size_t(pointCount); ++p) start[p + 1] += start[p];
    std::vector<int32_t> polygons(corners.size());
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (const Corner& c : corners) polygons[size_t(fill[size_t(c.point)]++)] = c.polygon;
    // Each point's few polygons sorted and made unique in place, the lists
    // moved down over the room the repeats leave.
    out.start.assign(size_t(pointCount) + 1, 0);
    int32_t kept = 0;
    for (size_t p = 0; p < size_t(pointCount); ++p) {
        int32_t* first = polygons.data() + start[p];
        int32_t* last = polygons.data() + start[p + 1];
        std::sort(first, last);
        int32_t* end = std::unique(first, last);
        out.start[p] = kept;
        for (int32_t* it = first; it != end; ++it) polygons[size_t(kept++)] = *it;
    }
    out.start[size_t(pointCount)] = kept;
    polygons.resize(size_t(kept));
    out.polygons = std::move(polygons);
    return out;
}

// The polygons whose normals a corner of polygon `own` averages: its own and,
// on a smoothed surface, every other one at the point within the angle.
void cornerFaces(const Mesh* mesh, const int32_t* first, const int32_t* last, int32_t own, float cosLimit,
                 bool smoothed, std::vector<int32_t>* out) {
    out->clear();
    const float* n = mesh->polygonNormals + size_t(own) * 3;
    bool ownUsable = n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f;
    for (const int32_t* it = first; it != last; ++it) {
        int32_t g = *it;
        if (g == own) {
            out->push_back(g);
            continue;
        }
        if (!smoothed || !ownUsable) continue;
        const float* m = mesh->polygonNormals + size_t(g) * 3;
        if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] >= cosLimit) out->push_back(g);
    }
}

bool sameFaces(const LitBuild& b, int vertex, const std::vector<int32_t>& faces) {
    int32_t start = b.faceStart[size_t(vertex)], end = b.faceStart[size_t(vertex) + 1];
    return size_t(end - start) == faces.size() &&
           std::equal(faces.begin(), faces.end(), b.faces.begin() + start);
}

LitBuild gatherVertices(const Mesh* mesh, const Surface& s, const std::vector<Corner>& corners) {
    LitBuild b;
    PointPolygons at = pointPolygons(corners, mesh->pointCount);
    float angle = s.shading.smoothingAngle;
    bool smoothed = angle > 0.0f;  // also false for NaN
    float cosLimit = std::cos(std::min(angle, 3.14159265f));
    uint32_t sources = 0;
    for (const Corner& c : corners) sources = std::max(sources, c.source + 1);
    std::vector<int32_t> firstVertex(sources, -1), nextVertex;
    std::vector<int32_t> faces;
    // Room for a vertex per corner at most, so the lists never move as they grow.
    b.indices.reserve(corners.size());
    b.point.reserve(corners.size());
    b.source.reserve(corners.size());
    b.faceStart.reserve(corners.size() + 1);
    nextVertex.reserve(corners.size());
    for (const Corner& c : corners) {
        const int32_t* polygons = at.polygons.data();
        cornerFaces(mesh, polygons + at.start[size_t(c.point)], polygons + at.start[size_t(c.point) + 1], c.polygon,
                    cosLimit, smoothed, &faces);
        int32_t vertex = firstVertex[c.source];
        while (vertex >= 0 && !sameFaces(b, vertex, faces)) vertex = nextVertex[size_t(vertex)];
        if (vertex < 0) {
            vertex = int32_t(b.point.size());
            b.point.push_back(c.point);
            b.source.push_back(c.source);
            b.faces.insert(b.faces.end(), faces.begin(), faces.end());
            b.faceStart.push_back(int32_t(b.faces.size()));
            nextVertex.push_back(firstVertex[c.source]);
            firstVertex[c.source] = vertex;
        }
        b.indices.push_back(uint32_t(vertex));
    }
    return b;
}

template <class T>
T* trackedCopy(const std::vector<T>& values) {
    T* copy = trackedArray<T>(values.size());
    if (copy && !values.empty()) memcpy(copy, values.data(), values.size() * sizeof(T));
    return copy;
}

void releaseLit(LitVertices*& lit) {
    if (!lit) return;
    release(lit->point);
    release(lit->positions);
    release(lit->normals);
    release(lit->uvs);
    release(lit->indices);
    release(lit->faceStart);
    release(lit->faces);
    release(lit->vertexColors);
    release(lit->colors);
    release(lit);
}

// Texture coordinates of each vertex, from where the surface drew it before.
void copyUvs(const Surface& s, const LitBuild& b, float* uvs) {
    bool fromSet = drawsFromVertexSet(s);
    for (size_t v = 0; v < b.point.size(); ++v) {
        const float* uv =
            fromSet ? s.uvMap->uvs + size_t(b.source[v]) * 2 : s.planarUvs + size_t(b.point[v]) * 2;
        uvs[v * 2] = uv[0];
        uvs[v * 2 + 1] = uv[1];
    }
}

int buildLitVertices(Mesh* mesh, int surfaceIndex) {
    Surface& s = mesh->surfaces[surfaceIndex];
    releaseLit(s.lit);
    if (!s.indices) return kOk;
    LitBuild b = gatherVertices(mesh, s, surfaceCorners(mesh, surfaceIndex));
    size_t count = b.point.size();
    LitVertices* lit = trackedArray<LitVertices>(1);
    if (!lit) return kErrMemory;
    s.lit = lit;
    lit->vertexCount = int(count);
    lit->point = trackedCopy(b.point);
    lit->positions = trackedArray<float>(count * 3);
    lit->normals = trackedArray<float>(count * 3);
    lit->indices = trackedCopy(b.indices);
    lit->faceStart = trackedCopy(b.faceStart);
    lit->faces = trackedCopy(b.faces);
    bool textured = s.projection != kProjectionNone && (drawsFromVertexSet(s) || s.planarUvs);
    if (textured) lit->uvs = trackedArray<float>(count * 2);
    if (!lit->point || !lit->positions || !lit->normals || !lit->indices || !lit->faceStart || !lit->faces ||
        (textured && !lit->uvs))
        return kErrMemory;
    if (textured) copyUvs(s, b, lit->uvs);
    fillLitVertices(mesh, lit);
    return kOk;
}

bool deformed(const Mesh* mesh) {
    if (!mesh->points || !mesh->basePoints) return false;
    return memcmp(mesh->points, mesh->basePoints, size_t(mesh->pointCount) * 3 * sizeof(float)) != 0;
}

}  // namespace

int prepareLitSurfaces(Mesh* mesh) {
    if (!mesh) return kErrMissing;
    turnNormalsOutward(mesh);
    release(mesh->polygonNormals);
    mesh->polygonNormals = trackedArray<float>(size_t(mesh->polygonCount) * 3);
    if (!mesh->polygonNormals && mesh->polygonCount > 0) return kErrMemory;
    if (mesh->polygonCount > 0) computePolygonNormals(mesh);
    mesh->litShapeDeformed = 0;
    for (int s = 0; s < mesh->surfaceCount; ++s)
        if (buildLitVertices(mesh, s) != kOk) return kErrMemory;
    return kOk;
}

// Each lit vertex's colour from the surface's vertex colour map (white where
// the map is silent); drawing mixes it by the intensity of the frame.
int prepareVertexColors(Mesh* mesh) {
    if (!mesh || !mesh->surfaces) return kErrMissing;
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        Surface& surface = mesh->surfaces[s];
        LitVertices* lit = surface.lit;
        if (!lit || !surface.layers || surface.layers->vertexColorMap.empty()) continue;
        const VertexColorMap* map = nullptr;
        for (int m = 0; m < mesh->vertexColorMapCount && !map; ++m)
            if (mesh->vertexColorMaps[m].name.equals(surface.layers->vertexColorMap.c_str()))
                map = &mesh->vertexColorMaps[m];
        if (!map || !map->colors) continue;
        release(lit->vertexColors);
        release(lit->colors);
        lit->vertexColors = trackedArray<float>(size_t(lit->vertexCount) * 3);
        lit->colors = trackedArray<float>(size_t(lit->vertexCount) * 4);
        if (!lit->vertexColors || !lit->colors) return kErrMemory;
        for (int v = 0; v < lit->vertexCount; ++v)
            memcpy(lit->vertexColors + size_t(v) * 3, map->colors + size_t(lit->point[v]) * 4, 3 * sizeof(float));
    }
    return kOk;
}

void refreshLitSurfaces(Mesh* mesh) {
    if (!mesh || !mesh->polygonNormals || !mesh->surfaces) return;
    bool now = deformed(mesh);
    // The rest shape needs no rebuild unless the last one drawn was deformed.
    if (!now && !mesh->litShapeDeformed) return;
    computePolygonNormals(mesh);
    for (int s = 0; s < mesh->surfaceCount; ++s)
        if (mesh->surfaces[s].lit) fillLitVertices(mesh, mesh->surfaces[s].lit);
    mesh->litShapeDeformed = now;
}

void releaseLitSurfaces(Mesh* mesh) {
    if (!mesh) return;
    release(mesh->polygonNormals);
    if (!mesh->surfaces) return;
    for (int s = 0; s < mesh->surfaceCount; ++s) releaseLit(mesh->surfaces[s].lit);
}
