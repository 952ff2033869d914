// LWOB objects (LightWave 5 and earlier): PNTS, SRFS (the surface names),
// POLS with U2 counts and indices and an I2 surface number counted from 1 (a
// negative one means a count of detail polygons follows, which are read as
// the polygons they are), and SURF chunks whose sub-chunks have U2 lengths.
// A surface's colour texture is an image map (planar, cylindrical, spherical
// or cubic) given by CTEX and the T... sub-chunks after it; other textures
// and procedural ones leave the colour as it is. Chunks are padded to even
// lengths.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "object/lwo_reading.h"

namespace lwo {

namespace {

constexpr uint32_t kPnts = id4("PNTS");
constexpr uint32_t kSrfs = id4("SRFS");
constexpr uint32_t kPols = id4("POLS");
constexpr uint32_t kSurf = id4("SURF");
constexpr uint32_t kTimg = id4("TIMG");

// FLAG bits.
constexpr uint32_t kFlagSmoothing = 4;
constexpr uint32_t kFlagDoubleSided = 256;
constexpr uint32_t kFlagAdditive = 512;
// Flags neither look draws, with the names an outline gives them.
struct UnshownFlag {
    uint32_t bit;
    const char* name;
};
const UnshownFlag kUnshownFlags[] = {{2, "outline"},           {8, "colour highlights"},
                                     {16, "colour filter"},    {32, "opaque edge"},
                                     {64, "transparent edge"}, {128, "sharp terminator"}};
// LightWave 5's smoothing threshold when a smoothed surface gives none: 89.5 degrees.
constexpr float kDefaultSmoothingAngle = 1.5620696f;

// A chunk of the walk: ID4, U4 length, body, and the pad byte of an odd length.
bool nextPaddedChunk(ByteReader& r, uint32_t* id, ByteReader* body, bool* cut = nullptr) {
    if (!nextChunk(r, id, body, cut)) return false;
    if (remaining(*body) % 2 && !atEnd(r) && *r.cur == 0) readU1(r);
    return true;
}

bool nextPaddedSubChunk(ByteReader& r, uint32_t* id, ByteReader* body) {
    if (!nextSubChunk(r, id, body)) return false;
    if (remaining(*body) % 2 && !atEnd(r) && *r.cur == 0) readU1(r);
    return true;
}

int64_t trianglesOf(int n) { return n >= 3 ? n - 2 : (n >= 1 ? 1 : 0); }

// One polygon: its points and its surface number (1 first). False when the
// chunk ends inside it.
bool readPolygon(ByteReader& r, std::vector<uint32_t>* points, int* surface) {
    int n = readU2be(r);
    points->resize(size_t(n));
    for (int i = 0; i < n; ++i) (*points)[size_t(i)] = readU2be(r);
    int16_t number = int16_t(readU2be(r));
    if (number < 0) readU2be(r);  // the count of detail polygons: they follow as polygons
    *surface = number < 0 ? -number : number;
    return !r.failed;
}

struct Counts {
    int64_t polygons = 0, triangles = 0;
    int surfaces = 0, pictures = 0;
};

Counts preScan(ByteReader r) {
    Counts c;
    uint32_t id;
    ByteReader body;
    std::vector<uint32_t> points;
    int surface;
    while (nextPaddedChunk(r, &id, &body)) {
        if (id == kPols) {
            while (!atEnd(body) && readPolygon(body, &points, &surface)) {
                ++c.polygons;
                c.triangles += trianglesOf(int(points.size()));
            }
        } else if (id == kSurf) {
            ++c.surfaces;
            ByteReader sub;
            readText(body);
            while (nextPaddedSubChunk(body, &id, &sub)) c.pictures += id == kTimg;
        }
    }
    return c;
}

struct LwobState {
    int64_t triangleTotal = 0;
    int polygonsRead = 0;
    int picturesUsed = 0;
};

void readPolygons(ObjectReader& o, LwobState& s, ByteReader body) {
    Mesh* mesh = o.mesh;
    o.sizedByPoints = true;  // a point list after the polygons is refused, as in LWO2
    std::vector<uint32_t> points;
    int number = 0, skipped = 0;
    const uint32_t pointCount = uint32_t(mesh->pointCount);
    while (s.polygonsRead < mesh->polygonCount && !atEnd(body) && readPolygon(body, &points, &number)) {
        int p = s.polygonsRead++;
        Polygon& polygon = mesh->polygons[p];
        polygon.firstTriangle = mesh->triangleCount;
        polygon.surface = number - 1;  // 0 names no surface: -1, drawn by none
        int n = int(points.size());
        bool inRange = true;
        for (uint32_t i : points) inRange = inRange && i < pointCount;
        if (!inRange || mesh->triangleCount + trianglesOf(n) > s.triangleTotal) {
            ++skipped;
            continue;
        }
        appendFan(mesh, p, points.data(), n);
        polygon.triangleCount = mesh->triangleCount - polygon.firstTriangle;
    }
    if (skipped)
        reportWarning(o.report, "Warning : %s has %d polygons with points out of range, skipped !",
                      path(o), skipped);
}

// ---- surfaces ----

// The texture the T... sub-chunks after a ?TEX describe.
struct Texture {
    uint32_t channel = 0;  // CTEX, DTEX, ...
    std::string type;      // "Planar Image Map", "Fractal Noise", ...
    int axis = 0;
    float size[3] = {1, 1, 1};
    float center[3] = {0, 0, 0};
    Text192 picture{};
};

bool isTextureStart(uint32_t id) {
    for (uint32_t start :
         {id4("CTEX"), id4("DTEX"), id4("STEX"), id4("RTEX"), id4("TTEX"), id4("LTEX"), id4("BTEX")})
        if (id == start) return true;
    return false;
}

const char* channelName(uint32_t channel) {
    if (channel == id4("DTEX")) return "diffuse";
    if (channel == id4("STEX")) return "specular";
    if (channel == id4("RTEX")) return "reflection";
    if (channel == id4("TTEX")) return "transparency";
    if (channel == id4("LTEX")) return "luminosity";
    if (channel == id4("BTEX")) return "bump";
    return "colour";
}

int projectionOf(const std::string& type) {
    if (type == "Planar Image Map") return kProjectionPlanar;
    if (type == "Cylindrical Image Map") return kProjectionCylindrical;
    if (type == "Spherical Image Map") return kProjectionSpherical;
    if (type == "Cubic Image Map") return kProjectionCubic;
    return kProjectionNone;
}

// A colour image map gives the surface its picture; any other texture leaves
// the surface as it is.
int finishTexture(ObjectReader& o, LwobState& s, Surface& surface, const Texture& t) {
    if (!t.channel) return kOk;
    int projection = projectionOf(t.type);
    if (t.channel != id4("CTEX") || projection == kProjectionNone) {
        noteSkipped(o, surface, std::string(channelName(t.channel)) + " texture (" + t.type + ")");
        return kOk;
    }
    // LightWave writes "(none)" for an image map without a picture.
    if (t.picture.empty() || strcmp(t.picture.c_str(), "(none)") == 0 || o.outlineOnly) return kOk;
    Mesh* mesh = o.mesh;
    if (s.picturesUsed >= mesh->clipCount) return kOk;
    Image* clip = &mesh->clips[s.picturesUsed++];
    if (isSequenceName(t.picture) && mesh->sequences) {
        if (readNamedSequence(o, clip, t.picture) != kOk) return kErrImage;
    } else if (loadStill(o, clip, t.picture) != kOk) {
        return kErrImage;
    }
    surface.axis = t.axis;
    memcpy(surface.textureSize, t.size, sizeof t.size);
    memcpy(surface.textureCenter, t.center, sizeof t.center);
    assignImage(o, surface, clip, projection);
    return kOk;
}

void readVector(ByteReader sub, float* out) {
    float v[3] = {readF4be(sub), readF4be(sub), readF4be(sub)};
    if (sub.failed || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return;
    memcpy(out, v, sizeof v);
}

void readTextureChunk(ObjectReader& o, Texture& t, uint32_t id, ByteReader sub) {
    if (id == id4("TFLG")) {
        uint16_t flags = readU2be(sub);
        t.axis = flags & 1 ? 0 : flags & 2 ? 1 : 2;
    } else if (id == id4("TSIZ")) {
        readVector(sub, t.size);
    } else if (id == id4("TCTR")) {
        readVector(sub, t.center);
    } else if (id == kTimg) {
        readS0(o, sub, &t.picture);
    }
}

// Levels: U2 with 256 for 100 %, or F4 in the V... twin, which wins.
struct Levels {
    float value[5] = {0, 1, 0, 0, 0};  // luminosity, diffuse, specular, reflection, transparency
    bool given[5] = {};
    bool exact[5] = {};
};

int levelIndex(uint32_t id, bool* exact) {
    const uint32_t names[5][2] = {{id4("LUMI"), id4("VLUM")},
                                  {id4("DIFF"), id4("VDIF")},
                                  {id4("SPEC"), id4("VSPC")},
                                  {id4("REFL"), id4("VRFL")},
                                  {id4("TRAN"), id4("VTRN")}};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (id != names[i][k]) continue;
            *exact = k == 1;
            return i;
        }
    }
    return -1;
}

void readLevel(Levels& levels, uint32_t id, ByteReader sub) {
    bool exact = false;
    int i = levelIndex(id, &exact);
    if (i < 0 || (levels.exact[i] && !exact)) return;
    float value = exact ? readF4be(sub) : float(readU2be(sub)) / 256.0f;
    if (sub.failed || !std::isfinite(value)) return;
    levels.value[i] = value;
    levels.given[i] = true;
    levels.exact[i] = exact;
}

void applyLevels(ObjectReader& o, Surface& surface, const Levels& levels) {
    SurfaceShading& shading = surface.shading;
    shading.luminosity = levels.value[0];
    shading.diffuse = levels.value[1];
    shading.diffuseGiven = levels.given[1];
    shading.specular = levels.value[2];
    if (levels.value[3] > 0.0f) noteSkipped(o, surface, "reflection");
    if (levels.value[4] > 0.0f) surface.transparent = 1;
    shading.transparency = levels.value[4];
}

void applyFlags(ObjectReader& o, Surface& surface, uint32_t flags, bool angleGiven) {
    if (flags & kFlagSmoothing) {
        surface.smoothing = 1;
        if (!angleGiven) surface.shading.smoothingAngle = kDefaultSmoothingAngle;
    }
    if (flags & kFlagDoubleSided) surface.doubleSided = 1;
    // Additive surfaces are drawn in the additive pass, as transparent ones are.
    if (flags & kFlagAdditive) {
        surface.transparent = 1;
        surface.shading.additive = 1;
    }
    for (const UnshownFlag& f : kUnshownFlags)
        if (flags & f.bit) noteSkipped(o, surface, f.name);
}

int readSurfaceBody(ObjectReader& o, LwobState& s, Surface& surface, ByteReader body) {
    Levels levels;
    Texture texture;
    uint32_t flags = 0, id;
    bool angleGiven = false;
    ByteReader sub;
    while (nextPaddedSubChunk(body, &id, &sub)) {
        if (isTextureStart(id)) {
            if (finishTexture(o, s, surface, texture) != kOk) return kErrImage;
            texture = Texture();
            texture.channel = id;
            texture.type = readText(sub);
        } else if (texture.channel &&
                   (id == id4("TFLG") || id == id4("TSIZ") || id == id4("TCTR") || id == kTimg)) {
            readTextureChunk(o, texture, id, sub);
        } else if (id == id4("COLR")) {
            for (uint8_t& c : surface.color) c = readU1(sub);
        } else if (id == id4("FLAG")) {
            flags = readU2be(sub);
        } else if (id == id4("GLOS")) {
            // LightWave 5 gives the highlight's exponent (16, 64, 256, 1024
            // for low to very high); glossiness g draws with 2^(10 g + 2).
            uint16_t exponent = readU2be(sub);
            if (exponent == 0) continue;
            float g = (std::log2(float(exponent)) - 2.0f) / 10.0f;
            surface.shading.glossiness = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
            surface.shading.glossinessGiven = 1;
        } else if (id == id4("SMAN")) {
            uint32_t bits = readU4be(sub);
            memcpy(&surface.shading.smoothingAngle, &bits, sizeof bits);
            // As in LWO2, a smoothing angle smooths the surface.
            if (bits != 0) surface.smoothing = 1;
            angleGiven = true;
        } else {
            readLevel(levels, id, sub);
        }
    }
    if (finishTexture(o, s, surface, texture) != kOk) return kErrImage;
    applyLevels(o, surface, levels);
    applyFlags(o, surface, flags, angleGiven);
    return kOk;
}

int readSurface(ObjectReader& o, LwobState& s, ByteReader body) {
    ++o.surfacesReached;
    reportProgress(o, false);
    Text192 name{};
    readS0(o, body, &name);
    Surface* surface = surfaceNamed(o.mesh, name);
    return surface ? readSurfaceBody(o, s, *surface, body) : kOk;
}

int readChunks(ObjectReader& o, LwobState& s, ByteReader r) {
    uint32_t id;
    ByteReader body;
    bool cut = false;
    while (nextPaddedChunk(r, &id, &body, &cut)) {
        if (cut)
            reportWarning(o.report,
                          "Warning : %s is cut short, its last chunk is read as far as it goes !", path(o));
        int status = kOk;
        if (id == kSrfs)
            status = readTags(o, body);
        else if (id == kPnts)
            status = readPoints(o, body);
        else if (id == kPols)
            readPolygons(o, s, body);
        else if (id == kSurf)
            status = readSurface(o, s, body);
        if (status == kErrMemory) reportError(o.report, "Error : %s is too large !", path(o));
        if (status != kOk) return status;
    }
    return kOk;
}

}  // namespace

int readLwob(ObjectReader& o, ByteReader r) {
    Mesh* mesh = o.mesh;
    Counts counts = preScan(r);
    mesh->surfaceChunkCount = counts.surfaces;
    mesh->clipChunkCount = 0;
    mesh->clipCount = counts.pictures;
    // Each polygon takes at least four bytes of a file below 2 GB.
    mesh->polygonCount = int(counts.polygons);
    if (mesh->polygonCount < 1) {
        reportError(o.report,
                    "Error : %s has a bad polyCount definitions ! (Nurbs & Bones are not supported)",
                    path(o));
        return kErrNoPolygons;
    }
    LwobState s;
    s.triangleTotal = counts.triangles;
    mesh->polygons = trackedArray<Polygon>(size_t(mesh->polygonCount));
    mesh->triangles = trackedArray<Triangle>(size_t(counts.triangles));
    mesh->clips = trackedArray<Image>(size_t(mesh->clipCount));
    if (mesh->clips && prepareSequences(o) != kOk) return kErrMemory;
    mesh->triangleCount = 0;
    if (!mesh->polygons || !mesh->triangles || !mesh->clips) {
        reportError(o.report, "Error : %s is too large !", path(o));
        return kErrMemory;
    }
    return readChunks(o, s, r);
}

void outlineLwob(ObjectReader& o, ByteReader r, ObjectOutline*) {
    LwobState s;
    uint32_t id;
    ByteReader body;
    while (nextPaddedChunk(r, &id, &body)) {
        if (id != kSurf) continue;
        Surface surface{};
        readS0(o, body, &surface.name);
        readSurfaceBody(o, s, surface, body);
    }
}

}  // namespace lwo
