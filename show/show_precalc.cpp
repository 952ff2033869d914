// Precalculation of the show's scene: for every record (a span of frames) and
// every object item, whether any part of the item can be seen. The rule is the
// plain one: an object whose bounding sphere lies wholly outside the camera's
// view volume at every sampled moment of the span is not drawn; morph targets
// are never drawn. Items and the camera are placed, and the view cut, by the
// player's own placement (scene/placement.h), with a margin so that rounding
// never hides a visible object.
#include <algorithm>
#include <cmath>

#include "scene/placement.h"
#include "show/show.h"

namespace show {
namespace {

using namespace authoring;

constexpr uint32_t kFramesPerRecord = 3;
constexpr int kSamplesPerRecord = 4;
constexpr float kWidestWindow = 2.0f;  // window width / height the margin allows for

// The scene's items as the player numbers them: from 1, in file order (the
// writer puts objects and nulls first, and parents are objects).
class ShowParentLinks final : public ParentLinks {
  public:
    explicit ShowParentLinks(const LwsScene& scene) : scene_(scene) {}
    int itemCount() const override { return int(scene_.items.size()); }
    int parentOf(int n) const override { return scene_.items[size_t(n - 1)].parent + 1; }

  private:
    const LwsScene& scene_;
};

// Item placement as the player evaluates it from the scene file: the channels
// at t, and the pivot read in the scene's units (the file gives one to objects
// and nulls only).
class ShowPlacement {
  public:
    explicit ShowPlacement(const LwsScene& scene)
        : scene_(scene), unitScale_(unitScaleOf(scene.gridSize, scene.viewZoomFactor)) {}

    ItemTransform transformOf(int index, float t) const {
        const LwsItem& item = scene_.items[size_t(index)];
        float channels[9];
        for (int c = 0; c < 9; ++c) channels[c] = envelopeValue(item.channels[size_t(c)], t);
        const bool hasPivot =
            item.kind == authoring::ItemKind::kObject || item.kind == authoring::ItemKind::kNull;
        const Vec3 p = hasPivot ? item.pivot : Vec3{0, 0, 0};
        const float pivot[3] = {p.x * unitScale_, p.y * unitScale_, p.z * unitScale_};
        return transformFromChannels(channels, pivot, unitScale_);
    }

    void ancestors(int index, float t, ParentChain& chain) const {
        int numbers[kMaxAncestors];
        int count = walkAncestors(ShowParentLinks(scene_), scene_.items[size_t(index)].parent + 1, numbers);
        chain.count = count > 0 ? count : 0;
        for (int i = 0; i < chain.count; ++i) chain.entries[i] = transformOf(numbers[i] - 1, t);
    }

    Matrix objectMatrix(int index, float t) const {
        ParentChain chain;
        ancestors(index, t, chain);
        return placementMatrix(chain, transformOf(index, t), unitScale_);
    }

    Matrix viewMatrix(int camera, float t) const {
        ParentChain chain;
        ancestors(camera, t, chain);
        return cameraViewMatrix(transformOf(camera, t), chain);
    }

  private:
    const LwsScene& scene_;
    float unitScale_;
};

Vec3 apply(const Matrix& m, Vec3 p) {
    const float in[3] = {p.x, p.y, p.z};
    float out[3];
    transformPoint(m, in, out);
    return Vec3{out[0], out[1], out[2]};
}

double largestScale(const Matrix& m) {
    double s = 0;
    for (int c = 0; c < 3; ++c) {
        double x = m.m[c * 4], y = m.m[c * 4 + 1], z = m.m[c * 4 + 2];
        s = std::max(s, std::sqrt(x * x + y * y + z * z));
    }
    return s;
}

struct Sphere {
    Vec3 centre;  // drawing axes (file z negated)
    float radius;
};

// Bounds of the object, including every morph displacement at full weight and
// the points of a morph target it may blend toward.
Sphere bounds(const std::vector<const LwoObject*>& shapes) {
    std::vector<Vec3> all;
    for (const LwoObject* o : shapes) {
        for (const Vec3& p : o->points) all.push_back(p);
        for (const LwoVertexMap& m : o->vertexMaps) {
            if (m.type != "MORF") continue;
            for (size_t i = 0; i < m.points.size(); ++i) {
                Vec3 p = o->points[m.points[i]];
                all.push_back(
                    Vec3{p.x + m.values[i * 3], p.y + m.values[i * 3 + 1], p.z + m.values[i * 3 + 2]});
            }
        }
    }
    if (all.empty()) return Sphere{Vec3{0, 0, 0}, 0};
    Vec3 lo = all[0], hi = all[0];
    for (const Vec3& p : all) {
        lo = Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    float r = 0;
    for (const Vec3& p : all) {
        float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return Sphere{Vec3{c.x, c.y, -c.z}, r};
}

// A sphere in eye space against the view volume's near, left, right, bottom
// and top planes, the extents given at the near plane.
bool sphereInView(Vec3 e, float r, const ViewExtents& extents) {
    if (-e.z + r < kNearPlane) return false;
    double fx = double(extents.across) / kNearPlane, fy = double(extents.up) / kNearPlane;
    double nx = 1 / std::sqrt(1 + fx * fx), ny = 1 / std::sqrt(1 + fy * fy);
    if ((e.x + fx * e.z) * nx > r) return false;
    if ((-e.x + fx * e.z) * nx > r) return false;
    if ((e.y + fy * e.z) * ny > r) return false;
    if ((-e.y + fy * e.z) * ny > r) return false;
    return true;
}

const LwoObject* objectByPath(const std::vector<ShowObject>& objects, const std::string& path) {
    for (const ShowObject& o : objects)
        if (o.path == path) return &o.object;
    return nullptr;
}

// One entry of the player's object list (objects and nulls in file order).
struct ListEntry {
    int item;
    PrkItem prk;
    Sphere sphere;
};

// The object list with each entry's surfaces and bounds; false when an item
// names an object the show does not have.
bool objectList(const LwsScene& scene, const std::vector<ShowObject>& objects, std::vector<ListEntry>& list) {
    std::vector<bool> isTarget(scene.items.size(), false);
    for (const LwsItem& item : scene.items)
        if (item.morphTarget >= 0) isTarget[item.morphTarget] = true;
    for (size_t i = 0; i < scene.items.size(); ++i) {
        const LwsItem& item = scene.items[i];
        if (item.kind != authoring::ItemKind::kObject && item.kind != authoring::ItemKind::kNull) continue;
        ListEntry entry{int(i), PrkItem{}, Sphere{Vec3{0, 0, 0}, 0}};
        const LwoObject* o =
            item.kind == authoring::ItemKind::kObject ? objectByPath(objects, item.path) : nullptr;
        if (item.kind == authoring::ItemKind::kObject && !o) return false;
        if (o && !isTarget[i]) {
            entry.prk.drawn = true;
            std::vector<int> counts = trianglesPerTag(*o);
            for (size_t tag = 0; tag < counts.size(); ++tag)
                if (!tagIsTransparent(*o, int(tag))) entry.prk.opaqueSurfaceTriangles.push_back(counts[tag]);
            std::vector<const LwoObject*> shapes{o};
            if (item.morphTarget >= 0)
                shapes.push_back(objectByPath(objects, scene.items[item.morphTarget].path));
            if (!shapes.back()) return false;
            entry.sphere = bounds(shapes);
        }
        list.push_back(entry);
    }
    return true;
}

// Marks in `row` every entry that can be seen at time t. The window may be
// any shape up to kWidestWindow; the extent up of the widest is the largest.
void markVisible(const LwsScene& scene, const ShowPlacement& placement, int camera,
                 const std::vector<ListEntry>& list, float t, std::vector<bool>& row) {
    const float frameAspect = float(scene.frameWidth) / float(scene.frameHeight);
    ViewExtents extents;
    if (!viewExtents(envelopeValue(scene.zoom, t), frameAspect, kWidestWindow, false, &extents)) {
        row.assign(row.size(), true);  // no usable view: nothing is left out
        return;
    }
    const Matrix view = placement.viewMatrix(camera, t);
    for (size_t n = 0; n < list.size(); ++n) {
        const ListEntry& e = list[n];
        if (!e.prk.drawn) {
            row[n] = scene.items[e.item].kind == authoring::ItemKind::kNull;
            continue;
        }
        Matrix m = multiplyMatrices(view, placement.objectMatrix(e.item, t));
        Vec3 centre = apply(m, e.sphere.centre);
        float r = float(e.sphere.radius * largestScale(m) * 1.25 + 0.5);
        if (sphereInView(centre, r, extents)) row[n] = true;
    }
}

}  // namespace

authoring::Bytes showPrecalc(const authoring::LwsScene& scene, const std::vector<ShowObject>& objects) {
    int camera = -1;
    for (size_t i = 0; i < scene.items.size() && camera < 0; ++i)
        if (scene.items[i].kind == authoring::ItemKind::kCamera) camera = int(i);
    std::vector<ListEntry> list;
    if (camera < 0 || !objectList(scene, objects, list)) return {};
    const uint32_t frames = uint32_t(scene.lastFrame);
    const uint32_t records = frames / kFramesPerRecord;
    const float duration = float(scene.lastFrame) / float(scene.framesPerSecond);
    std::vector<std::vector<bool>> table(records, std::vector<bool>(list.size(), false));
    const ShowPlacement placement(scene);
    for (uint32_t k = 0; k < records; ++k)
        for (int j = 0; j <= kSamplesPerRecord; ++j)
            markVisible(scene, placement, camera, list,
                        duration * (float(k) + float(j) / kSamplesPerRecord) / float(records), table[k]);
    std::vector<PrkItem> items;
    for (const ListEntry& e : list) items.push_back(e.prk);
    return writePrkRecords(items, frames, kFramesPerRecord, table);
}

}  // namespace show
