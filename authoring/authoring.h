// Writers for the show's content files: LWO2 objects, LWS scenes, Targa and JPEG
// pictures, XM modules and PRK precalculation files, all built in memory from
// plain records. Every writer returns the whole file as bytes (or an empty
// vector when the record breaks a rule of the format) and never touches the disk.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace authoring {

using Bytes = std::vector<uint8_t>;

struct Vec3 {
    float x, y, z;
};

// ---------------------------------------------------------------- LWO2 objects

enum class Projection : uint16_t {
    kPlanar = 0,
    kCylindrical = 1,
    kSpherical = 2,
    kCubic = 3,
    kFront = 4,
    kUv = 5
};
enum class Axis : uint16_t { kX = 0, kY = 1, kZ = 2 };

// One image texture block of a surface (BLOK with an IMAP header).
struct LwoImageBlock {
    bool reflection = false;  // channel REFL instead of COLR
    Projection projection = Projection::kPlanar;
    Axis axis = Axis::kY;
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};
    uint32_t clip = 0;      // 1-based CLIP index
    std::string uvMapName;  // TXUV map of a UV-projected block
};

struct LwoSurface {
    std::string name;  // must equal one tag of the object
    Vec3 color{0.8f, 0.8f, 0.8f};
    float diffuse = 1.0f;
    float luminosity = 0.0f;
    float transparency = 0.0f;
    float smoothingAngle = 0.0f;  // radians; 0 writes no SMAN
    bool doubleSided = false;
    std::vector<LwoImageBlock> blocks;
};

struct LwoPolygon {
    std::vector<uint32_t> points;  // clockwise seen from the visible side
    uint16_t tag = 0;              // index into the tag strings
};

// A per-point vertex map: TXUV (two values) or MORF (three: a displacement).
struct LwoVertexMap {
    std::string type;  // "TXUV" or "MORF"
    std::string name;
    std::vector<uint32_t> points;
    std::vector<float> values;  // dimension values per entry
};

struct LwoUvCorner {
    uint32_t point, polygon;
    float u, v;
};

// A per-polygon UV map (VMAD TXUV) refining the TXUV map of the same name.
struct LwoPolygonUvMap {
    std::string name;
    std::vector<LwoUvCorner> corners;
};

struct LwoObject {
    std::vector<Vec3> points;  // file axes
    std::vector<LwoPolygon> polygons;
    std::vector<std::string> tags;
    std::vector<LwoSurface> surfaces;
    std::vector<std::string> clips;  // still image paths, CLIP index = position + 1
    std::vector<LwoVertexMap> vertexMaps;
    std::vector<LwoPolygonUvMap> polygonUvMaps;
};

// The whole FORM LWO2 file, or empty when an index is out of range, a surface
// names no tag, a map has the wrong dimension or a chunk would not fit a U4.
Bytes writeLwo2(const LwoObject& object);
// The same object as LightWave 2015 and later write it (FORM LWO3): the same
// geometry chunks, clips and surfaces as nested forms, each surface a Standard
// material node (colour, diffuse, luminosity, transparency and its colour
// image block) wired into the Surface node.
Bytes writeLwo3(const LwoObject& object);

// Triangles a reader gets from the object: a fan of n - 2 for n >= 3 points,
// one (degenerate) triangle for one or two points.
int polygonTriangleCount(const LwoPolygon& polygon);

// Per tag, in tag order, the triangle count of the polygons carrying it.
std::vector<int> trianglesPerTag(const LwoObject& object);

// Whether the surface named by tag `tag` has a transparency above zero (such a
// surface is drawn only in the additive pass).
bool tagIsTransparent(const LwoObject& object, int tag);

// ---------------------------------------------------------------- LWS scenes

enum class KeyShape : int { kTcb = 0, kHermite = 1, kBezier = 2, kLinear = 3, kStepped = 4, kBezier2d = 5 };
enum class Behavior : int {
    kReset = 0,
    kConstant = 1,
    kRepeat = 2,
    kOscillate = 3,
    kOffsetRepeat = 4,
    kLinear = 5
};

struct LwsKey {
    float value = 0, time = 0;
    KeyShape shape = KeyShape::kTcb;
    // TCB: tension, continuity, bias in p[0..2]; Hermite and Bezier: incoming
    // and outgoing tangents in p[3], p[4]; 2D Bezier: handles in p[0..3].
    std::array<float, 6> p{};
};

struct LwsEnvelope {
    std::vector<LwsKey> keys;
    Behavior pre = Behavior::kConstant, post = Behavior::kConstant;
};

LwsEnvelope constantEnvelope(float value);

enum class ItemKind { kObject, kNull, kLight, kCamera };
enum class LightType { kDistant = 0, kPoint = 1, kSpot = 2, kLinear = 3, kArea = 4 };

struct LwsMorphForm {
    std::string name;
    LwsEnvelope weight;
};

struct LwsItem {
    ItemKind kind = ItemKind::kObject;
    std::string path;                     // object file path (with forward slashes) or null object name
    std::string name;                     // light and camera name (one word)
    std::array<LwsEnvelope, 9> channels;  // position x y z, heading pitch bank (radians), scale x y z
    int parent = -1;                      // index into LwsScene::items
    Vec3 pivot{0, 0, 0};
    int morphTarget = -1;  // index into items of the object this one blends toward
    LwsEnvelope morphAmount;
    std::string morphGroup;
    std::vector<LwsMorphForm> morphForms;
    bool dissolves = false;
    LwsEnvelope dissolve;
    LightType lightType = LightType::kPoint;
    Vec3 lightColor{1, 1, 1};
    LwsEnvelope intensity = constantEnvelope(1.0f);
};

// A neutral motion: position 0, rotation 0, scale 1.
std::array<LwsEnvelope, 9> restChannels();

struct LwsScene {
    int firstFrame = 0, lastFrame = 60, frameStep = 1, framesPerSecond = 30;
    int frameWidth = 640, frameHeight = 480;
    float gridSize = 10.0f, viewZoomFactor = 1.0f;  // unit scale 10 / grid x zoom
    LwsEnvelope zoom = constantEnvelope(3.2f);
    Vec3 backdrop{0, 0, 0};
    Vec3 ambientColor{1, 1, 1};
    float ambientIntensity = 0.25f;
    std::vector<LwsItem> items;  // objects and nulls first, then lights, then cameras
};

// The scene text (version 3, LF line ends), or an empty string when the items
// break the rules that keep item numbers unambiguous (objects first, parents
// that are objects, at most 160 objects) or name a missing item.
std::string writeLws(const LwsScene& scene);

// The value of an envelope at time t (seconds), computed by the player's own
// evaluator from the keys as the scene reader takes them from writeLws's text,
// so tools that follow an item's motion see what the player will draw.
float envelopeValue(const LwsEnvelope& envelope, float t);

// ---------------------------------------------------------------- pictures

// RGBA pixels, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Uncompressed true-colour Targa (type 2), 24 or 32 bits, bottom row first;
// empty for other depths or sizes outside 1..65535.
Bytes writeTarga(const Picture& picture, int bitsPerPixel);
// JPEG (baseline, 4:2:0) through libjpeg; empty on failure.
Bytes writeJpeg(const Picture& picture, int quality);

// ---------------------------------------------------------------- XM modules

struct XmSample {
    std::string name;
    std::vector<int16_t> data;               // 16-bit PCM
    uint32_t loopStart = 0, loopLength = 0;  // loopLength 0: no loop
    uint8_t volume = 64;
    int8_t finetune = 0;
    int8_t relativeNote = 0;
    uint8_t panning = 128;
};

struct XmEnvelopePoint {
    uint16_t frame, value;
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    std::vector<XmEnvelopePoint> volumeEnvelope;  // at most 12 points; empty: none
    int volumeSustain = -1;
    uint16_t fadeout = 0;
};

struct XmCell {
    uint8_t note = 0;  // 1..96, 97 key off, 0 none
    uint8_t instrument = 0;
    uint8_t volume = 0;  // volume column byte (0x10..0x50 sets volume)
    uint8_t effect = 0, param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row by row
};

struct XmSong {
    std::string name;
    int channels = 8;
    int tempo = 6, bpm = 125;
    std::vector<uint8_t> order;
    int restart = 0;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Extended Module file version 1.04 with packed patterns and delta-coded 16-bit
// samples; empty when counts are out of range.
Bytes writeXm(const XmSong& song);

// ---------------------------------------------------------------- PRK files

// Bits, most significant first, as the player's reader takes them.
class BitWriter {
  public:
    void put(uint32_t value, int bits);
    void bit(bool on) { put(on ? 1u : 0u, 1); }
    size_t bitCount() const { return bits_; }
    // The bytes holding every bit, plus one byte (the file length rule).
    Bytes finish() const;
    void patch32(size_t bitPosition, uint32_t value);

  private:
    Bytes bytes_;
    size_t bits_ = 0;
};

// What the precalculation needs of one scene item, in the player's item order.
struct PrkItem {
    bool drawn = false;  // an object mesh the opaque pass draws (not a null, not a morph target)
    std::vector<int> opaqueSurfaceTriangles;  // per non-transparent surface in surface order
};

// visibility[record][item] says whether the item is drawn in that record's
// moment; every drawn surface and triangle is then flagged on. There are
// `frames` div `framesPerRecord` records; empty when the table does not match.
Bytes writePrkRecords(const std::vector<PrkItem>& items, uint32_t frames, uint32_t framesPerRecord,
                      const std::vector<std::vector<bool>>& visibility);

}  // namespace authoring
