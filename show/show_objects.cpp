// The show's objects, built from lathes, grids and boxes. Polygons are listed
// clockwise seen from outside, LightWave's rule: each builder computes the
// polygon's normal (Newell) and reverses the order when it points inward.
// Every object that uses a texture names its picture by the path of
// showPictures(), and every morph target shares its source's point count.
#include <algorithm>
#include <cmath>
#include <functional>

#include "show/show.h"

namespace show {
namespace {

using authoring::Axis;
using authoring::LwoImageBlock;
using authoring::LwoObject;
using authoring::LwoPolygon;
using authoring::LwoSurface;
using authoring::Projection;
using authoring::Vec3;

constexpr float kPi = 3.14159265f;

Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 newellNormal(const LwoObject& o, const std::vector<uint32_t>& poly) {
    Vec3 n{0, 0, 0};
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec3 a = o.points[poly[i]], b = o.points[poly[(i + 1) % poly.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

Vec3 centroid(const LwoObject& o, const std::vector<uint32_t>& poly) {
    Vec3 c{0, 0, 0};
    for (uint32_t i : poly) c = Vec3{c.x + o.points[i].x, c.y + o.points[i].y, c.z + o.points[i].z};
    float k = 1.0f / float(poly.size());
    return Vec3{c.x * k, c.y * k, c.z * k};
}

// Adds a polygon facing `outward` (a direction, or the polygon's centroid minus
// the given centre when `fromCentre` is set).
void addFacing(LwoObject& o, std::vector<uint32_t> poly, uint16_t tag, Vec3 outward) {
    if (dot(newellNormal(o, poly), outward) < 0) std::reverse(poly.begin() + 1, poly.end());
    o.polygons.push_back(LwoPolygon{poly, tag});
}

void addAwayFrom(LwoObject& o, std::vector<uint32_t> poly, uint16_t tag, Vec3 centre) {
    addFacing(o, poly, tag, sub(centroid(o, poly), centre));
}

uint32_t addPoint(LwoObject& o, Vec3 p) {
    o.points.push_back(p);
    return uint32_t(o.points.size() - 1);
}

struct ProfilePoint {
    float radius, y;
};

// Revolves a profile about the y axis; a radius of 0 makes one pole point.
// `centreOf` gives, for a polygon's centroid, the point it must face away from.
void lathe(LwoObject& o, const std::vector<ProfilePoint>& profile, int segments, uint16_t tag,
           const std::function<Vec3(Vec3)>& centreOf) {
    std::vector<std::vector<uint32_t>> rings;
    for (const ProfilePoint& p : profile) {
        std::vector<uint32_t> ring;
        if (p.radius == 0) {
            ring.assign(size_t(segments), addPoint(o, Vec3{0, p.y, 0}));
        } else {
            for (int s = 0; s < segments; ++s) {
                float a = 2 * kPi * float(s) / float(segments);
                ring.push_back(addPoint(o, Vec3{p.radius * std::cos(a), p.y, p.radius * std::sin(a)}));
            }
        }
        rings.push_back(ring);
    }
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int s = 0; s < segments; ++s) {
            int t = (s + 1) % segments;
            std::vector<uint32_t> poly{rings[r][s], rings[r][t], rings[r + 1][t], rings[r + 1][s]};
            poly.erase(std::unique(poly.begin(), poly.end()), poly.end());
            if (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
            if (poly.size() < 3) continue;
            addAwayFrom(o, poly, tag, centreOf(centroid(o, poly)));
        }
    }
}

Vec3 axisCentre(Vec3 c) { return Vec3{0, c.y, 0}; }

LwoImageBlock imageBlock(Projection projection, Axis axis, Vec3 center, Vec3 size, uint32_t clip) {
    LwoImageBlock b;
    b.projection = projection;
    b.axis = axis;
    b.center = center;
    b.size = size;
    b.clip = clip;
    return b;
}

// A 64 x 64 floor on y = 0, 16 x 16 quads, tiled with a planar texture on Y.
LwoObject floorObject() {
    LwoObject o;
    o.tags = {"Floor"};
    o.clips = {"Images/tiles.tga"};
    const int n = 16;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) addPoint(o, Vec3{-32 + 4.0f * float(i), 0, -32 + 4.0f * float(j)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint32_t a = uint32_t(j * (n + 1) + i);
            addFacing(o, {a, a + 1, a + n + 2, a + n + 1}, 0, Vec3{0, 1, 0});
        }
    LwoSurface s;
    s.name = "Floor";
    s.color = Vec3{0.6f, 0.6f, 0.6f};
    s.blocks.push_back(imageBlock(Projection::kPlanar, Axis::kY, Vec3{0, 0, 0}, Vec3{8, 8, 8}, 1));
    o.surfaces.push_back(s);
    return o;
}

// A column with a cylindrically mapped shaft and plain caps.
LwoObject pillarObject() {
    LwoObject o;
    o.tags = {"Shaft", "Cap"};
    o.clips = {"Images/marble.tga"};
    lathe(o, {{0.9f, 0.3f}, {0.7f, 0.5f}, {0.7f, 5.5f}, {0.9f, 5.7f}}, 16, 0, axisCentre);
    lathe(o, {{0, 0}, {1.1f, 0}, {1.1f, 0.3f}, {0.9f, 0.3f}}, 16, 1, [](Vec3 c) {
        return Vec3{0, c.y > 0.15f ? -1.f : 1.f, 0};
    });
    lathe(o, {{0.9f, 5.7f}, {1.1f, 5.7f}, {1.1f, 6.0f}, {0, 6.0f}}, 16, 1, [](Vec3 c) {
        return Vec3{0, c.y < 5.85f ? 7.f : 5.f, 0};
    });
    LwoSurface shaft;
    shaft.name = "Shaft";
    shaft.color = Vec3{0.9f, 0.88f, 0.8f};
    shaft.smoothingAngle = 1.56f;
    shaft.blocks.push_back(
        imageBlock(Projection::kCylindrical, Axis::kY, Vec3{0, 3, 0}, Vec3{1.4f, 5, 1.4f}, 1));
    LwoSurface cap;
    cap.name = "Cap";
    cap.color = Vec3{0.55f, 0.5f, 0.45f};
    cap.smoothingAngle = 0.5f;
    o.surfaces = {shaft, cap};
    return o;
}

std::vector<ProfilePoint> sphereProfile(float radius, int rings) {
    std::vector<ProfilePoint> p;
    for (int r = 0; r <= rings; ++r) {
        float a = -kPi / 2 + kPi * float(r) / float(rings);
        p.push_back(ProfilePoint{r == 0 || r == rings ? 0 : radius * std::cos(a), radius * std::sin(a)});
    }
    return p;
}

// A planet: spherically mapped JPEG picture, smooth.
LwoObject globeObject() {
    LwoObject o;
    o.tags = {"Planet"};
    o.clips = {"Images/planet.jpg"};
    lathe(o, sphereProfile(2.0f, 12), 24, 0, [](Vec3) { return Vec3{0, 0, 0}; });
    LwoSurface s;
    s.name = "Planet";
    s.color = Vec3{0.3f, 0.5f, 0.9f};
    s.smoothingAngle = 1.56f;
    s.blocks.push_back(imageBlock(Projection::kSpherical, Axis::kY, Vec3{0, 0, 0}, Vec3{4, 4, 4}, 1));
    o.surfaces.push_back(s);
    return o;
}

// A box of 2 x 2 x 2 whose faces are split in 2 x 2 quads, cubic-mapped.
LwoObject moonObject() {
    LwoObject o;
    o.tags = {"Bricks"};
    o.clips = {"Images/bricks.tga"};
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int side = -1; side <= 1; side += 2) {
            Vec3 n = axes[a], u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            uint32_t grid[3][3];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    float fu = float(i - 1), fv = float(j - 1), fn = float(side);
                    grid[j][i] =
                        addPoint(o, Vec3{n.x * fn + u.x * fu + v.x * fv, n.y * fn + u.y * fu + v.y * fv,
                                         n.z * fn + u.z * fu + v.z * fv});
                }
            Vec3 out{n.x * float(side), n.y * float(side), n.z * float(side)};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    addFacing(o, {grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]}, 0, out);
        }
    LwoSurface s;
    s.name = "Bricks";
    s.color = Vec3{0.7f, 0.4f, 0.3f};
    s.blocks.push_back(imageBlock(Projection::kCubic, Axis::kX, Vec3{0, 0, 0}, Vec3{2, 2, 2}, 1));
    o.surfaces.push_back(s);
    return o;
}

// A chrome ring: its only image block is a reflection (sphere) map.
LwoObject torusObject() {
    LwoObject o;
    o.tags = {"Chrome"};
    o.clips = {"Images/sky.tga"};
    std::vector<ProfilePoint> tube;
    for (int i = 0; i <= 12; ++i) {
        float a = 2 * kPi * float(i) / 12;
        tube.push_back(ProfilePoint{2.0f + 0.6f * std::cos(a), 0.6f * std::sin(a)});
    }
    lathe(o, tube, 28, 0, [](Vec3 c) {
        float r = std::sqrt(c.x * c.x + c.z * c.z);
        return r > 0 ? Vec3{c.x / r * 2, 0, c.z / r * 2} : Vec3{0, 0, 0};
    });
    LwoSurface s;
    s.name = "Chrome";
    s.color = Vec3{0.85f, 0.85f, 0.9f};
    s.smoothingAngle = 1.56f;
    LwoImageBlock reflection = imageBlock(Projection::kSpherical, Axis::kY, Vec3{0, 0, 0}, Vec3{1, 1, 1}, 1);
    reflection.reflection = true;
    s.blocks.push_back(reflection);
    o.surfaces.push_back(s);
    return o;
}

// A screen of 4 x 3 panels, UV-mapped on both faces: the back faces share the
// front's points and mirror the picture through a per-polygon UV map, plus a
// ticker strip below whose picture scrolls (its name carries "scrt").
LwoObject screenObject() {
    LwoObject o;
    o.tags = {"Screen", "Ticker", "Frame"};
    o.clips = {"Images/screen.jpg", "Images/ticker_scrt.tga"};
    const int cols = 4, rows = 3;
    const float w = 8, h = 4.5f;
    authoring::LwoVertexMap uv;
    uv.type = "TXUV";
    uv.name = "ScreenUV";
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            float u = float(i) / cols, v = float(j) / rows;
            uint32_t p = addPoint(o, Vec3{-w / 2 + w * u, h * v, 0});
            uv.points.push_back(p);
            uv.values.push_back(u);
            uv.values.push_back(v);
        }
    authoring::LwoPolygonUvMap back;
    back.name = "ScreenUV";
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            uint32_t a = uint32_t(j * (cols + 1) + i);
            std::vector<uint32_t> quad{a, a + 1, a + cols + 2, a + uint32_t(cols) + 1};
            addFacing(o, quad, 0, Vec3{0, 0, -1});  // front, toward -z
            addFacing(o, quad, 0, Vec3{0, 0, 1});
            uint32_t polygon = uint32_t(o.polygons.size() - 1);
            for (uint32_t p : quad) {
                float u = uv.values[p * 2], v = uv.values[p * 2 + 1];
                back.corners.push_back(authoring::LwoUvCorner{p, polygon, 1 - u, v});
            }
        }
    o.vertexMaps.push_back(uv);
    o.polygonUvMaps.push_back(back);
    // Ticker: a strip under the screen, planar on Z, double-sided.
    uint32_t t0 = addPoint(o, Vec3{-w / 2, -1.0f, 0}), t1 = addPoint(o, Vec3{w / 2, -1.0f, 0});
    uint32_t t2 = addPoint(o, Vec3{w / 2, -0.2f, 0}), t3 = addPoint(o, Vec3{-w / 2, -0.2f, 0});
    addFacing(o, {t0, t1, t2, t3}, 1, Vec3{0, 0, -1});
    // Frame: a post holding the screen up.
    lathe(o, {{0.25f, -6.0f}, {0.25f, -1.0f}}, 8, 2, axisCentre);
    LwoSurface screen;
    screen.name = "Screen";
    screen.color = Vec3{1, 1, 1};
    LwoImageBlock block = imageBlock(Projection::kUv, Axis::kZ, Vec3{0, 0, 0}, Vec3{1, 1, 1}, 1);
    block.uvMapName = "ScreenUV";
    screen.blocks.push_back(block);
    LwoSurface ticker;
    ticker.name = "Ticker";
    ticker.color = Vec3{1, 0.8f, 0.2f};
    ticker.doubleSided = true;
    ticker.blocks.push_back(
        imageBlock(Projection::kPlanar, Axis::kZ, Vec3{0, -0.6f, 0}, Vec3{2, 0.8f, 1}, 2));
    LwoSurface frame;
    frame.name = "Frame";
    frame.color = Vec3{0.25f, 0.25f, 0.3f};
    frame.smoothingAngle = 1.56f;
    o.surfaces = {screen, ticker, frame};
    return o;
}

// A smooth blob with two endomorphs in the group "Shape": Spiky pushes every
// other ring point outward, Squash flattens it.
LwoObject blobObject() {
    LwoObject o;
    o.tags = {"Skin"};
    lathe(o, sphereProfile(1.8f, 10), 20, 0, [](Vec3) { return Vec3{0, 0, 0}; });
    authoring::LwoVertexMap spiky{"MORF", "Shape.Spiky", {}, {}};
    authoring::LwoVertexMap squash{"MORF", "Shape.Squash", {}, {}};
    for (uint32_t i = 0; i < o.points.size(); ++i) {
        Vec3 p = o.points[i];
        if (i % 2 == 0) {
            spiky.points.push_back(i);
            spiky.values.insert(spiky.values.end(), {p.x * 0.5f, p.y * 0.5f, p.z * 0.5f});
        }
        squash.points.push_back(i);
        squash.values.insert(squash.values.end(), {p.x * 0.35f, -p.y * 0.55f, p.z * 0.35f});
    }
    o.vertexMaps = {spiky, squash};
    LwoSurface s;
    s.name = "Skin";
    s.color = Vec3{0.95f, 0.45f, 0.6f};
    s.smoothingAngle = 1.56f;
    o.surfaces.push_back(s);
    return o;
}

// Crystal pair for the morph target: a six-pointed star prism and the same
// points twisted and stretched (same point count and polygons).
LwoObject crystalObject(bool twisted) {
    LwoObject o;
    o.tags = {"Crystal"};
    std::vector<ProfilePoint> profile{{0, -2.0f}, {1.0f, -0.8f}, {1.0f, 0.8f}, {0, 2.0f}};
    lathe(o, profile, 12, 0, [](Vec3) { return Vec3{0, 0, 0}; });
    for (size_t i = 0; i < o.points.size(); ++i) {
        Vec3& p = o.points[i];
        float r = std::sqrt(p.x * p.x + p.z * p.z);
        if (r == 0) {
            if (twisted) p.y *= 1.5f;
            continue;
        }
        float a = std::atan2(p.z, p.x);
        int segment = int(std::lround(a / (2 * kPi / 12)));
        float radius = segment % 2 ? r * 0.55f : r * 1.2f;  // star points
        if (twisted) {
            a += p.y * 0.6f;
            radius *= 0.7f;
            p.y *= 1.3f;
        }
        p.x = radius * std::cos(a);
        p.z = radius * std::sin(a);
    }
    LwoSurface s;
    s.name = "Crystal";
    s.color = twisted ? Vec3{0.6f, 1.0f, 0.5f} : Vec3{0.4f, 0.9f, 0.7f};
    s.smoothingAngle = 0.8f;
    o.surfaces.push_back(s);
    return o;
}

// A pyramid that fades in and out through the scene's dissolve.
LwoObject pyramidObject() {
    LwoObject o;
    o.tags = {"Gold"};
    uint32_t b0 = addPoint(o, Vec3{-1.5f, 0, -1.5f}), b1 = addPoint(o, Vec3{1.5f, 0, -1.5f});
    uint32_t b2 = addPoint(o, Vec3{1.5f, 0, 1.5f}), b3 = addPoint(o, Vec3{-1.5f, 0, 1.5f});
    uint32_t top = addPoint(o, Vec3{0, 2.5f, 0});
    Vec3 centre{0, 0.8f, 0};
    addAwayFrom(o, {b0, b1, b2, b3}, 0, Vec3{0, 1, 0});
    addAwayFrom(o, {b0, b1, top}, 0, centre);
    addAwayFrom(o, {b1, b2, top}, 0, centre);
    addAwayFrom(o, {b2, b3, top}, 0, centre);
    addAwayFrom(o, {b3, b0, top}, 0, centre);
    LwoSurface s;
    s.name = "Gold";
    s.color = Vec3{1.0f, 0.75f, 0.2f};
    o.surfaces.push_back(s);
    return o;
}

// A glowing ring of double-sided transparent panels: drawn only in the
// additive pass.
LwoObject glowObject() {
    LwoObject o;
    o.tags = {"Glow"};
    const int segments = 24;
    for (int s = 0; s < segments; ++s) {
        float a = 2 * kPi * float(s) / segments;
        addPoint(o, Vec3{3.0f * std::cos(a), 0, 3.0f * std::sin(a)});
        addPoint(o, Vec3{3.0f * std::cos(a), 1.2f, 3.0f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) {
        uint32_t a = uint32_t(2 * s), b = uint32_t(2 * ((s + 1) % segments));
        addAwayFrom(o, {a, b, b + 1, a + 1}, 0, Vec3{0, 0.6f, 0});
    }
    LwoSurface s;
    s.name = "Glow";
    s.color = Vec3{0.2f, 0.6f, 1.0f};
    s.luminosity = 1.0f;
    s.transparency = 0.5f;
    s.doubleSided = true;
    o.surfaces.push_back(s);
    return o;
}

}  // namespace

std::vector<ShowObject> showObjects() {
    return {
        {"Objects/floor.lwo", floorObject()},
        {"Objects/pillar.lwo", pillarObject()},
        {"Objects/globe.lwo", globeObject()},
        {"Objects/moon.lwo", moonObject()},
        {"Objects/torus.lwo", torusObject()},
        {"Objects/screen.lwo", screenObject()},
        {"Objects/blob.lwo", blobObject()},
        {"Objects/crystal_a.lwo", crystalObject(false)},
        {"Objects/crystal_b.lwo", crystalObject(true)},
        {"Objects/pyramid.lwo", pyramidObject()},
        {"Objects/glow.lwo", glowObject()},
    };
}

}  // namespace show
