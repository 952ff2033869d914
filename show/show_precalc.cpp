// Precalculation of the show's scene: for every record (a span of frames) and
// every object item, whether any part of the item can be seen. The rule is the
// plain one: an object whose bounding sphere lies wholly outside the camera's
// view volume at every sampled moment of the span is not drawn; morph targets
// are never drawn. Placement follows the player's drawing pass exactly (item
// transforms with z negated, ancestors applied before the item, the camera's
// view and its parent), with a margin so that rounding never hides a visible
// object.
#include <algorithm>
#include <cmath>

#include "show/show.h"

namespace show {
namespace {

using namespace authoring;

constexpr float kDegrees = 57.2957763671875f;
constexpr uint32_t kFramesPerRecord = 3;
constexpr int kSamplesPerRecord = 4;
constexpr float kWidestWindow = 2.0f;  // window width / height the margin allows for

struct Matrix {
    double m[16];  // column-major, like the graphics library
};

Matrix identity() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

Matrix translation(double x, double y, double z) {
    Matrix r = identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix scaling(double x, double y, double z) {
    Matrix r = identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Rotation by `degrees` about a unit axis, the graphics library's formula.
Matrix rotation(double degrees, double x, double y, double z) {
    double a = degrees / 57.29577951308232, c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[0] = x * x * (1 - c) + c;
    r.m[1] = y * x * (1 - c) + z * s;
    r.m[2] = x * z * (1 - c) - y * s;
    r.m[4] = x * y * (1 - c) - z * s;
    r.m[5] = y * y * (1 - c) + c;
    r.m[6] = y * z * (1 - c) + x * s;
    r.m[8] = x * z * (1 - c) + y * s;
    r.m[9] = y * z * (1 - c) - x * s;
    r.m[10] = z * z * (1 - c) + c;
    return r;
}

struct Placement {
    double x, y, z, heading, pitch, bank, sx, sy, sz;
    Vec3 pivot;
};

Placement placement(const LwsItem& item, float t) {
    auto ch = [&](int c) { return double(envelopeValue(item.channels[c], t)); };
    return Placement{ch(0), ch(1), -ch(2), ch(3) * kDegrees, ch(4) * kDegrees, ch(5) * kDegrees,
                     ch(6), ch(7), ch(8),  item.pivot};
}

// Translation, rotation by minus heading about y, minus pitch about x, bank
// about z, the negated pivot, then scaling.
Matrix itemMatrix(const Placement& p) {
    Matrix m = translation(p.x, p.y, p.z);
    m = multiply(m, rotation(-p.heading, 0, 1, 0));
    m = multiply(m, rotation(-p.pitch, 1, 0, 0));
    m = multiply(m, rotation(p.bank, 0, 0, 1));
    m = multiply(m, translation(-p.pivot.x, -p.pivot.y, p.pivot.z));
    return multiply(m, scaling(p.sx, p.sy, p.sz));
}

// The ancestors of an item, farthest first (bounded against loops).
std::vector<int> ancestors(const LwsScene& scene, int index) {
    std::vector<int> chain;
    for (int p = scene.items[index].parent; p >= 0 && chain.size() < scene.items.size();
         p = scene.items[p].parent)
        chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

Matrix objectMatrix(const LwsScene& scene, int index, float t) {
    Matrix m = identity();
    for (int a : ancestors(scene, index)) m = multiply(m, itemMatrix(placement(scene.items[a], t)));
    return multiply(m, itemMatrix(placement(scene.items[index], t)));
}

// The camera's own position keeps the file's z and is translated by (-x, -y, +z);
// an ancestor's position has z negated and is translated by its negation: both
// come to the negated drawing position.
Matrix inverseView(const Placement& p) {
    Matrix m = rotation(-p.bank, 0, 0, 1);
    m = multiply(m, rotation(p.pitch, 1, 0, 0));
    m = multiply(m, rotation(p.heading, 0, 1, 0));
    return multiply(m, translation(-p.x, -p.y, -p.z));
}

Matrix viewMatrix(const LwsScene& scene, int camera, float t) {
    Matrix m = inverseView(placement(scene.items[camera], t));
    for (int a : ancestors(scene, camera)) m = multiply(m, inverseView(placement(scene.items[a], t)));
    return m;
}

Vec3 apply(const Matrix& m, Vec3 p) {
    double x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
    double y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
    double z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
    return Vec3{float(x), float(y), float(z)};
}

double largestScale(const Matrix& m) {
    double s = 0;
    for (int c = 0; c < 3; ++c)
        s = std::max(s, std::sqrt(m.m[c * 4] * m.m[c * 4] + m.m[c * 4 + 1] * m.m[c * 4 + 1] +
                                  m.m[c * 4 + 2] * m.m[c * 4 + 2]));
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
// and top planes.
bool sphereInView(Vec3 e, float r, double fx, double fy) {
    if (-e.z + r < 1.0) return false;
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
        if (item.kind != ItemKind::kObject && item.kind != ItemKind::kNull) continue;
        ListEntry entry{int(i), PrkItem{}, Sphere{Vec3{0, 0, 0}, 0}};
        const LwoObject* o = item.kind == ItemKind::kObject ? objectByPath(objects, item.path) : nullptr;
        if (item.kind == ItemKind::kObject && !o) return false;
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

// Marks in `row` every entry that can be seen at time t.
void markVisible(const LwsScene& scene, int camera, const std::vector<ListEntry>& list, float t,
                 std::vector<bool>& row) {
    const double fa = double(scene.frameWidth) / double(scene.frameHeight);
    const double zoom = envelopeValue(scene.zoom, t);
    const double fx = fa / zoom, fy = kWidestWindow / zoom;
    const Matrix view = viewMatrix(scene, camera, t);
    for (size_t n = 0; n < list.size(); ++n) {
        const ListEntry& e = list[n];
        if (!e.prk.drawn) {
            row[n] = scene.items[e.item].kind == ItemKind::kNull;
            continue;
        }
        Matrix m = multiply(view, objectMatrix(scene, e.item, t));
        Vec3 centre = apply(m, e.sphere.centre);
        float r = float(e.sphere.radius * largestScale(m) * 1.25 + 0.5);
        if (sphereInView(centre, r, fx, fy)) row[n] = true;
    }
}

}  // namespace

authoring::Bytes showPrecalc(const authoring::LwsScene& scene, const std::vector<ShowObject>& objects) {
    int camera = -1;
    for (size_t i = 0; i < scene.items.size() && camera < 0; ++i)
        if (scene.items[i].kind == ItemKind::kCamera) camera = int(i);
    std::vector<ListEntry> list;
    if (camera < 0 || !objectList(scene, objects, list)) return {};
    const uint32_t frames = uint32_t(scene.lastFrame);
    const uint32_t records = frames / kFramesPerRecord;
    const float duration = float(scene.lastFrame) / float(scene.framesPerSecond);
    std::vector<std::vector<bool>> table(records, std::vector<bool>(list.size(), false));
    for (uint32_t k = 0; k < records; ++k)
        for (int j = 0; j <= kSamplesPerRecord; ++j)
            markVisible(scene, camera, list,
                        duration * (float(k) + float(j) / kSamplesPerRecord) / float(records), table[k]);
    std::vector<PrkItem> items;
    for (const ListEntry& e : list) items.push_back(e.prk);
    return writePrkRecords(items, frames, kFramesPerRecord, table);
}

}  // namespace show
