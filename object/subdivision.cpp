// Subpatch polygons (PTCH, SUBD) drawn as Catmull-Clark surfaces through
// OpenSubdiv, which stands in for LightWave's own subpatch scheme and comes
// close to it. The cage is refined once at load to the scene's level; the
// refined vertices follow the mesh's points, each refined face becomes a
// polygon of its cage polygon's surface (two triangles for a quadrilateral),
// and the subpatch polygons themselves keep no triangles. Refinement is
// linear in the cage: a morph map's refined displacements are its cage
// displacements refined, so morphing the refined points each frame gives
// exactly the refinement of the morphed cage. UV maps are refined as
// face-varying values, so seams stay seams: where a refined vertex has
// other coordinates in another face, the face gets a per-polygon entry.
#include <opensubdiv/far/error.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "object/lwo_reading.h"

namespace lwo {

namespace {

using namespace OpenSubdiv;
using Descriptor = Far::TopologyDescriptor;
using Factory = Far::TopologyRefinerFactory<Descriptor>;

// Refined faces an object may have; a level that would pass it is lowered.
constexpr int64_t kMaxRefinedFaces = int64_t(1) << 21;

struct Vec3 {
    float v[3];
    void Clear(void* = nullptr) { v[0] = v[1] = v[2] = 0.0f; }
    void AddWithWeight(const Vec3& s, float w) {
        v[0] += w * s.v[0];
        v[1] += w * s.v[1];
        v[2] += w * s.v[2];
    }
};

struct Vec2 {
    float v[2];
    void Clear(void* = nullptr) { v[0] = v[1] = 0.0f; }
    void AddWithWeight(const Vec2& s, float w) {
        v[0] += w * s.v[0];
        v[1] += w * s.v[1];
    }
};

// The cage faces OpenSubdiv is given: subpatch polygons of three points or
// more that name no point twice (LightWave writes no others).
struct Cage {
    std::vector<int> vertsPerFace;
    std::vector<int> indices;
    std::vector<int32_t> polygon;  // the mesh polygon of each face
};

Cage usableFaces(const SubpatchCage& in) {
    Cage cage;
    std::vector<uint32_t> sorted;
    for (size_t f = 0; f < in.polygon.size(); ++f) {
        const uint32_t* first = in.points.data() + in.start[f];
        size_t n = in.start[f + 1] - in.start[f];
        if (n < 3) continue;
        sorted.assign(first, first + n);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
        cage.vertsPerFace.push_back(int(n));
        cage.indices.insert(cage.indices.end(), first, first + n);
        cage.polygon.push_back(in.polygon[f]);
    }
    return cage;
}

int64_t refinedFaces(const Cage& cage, int level) {
    int64_t total = 0;
    for (int n : cage.vertsPerFace) {
        if (level == 0)
            total += 1;
        else
            total += (n == 4 ? 4 : n) * (int64_t(1) << (2 * (level - 1)));
    }
    return total;
}

// The face-varying values of one UV map over the cage: a corner takes its
// polygon's own coordinates (VMAD) where the map gives some, else its point's;
// equal coordinates at one point share a value, so only true seams split.
struct UvChannel {
    std::vector<Vec2> values;
    std::vector<int> indices;  // per cage corner
};

UvChannel uvChannel(const Mesh* mesh, const UvMap& map, const Cage& cage) {
    UvChannel c;
    std::unordered_map<uint64_t, const UvEntry*> corner;
    for (int i = 0; i < map.vmadCount; ++i) {
        const UvEntry& e = map.vmadEntries[i];
        corner[uint64_t(uint32_t(e.point)) << 32 | uint32_t(e.polygon)] = &e;
    }
    std::map<std::tuple<int, uint32_t, uint32_t>, int> known;
    size_t k = 0;
    for (size_t f = 0; f < cage.vertsPerFace.size(); ++f) {
        for (int j = 0; j < cage.vertsPerFace[f]; ++j, ++k) {
            int point = cage.indices[k];
            auto it = corner.find(uint64_t(uint32_t(point)) << 32 | uint32_t(cage.polygon[f]));
            float uv[2] = {0, 0};
            if (it != corner.end()) {
                uv[0] = it->second->u;
                uv[1] = it->second->v;
            } else if (map.pointUvs && point < map.pointCount && point < mesh->pointCount) {
                uv[0] = map.pointUvs[point].u;
                uv[1] = map.pointUvs[point].v;
            }
            uint32_t bits[2];
            memcpy(bits, uv, sizeof bits);
            auto key = std::make_tuple(point, bits[0], bits[1]);
            auto found = known.find(key);
            int index;
            if (found != known.end()) {
                index = found->second;
            } else {
                index = int(c.values.size());
                known.emplace(key, index);
                c.values.push_back(Vec2{{uv[0], uv[1]}});
            }
            c.indices.push_back(index);
        }
    }
    return c;
}

void quiet(Far::ErrorType, const char*) {}

template <class T>
std::vector<T> refineVertexData(const Far::PrimvarRefiner& primvar, int level, std::vector<T> data) {
    for (int l = 1; l <= level; ++l) {
        std::vector<T> next(size_t(primvar.GetTopologyRefiner().GetLevel(l).GetNumVertices()));
        T* source = data.data();
        T* target = next.data();
        primvar.Interpolate(l, source, target);
        data.swap(next);
    }
    return data;
}

// The whole refined mesh, built apart and swapped into the mesh at the end,
// so a failure leaves the mesh as it was read.
struct Refined {
    int level = 0;
    std::vector<Vec3> points;                            // refined vertices of the last level
    std::vector<std::vector<Vec3>> morphs;               // per morph map
    std::vector<std::vector<int>> faceVerts;             // per face of the last level
    std::vector<int32_t> facePolygon;                    // the cage polygon of each
    std::vector<std::vector<std::vector<int>>> faceUvs;  // per UV map, per face, value per corner
    std::vector<std::vector<Vec2>> uvValues;             // per UV map
};

int lastLevelFaces(const Far::TopologyRefiner& refiner, int level, const Cage& cage, Refined& out) {
    const Far::TopologyLevel& last = refiner.GetLevel(level);
    int faces = last.GetNumFaces();
    out.faceVerts.resize(size_t(faces));
    out.facePolygon.resize(size_t(faces));
    for (int f = 0; f < faces; ++f) {
        Far::ConstIndexArray verts = last.GetFaceVertices(f);
        out.faceVerts[size_t(f)].assign(verts.begin(), verts.end());
        int parent = f;
        for (int l = level; l > 0; --l) parent = refiner.GetLevel(l).GetFaceParentFace(parent);
        out.facePolygon[size_t(f)] = cage.polygon[size_t(parent)];
    }
    return faces;
}

bool refine(const Mesh* mesh, const Cage& cage, int level, Refined& out) {
    Far::SetErrorCallback(quiet);
    Far::SetWarningCallback([](const char*) {});
    std::vector<UvChannel> channels;
    std::vector<Descriptor::FVarChannel> fvar;
    for (int k = 0; k < mesh->uvMapCount && k < kMaxUvSlots; ++k)
        channels.push_back(uvChannel(mesh, mesh->uvMaps[k], cage));
    for (const UvChannel& c : channels) {
        Descriptor::FVarChannel channel;
        channel.numValues = int(c.values.size());
        channel.valueIndices = c.indices.data();
        fvar.push_back(channel);
    }
    Descriptor desc;
    desc.numVertices = mesh->pointCount;
    desc.numFaces = int(cage.vertsPerFace.size());
    desc.numVertsPerFace = cage.vertsPerFace.data();
    desc.vertIndicesPerFace = cage.indices.data();
    desc.numFVarChannels = int(fvar.size());
    desc.fvarChannels = fvar.data();
    Sdc::Options sdc;
    sdc.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    sdc.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_CORNERS_ONLY);
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, sdc)));
    if (!refiner) return false;
    if (level > 0) refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(level));
    Far::PrimvarRefiner primvar(*refiner);
    std::vector<Vec3> cagePoints(size_t(mesh->pointCount));
    memcpy(cagePoints.data(), mesh->points, cagePoints.size() * sizeof(Vec3));
    out.level = level;
    out.points = refineVertexData(primvar, level, std::move(cagePoints));
    for (int k = 0; k < mesh->morphCount && k < kMaxMorphMaps; ++k) {
        std::vector<Vec3> deltas(size_t(mesh->pointCount));
        memcpy(deltas.data(), mesh->morphs[k].deltas, deltas.size() * sizeof(Vec3));
        out.morphs.push_back(refineVertexData(primvar, level, std::move(deltas)));
    }
    int faces = lastLevelFaces(*refiner, level, cage, out);
    const Far::TopologyLevel& last = refiner->GetLevel(level);
    for (size_t c = 0; c < channels.size(); ++c) {
        std::vector<Vec2> values = channels[c].values;
        for (int l = 1; l <= level; ++l) {
            std::vector<Vec2> next(size_t(refiner->GetLevel(l).GetNumFVarValues(int(c))));
            Vec2* source = values.data();
            Vec2* target = next.data();
            primvar.InterpolateFaceVarying(l, source, target, int(c));
            values.swap(next);
        }
        std::vector<std::vector<int>> perFace(static_cast<size_t>(faces));
        for (int f = 0; f < faces; ++f) {
            Far::ConstIndexArray v = last.GetFaceFVarValues(f, int(c));
            perFace[size_t(f)].assign(v.begin(), v.end());
        }
        out.uvValues.push_back(std::move(values));
        out.faceUvs.push_back(std::move(perFace));
    }
    return true;
}

// ---- into the mesh ----

template <class T>
T* grown(const T* old, size_t oldCount, size_t count) {
    T* block = trackedArray<T>(count);
    if (block && old && oldCount) memcpy(block, old, oldCount * sizeof(T));
    return block;
}

template <class T>
void replace(T*& block, T* fresh) {
    trackedFree(block);
    block = fresh;
}

// Each refined vertex takes the coordinates of the first face corner that
// names it; a corner with other coordinates gets an entry of its polygon.
int refineUvMap(Mesh* mesh, UvMap& map, const Refined& r, size_t c, int firstPolygon, size_t pointCount) {
    const size_t base = size_t(mesh->pointCount);
    UvEntry* pointUvs = grown(map.pointUvs, map.pointUvs ? size_t(map.pointCount) : 0, pointCount);
    if (!pointUvs) return kErrMemory;
    std::vector<uint8_t> set(pointCount - base, 0);
    std::vector<UvEntry> corners;
    for (size_t f = 0; f < r.faceVerts.size(); ++f) {
        const std::vector<int>& verts = r.faceVerts[f];
        const std::vector<int>& values = r.faceUvs[c][f];
        for (size_t j = 0; j < verts.size() && j < values.size(); ++j) {
            size_t vertex = base + size_t(verts[j]);
            const Vec2& uv = r.uvValues[c][size_t(values[j])];
            UvEntry& e = pointUvs[vertex];
            if (!set[vertex - base]) {
                set[vertex - base] = 1;
                e = UvEntry{int32_t(vertex), 0, uv.v[0], uv.v[1]};
            } else if (e.u != uv.v[0] || e.v != uv.v[1]) {
                corners.push_back(UvEntry{int32_t(vertex), int32_t(firstPolygon + int(f)), uv.v[0], uv.v[1]});
            }
        }
    }
    // Entries of the subpatch polygons were carried into the refinement.
    std::vector<UvEntry> kept;
    for (int i = 0; i < map.vmadCount; ++i) {
        const UvEntry& e = map.vmadEntries[i];
        if (e.polygon >= 0 && e.polygon < mesh->polygonCount && mesh->polygons[e.polygon].triangleCount > 0)
            kept.push_back(e);
    }
    kept.insert(kept.end(), corners.begin(), corners.end());
    UvEntry* entries = trackedArray<UvEntry>(kept.size());
    if (!entries) {
        trackedFree(pointUvs);
        return kErrMemory;
    }
    if (!kept.empty()) memcpy(entries, kept.data(), kept.size() * sizeof(UvEntry));
    replace(map.pointUvs, pointUvs);
    replace(map.vmadEntries, entries);
    map.vmadCount = int(kept.size());
    map.pointCount = int(pointCount);
    return kOk;
}

int64_t trianglesOfFaces(const Refined& r) {
    int64_t total = 0;
    for (const std::vector<int>& f : r.faceVerts) total += int64_t(f.size()) - 2;
    return total;
}

int applyRefined(Mesh* mesh, const Refined& r) {
    const size_t base = size_t(mesh->pointCount);
    const size_t pointCount = base + r.points.size();
    const size_t polygonCount = size_t(mesh->polygonCount) + r.faceVerts.size();
    const size_t triangleCount = size_t(mesh->triangleCount) + size_t(trianglesOfFaces(r));
    if (pointCount > size_t(INT32_MAX) || polygonCount > size_t(INT32_MAX) ||
        triangleCount > size_t(INT32_MAX))
        return kErrMemory;
    float* points = grown(mesh->points, base * 3, pointCount * 3);
    Polygon* polygons = grown(mesh->polygons, size_t(mesh->polygonCount), polygonCount);
    Triangle* triangles = grown(mesh->triangles, size_t(mesh->triangleCount), triangleCount);
    auto fail = [&] {
        trackedFree(points);
        trackedFree(polygons);
        trackedFree(triangles);
        return kErrMemory;
    };
    if (!points || !polygons || !triangles) return fail();
    memcpy(points + base * 3, r.points.data(), r.points.size() * sizeof(Vec3));
    for (size_t k = 0; k < r.morphs.size(); ++k) {
        float* deltas = grown(mesh->morphs[k].deltas, base * 3, pointCount * 3);
        if (!deltas) return fail();
        memcpy(deltas + base * 3, r.morphs[k].data(), r.morphs[k].size() * sizeof(Vec3));
        replace(mesh->morphs[k].deltas, deltas);
    }
    for (size_t c = 0; c < r.uvValues.size(); ++c) {
        if (refineUvMap(mesh, mesh->uvMaps[c], r, c, mesh->polygonCount, pointCount) != kOk) return fail();
    }
    int t = mesh->triangleCount;
    for (size_t f = 0; f < r.faceVerts.size(); ++f) {
        const std::vector<int>& v = r.faceVerts[f];
        Polygon& polygon = polygons[size_t(mesh->polygonCount) + f];
        polygon.surface = polygons[r.facePolygon[f]].surface;
        polygon.firstTriangle = t;
        for (size_t k = 2; k < v.size(); ++k) {
            Triangle& tri = triangles[t++];
            tri.polygon = int32_t(size_t(mesh->polygonCount) + f);
            tri.a = int32_t(base + size_t(v[0]));
            tri.b = int32_t(base + size_t(v[k - 1]));
            tri.c = int32_t(base + size_t(v[k]));
        }
        polygon.triangleCount = t - polygon.firstTriangle;
    }
    replace(mesh->points, points);
    replace(mesh->polygons, polygons);
    replace(mesh->triangles, triangles);
    mesh->pointCount = int(pointCount);
    mesh->polygonCount = int(polygonCount);
    mesh->triangleCount = t;
    return kOk;
}

}  // namespace

int subdivideCage(ObjectReader& o) {
    Mesh* mesh = o.mesh;
    Cage cage = usableFaces(o.cage);
    if (cage.polygon.empty()) return kOk;
    int wanted = std::min(std::max(o.subpatchLevel, 0), kMaxSubpatchLevel);
    int level = wanted;
    while (level > 0 && refinedFaces(cage, level) > kMaxRefinedFaces) --level;
    if (level < wanted)
        reportWarning(o.report,
                      "Warning : %s has too many subpatches for level %d, level %d is used !", path(o),
                      wanted, level);
    Refined refined;
    if (!refine(mesh, cage, level, refined)) {
        reportWarning(o.report, "Warning : %s has subpatches that can not be subdivided, skipped !",
                      path(o));
        return kOk;
    }
    return applyRefined(mesh, refined);
}

}  // namespace lwo
