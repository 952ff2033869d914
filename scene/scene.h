// Scene records: everything kept of one LWS file. Values read from the file
// keep its units and axes (radians); evaluated values are scaled by unitScale,
// in degrees, with z negated where a record says so. Every index stored here
// (parentIndex, morphTarget, channel numbers) is checked by the loader, so a
// loaded scene never names an item, mesh or channel it does not have, and
// every parent chain ends within kMaxAncestors links.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/files.h"
#include "object/mesh.h"

constexpr int kMaxSceneItems = 300;
constexpr int kMaxSceneMeshes = 300;
constexpr int kMaxMorphForms = 64;
constexpr int kMaxLights = 8;
constexpr int kMaxAncestors = 200;
constexpr int kMaxChannels = 10;  // channel numbers 0..9 are read; more are never filled
constexpr float kRadiansToDegrees = 57.2957763671875f;

enum ItemKind : int { kItemObject = 1, kItemLight = 2, kItemCamera = 3 };
// LightType 0, 1 and 2 of a file are distant, point and spot; 3 and 4 linear
// and area, which only the LightWave look draws.
enum LightType : int {
    kLightNone = 0,
    kLightPoint = 1,
    kLightSpot = 2,
    kLightDistant = 3,
    kLightLinear = 4,
    kLightArea = 5,
};

struct MorphForm {
    Text192 name;  // group, full stop, form name
    Envelope* weightEnvelope;
};

struct Light {
    int glLight;
    Text192 name;
    int type;
    int enabled;
    float color[3];
    float heading, pitch, bank;
    float position[3];
    float intensity;
    Envelope* intensityEnvelope;
    // Read for the LightWave look only: the spot cone and its soft edge in
    // degrees from the axis, the falloff type (0 off, 1 linear, 2 inverse
    // distance, 3 inverse distance squared) and its range in file units.
    float coneAngle;
    Envelope* coneEnvelope;
    float edgeAngle;
    Envelope* edgeEnvelope;
    int falloffType;
    float range;
    Envelope* rangeEnvelope;
};

struct Camera {
    Text192 name;
    float pitch, heading, bank;
    float position[3];
};

struct SceneItem {
    int kind;
    Mesh* mesh;
    Light* light;
    Camera* camera;
    int parentIndex;  // 0 none, n: items[n - 1]
    int parentKind;   // kind digit of the ParentItem id, resolved at load's end
    Envelope* morphEnvelope;
    int morphTarget;  // 0 none, n: meshes[n - 1]
    float morphAmount;
    int morphFormCount;
    MorphForm morphForms[kMaxMorphForms];
    int hasDissolve;
    Envelope* dissolveEnvelope;
    float dissolve;
    int channelCount;    // at most kMaxChannels
    Envelope* channels;  // channelCount records
    float pivot[3];
    SceneItem* next;
};

// The backdrop and the fog as the file gives them; only the LightWave look
// draws them. Colours run 0..1 (LightWave 5 files' 0..255 are converted on
// reading). A zero-filled record is a solid backdrop and no fog.
struct SceneBackdrop {
    int gradient;  // SolidBackdrop 0: the sky gradient instead of backdropColor
    float zenith[3];
    float sky[3];
    float ground[3];
    float nadir[3];
    float skySqueeze;  // larger squeezes each half's blend towards the horizon
    float groundSqueeze;
};

struct SceneFog {
    int type;  // 0 off, 1 linear, 2 nonlinear 1, 3 nonlinear 2, 4 realistic
    float minDistance;
    float maxDistance;
    float minAmount;
    float maxAmount;
    Envelope* minDistanceEnvelope;
    Envelope* maxDistanceEnvelope;
    Envelope* minAmountEnvelope;
    Envelope* maxAmountEnvelope;
    float color[3];
    int fromBackdrop;  // BackdropFog 1: the fog takes the backdrop's colour
};

// LightWave's own squeeze when a scene names none.
constexpr float kDefaultSqueeze = 2.0f;

struct ParentChain {
    ItemTransform entries[kMaxAncestors];
    int count;
};

struct Scene {
    Text192 path;
    float previewFirstFrame;
    float previewLastFrame;
    float previewFrameStep;
    float framesPerSecond;
    float gridSize;
    float unitScale;
    float backdropColor[3];
    float ambientIntensity;
    float ambientColor[3];
    float progress;
    SceneItem* objectList;
    SceneItem* lightList;
    SceneItem* cameraList;
    uint32_t startTick;
    uint32_t endTick;
    int meshCount;
    Mesh* meshes[kMaxSceneMeshes];
    int itemCount;
    SceneItem* items[kMaxSceneItems];
    Envelope* zoomEnvelope;
    float zoomFactor;
    int frameWidth;
    int frameHeight;
    int viewportWidth;
    int viewportHeight;
    float phase;
    int linesMode;
    int triangleCount;
    int hasPrecalc;
    FileBuffer precalcFile;
    // Where the scene file was found on the disk (empty from an archive): its
    // objects, pictures and precalculation file are looked up beside it.
    DiskPath foundAt;
    // The light a scene without any is lit by (LightWave's default light),
    // then the whole of lightList; not one of `items`, which the file numbers.
    SceneItem* defaultLight;
    SceneBackdrop backdrop;
    SceneFog fog;
};

// Records
SceneItem* addItem(Scene* scene, int kind);
int freeScene(Scene* scene);

// LWS parser. Loads the scene at `path` and every object it names through
// `context` (data/files.h, object/load_context.h): its files, codecs and
// picture list, its report and progress, the look and --keep-going. Nothing
// else is touched, so scenes loaded through different contexts may load on
// different threads at once. kOk, kErrSceneUnreadable when the file cannot be
// read, or the kErrScene... status of the refusal (the report's refusing line
// names the line of the file).
int loadScene(Scene* scene, const char* path, const LoadContext& context);
// What a scene file asks for, read the way loadScene reads it but without
// loading anything: the LWSC version (0 when the header names none), the
// dialect it is read in, the object file of every LoadObjectLayer line (and
// LoadObject line in versions 1 and 2) in order (empty for a line loadScene
// would refuse), the keywords loadScene skips without effect (each once, in
// file order; lines inside blocks and plug-in settings are not keywords), and
// whether it has a light of its own, and what it asks of the backdrop and fog
// (FogType's value, 0 without fog; SolidBackdrop 0 asks for the gradient).
// For reports on scenes that may not load.
struct SceneOutline {
    int version = 0;
    std::string dialect;
    std::vector<std::string> objects;
    // The layer each of them names, from 1 (a LoadObject line names 1).
    std::vector<int> objectLayers;
    std::vector<std::string> skippedKeywords;
    bool hasLight = false;
};
int outlineScene(const FileBuffer* file, SceneOutline* outline);
// The LightWave generation whose dialect a scene of `version` is read in:
// "LightWave 5" (1), "LightWave 5.6" (2), "LightWave 6" (3, and files without
// a header), "LightWave 9" (4 and later, with item ids).
const char* sceneDialect(int version);

// The camera of a scene that has none (--keep-going): on -z, looking along
// +z at the centre of what the first frame draws, far enough back to see it
// all. Appended as the last item; kErrSceneTooManyItems when the item table is full.
// `fromPivots`: children placed from their parents' pivot points, as the look
// that will draw the scene places them (RenderSettings::childrenFromPivots).
int addDefaultCamera(Scene* scene, bool fromPivots = false);
// The light of a scene that has none: the distant light a new LightWave scene
// starts with (white, 100 %, heading 45 degrees, pitch 35 degrees), named
// "Default". It becomes the scene's defaultLight and its whole lightList.
int addDefaultLight(Scene* scene);

// Motion and envelopes
float evaluateEnvelope(const Envelope* envelope, float time);
// The LightWave look's surface values at `time` (seconds): every envelope
// the mesh's surfaces name, evaluated (scene/surface_frame.cpp).
int evaluateSurfaceFrame(Mesh* mesh, float time);
// Gives `envelope` one key holding `value` at every time; false when memory
// runs out.
bool setConstantEnvelope(Envelope* envelope, float value);
// The same value found by the plain search from the first key on every call;
// the reference evaluateEnvelope must agree with (tests, benchmark).
float evaluateEnvelopeLinear(const Envelope* envelope, float time);
// Channel `index` of an item, an envelope without keys when the item lacks it.
float evaluateChannel(const SceneItem* item, int index, float time);
void evaluateItemTransform(ItemTransform* transform, const SceneItem* item, float scale, float time);
float sceneTime(const Scene* scene);
// How long the player plays a scene, in ms: its preview span at its frame
// rate and step; 0 when they give no positive finite time (such a scene
// shows its first frame and moves on).
uint32_t scenePlayingTime(const Scene* scene);

// Precalculation files
Text192 precalcFileName(const char* scenePath);
// Loads the file from `files` (nullptr: the disk), looking it up beside the
// scene's own when it is not where its name says.
int findPrecalc(Scene* scene, const char* name, FileSource* files, Report* report = nullptr);
// A reader of one moment's flags: the bit stream positioned at the record of
// `progress` (0 to 1 through the scene), most significant bit first.
struct PrecalcStream {
    const uint8_t* bytes = nullptr;
    uint64_t bitCount = 0;  // 8 x the file's size
    uint64_t position = 0;  // the next bit to read
};
PrecalcStream precalcStream(const FileBuffer* file, float progress);
// The next `n` bits (at most 32); bits past the end read 0.
uint32_t readBits(PrecalcStream* stream, int n);
