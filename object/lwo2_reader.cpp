// The reader of LightWave objects: readObject tells the generation by the
// FORM type and walks the file's chunks. LWO2 and LWO3 share this walk (their
// geometry chunks are alike; LWO3 nests its surfaces and clips in forms, read
// in lwo3_reader.cpp); LWOB has a walk of its own (lwob_reader.cpp). Every
// read goes through a ByteReader bounded by its chunk, every index from the
// file is checked against its table before use, and every array is sized
// once (the pre-scan counts polygons and triangles).
#include <strings.h>

#include <cmath>
#include <cstring>

#include "base/status.h"
#include "data/byte_reader.h"
#include "data/memory.h"
#include "object/lwo_reading.h"
#include "object/mesh.h"

namespace lwo {

namespace {

constexpr uint32_t kForm = id4("FORM");
constexpr uint32_t kFormLwob = id4("LWOB");
constexpr uint32_t kFormLwo2 = id4("LWO2");
constexpr uint32_t kFormLwo3 = id4("LWO3");
constexpr uint32_t kTags = id4("TAGS");
constexpr uint32_t kLayr = id4("LAYR");
constexpr uint32_t kPnts = id4("PNTS");
constexpr uint32_t kVmap = id4("VMAP");
constexpr uint32_t kPols = id4("POLS");
constexpr uint32_t kPtag = id4("PTAG");
constexpr uint32_t kVmad = id4("VMAD");
constexpr uint32_t kClip = id4("CLIP");
constexpr uint32_t kSurf = id4("SURF");
constexpr uint32_t kFace = id4("FACE");
constexpr uint32_t kPtch = id4("PTCH");
constexpr uint32_t kSubd = id4("SUBD");
constexpr uint32_t kMorf = id4("MORF");
constexpr uint32_t kTxuv = id4("TXUV");
constexpr uint32_t kStil = id4("STIL");
constexpr uint32_t kColr = id4("COLR");
constexpr uint32_t kSide = id4("SIDE");
constexpr uint32_t kSman = id4("SMAN");
constexpr uint32_t kTran = id4("TRAN");
constexpr uint32_t kBlok = id4("BLOK");
constexpr uint32_t kImap = id4("IMAP");
constexpr uint32_t kTmap = id4("TMAP");
constexpr uint32_t kProj = id4("PROJ");
constexpr uint32_t kAxis = id4("AXIS");
constexpr uint32_t kImag = id4("IMAG");

constexpr size_t kHeaderSize = 12;  // "FORM", its length, the type
// LightWave writes projections 0 (planar) to 5 (UV); PROJ is stored plus one.
constexpr uint32_t kLastProjectionValue = 5;


size_t offsetOf(const ObjectReader& o, const ByteReader& r) { return size_t(r.cur - o.file->data); }

// Unchecked reads for the big per-point and per-polygon loops: each loop
// first makes sure the longest form of a whole record is left, then reads it
// straight from the bytes.
inline uint32_t be32At(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline float f4At(const uint8_t* p) {
    uint32_t bits = be32At(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t vxAt(const uint8_t*& p) {
    if (p[0] != 0xFF) {
        uint32_t value = uint32_t(p[0]) << 8 | p[1];
        p += 2;
        return value;
    }
    uint32_t value = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    p += 4;
    return value;
}

// One polygon of a polygon chunk: the count word (flag bits dropped) and its
// indices. False when the chunk ends inside it.
bool readPolygon(ByteReader& r, uint32_t* indices, int* count) {
    if (remaining(r) >= 2 + 4 * size_t(kMaxPolygonPoints)) {
        const uint8_t* p = r.cur;
        int n = (uint32_t(p[0]) << 8 | p[1]) & 0x3FF;
        p += 2;
        for (int i = 0; i < n; ++i) indices[i] = vxAt(p);
        r.cur = p;
        *count = n;
        return true;
    }
    int n = readU2be(r) & 0x3FF;
    for (int i = 0; i < n; ++i) indices[i] = readVx(r);
    *count = n;
    return !r.failed;
}

int64_t trianglesOf(int n) { return n >= 3 ? n - 2 : (n >= 1 ? 1 : 0); }

bool isSubpatchType(uint32_t type) { return type == kPtch || type == kSubd; }
bool isReadPolygonType(uint32_t type) { return type == kFace || isSubpatchType(type); }

// ---- pre-scan ----

// Polygons and fan triangles of a polygon chunk of a type that is read; zero
// for any other type and for a chunk of 4 bytes or less.
PolygonChunk countPolygons(const ObjectReader& o, ByteReader body) {
    PolygonChunk chunk{offsetOf(o, body), 0, 0, 0, 0};
    if (remaining(body) <= 4) return chunk;
    chunk.type = readU4be(body);
    if (!isReadPolygonType(chunk.type)) return chunk;
    uint32_t indices[kMaxPolygonPoints];
    int n = 0;
    int64_t polygons = 0;
    while (!atEnd(body) && readPolygon(body, indices, &n)) {
        ++polygons;
        chunk.triangles += trianglesOf(n);
    }
    chunk.polygons = int(polygons);  // at most one per two bytes of a file below 2 GB
    return chunk;
}

// The number of the layer a LAYR chunk opens.
int layerNumber(ByteReader body) { return readU2be(body); }

// Layers are told apart by their place in the file (0 for the first LAYR);
// geometry before any LAYR counts as the first layer's.
bool isWantedLayer(const ObjectReader& o, int ordinal) {
    return ordinal == o.wantedLayer || (ordinal < 0 && o.wantedLayer == 0);
}

// Which polygon chunks are read. The original rule takes the last POLS chunk
// and only when it holds FACE polygons: a subpatch-only object is refused and
// the subpatches of a mixed one are skipped. Subpatches are drawn in the
// LightWave look, and with --keep-going where that rule would refuse the
// object; then every FACE, PTCH and SUBD chunk of the layer is read.
void planPolygons(ObjectReader& o, const std::vector<ByteReader>& chunks) {
    Mesh* mesh = o.mesh;
    std::vector<PolygonChunk> counted;
    for (const ByteReader& body : chunks) counted.push_back(countPolygons(o, body));
    bool lastIsFace = !counted.empty() && counted.back().type == kFace && counted.back().polygons > 0;
    bool subpatches = false;
    for (const PolygonChunk& c : counted)
        subpatches = subpatches || (isSubpatchType(c.type) && c.polygons > 0);
    o.subpatchesDrawn = subpatches && (o.render.subpatches || (o.keepGoing && !lastIsFace));
    o.originalPolygonRule = !o.subpatchesDrawn;
    o.polygonChunks.clear();
    if (o.originalPolygonRule) {
        if (!counted.empty() && counted.back().type == kFace) o.polygonChunks.push_back(counted.back());
    } else {
        for (const PolygonChunk& c : counted)
            if (isReadPolygonType(c.type) && c.polygons > 0) o.polygonChunks.push_back(c);
    }
    int64_t polygons = 0;
    o.triangleTotal = 0;
    for (PolygonChunk& c : o.polygonChunks) {
        c.first = int(polygons);
        polygons += c.polygons;
        if (c.type == kFace) o.triangleTotal += c.triangles;
    }
    // Each polygon takes at least two bytes of a file below 2 GB.
    mesh->polygonCount = int(polygons);
}

// LWO3 nests surfaces and clips in forms: a FORM chunk's body starts with its type.
uint32_t formType(ByteReader body) { return remaining(body) >= 4 ? readU4be(body) : 0; }

// Whether an object of several layers gives one of them: in the LightWave
// look always (LoadObject names the first), with --keep-going when the scene
// names one. Otherwise the object is refused.
bool picksLayer(const ObjectReader& o) {
    return o.render.objectLayers || (o.keepGoing && o.mesh->layer >= 1);
}

// The layer LoadObjectLayer N names: the one numbered N - 1, as LightWave's
// Modeler numbers them from 0. Some programs number from 1 or leave gaps;
// then the Nth layer in file order, as LightWave itself falls back. -1 when
// the file has neither.
int chooseLayer(ObjectReader& o, const std::vector<int>& numbers) {
    int wanted = o.mesh->layer >= 1 ? o.mesh->layer : 1;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] == wanted - 1) return int(i);
    if (size_t(wanted) > numbers.size()) return -1;
    reportNote(o.report, "%s has no layer numbered %d: its layer %d in file order is read",
               path(o), wanted - 1, wanted);
    return wanted - 1;
}

int preScan(ObjectReader& o, ByteReader r) {
    Mesh* mesh = o.mesh;
    mesh->surfaceChunkCount = 0;
    mesh->clipChunkCount = 0;
    mesh->clipCount = 0;
    int inlineClips = 0;
    std::vector<int> numbers;               // LAYR numbers in file order
    std::vector<std::pair<int, ByteReader>> polygonChunks;  // with the layer they follow
    uint32_t id;
    ByteReader body;
    while (nextChunk(r, &id, &body)) {
        if (id == kForm && o.generation == kGenerationLwo3) {
            id = formType(body);
            if (id == kSurf) inlineClips += countLwo3Clips(body);
        }
        if (id == kSurf) ++mesh->surfaceChunkCount;
        if (id == kClip) ++mesh->clipChunkCount;
        if (id == kLayr) numbers.push_back(layerNumber(body));
        if (id == id4("ENVL")) o.envelopeChunks.emplace_back(body, false);
        if (id == kForm && o.generation == kGenerationLwo3 && formType(body) == id4("ENVL")) {
            ByteReader content = body;
            skip(content, 4);
            o.envelopeChunks.emplace_back(content, true);
        }
        if (id == kPols) polygonChunks.emplace_back(int(numbers.size()) - 1, body);
    }
    mesh->clipCount = mesh->clipChunkCount + inlineClips;
    mesh->polygonCount = 0;
    int layers = int(numbers.size());
    o.selectingLayer = layers > 1 && picksLayer(o);
    std::vector<ByteReader> read;
    if (o.selectingLayer) {
        o.wantedLayer = chooseLayer(o, numbers);
        // A layer the file does not have is refused as any object of
        // several layers is.
        if (o.wantedLayer < 0) {
            reportError(o.report, "Error : %s has more than 1 layer !", path(o));
            return kErrLayers;
        }
        // The LightWave look reads a layer as LightWave does, without a word.
        if (!o.render.objectLayers)
            reportOnce(o.report, "Warning : %s has %d layers, layer %d is read !", path(o), layers,
                       mesh->layer);
        o.inWantedLayer = isWantedLayer(o, -1);
    }
    for (const auto& chunk : polygonChunks)
        if (!o.selectingLayer || isWantedLayer(o, chunk.first)) read.push_back(chunk.second);
    planPolygons(o, read);
    return kOk;
}

}  // namespace

// A clip goes to the context's own loader when it has one (zelvor-info,
// tests), else to loadImage.
int loadClipImage(const ObjectReader& o, Image* image, const ImageRequest& request) {
    if (o.clipLoader.load) return o.clipLoader.load(o.clipLoader.user, image, request);
    return loadImage(image, request);
}

// ---- primitive reads ----

// VX: two bytes, or four when the first is 0xFF (a 24-bit index follows).
uint32_t readVx(ByteReader& r) {
    if (atEnd(r)) {
        r.failed = true;
        return 0;
    }
    if (*r.cur != 0xFF) return readU2be(r);
    return readU4be(r) & 0xFFFFFF;
}

// S0 into a fixed field: characters up to the terminator or the end of the
// chunk, the first 191 of them kept; a pad byte follows an odd total length.
void readS0(ObjectReader& o, ByteReader& r, Text192* out) {
    size_t available = remaining(r);
    const void* terminator = available ? memchr(r.cur, 0, available) : nullptr;
    size_t length = terminator ? size_t(static_cast<const uint8_t*>(terminator) - r.cur) : available;
    size_t kept = length < Text192::kCapacity ? length : Text192::kCapacity - 1;
    if (kept < length && !o.warnedLongName) {
        reportWarning(o.report, "Warning : %s has names longer than 191 characters, cut !", path(o));
        o.warnedLongName = true;
    }
    if (out) {
        memcpy(out->s, r.cur, kept);
        out->s[kept] = 0;
    }
    skip(r, length);
    readU1(r);  // the terminator (absent when the chunk ended first)
    if ((length + 1) % 2) readU1(r);
}

std::string readText(ByteReader& r) {
    size_t available = remaining(r);
    const void* terminator = available ? memchr(r.cur, 0, available) : nullptr;
    size_t length = terminator ? size_t(static_cast<const uint8_t*>(terminator) - r.cur) : available;
    std::string text(reinterpret_cast<const char*>(r.cur), length);
    skip(r, length);
    readU1(r);
    if ((length + 1) % 2) readU1(r);
    return text;
}

bool nextChunk(ByteReader& r, uint32_t* id, ByteReader* body, bool* cut) {
    if (remaining(r) < 8) return false;
    *id = readU4be(r);
    uint32_t length = readU4be(r);
    *body = takeChunk(r, length);
    if (cut) *cut = body->failed;
    body->failed = false;
    return true;
}

bool nextSubChunk(ByteReader& r, uint32_t* id, ByteReader* body) {
    if (remaining(r) < 6) return false;
    *id = readU4be(r);
    uint16_t length = readU2be(r);
    *body = takeChunk(r, length);
    body->failed = false;
    return true;
}

bool nextNested(ByteReader& r, uint32_t* id, ByteReader* body, bool* isForm) {
    if (remaining(r) < 8) return false;
    *id = readU4be(r);
    uint32_t length = readU4be(r);
    *body = takeChunk(r, length);
    body->failed = false;
    if (length % 2 && !atEnd(r) && *r.cur == 0) readU1(r);
    bool form = *id == kForm && remaining(*body) >= 4;
    if (form) *id = readU4be(*body);
    if (isForm) *isForm = form;
    return true;
}

bool findNested(ByteReader parent, uint32_t id, ByteReader* body) {
    uint32_t found;
    ByteReader item;
    while (nextNested(parent, &found, &item)) {
        if (found != id) continue;
        *body = item;
        return true;
    }
    return false;
}

// ---- chunk handlers ----

int readTags(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    if (o.tagsRead) {
        reportWarning(o.report, "Warning : %s has a second tag list, ignored !", path(o));
        return kOk;
    }
    o.tagsRead = true;
    // Count first, then fill: each string takes at least its terminator.
    int count = 0;
    for (ByteReader scan = body; !atEnd(scan); ++count) {
        while (!atEnd(scan) && readU1(scan) != 0) {
        }
        if (!atEnd(scan) && *scan.cur == 0) readU1(scan);
    }
    mesh->surfaces = trackedArray<Surface>(size_t(count));
    if (!mesh->surfaces) return kErrMemory;
    mesh->surfaceCount = count;
    for (int i = 0; i < count; ++i) {
        const uint8_t* start = body.cur;
        while (!atEnd(body) && readU1(body) != 0) {
        }
        size_t length = size_t(body.cur - start);
        if (length && start[length - 1] == 0) --length;
        if (length >= Text192::kCapacity && !o.warnedLongName) {
            reportWarning(o.report, "Warning : %s has names longer than 191 characters, cut !",
                          path(o));
            o.warnedLongName = true;
        }
        size_t kept = length < Text192::kCapacity ? length : Text192::kCapacity - 1;
        memcpy(mesh->surfaces[i].name.s, start, kept);
        mesh->surfaces[i].name.s[kept] = 0;
        // After a terminator a zero byte is a pad byte; any other byte starts
        // the next string.
        if (!atEnd(body) && *body.cur == 0) readU1(body);
    }
    return kOk;
}

namespace {

// With a layer chosen, a LAYR starts or ends it; the chosen layer gives its
// pivot (file axes) to the mesh.
int enterLayer(ObjectReader& o, ByteReader body) {
    o.inWantedLayer = isWantedLayer(o, o.layersEntered++);
    if (!o.inWantedLayer || o.mesh->layerPicked) return kOk;
    skip(body, 4);  // number and flags
    float pivot[3] = {readF4be(body), readF4be(body), readF4be(body)};
    if (body.failed) return kOk;
    memcpy(o.mesh->layerPivot, pivot, sizeof pivot);
    o.mesh->layerPicked = 1;
    return kOk;
}

bool isLayerChunk(uint32_t id) {
    return id == kPnts || id == id4("BBOX") || id == kVmap || id == kPols || id == kPtag || id == kVmad;
}

int readLayer(ObjectReader& o) {
    if (++o.layerCount > 1) {
        reportError(o.report, "Error : %s has more than 1 layer !", path(o));
        return kErrLayers;
    }
    return kOk;
}

}  // namespace

int readPoints(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    // Maps and polygons are sized and checked by pointCount: a point list that
    // comes after them, or a second one, would leave them addressing the wrong
    // table.
    if (o.pointsRead || o.sizedByPoints) {
        reportError(o.report, "Error : %s has a misplaced point list !", path(o));
        return kErrObjectUnreadable;
    }
    o.pointsRead = true;
    size_t count = remaining(body) / 12;
    mesh->points = trackedArray<float>(count * 3);
    if (!mesh->points) return kErrMemory;
    mesh->pointCount = int(count);
    float* p = mesh->points;
    const uint8_t* in = body.cur;  // count * 12 bytes are there
    for (size_t i = 0; i < count; ++i, p += 3, in += 12) {
        p[0] = f4At(in);
        p[1] = f4At(in + 4);
        p[2] = -f4At(in + 8);
    }
    return kOk;
}

int readMorphMap(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    if (mesh->morphCount >= kMaxMorphMaps) {
        if (!o.warnedMorphs)
            reportWarning(o.report,
                          "Warning : %s has more than 64 morph maps, the rest are ignored !", path(o));
        o.warnedMorphs = true;
        return kOk;
    }
    MorphMap& morph = mesh->morphs[mesh->morphCount];
    readS0(o, body, &morph.name);
    morph.weight = 0;
    morph.deltas = trackedArray<float>(size_t(mesh->pointCount) * 3);
    if (!morph.deltas) return kErrMemory;
    ++mesh->morphCount;
    const uint32_t pointCount = uint32_t(mesh->pointCount);
    while (remaining(body) >= 16) {
        const uint8_t* in = body.cur;
        uint32_t point = vxAt(in);
        float dx = f4At(in), dy = f4At(in + 4), dz = f4At(in + 8);
        body.cur = in + 12;
        if (point >= pointCount) continue;
        float* d = morph.deltas + size_t(point) * 3;
        d[0] = dx;
        d[1] = dy;
        d[2] = -dz;
    }
    while (!atEnd(body)) {
        uint32_t point = readVx(body);
        float dx = readF4be(body), dy = readF4be(body), dz = readF4be(body);
        if (body.failed) break;
        if (point >= uint32_t(mesh->pointCount)) continue;
        float* d = morph.deltas + size_t(point) * 3;
        d[0] = dx;
        d[1] = dy;
        d[2] = -dz;
    }
    return kOk;
}

int readUvMap(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    if (mesh->uvMapCount >= kMaxUvSlots) {
        if (!o.warnedUvMaps)
            reportWarning(o.report, "Warning : %s has more than 32 UV maps, the rest are ignored !",
                          path(o));
        o.warnedUvMaps = true;
        return kOk;
    }
    UvMap& slot = mesh->uvMaps[mesh->uvMapCount];
    readS0(o, body, &slot.name);
    slot.pointUvs = trackedArray<UvEntry>(size_t(mesh->pointCount));
    if (!slot.pointUvs) return kErrMemory;
    slot.pointCount = mesh->pointCount;
    ++mesh->uvMapCount;
    const uint32_t pointCount = uint32_t(mesh->pointCount);
    while (remaining(body) >= 12) {
        const uint8_t* in = body.cur;
        uint32_t point = vxAt(in);
        float u = f4At(in), v = f4At(in + 4);
        body.cur = in + 8;
        if (point >= pointCount) continue;
        UvEntry& e = slot.pointUvs[point];
        e.point = int32_t(point);
        e.u = u;
        e.v = v;
    }
    while (!atEnd(body)) {
        uint32_t point = readVx(body);
        float u = readF4be(body), v = readF4be(body);
        if (body.failed) break;
        if (point >= uint32_t(mesh->pointCount)) continue;
        UvEntry& e = slot.pointUvs[point];
        e.point = int32_t(point);
        e.u = u;
        e.v = v;
    }
    return kOk;
}

int readVertexMap(ObjectReader& o, ByteReader body) {
    o.sizedByPoints = true;
    uint32_t type = readU4be(body);
    uint16_t dimension = readU2be(body);
    if (body.failed) return kOk;
    // Entries of another dimension have another size: reading them as UV or
    // displacement triples would misplace every entry after the first.
    if (type == kMorf && dimension == 3) return readMorphMap(o, body);
    if (type == id4("RGB ") && dimension == 3) return readColorMap(o, body, 3);
    if (type == id4("RGBA") && dimension == 4) return readColorMap(o, body, 4);
    if (type == kTxuv && dimension == 2) return readUvMap(o, body);
    if (type == kMorf || type == kTxuv)
        reportWarning(o.report, "Warning : %s has a vertex map of a wrong dimension, ignored !",
                      path(o));
    return kOk;
}

namespace {

void appendTriangle(Mesh* mesh, int polygon, uint32_t a, uint32_t b, uint32_t c) {
    Triangle& t = mesh->triangles[mesh->triangleCount++];
    t.polygon = polygon;
    t.a = int32_t(a);
    t.b = int32_t(b);
    t.c = int32_t(c);
}

}  // namespace

void appendFan(Mesh* mesh, int polygon, const uint32_t* points, int n) {
    if (n >= 3) {
        for (int k = 2; k < n; ++k) appendTriangle(mesh, polygon, points[0], points[k - 1], points[k]);
    } else if (n == 2) {
        appendTriangle(mesh, polygon, points[0], points[0], points[1]);
    } else if (n == 1) {
        appendTriangle(mesh, polygon, points[0], points[0], points[0]);
    }
}

namespace {

// The polygons a PTAG or VMAD after the current chunk may name.
uint32_t polygonsNamed(const ObjectReader& o) {
    if (o.originalPolygonRule) return uint32_t(o.mesh->polygonCount);
    for (const PolygonChunk& c : o.polygonChunks)
        if (c.first == o.polygonBase) return uint32_t(c.polygons);
    return 0;
}

const PolygonChunk* plannedChunk(const ObjectReader& o, size_t offset) {
    for (const PolygonChunk& c : o.polygonChunks)
        if (c.offset == offset) return &c;
    return nullptr;
}

void keepSubpatch(ObjectReader& o, int polygon, const uint32_t* points, int n) {
    o.cage.polygon.push_back(polygon);
    o.cage.points.insert(o.cage.points.end(), points, points + n);
    o.cage.start.push_back(uint32_t(o.cage.points.size()));
}

int readPolygons(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    o.sizedByPoints = true;
    // Only the POLS chunks the pre-scan counted are read: the polygon and
    // triangle tables are sized for them alone.
    const PolygonChunk* chunk = plannedChunk(o, offsetOf(o, body));
    if (!o.originalPolygonRule) o.polygonBase = chunk ? chunk->first : -1;
    if (!chunk) return kOk;
    uint32_t type = readU4be(body);
    if (type != chunk->type) return kOk;
    if (!mesh->triangles) {
        mesh->triangles = trackedArray<Triangle>(size_t(o.triangleTotal));
        if (!mesh->triangles) return kErrMemory;
        mesh->triangleCount = 0;
    }
    const bool subpatch = isSubpatchType(type);
    uint32_t idx[kMaxPolygonPoints];
    int n = 0;
    const uint32_t pointCount = uint32_t(mesh->pointCount);
    const int end = chunk->first + chunk->polygons;
    int skipped = 0;
    for (int p = chunk->first; p < end && readPolygon(body, idx, &n); ++p) {
        Polygon& polygon = mesh->polygons[p];
        polygon.firstTriangle = mesh->triangleCount;
        bool inRange = true;
        for (int i = 0; i < n; ++i) inRange = inRange && idx[i] < pointCount;
        if (!inRange || (!subpatch && mesh->triangleCount + trianglesOf(n) > o.triangleTotal)) {
            ++skipped;
            continue;
        }
        if (subpatch)
            keepSubpatch(o, p, idx, n);
        else
            appendFan(mesh, p, idx, n);
        polygon.triangleCount = mesh->triangleCount - polygon.firstTriangle;
    }
    if (skipped)
        reportWarning(o.report, "Warning : %s has %d polygons with points out of range, skipped !",
                      path(o), skipped);
    return kOk;
}

void readPolygonTags(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    if (readU4be(body) != kSurf || o.polygonBase < 0) return;
    int skipped = 0;
    const uint32_t polygonCount = polygonsNamed(o);
    Polygon* polygons = mesh->polygons + o.polygonBase;
    while (remaining(body) >= 6) {
        const uint8_t* in = body.cur;
        uint32_t polygon = vxAt(in);
        uint16_t tag = uint16_t(uint32_t(in[0]) << 8 | in[1]);
        body.cur = in + 2;
        if (polygon >= polygonCount) {
            ++skipped;
            continue;
        }
        polygons[polygon].surface = tag;
    }
    while (!atEnd(body)) {
        uint32_t polygon = readVx(body);
        uint16_t tag = readU2be(body);
        if (body.failed) break;
        if (polygon >= polygonCount) {
            ++skipped;
            continue;
        }
        polygons[polygon].surface = tag;
    }
    if (skipped)
        reportWarning(o.report, "Warning : %s has %d polygon tags out of range, skipped !", path(o),
                      skipped);
}

int readPolygonUvs(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    Text192 name{};
    readS0(o, body, &name);
    UvMap* slot = nullptr;
    for (int i = 0; i < mesh->uvMapCount && !slot; ++i) {
        if (strcmp(mesh->uvMaps[i].name.s, name.s) == 0) slot = &mesh->uvMaps[i];
    }
    if (!slot || o.polygonBase < 0) return kOk;
    size_t count = 0;
    for (ByteReader scan = body; !atEnd(scan);) {
        readVx(scan);
        readVx(scan);
        readF4be(scan);
        readF4be(scan);
        if (!scan.failed) ++count;
    }
    // By the original rule a second map of the same name replaces the first;
    // with every polygon chunk read, each chunk's map adds its own polygons.
    size_t kept = o.originalPolygonRule ? 0 : size_t(slot->vmadCount);
    UvEntry* entries = trackedArray<UvEntry>(kept + count);
    if (!entries) return kErrMemory;
    if (kept) memcpy(entries, slot->vmadEntries, kept * sizeof(UvEntry));
    trackedFree(slot->vmadEntries);
    slot->vmadEntries = entries;
    slot->vmadCount = int(kept);
    const uint32_t polygonCount = polygonsNamed(o);
    int skipped = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t point = readVx(body);
        uint32_t polygon = readVx(body);
        float u = readF4be(body), v = readF4be(body);
        if (point >= uint32_t(mesh->pointCount) || polygon >= polygonCount) {
            ++skipped;
            continue;
        }
        int32_t meshPolygon = int32_t(polygon) + o.polygonBase;
        slot->vmadEntries[slot->vmadCount++] = UvEntry{int32_t(point), meshPolygon, u, v};
    }
    if (skipped)
        reportWarning(o.report, "Warning : %s has %d polygon UVs out of range, skipped !", path(o),
                      skipped);
    return kOk;
}

int readPolygonMap(ObjectReader& o, ByteReader body) {
    o.sizedByPoints = true;
    uint32_t type = readU4be(body);
    uint16_t dimension = readU2be(body);
    if (body.failed) return kOk;
    if (type == kMorf) {
        reportWarning(o.report,
                      "Warning : UVMAP mapping AND EndoMorph used simultaneously are not supported !");
        return kOk;
    }
    if (type != kTxuv) return kOk;
    if (dimension != 2) {
        reportWarning(o.report, "Warning : %s has a vertex map of a wrong dimension, ignored !",
                      path(o));
        return kOk;
    }
    return readPolygonUvs(o, body);
}

}  // namespace

void reportProgress(ObjectReader& o, bool atClip) {
    if (!o.progress.report) return;
    const Mesh* mesh = o.mesh;
    float s = float(o.surfacesReached), k = float(o.clipsReached);
    float S = float(mesh->surfaceChunkCount), K = float(mesh->clipChunkCount);
    int value;
    if (atClip) {
        // Without surfaces the clips fill the whole bar, as the surfaces do
        // in an object without clips.
        value = S > 0 ? int((s / S) * 50.0f) + int((k / K) * 50.0f) : int((k / K) * 100.0f);
    } else {
        int x = int((s / S) * 100.0f);
        value = K > 0 ? int(std::floor(float(x) / 2.0f)) + int((k / K) * 50.0f) : x;
    }
    reportLoadProgress(o.progress, value);
}

// The STIL name as the image loader expects it: slashes before the file
// extension become backslashes, and a drive letter written "C:/" or "C/"
// is given the doubled backslash the loader's path rules look for.
void rewriteStillName(Text192* name) {
    char* s = name->s;
    if (s[0] != '.') {
        for (char* c = s + 1; *c && *c != '.'; ++c) {
            if (*c == '/') *c = '\\';
        }
    }
    if (s[0] && s[1] == '\\') {
        char rewritten[Text192::kCapacity + 2] = {};
        size_t rest = strnlen(s + 2, Text192::kCapacity - 2);
        rewritten[0] = s[0];
        rewritten[1] = '\\';
        rewritten[2] = '\\';
        memcpy(rewritten + 3, s + 2, rest);
        name->set(rewritten);  // cut to 191 characters when the name was full
    }
}

int loadStill(ObjectReader& o, Image* image, const Text192& name) {
    image->path = name;
    if (image->path.empty()) return kOk;
    rewriteStillName(&image->path);
    if (loadClipImage(o, image) == kOk) return kOk;
    // A still image that cannot be loaded refuses the object, unless
    // --keep-going or the LightWave look (LightWave draws such a surface
    // untextured): the clip then holds no image, and every surface naming
    // it gets the "texture problem" treatment (drawn untextured and lit).
    if (!o.keepGoing && !o.render.untexturedWithoutPicture) return kErrImage;
    reportOnce(o.report, "Warning : %s can not be read, surfaces using it are drawn untextured !",
               image->path.c_str());
    image->path.clear();
    return kOk;
}

namespace {

int readClip(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    ++o.clipsReached;
    reportProgress(o, true);
    uint32_t index = readU4be(body);
    if (body.failed || index < 1 || index > uint32_t(mesh->clipChunkCount)) return kOk;
    Image* image = &mesh->clips[index - 1];
    // A second CLIP with the same index would link the record into the image
    // list twice.
    if (!image->path.empty()) {
        reportWarning(o.report, "Warning : %s has clip %u twice, the second is ignored !", path(o),
                      index);
        return kOk;
    }
    uint32_t id;
    ByteReader sub;
    while (nextSubChunk(body, &id, &sub)) {
        if (id == id4("ISEQ")) return readSequenceChunk(o, image, sub);
        if (id != kStil) continue;
        Text192 name{};
        readS0(o, sub, &name);
        if (name.empty()) continue;
        return loadStill(o, image, name);  // one still image per clip
    }
    return kOk;
}

// Searches `body` from its end toward its start for a sub-chunk `id` and reads
// the three floats after its 6-byte header.
bool findVector(ByteReader body, uint32_t id, float* out) {
    size_t size = remaining(body);
    for (size_t i = size >= 4 ? size - 4 + 1 : 0; i-- > 0;) {
        const uint8_t* p = body.cur + i;
        if ((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) != id) continue;
        ByteReader r = makeReader(p, size - i);
        if (!skip(r, 6)) return false;
        float v[3] = {readF4be(r), readF4be(r), readF4be(r)};
        if (r.failed) return false;
        memcpy(out, v, sizeof v);
        return true;
    }
    return false;
}

bool containsId(ByteReader body, uint32_t id) {
    size_t size = remaining(body);
    for (size_t i = 0; i + 4 <= size; ++i) {
        const uint8_t* p = body.cur + i;
        if ((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) == id) return true;
    }
    return false;
}

void assignClip(ObjectReader& o, Surface& surface, uint32_t clipIndex, int projection) {
    Mesh* mesh = o.mesh;
    if (clipIndex < 1 || clipIndex > uint32_t(mesh->clipChunkCount)) return;
    assignImage(o, surface, &mesh->clips[clipIndex - 1], projection);
}

void readBlock(ObjectReader& o, Surface& surface, ByteReader body) {
    int projection = kProjectionNone;
    uint32_t id;
    ByteReader sub;
    while (nextSubChunk(body, &id, &sub)) {
        if (id == kImap) {
            if (containsId(sub, id4("REFL"))) surface.reflection = 1;
        } else if (id == kTmap) {
            findVector(sub, id4("SIZE"), surface.textureSize);
            findVector(sub, id4("CNTR"), surface.textureCenter);
        } else if (id == kProj) {
            uint16_t value = readU2be(sub);
            projection = value <= kLastProjectionValue ? int(value) + 1 : kProjectionNone;
        } else if (id == kAxis) {
            surface.axis = readU2be(sub);
        } else if (id == kImag) {
            uint32_t clipIndex = readVx(sub);
            if (!sub.failed) assignClip(o, surface, clipIndex, projection);
        } else if (id == id4("VMAP")) {
            readS0(o, sub, &surface.uvMapName);
        }
    }
}

void readSurface(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    ++o.surfacesReached;
    reportProgress(o, false);
    Text192 name{};
    readS0(o, body, &name);
    readS0(o, body, nullptr);  // the source surface name, not used
    Surface* surface = surfaceNamed(mesh, name);
    if (!surface) return;
    uint32_t id;
    ByteReader sub;
    while (nextSubChunk(body, &id, &sub)) {
        if (id == kBlok) {
            readBlock(o, *surface, sub);
            readLayerBlock(o, *surface, sub, false, false);
        } else {
            readClassicSurfaceChunk(*surface, id, sub);
            readSurfaceExtra(o, *surface, id, sub);
        }
    }
}

int readForm(ObjectReader& o, ByteReader body) {
    if (o.generation != kGenerationLwo3) return kOk;
    uint32_t type = formType(body);
    if (type == kSurf) {
        readSurfaceForm(o, body);
        return o.failed;
    }
    if (type == kClip) return readClipForm(o, body);
    return kOk;
}

int readChunk(ObjectReader& o, uint32_t id, ByteReader body) {
    if (o.selectingLayer) {
        if (id == kLayr) return enterLayer(o, body);
        if (isLayerChunk(id) && !o.inWantedLayer) return kOk;
    }
    switch (id) {
        case kTags:
            return readTags(o, body);
        case kLayr:
            return readLayer(o);
        case kPnts:
            return readPoints(o, body);
        case kVmap:
            return readVertexMap(o, body);
        case kPols:
            return readPolygons(o, body);
        case kPtag:
            readPolygonTags(o, body);
            return kOk;
        case kVmad:
            return readPolygonMap(o, body);
        case kClip:
            return o.generation == kGenerationLwo2 ? readClip(o, body) : kOk;
        case kSurf:
            if (o.generation == kGenerationLwo2) readSurface(o, body);
            return kOk;
        case kForm:
            return readForm(o, body);
        default:
            return kOk;
    }
}

// An object with nothing left to draw once its polygons are read: points
// only, or only one- and two-point polygons (lines).
bool drawsNothing(const Mesh* mesh) {
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const Triangle& tri = mesh->triangles[t];
        if (tri.a != tri.b && tri.b != tri.c && tri.a != tri.c) return false;
    }
    return true;
}

int walkChunks(ObjectReader& o, ByteReader r) {
    Mesh* mesh = o.mesh;
    int scanned = preScan(o, r);
    if (scanned != kOk) return scanned;
    if (mesh->polygonCount < 1) {
        reportError(o.report,
                    "Error : %s has a bad polyCount definitions ! (Nurbs & Bones are not supported)",
                    path(o));
        return kErrNoPolygons;
    }
    mesh->polygons = trackedArray<Polygon>(size_t(mesh->polygonCount));
    mesh->clips = trackedArray<Image>(size_t(mesh->clipCount));
    if (!mesh->polygons || !mesh->clips) {
        reportError(o.report, "Error : %s is too large !", path(o));
        return kErrMemory;
    }
    o.clipUsed.assign(size_t(mesh->clipCount), 0);
    if (readEnvelopes(o, o.envelopeChunks) == kErrMemory || prepareSequences(o) == kErrMemory) {
        reportError(o.report, "Error : %s is too large !", path(o));
        return kErrMemory;
    }
    uint32_t id;
    ByteReader body;
    bool cut = false;
    while (nextChunk(r, &id, &body, &cut)) {
        if (cut)
            reportWarning(o.report,
                          "Warning : %s is cut short, its last chunk is read as far as it goes !", path(o));
        int status = readChunk(o, id, body);
        if (status == kErrMemory) reportError(o.report, "Error : %s is too large !", path(o));
        if (status != kOk) return status;
    }
    if (finishSurfaceLayers(o) == kErrMemory) {
        reportError(o.report, "Error : %s is too large !", path(o));
        return kErrMemory;
    }
    if (!o.cage.polygon.empty()) {
        int status = subdivideCage(o);
        if (status == kErrMemory) reportError(o.report, "Error : %s is too large !", path(o));
        if (status != kOk) return status;
    }
    return kOk;
}

}  // namespace

uint8_t colorByte(float component) {
    // Components outside 0..1 would not fit a byte; they are clamped.
    float v = component * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

Surface* surfaceNamed(Mesh* mesh, const Text192& name) {
    for (int i = 0; i < mesh->surfaceCount; ++i)
        if (strcmp(mesh->surfaces[i].name.s, name.s) == 0) return &mesh->surfaces[i];
    return nullptr;
}

void assignImage(ObjectReader& o, Surface& surface, Image* clip, int projection) {
    if (clip->path.empty()) {
        reportError(o.report, "Error : %s (%s) -> texture problem !", path(o), surface.name.c_str());
        surface.smoothing = 1;
        surface.textured = 0;
        surface.reflection = 0;
        surface.image = nullptr;
        surface.reflectionImage = nullptr;
        // Without an image no vertex set is built, and drawing a cylindrical,
        // spherical, cubic or UV projection needs one: the surface is drawn
        // from its points, untextured.
        surface.projection = kProjectionNone;
        return;
    }
    if (surface.reflection && surface.image) {
        surface.reflectionImage = clip;
    } else {
        surface.image = clip;
        surface.projection = projection;
    }
    surface.textured = 1;
}

void readClassicSurfaceChunk(Surface& surface, uint32_t id, ByteReader sub) {
    SurfaceShading& shading = surface.shading;
    if (id == kColr) {
        float r = readF4be(sub), g = readF4be(sub), b = readF4be(sub);
        surface.color[0] = colorByte(r);
        surface.color[1] = colorByte(g);
        surface.color[2] = colorByte(b);
        return;
    }
    if (id == kSide) {
        if (readU2be(sub) == 3) surface.doubleSided = 1;
        return;
    }
    if (id == kSman) {
        uint32_t bits = readU4be(sub);
        if (bits != 0) surface.smoothing = 1;
        memcpy(&shading.smoothingAngle, &bits, sizeof bits);
        return;
    }
    if (id == kTran) {
        float value = readF4be(sub);
        if (value > 0.0f) surface.transparent = 1;
        if (!sub.failed && std::isfinite(value)) shading.transparency = value;
        return;
    }
    // Shading levels kept for the LightWave look; the original look draws
    // without them.
    float value = readF4be(sub);
    if (sub.failed || !std::isfinite(value)) return;
    if (id == id4("DIFF")) {
        shading.diffuse = value;
        shading.diffuseGiven = 1;
    } else if (id == id4("LUMI")) {
        shading.luminosity = value;
    } else if (id == id4("SPEC")) {
        shading.specular = value;
    } else if (id == id4("GLOS")) {
        shading.glossiness = value;
        shading.glossinessGiven = 1;
    } else if (id == id4("ADTR")) {
        shading.additive = value;
    }
}

void noteSkipped(ObjectReader& o, const Surface& surface, const std::string& what) {
    if (!o.skipped) return;
    std::string line = std::string(surface.name.c_str()) + ": " + what;
    for (const std::string& s : *o.skipped)
        if (s == line) return;
    o.skipped->push_back(line);
}

}  // namespace lwo

using namespace lwo;

namespace {

uint32_t formTypeOf(const FileBuffer* file) {
    ByteReader r = makeReader(file->data, file->size > 0 ? size_t(file->size) : 0);
    if (readU4be(r) != kForm) return 0;
    skip(r, 4);
    uint32_t type = readU4be(r);
    return r.failed ? 0 : type;
}

}  // namespace

int readObject(Mesh* mesh, FileBuffer* file, const LoadContext& context, const ObjectRequest& request) {
    if (!mesh || !file) return kErrMissing;
    ObjectReader o;
    o.mesh = mesh;
    o.file = file;
    o.report = context.report;
    o.progress = context.progress;
    o.render = context.render;
    o.keepGoing = context.keepGoing;
    o.subpatchLevel = request.subpatchLevel;
    o.clipLoader = context.clipLoader;
    o.pictures = imageRequest(context, LoadHint{kContentPicture, request.sceneFile, file->foundAt.c_str()});
    ByteReader r = makeReader(file->data, file->size > 0 ? size_t(file->size) : 0);
    skip(r, 8);
    uint32_t type = readU4be(r);
    // The FORM identifier and its length are not checked: the end of the
    // walk is the end of the buffer.
    if (r.failed || (type != kFormLwo2 && type != kFormLwo3 && type != kFormLwob)) {
        reportError(o.report, "Error : %s is not a LWO2 file (LW 6.X+) !", file->path.c_str());
        return kErrNotLwo2;
    }
    mesh->layerPicked = 0;
    int status;
    if (type == kFormLwob) {
        o.generation = kGenerationLwob;
        status = readLwob(o, r);
    } else {
        o.generation = type == kFormLwo3 ? kGenerationLwo3 : kGenerationLwo2;
        status = walkChunks(o, r);
    }
    if (status == kOk && type != kFormLwo2 && drawsNothing(mesh)) {
        reportError(o.report, "Error : %s has no polygon to draw, only points or lines !",
                    file->path.c_str());
        return kErrNoPolygons;
    }
    if (status == kOk && o.render.textureLayers && compositeLayers(mesh, context.images) == kErrMemory) {
        reportError(o.report, "Error : %s is too large !", file->path.c_str());
        return kErrMemory;
    }
    return status;
}

namespace {

void outlineLayer(ByteReader body, ObjectOutline* outline) {
    ObjectLayer layer;
    layer.number = readU2be(body);
    skip(body, 2);  // flags
    for (float& p : layer.pivot) p = readF4be(body);
    layer.name = readText(body);
    // The parent is optional; LightWave writes 0xFFFF for none.
    uint16_t parent = remaining(body) >= 2 ? readU2be(body) : 0xFFFF;
    layer.parent = parent == 0xFFFF ? -1 : int(parent);
    outline->layers.push_back(layer);
}

int subpatchPolygonsOf(ByteReader body) {
    if (remaining(body) <= 4 || !isSubpatchType(readU4be(body))) return 0;
    uint32_t indices[kMaxPolygonPoints];
    int n = 0, polygons = 0;
    while (!atEnd(body) && readPolygon(body, indices, &n)) ++polygons;
    return polygons;
}

// What an LWO3 surface holds that neither look shows, read into a surface of
// its own.
void outlineSurfaceForm(ObjectReader& o, ByteReader body) {
    ByteReader leading;
    Text192 name{};
    ByteReader scan = body;
    skip(scan, 4);  // the form type
    if (findNested(scan, kLeadingData, &leading)) readS0(o, leading, &name);
    Surface surface{};
    surface.name = name;
    readSurfaceFormInto(o, surface, body);
}

void outlineSequence(ObjectReader& o, ByteReader body, ClipOutline* clip) {
    clip->sequence = true;
    clip->digits = readU1(body);
    clip->flags = readU1(body);
    clip->offset = int16_t(readU2be(body));
    readU2be(body);
    clip->start = int16_t(readU2be(body));
    clip->end = int16_t(readU2be(body));
    Text192 text{};
    readS0(o, body, &text);
    clip->prefix = text.c_str();
    text.clear();
    readS0(o, body, &text);
    clip->suffix = text.c_str();
}

// A CLIP chunk (or LWO3 form) as zelvor-info lists it.
void outlineClip(ObjectReader& o, ByteReader body, bool form, ObjectOutline* outline) {
    ClipOutline clip;
    Text192 text{};
    if (form) {
        skip(body, 4);
        ByteReader leading, inner, data;
        if (!findNested(body, kLeadingData, &leading)) return;
        clip.index = readU4be(leading);
        if (findNested(body, id4("ISEQ"), &inner) && findNested(inner, kLeadingData, &data))
            outlineSequence(o, data, &clip);
        else if (findNested(body, kStil, &inner) && findNested(inner, kLeadingData, &data))
            readS0(o, data, &text);
    } else {
        clip.index = readU4be(body);
        uint32_t id;
        ByteReader sub;
        while (nextSubChunk(body, &id, &sub)) {
            if (id == kStil && text.empty()) readS0(o, sub, &text);
            if (id == id4("ISEQ") && !clip.sequence) outlineSequence(o, sub, &clip);
        }
    }
    clip.still = text.c_str();
    outline->clips.push_back(clip);
}

}  // namespace

int outlineObject(const FileBuffer* file, ObjectOutline* outline) {
    if (!file || !outline) return kErrMissing;
    *outline = ObjectOutline();
    uint32_t type = formTypeOf(file);
    if (type != kFormLwo2 && type != kFormLwo3 && type != kFormLwob) return kErrNotLwo2;
    outline->format = type == kFormLwob ? "LWOB" : type == kFormLwo2 ? "LWO2" : "LWO3";
    // A reader that reads surfaces only, into surfaces of its own.
    Mesh scratch{};
    Report quiet;
    FileBuffer view = *file;
    ObjectReader o;
    o.mesh = &scratch;
    o.file = &view;
    o.report = &quiet;
    o.outlineOnly = true;
    o.skipped = &outline->skippedProperties;
    o.generation = type == kFormLwob   ? kGenerationLwob
                   : type == kFormLwo2 ? kGenerationLwo2
                                       : kGenerationLwo3;
    ByteReader r = makeReader(file->data, size_t(file->size));
    skip(r, kHeaderSize);
    if (type == kFormLwob) {
        outlineLwob(o, r, outline);
        return kOk;
    }
    uint32_t id;
    ByteReader body;
    while (nextChunk(r, &id, &body)) {
        if (id == kLayr) outlineLayer(body, outline);
        if (id == kPols) outline->subpatchPolygons += subpatchPolygonsOf(body);
        if (id == kForm && type == kFormLwo3 && formType(body) == kSurf) outlineSurfaceForm(o, body);
        if (id == kClip && type == kFormLwo2) outlineClip(o, body, false, outline);
        if (id == kForm && type == kFormLwo3 && formType(body) == kClip) outlineClip(o, body, true, outline);
    }
    return kOk;
}
