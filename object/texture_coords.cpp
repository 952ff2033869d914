// Texture coordinates of one textured surface. Planar projection writes one
// pair per mesh point into planarUvs. Cylindrical, spherical, cubic and UV
// projection give the surface a vertex set of its own (the mesh points, then
// duplicates for corners that need their own coordinates), so surfaces sharing
// a TXUV map never overwrite each other's duplicates. A duplicate carries the
// position and normal of the point it copies.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/memory.h"
#include "object/mesh.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kInverseTwoPi = 0.15915494f;
constexpr float kInversePi = 0.31830987f;
constexpr float kHalfPi = 1.5707964f;

struct Planar {
    float size[3];
    float center[3];
};

// A size of 0 would divide by zero; LightWave never writes one, and 1 keeps
// the coordinates finite.
Planar planarTerms(const Surface& surface) {
    Planar p;
    for (int i = 0; i < 3; ++i) {
        p.size[i] = surface.textureSize[i] != 0.0f ? surface.textureSize[i] : 1.0f;
        p.center[i] = surface.textureCenter[i];
    }
    return p;
}

// The planar pair of `axis` for a stored position; false for an axis that is
// not 0, 1 or 2.
bool planarPair(const Planar& t, int axis, const float* q, float* uv) {
    float pu = (q[0] - t.center[0]) / t.size[0] + 0.5f;
    float pv = (q[1] - t.center[1]) / t.size[1] + 0.5f;
    float pw = 0.5f - (t.center[2] + q[2]) / t.size[2];
    switch (axis) {
        case 0:
            uv[0] = pw;
            uv[1] = pv;
            return true;
        case 1:
            uv[0] = pu;
            uv[1] = pw;
            return true;
        case 2:
            uv[0] = pu;
            uv[1] = pv;
            return true;
        default:
            return false;
    }
}

float angle(float a, float b) {
    if (a == 0.0f && b == 0.0f) return 0.0f;
    float r = -std::atan2(a, b);
    if (r < 0.0f) r += kTwoPi;
    return r;
}

void cylindrical(const Planar& t, int axis, const float* q, float* uv) {
    float dx = q[0] - t.center[0], dy = q[1] - t.center[1], dz = t.center[2] - q[2];
    float theta, along;
    if (axis == 0) {
        theta = angle(dz, -dy);
        along = dx / t.size[0];
    } else if (axis == 1) {
        theta = angle(-dx, dz);
        along = dy / t.size[1];
    } else {
        theta = angle(-dx, -dy);
        along = dz / t.size[2];
    }
    float v = along + 0.5f;
    // Whole turns are added one at a time, as far as that stays exact; a
    // value further out (a damaged size) is wrapped in one step.
    while (v < 0.0f && v > -1024.0f) v += 1.0f;
    if (v < 0.0f) v -= std::floor(v);
    uv[0] = 1.0f - theta * kInverseTwoPi;
    uv[1] = v;
}

void spherical(const Planar& t, int axis, const float* q, float* uv) {
    float dx = q[0] - t.center[0], dy = q[1] - t.center[1], dz = q[2] - t.center[2];
    float a, b, c;
    if (axis == 0) {
        a = -dz;
        b = -dx;
        c = -dy;
    } else if (axis == 1) {
        a = -dx;
        b = -dy;
        c = -dz;
    } else {
        a = -dx;
        b = dz;
        c = -dy;
    }
    float longitude = 0.0f, latitude = 0.0f;
    if (a == 0.0f && c == 0.0f) {
        latitude = b < 0.0f ? -kHalfPi : (b > 0.0f ? kHalfPi : 0.0f);
    } else {
        longitude = angle(a, c);
        float r = std::sqrt(a * a + c * c);
        if (r == 0.0f)
            latitude = b < 0.0f ? -kHalfPi : kHalfPi;
        else
            latitude = std::atan(b / r);
    }
    uv[0] = 1.0f - longitude * kInverseTwoPi;
    uv[1] = 0.5f - latitude * kInversePi;
}

// The axis a cubic-projected triangle is mapped along: its dominant normal
// component, ties going to Z over the others and to X over Y.
int cubicAxis(const float* p0, const float* p1, const float* p2) {
    float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f) length = 1.0f;
    float x = std::fabs(n[0] / length), y = std::fabs(n[1] / length), z = std::fabs(n[2] / length);
    if (x >= y) return z >= x ? 2 : 0;
    return z >= y ? 2 : 1;
}

void planarSurface(Mesh* mesh, Surface& surface) {
    Planar t = planarTerms(surface);
    for (int i = 0; i < mesh->pointCount; ++i) {
        planarPair(t, surface.axis, mesh->points + size_t(i) * 3, surface.planarUvs + size_t(i) * 2);
    }
}

// The surface's own set: the mesh points (with their normals) and room for
// `duplicates` more vertices; uvs start at zero.
UvMap* newVertexSet(Mesh* mesh, Surface& surface, size_t duplicates) {
    size_t count = size_t(mesh->pointCount) + duplicates;
    if (count > size_t(INT32_MAX)) return nullptr;
    UvMap* set = trackedArray<UvMap>(1);
    if (!set) return nullptr;
    set->positions = trackedArray<float>(count * 3);
    set->uvs = trackedArray<float>(count * 2);
    set->normals = trackedArray<float>(count * 3);
    if (!set->positions || !set->uvs || !set->normals) {
        trackedFree(set->positions);
        trackedFree(set->uvs);
        trackedFree(set->normals);
        trackedFree(set);
        return nullptr;
    }
    set->name = surface.uvMapName;
    set->pointCount = mesh->pointCount;
    set->vertexCount = set->uvCount = int(count);
    size_t pointFloats = size_t(mesh->pointCount) * 3;
    if (pointFloats) {
        memcpy(set->positions, mesh->points, pointFloats * sizeof(float));
        memcpy(set->normals, mesh->normals, pointFloats * sizeof(float));
    }
    surface.uvMap = set;
    return set;
}

void releaseVertexSet(Surface& surface) {
    if (!surface.uvMap) return;
    trackedFree(surface.uvMap->positions);
    trackedFree(surface.uvMap->uvs);
    trackedFree(surface.uvMap->normals);
    trackedFree(surface.uvMap);
    surface.uvMap = nullptr;
}

// Vertex `next` becomes a copy of point `point`.
void duplicate(Mesh* mesh, UvMap* set, int next, uint32_t point) {
    memcpy(set->positions + size_t(next) * 3, mesh->points + size_t(point) * 3, 3 * sizeof(float));
    memcpy(set->normals + size_t(next) * 3, mesh->normals + size_t(point) * 3, 3 * sizeof(float));
}

// Cylindrical, spherical, cubic: the first corner that uses a point keeps it,
// every later corner gets a duplicate, so each triangle's coordinates depend
// on its own corners only. Cylindrical and spherical coordinates depend on
// the position alone, so a duplicate takes the pair computed at the point's
// first corner instead of computing it again.
void generatedSurface(Mesh* mesh, Surface& surface) {
    size_t corners = size_t(surface.triangleCount) * 3;
    std::vector<uint8_t> used(size_t(mesh->pointCount), 0);
    size_t duplicates = 0;
    for (size_t i = 0; i < corners; ++i) {
        uint8_t& flag = used[surface.indices[i]];
        duplicates += flag;
        flag = 1;
    }
    UvMap* set = newVertexSet(mesh, surface, duplicates);
    if (!set) return;
    std::fill(used.begin(), used.end(), 0);
    Planar t = planarTerms(surface);
    const bool cubic = surface.projection == kProjectionCubic;
    int next = mesh->pointCount;
    for (int j = 0; j < surface.triangleCount; ++j) {
        uint32_t* corner = surface.indices + size_t(j) * 3;
        const uint32_t points[3] = {corner[0], corner[1], corner[2]};
        for (int k = 0; k < 3; ++k) {
            uint32_t point = corner[k];
            if (!used[point]) {
                used[point] = 1;
                continue;
            }
            duplicate(mesh, set, next, point);
            corner[k] = uint32_t(next++);
        }
        const float* q[3] = {set->positions + size_t(corner[0]) * 3, set->positions + size_t(corner[1]) * 3,
                             set->positions + size_t(corner[2]) * 3};
        int axis = cubic ? cubicAxis(q[0], q[1], q[2]) : 0;
        // Points first: a duplicate may copy from a point this very
        // triangle uses first, as in (i0, i0, i1).
        for (int k = 0; k < 3; ++k) {
            if (!cubic && corner[k] != points[k]) continue;
            float* uv = set->uvs + size_t(corner[k]) * 2;
            if (surface.projection == kProjectionCylindrical)
                cylindrical(t, surface.axis, q[k], uv);
            else if (surface.projection == kProjectionSpherical)
                spherical(t, surface.axis, q[k], uv);
            else
                planarPair(t, axis, q[k], uv);
        }
        for (int k = 0; k < 3; ++k) {
            if (cubic || corner[k] == points[k]) continue;
            memcpy(set->uvs + size_t(corner[k]) * 2, set->uvs + size_t(points[k]) * 2, 2 * sizeof(float));
        }
    }
}

const UvMap* namedSlot(const Mesh* mesh, const Text192& name) {
    for (int i = 0; i < mesh->uvMapCount; ++i) {
        if (strcmp(mesh->uvMaps[i].name.s, name.s) == 0) return &mesh->uvMaps[i];
    }
    return nullptr;
}

// UV projection: per-point coordinates from the TXUV map, and for every VMAD
// entry a duplicate at each corner of its polygon's triangles that uses the
// entry's point. A surface naming no TXUV map gets zero coordinates.
void uvSurface(Mesh* mesh, int surfaceIndex, Surface& surface) {
    const UvMap* slot = namedSlot(mesh, surface.uvMapName);
    // The position of each of this surface's triangles in its list.
    std::vector<int> listIndex(size_t(mesh->triangleCount), -1);
    for (int t = 0, j = 0; t < mesh->triangleCount; ++t) {
        int polygon = mesh->triangles[t].polygon;
        if (polygon >= 0 && polygon < mesh->polygonCount && mesh->polygons[polygon].surface == surfaceIndex) {
            listIndex[size_t(t)] = j++;
        }
    }
    // Only the corners of this surface's triangles are duplicated: a set is
    // drawn by one surface, so duplicates for other surfaces would be dead.
    auto forEachCorner = [&](auto&& visit) {
        for (int i = 0; slot && i < slot->vmadCount; ++i) {
            const UvEntry& e = slot->vmadEntries[i];
            if (e.polygon < 0 || e.polygon >= mesh->polygonCount) continue;
            const Polygon& polygon = mesh->polygons[e.polygon];
            if (polygon.surface != surfaceIndex) continue;
            int end = std::min(polygon.firstTriangle + polygon.triangleCount, mesh->triangleCount);
            for (int t = std::max(polygon.firstTriangle, 0); t < end; ++t) {
                if (listIndex[size_t(t)] < 0) continue;
                const Triangle& tri = mesh->triangles[t];
                const int32_t points[3] = {tri.a, tri.b, tri.c};
                for (int k = 0; k < 3; ++k) {
                    if (points[k] == e.point) visit(e, listIndex[size_t(t)], k);
                }
            }
        }
    };
    size_t duplicates = 0;
    forEachCorner([&](const UvEntry&, int, int) { ++duplicates; });
    UvMap* set = newVertexSet(mesh, surface, duplicates);
    if (!set) return;
    if (slot && slot->pointUvs) {
        int count = slot->pointCount < mesh->pointCount ? slot->pointCount : mesh->pointCount;
        for (int i = 0; i < count; ++i) {
            set->uvs[size_t(i) * 2] = slot->pointUvs[i].u;
            set->uvs[size_t(i) * 2 + 1] = slot->pointUvs[i].v;
        }
    }
    int next = mesh->pointCount;
    forEachCorner([&](const UvEntry& e, int j, int k) {
        surface.indices[size_t(j) * 3 + size_t(k)] = uint32_t(next);
        duplicate(mesh, set, next, uint32_t(e.point));
        set->uvs[size_t(next) * 2] = e.u;
        set->uvs[size_t(next) * 2 + 1] = e.v;
        ++next;
    });
}

}  // namespace

void generateTextureCoordinates(Mesh* mesh, int surfaceIndex) {
    assert(mesh && surfaceIndex >= 0 && surfaceIndex < mesh->surfaceCount &&
           "pass a prepared mesh and one of its surfaces");
    Surface& surface = mesh->surfaces[surfaceIndex];
    if (!surface.indices || !surface.planarUvs) return;
    releaseVertexSet(surface);  // a second run starts afresh
    switch (surface.projection) {
        case kProjectionPlanar:
            planarSurface(mesh, surface);
            break;
        case kProjectionCylindrical:
        case kProjectionSpherical:
        case kProjectionCubic:
            generatedSurface(mesh, surface);
            break;
        case kProjectionUv:
            uvSurface(mesh, surfaceIndex, surface);
            break;
        default:
            break;  // none and front: planarUvs stay zero
    }
}
