// What the object readers of the three LightWave generations share: the
// reading state of one readObject call, the primitive reads, the chunk walks
// and the handlers of chunks that LWO2 and LWO3 write alike (tags, points,
// vertex maps, polygons, surfaces' classic sub-chunks, image blocks and
// still images). Only the object module includes this header.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/byte_reader.h"
#include "object/mesh.h"

namespace lwo {

constexpr uint32_t id4(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The chunk that holds a form's unnamed leading data in LWO3.
constexpr uint32_t kLeadingData = id4("    ");
constexpr int kMaxPolygonPoints = 1023;  // the low 10 bits of the count word

enum Generation { kGenerationLwob, kGenerationLwo2, kGenerationLwo3 };

// A POLS chunk of the layer that is read: where it starts, its type, and
// where its polygons begin in the mesh's table.
struct PolygonChunk {
    size_t offset;
    uint32_t type;
    int polygons;
    int64_t triangles;
    int first;
};

// The polygons of subpatch chunks, kept as they are until the walk ends and
// their tags are known: the mesh polygon each one is, its points.
struct SubpatchCage {
    std::vector<int32_t> polygon;
    std::vector<uint32_t> start{0};
    std::vector<uint32_t> points;
};

// What a surface gathers while it is read, copied into its SurfaceLayers
// once the walk ends (layers sorted by channel and ordinal).
struct SurfaceExtras {
    std::vector<TextureLayer> layers;
    SurfaceEnvelopes envelopes{};
    Text192 vertexColorMap{};
    float vertexColorIntensity = 1.0f;
    const Envelope* vertexColorEnvelope = nullptr;
    bool hasVertexColors = false;
};

// Reading state of one readObject call (or of one outline).
struct ObjectReader {
    Mesh* mesh = nullptr;
    FileBuffer* file = nullptr;
    // What the load asks: where its lines and percentages go, the look and
    // --keep-going, the subdivision level, and how its clips are loaded
    // (beside the object, the scene, in the content folders).
    Report* report = nullptr;
    LoadProgress progress;
    RenderSettings render = renderSettingsFor(kLookOriginal);
    bool keepGoing = false;
    int subpatchLevel = kDefaultSubpatchLevel;
    ClipLoader clipLoader;
    ImageRequest pictures;
    Generation generation = kGenerationLwo2;
    std::vector<PolygonChunk> polygonChunks;  // the chunks read, in file order
    int64_t triangleTotal = 0;                // triangles of their FACE polygons, from the pre-scan
    // The original rule reads only the last POLS chunk and takes every PTAG
    // as naming its polygons. With subpatches drawn, every polygon chunk of
    // the layer is read and a PTAG or VMAD names the polygons of the chunk
    // before it (polygonBase; -1 after a chunk that is not read).
    bool originalPolygonRule = true;
    int polygonBase = 0;
    bool subpatchesDrawn = false;
    SubpatchCage cage;
    int layerCount = 0;
    // One layer of several (the LightWave look, or --keep-going): only the
    // chunks of the layer the scene names are read (points, maps, polygons
    // and their tags).
    bool selectingLayer = false;
    bool inWantedLayer = false;
    int wantedLayer = -1;   // its place among the file's LAYR chunks (0 first)
    int layersEntered = 0;  // LAYR chunks the walk has passed
    int surfacesReached = 0;
    int clipsReached = 0;
    bool pointsRead = false;
    bool sizedByPoints = false;  // a VMAP, POLS or VMAD has used pointCount
    bool tagsRead = false;
    bool warnedMorphs = false;
    bool warnedUvMaps = false;
    bool warnedLongName = false;
    // Clip records taken: by a CLIP of that index, or by a picture an LWO3
    // Image node holds inline.
    std::vector<uint8_t> clipUsed;
    // A refusal found deep inside a surface (a picture that cannot be read).
    int failed = 0;
    // An outline reads surfaces only to list what they hold that neither look
    // shows; it loads no picture.
    bool outlineOnly = false;
    std::vector<std::string>* skipped = nullptr;
    std::vector<SurfaceExtras> extras;                        // by surface index
    std::vector<std::pair<ByteReader, bool>> envelopeChunks;  // ENVL, from the pre-scan
};

inline const char* path(const ObjectReader& o) { return o.file->path.c_str(); }

// ---- primitive reads ----

uint32_t readVx(ByteReader& r);
void readS0(ObjectReader& o, ByteReader& r, Text192* out);
// A zero-terminated string into a std::string (chunk end as terminator).
std::string readText(ByteReader& r);

// Next chunk of a walk whose chunks have U4 lengths: its ID4 and a view of
// its body. A length running past the parent is cut at the parent's end
// (`cut` tells). False when fewer than 8 bytes remain.
bool nextChunk(ByteReader& r, uint32_t* id, ByteReader* body, bool* cut = nullptr);
// The same with U2 lengths (LWO2 and LWOB sub-chunks).
bool nextSubChunk(ByteReader& r, uint32_t* id, ByteReader* body);
// Inside an LWO3 form: chunks with U4 lengths and the pad byte of an odd
// length; a nested FORM gives its type as the ID and its content as the body.
bool nextNested(ByteReader& r, uint32_t* id, ByteReader* body, bool* isForm = nullptr);
// The body of the first chunk or form `id` among `parent`'s nested items.
bool findNested(ByteReader parent, uint32_t id, ByteReader* body);

// ---- shared handlers ----

int readTags(ObjectReader& o, ByteReader body);
// Polygon `polygon`'s `n` points as triangles: a fan from its first point; a
// line or a point is one degenerate triangle, as the original reader makes it.
void appendFan(Mesh* mesh, int polygon, const uint32_t* points, int n);
int readPoints(ObjectReader& o, ByteReader body);
Surface* surfaceNamed(Mesh* mesh, const Text192& name);
void reportProgress(ObjectReader& o, bool atClip);
// Loads a still image named in the file into `image` (its path rewritten the
// way the image loader expects). With --keep-going a picture that cannot be
// read leaves the clip empty instead of refusing the object.
int loadStill(ObjectReader& o, Image* image, const Text192& name);
// The name rewritten as loadStill hands it to the image loader.
void rewriteStillName(Text192* name);
// Gives `clip` to the surface as its image (or its reflection image), or, for
// a clip without a picture, the "texture problem" treatment.
void assignImage(ObjectReader& o, Surface& surface, Image* clip, int projection);
// COLR, SIDE, SMAN, TRAN, DIFF, LUMI, SPEC and GLOS as LWO2 writes them.
void readClassicSurfaceChunk(Surface& surface, uint32_t id, ByteReader sub);
uint8_t colorByte(float component);
// Lists a property of `surface` that neither look shows (outlines only).
void noteSkipped(ObjectReader& o, const Surface& surface, const std::string& what);

// ---- texture layers, envelopes, vertex colours (surface_layers_reader.cpp) ----

// The ENVL chunks (each with whether it is an LWO3 form), read into the mesh.
int readEnvelopes(ObjectReader& o, const std::vector<std::pair<ByteReader, bool>>& chunks);
// The envelope an index names, null for 0 or an index the file lacks.
const Envelope* envelopeNamed(const ObjectReader& o, uint32_t index);
int envelopeComponent(const ObjectReader& o, uint32_t index);
// A texture block as a layer of `surface`; `colourInput`: an LWO3 block in a
// material's Color input, which textures the colour whatever its header says.
void readLayerBlock(ObjectReader& o, Surface& surface, ByteReader blok, bool lwo3, bool colourInput,
                    int channel = -1);
// The envelope indices of a surface's values and VCOL.
void readSurfaceExtra(ObjectReader& o, Surface& surface, uint32_t id, ByteReader sub);
// Copies what the surfaces gathered into their SurfaceLayers records.
int finishSurfaceLayers(ObjectReader& o);
// A VMAP of type RGB (3) or RGBA (4).
int readColorMap(ObjectReader& o, ByteReader body, int components);

// ---- image sequences (sequences.cpp) ----

// Room for the sequences of the LightWave look: one per clip at most.
int prepareSequences(ObjectReader& o);
// An ISEQ chunk's fields (LWO2 sub-chunk, LWO3 leading data) for `clip`.
int readSequenceChunk(ObjectReader& o, Image* clip, ByteReader body);
// The next sequence record filled by the caller: loads its frames.
// With `untilMissing` the sequence ends before the first frame that is not there.
int readSequence(ObjectReader& o, Image* clip, ClipSequence* sequence, bool untilMissing);
// LightWave 5 names a sequence by its first frame's file and " (sequence)";
// its frames are read until one is missing.
bool isSequenceName(const Text192& name);
int readNamedSequence(ObjectReader& o, Image* clip, const Text192& name);
// A clip picture through the context's clip loader when it has one
// (zelvor-info, tests), else loadImage; `request` is o.pictures, or the same
// with a list of its own (a sequence's later frames).
int loadClipImage(const ObjectReader& o, Image* image, const ImageRequest& request);
inline int loadClipImage(const ObjectReader& o, Image* image) { return loadClipImage(o, image, o.pictures); }

// ---- the other generations ----

// LWO3 surfaces and clips (FORM SURF, FORM CLIP at top level).
void readSurfaceForm(ObjectReader& o, ByteReader body);
void readSurfaceFormInto(ObjectReader& o, Surface& surface, ByteReader body);
int readClipForm(ObjectReader& o, ByteReader body);
// Clips an LWO3 file holds: its CLIP forms and the pictures its Image nodes
// hold inline.
int countLwo3Clips(ByteReader surfaceForm);
// A whole LWOB file after its header, and an LWOB surface for an outline.
int readLwob(ObjectReader& o, ByteReader r);
void outlineLwob(ObjectReader& o, ByteReader r, ObjectOutline* outline);
// Replaces the subpatch cage by its Catmull-Clark refinement (subdivision.cpp).
int subdivideCage(ObjectReader& o);

}  // namespace lwo
