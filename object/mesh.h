// Mesh records: one Mesh per object or null object of a scene, with the
// geometry read from its LWO2 file, the arrays preparation derives for
// drawing, and the per-frame values of its item. Stored z is the file's z
// negated. Arrays are tracked blocks owned by the mesh; every point index in
// `triangles` is below `pointCount` and every polygon index below
// `polygonCount` once readObject has returned.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/render_settings.h"
#include "base/report.h"
#include "base/text.h"
#include "data/files.h"
#include "image/image.h"
#include "object/envelope.h"
#include "object/load_context.h"
#include "object/surface_layers.h"

constexpr int kMaxMorphMaps = 64;
constexpr int kMaxUvSlots = 32;

enum Projection : int {
    kProjectionNone = 0,
    kProjectionPlanar = 1,
    kProjectionCylindrical = 2,
    kProjectionSpherical = 3,
    kProjectionCubic = 4,
    kProjectionFront = 5,
    kProjectionUv = 6,
};

// An item's placement for one frame. Lengths are multiplied by the scene's
// unitScale, angles in degrees, z negated.
struct ItemTransform {
    float position[3];
    float pitch;
    float heading;
    float bank;
    float scale[3];
    float pivotOffset[3];
};

struct UvEntry {
    int32_t point;
    int32_t polygon;
    float u;
    float v;
};

struct MorphMap {
    Text192 name;
    float weight;
    float* deltas;   // 3 x pointCount
    float* normals;  // 3 x pointCount, when the mesh needs normals
};

// A UV slot of the mesh holds one TXUV map of the file (pointUvs, vmadEntries).
// A surface drawn from an expanded vertex set owns a UvMap of its own
// (Surface::uvMap), holding positions, uvs and normals for that surface only.
struct UvMap {
    Text192 name;
    int pointCount;  // mesh points at the head of the expanded set
    int vertexCount;
    float* positions;   // 3 x vertexCount
    UvEntry* pointUvs;  // pointCount entries
    int vmadCount;
    UvEntry* vmadEntries;
    int uvCount;
    float* uvs;      // 2 x vertexCount
    float* normals;  // 3 x vertexCount: each vertex's point normal, for lit surfaces
};

struct Polygon {
    int32_t surface;
    int32_t firstTriangle;
    int32_t triangleCount;
};

struct Triangle {
    int32_t polygon;
    int32_t a, b, c;
    float normal[3];
};

// Shading values of a surface beyond its colour, as the file gives them; only
// the LightWave look uses them. A file without DIFF or GLOS gets LightWave's
// own defaults (diffuse 1, glossiness 0.4), marked by the *Given flags.
struct SurfaceShading {
    float smoothingAngle;  // radians, from SMAN
    float diffuse;
    float luminosity;
    float specular;
    float glossiness;
    int diffuseGiven;
    int glossinessGiven;
    // How much of what lies behind shows through (the TRAN level, 0 opaque;
    // any level above 0 also sets Surface::transparent, and exports turn it
    // into the surface's alpha), and how far the surface adds its colour to
    // it instead of covering it (ADTR, or LWOB's additive flag as 1).
    float transparency;
    float additive;
    const Envelope* transparencyEnvelope;  // one of the mesh's envelopes, or null: the value stands
};

// The vertices a surface is drawn from in the LightWave look: one per group of
// the surface's corners that share a point, texture coordinates and normal.
// Each vertex's normal is the average of the polygon normals listed for it in
// `faces`, so a deformed shape gets its normals back from its polygons.
struct LitVertices {
    int vertexCount;
    int32_t* point;      // vertexCount: the mesh point a vertex sits on
    float* positions;    // 3 x vertexCount
    float* normals;      // 3 x vertexCount, unit length (zero for degenerate faces)
    float* uvs;          // 2 x vertexCount, null for an untextured surface
    uint32_t* indices;   // 3 x the surface's triangleCount, in its triangle order
    int32_t* faceStart;  // vertexCount + 1 offsets into `faces`
    int32_t* faces;      // polygon indices
    // Vertex colours (VCOL): each vertex's colour in the map, and the RGBA
    // colours drawn from it (the surface's colour times the map's colour
    // mixed with white by the intensity: at 0 the surface is as without a
    // map, at 1 the map's colour multiplies it whole), both null for a
    // surface without a vertex colour map.
    float* vertexColors;  // 3 x vertexCount
    float* colors;        // 4 x vertexCount
};

struct Surface {
    Text192 name;
    uint8_t color[3];
    int projection;
    int axis;
    int smoothing;
    int doubleSided;
    int textured;
    int transparent;
    int reflection;
    Image* image;
    Image* reflectionImage;
    int triangleCount;
    uint32_t* indices;  // 3 x triangleCount
    int planarUvCount;
    float* planarUvs;  // 2 x pointCount
    Text192 uvMapName;
    UvMap* uvMap;  // the surface's own expanded vertex set (owned), or null
    float textureSize[3];
    float textureCenter[3];
    SurfaceShading shading;
    LitVertices* lit;  // LightWave look only (owned), else null
    // Texture layers of every channel, envelopes of the values above and the
    // vertex colour map (owned); null for a surface with none of them. The
    // LightWave look draws them; the original look keeps `image`.
    SurfaceLayers* layers;
    // The LightWave look's values at the frame drawn: the values above with
    // their envelopes evaluated, and the colour under the layers (0..1).
    float frameColor[3];
};

// An ENVL chunk of the object: its index in the file, the TYPE it gives
// (type and component, which say which component of a vector it moves), and
// its keys (owned by the record).
struct MeshEnvelope {
    uint32_t index;
    int type;
    int component;
    Envelope envelope;
};

// A vertex colour map (VMAP RGB or RGBA): one colour per point, white for
// points the map does not list (LightWave's colour where a map is silent).
struct VertexColorMap {
    Text192 name;
    int components;  // 3 or 4
    float* colors;   // 4 x pointCount (RGBA, alpha 1 for RGB maps)
};

// What drawing keeps for a mesh beyond its arrays (its buffers on the graphics
// side), made at its first draw. freeMesh hands it back through the record's
// own release call, so objects need not know how they are drawn.
struct MeshDrawData {
    void (*release)(MeshDrawData* data);
};

constexpr int kMaxVertexColorMaps = 8;
constexpr int kMaxSequenceFrames = 1000;

// An image sequence clip (ISEQ): frame n of the sequence is the file prefix
// + n zero-padded to `digits` + suffix, for n from `start` to `end`. The
// clip record itself holds the first frame and is listed like a still; the
// other frames are read at load into a list of their own, and uploaded when
// first shown. The LightWave look shows at scene frame F the sequence
// frame F + offset, held at the first and last frame outside the range, or
// wrapped round it when the clip loops.
struct ClipSequence {
    Image* clip;
    Text192 prefix;
    Text192 suffix;
    int digits;
    int flags;  // bit 0 loop, bit 1 interlace
    int offset;
    int start;
    int end;
    int frameCount;         // frames read: end - start + 1, at most kMaxSequenceFrames
    Image* frames;          // frameCount records; frames[0] stands for the clip
    ImageList list;         // the frames after the first, decoded, not uploaded
    uint32_t firstTexture;  // the clip's own texture, once drawing took it over
    int shown;              // frame shown last, -1 before any
};

struct Mesh {
    Text192 path;
    int pointCount;
    float* points;
    float* basePoints;
    int morphCount;
    MorphMap morphs[kMaxMorphMaps];
    int uvMapCount;
    UvMap uvMaps[kMaxUvSlots];
    int needsNormals;
    int normalCount;
    float* normals;
    float* baseNormals;
    int surfaceCount;
    Surface* surfaces;
    int clipCount;
    Image* clips;
    int polygonCount;
    Polygon* polygons;
    int triangleCount;
    Triangle* triangles;
    ItemTransform transform;
    int cullBackFaces;
    int isMorphTarget;
    int isNull;
    float unitScale;
    float phase;
    float opacity;
    int surfaceChunkCount;
    int clipChunkCount;
    // LightWave look only: outward unit normal of every polygon of the shape
    // the lit vertices were last built from, and whether that shape was a
    // deformed one.
    float* polygonNormals;  // 3 x polygonCount
    int litShapeDeformed;
    // The layer the scene asks for (LoadObjectLayer's number, 1 first; 0 when
    // not given). The LightWave look and --keep-going read one layer of
    // several; the reader then sets layerPicked and the layer's pivot (file
    // axes and units).
    int layer;
    int layerPicked;
    float layerPivot[3];
    MeshDrawData* drawData;  // owned, or null until drawn
    // ENVL chunks, for the envelopes surfaces and layers borrow.
    int envelopeCount;
    MeshEnvelope* envelopes;
    // Vertex colour maps the surfaces name (VCOL), in file order.
    int vertexColorMapCount;
    VertexColorMap vertexColorMaps[kMaxVertexColorMaps];
    // Image sequence clips, read in the LightWave look only.
    int sequenceCount;
    ClipSequence* sequences;
};

int freeMesh(Mesh* mesh);
// Reads an object file's bytes into `mesh` (its `layer` set first when the
// scene names one); its pictures load through `context`.
int readObject(Mesh* mesh, FileBuffer* file, const LoadContext& context,
               const ObjectRequest& request = ObjectRequest());
// Loads the object file at `path` through `context` and prepares it for the
// look the context names, its lengths scaled by `scale`: what a scene does
// for each object line. kErrObjectUnreadable ("Error while loading ... !")
// when the file cannot be read, else the reader's or preparation's status.
int loadObject(Mesh* mesh, const char* path, float scale, const LoadContext& context,
               const ObjectRequest& request = ObjectRequest());
int prepareMesh(Mesh* mesh, const RenderSettings& render, Report* report = nullptr);

// What an object file holds at a glance, read without loading it: its
// generation, its layers, its subpatch polygons (whether or not they would be
// drawn) and what its surfaces hold that neither look shows ("Skin: Sheen",
// "Skin: BUMP texture"). For reports on objects that may not load.
struct ObjectLayer {
    int number = 0;  // as the file numbers it (LoadObjectLayer counts from 1, this from 0)
    std::string name;
    int parent = -1;  // the parent layer's number, -1 for none
    float pivot[3] = {0, 0, 0};
};
// A clip as the file gives it: a still picture, or a sequence of numbered
// frames (prefix + frame number padded to `digits` + suffix).
struct ClipOutline {
    uint32_t index = 0;
    std::string still;
    bool sequence = false;
    std::string prefix, suffix;
    int digits = 0, flags = 0, offset = 0, start = 0, end = 0;
};
struct ObjectOutline {
    std::string format;  // "LWOB", "LWO2" or "LWO3"; empty when the file is not an object this player reads
    std::vector<ObjectLayer> layers;
    int subpatchPolygons = 0;
    std::vector<std::string> skippedProperties;
    std::vector<ClipOutline> clips;
};
// kErrNotLwo2 (the outline empty) for a file that is no object it reads.
int outlineObject(const FileBuffer* file, ObjectOutline* outline);
void generateTextureCoordinates(Mesh* mesh, int surfaceIndex);
// LightWave-look preparation, run by prepareMesh when the settings ask for lit
// surfaces: normals turned out of the visible side and every surface's lit
// vertices. refreshLitSurfaces follows a deformation of `points`.
int prepareLitSurfaces(Mesh* mesh);
// The LightWave look's texture layers stacked into one picture per surface
// that needs one (object/layer_composite.cpp), listed in `list` (the load's
// picture list; without one nothing is made); and the vertex colours of lit
// surfaces.
int compositeLayers(Mesh* mesh, ImageList* list);
int prepareVertexColors(Mesh* mesh);
// The frame of `sequence` (0 its first) shown at scene frame `sceneFrame`.
int sequenceFrameAt(const ClipSequence& sequence, int sceneFrame);
// The file name of frame `k` (0 the first).
std::string sequenceFrameName(const ClipSequence& sequence, int k);
void refreshLitSurfaces(Mesh* mesh);
void releaseLitSurfaces(Mesh* mesh);

// Per-frame deformation
void setMorphWeight(Mesh* mesh, const char* name, float weight);
int blendMorphTarget(Mesh* mesh, const Mesh* target, float amount);
int setMeshOpacity(Mesh* mesh, float opacity);
void applyMorphs(Mesh* mesh);
