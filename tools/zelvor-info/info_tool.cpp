// Reports are gathered with the player's own loaders and lookups, from the
// records the loaders return: every reason a report gives is the line the
// player would log. A scene is looked at twice: each object it names is
// loaded on its own (so every missing object and picture shows, not only the
// first that would stop the scene), then the whole scene is loaded as the
// player loads it, for its items and its verdict.
#include "tools/zelvor-info/info_tool.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "data/dat1.h"
#include "data/disk_path.h"
#include "data/files.h"
#include "data/pak.h"
#include "image/image.h"
#include "object/load_context.h"
#include "object/mesh.h"
#include "render/gltf_limits.h"
#include "scene/scene.h"

namespace {

// Printed whole by -h or --help, after which parseOptions returns 1 and infoToolRun exits with
// kInfoExitOk without reading any file.
const char kUsage[] =
    "usage: zelvor-info [options] FILE ...\n"
    "  FILE ...         scenes (.lws), objects (.lwo) or DAT1 archives to report on\n"
    "  --archive FILE   look scenes and objects up in this archive, as the player does\n"
    "                   (default: loose files, as the player does with scenes named)\n"
    "  --content DIR    LightWave content directory (Scenes/, Objects/, Images/) for loose files\n"
    "                   (default: above a scene's folder called Scenes, else the scene's folder)\n"
    "  --keep-going     load scenes as 'zelvor --keep-going' does, so every item is listed\n"
    "  --json           print the report as one JSON document\n"
    "  -h, --help, --version\n"
    "exit status: 0 everything found, 1 something missing or refused, 2 usage mistake\n";

// Writes one line prefixed with the tool name to stderr and returns kInfoExitUsage, which
// parseOptions passes up and infoToolRun returns as the exit status.
int usageError(const std::string& problem) {
    fprintf(stderr, "zelvor-info: %s\nTry 'zelvor-info --help'.\n", problem.c_str());
    return kInfoExitUsage;
}

// ---- the report ------------------------------------------------------------

enum class PictureState { kFound, kMissing, kUnread };

// One picture an object named: the path as the image loader left it after loading, and the state
// recordPicture judged from that load.
struct PictureInfo {
    std::string path;
    PictureState state;
};

struct LayerInfo {
    int number;
    std::string name;
};

// One texture layer as a report shows it.
struct TextureLayerInfo {
    // `picture` is empty when the layer holds no image; `projection` is empty for layers that are
    // not image layers and carries an axis letter for axis-bound projections, such as "planar y".
    std::string kind, picture, blend, projection, uvMap, server;
    // A fraction: layerText prints it times 100, so 0.25 shows as "25%".
    double opacity = 1;
    // `drawn` also holds for bump layers drawn per pixel, so a bump layer never shows "not drawn"
    // when it is drawn that way.
    bool enabled = true, negative = false, drawn = false, opacityEnvelope = false, placementEnvelope = false;
    bool perPixel = false;  // drawn only where the look is drawn per pixel (bump)
};

// What a surface holds beyond its colour: layers per channel, the values that
// move, the vertex colour map.
struct SurfaceDetail {
    std::string name;
    // Only channels holding at least one layer, in channel order, each under the name channelName
    // gives it.
    std::vector<std::pair<std::string, std::vector<TextureLayerInfo>>> channels;
    // Names of the surface values that have an envelope, in the fixed order describeSurface checks
    // them.
    std::vector<std::string> envelopes;
    std::string vertexColorMap;
    // A fraction, printed times 100 as a percentage.
    double vertexColorIntensity = 0;
};

// One object file as inspected: outlineInto fills what the file shows at a glance, describeMesh
// what a successful load holds, and describeScene the placement fields.
struct ObjectInfo {
    std::string path;
    // True only when the loader returned 0 and no picture it asked for was missing; pictures that
    // were not read do not count against it.
    bool loaded = false;
    std::string generation;  // LWOB, LWO2 or LWO3; empty for a file that is none
    int subpatchPolygons = 0;
    std::vector<std::string> skipped;  // surface properties neither look shows
    // These stay 0 unless the mesh loaded, and printObjectText shows the counts line only when
    // points is above 0.
    int points = 0, polygons = 0, triangles = 0;
    // Every surface of the mesh by name, while surfaceDetails holds only the surfaces that carry
    // layers.
    std::vector<std::string> surfaces;
    std::vector<SurfaceDetail> surfaceDetails;
    std::vector<LayerInfo> layers;
    std::vector<ClipOutline> clips;
    std::vector<std::string> morphMaps;
    // Filled by recordPicture through the clip loader, in the order the loader asks, with repeats
    // kept.
    std::vector<PictureInfo> pictures;
    std::vector<std::string> problems;
    // Known only from a loaded scene.
    bool placed = false;
    // `parent` is the parent item's name; `morphTarget` is the path of the mesh the item morphs
    // into.
    std::string parent, morphTarget;
    std::vector<std::string> morphForms;
};

// A null, light or camera of a loaded scene; `type` is filled for lights only.
struct ItemInfo {
    std::string name, type, parent;
};

// One DAT1 entry: `size` is the unpacked length, `packed` the stored length, or -1 when it is not
// known.
struct Entry {
    std::string name, method;
    long long size = 0, packed = -1;
};

struct FileReport {
    // The name as given on the command line; loadScene and precalcFileName are also given this
    // name.
    std::string file;
    // Decides which of the fields below are filled and which of them printText and jsonReport
    // write.
    std::string kind;  // "scene", "object", "archive", "unknown"
    // True for an archive and for any file the player's lookup opened, whatever it turned out to
    // hold.
    bool found = false;
    // Scene.
    bool sceneLoaded = false;
    // Why and where the player refuses the scene: the line of the file
    // (0 when the refusal names none) and what went wrong.
    int refusalLine = 0;
    // The statusText of the refusal's status; empty when the loaders reported none.
    std::string refusal;
    int version = 0;
    std::string dialect;
    // The scene's keywords its outline lists as skipped.
    std::vector<std::string> skippedKeywords;
    bool defaultLight = false;  // the scene has no light: LightWave's default one lights it
    // The preview frame range and its step, with the scene's frame rate.
    float first = 0, last = 0, step = 0, fps = 0;
    // Playing time in seconds: scenePlayingTime divided by 1000, so 2500 becomes 2.5.
    double seconds = 0;
    int frameWidth = 0, frameHeight = 0;
    int triangles = 0;
    // For a scene, one entry per object its outline names, in that order and repeats included; for
    // an object file, exactly one.
    std::vector<ObjectInfo> objects;
    // Filled from the loaded scene only, so a scene that stops early lists just the items read
    // before the stop.
    std::vector<ItemInfo> nulls, lights, cameras;
    std::string precalc;
    // Taken from the scene's hasPrecalc once findPrecalc has looked for the file named in
    // `precalc`.
    bool precalcFound = false;
    // What an export to glTF could not hold (zelvor-export lists the same).
    std::vector<std::string> gltfLacks;
    // Archive.
    std::vector<Entry> entries;
    std::vector<std::string> problems;  // the player's lines, each once
    std::vector<std::string> warnings;
};

// A linear search keeps the first occurrence and the order of arrival; a line seen before is
// dropped.
void addOnce(std::vector<std::string>& list, const std::string& line) {
    if (std::find(list.begin(), list.end(), line) == list.end()) list.push_back(line);
}

// ---- what the loaders said ------------------------------------------------------

// A load's errors as problems and its warnings, each once; notes ("Found ...
// as ...") are not problems.
void takeReport(const Report& report, std::vector<std::string>& problems,
                std::vector<std::string>* warnings) {
    // Notes and any other kind are dropped; warnings are dropped too when no warning list is
    // given.
    for (const ReportLine& line : report.lines) {
        if (line.kind == ReportKind::kError)
            addOnce(problems, line.text.c_str());
        else if (line.kind == ReportKind::kWarning && warnings)
            addOnce(*warnings, line.text.c_str());
    }
}

// ---- pictures ------------------------------------------------------------------

// Every picture an object names is loaded and listed, found or not: the
// object's clip loader for one inspection.
int recordPicture(void* user, Image* image, const ImageRequest& request) {
    // `user` is the picture list inspectObject registered with the clip loader.
    auto* pictures = static_cast<std::vector<PictureInfo>*>(user);
    int status = loadImage(image, request);
    // An image that shares another image's pixels counts as decoded, just like one holding its
    // own.
    bool decoded = image->pixels || image->sharedFrom;
    // A failed load is missing; a load that succeeded without pixels is the state pictureStateName
    // prints as "not read".
    PictureState state = status != kOk ? PictureState::kMissing
                         : decoded     ? PictureState::kFound
                                       : PictureState::kUnread;
    // The path is read after loadImage, so the list shows the path the loader used.
    pictures->push_back({image->path.c_str(), state});
    return kOk;  // report every picture instead of stopping at a missing one
}

// What every inspection loads with: the player's codecs, the archive or the
// disk with the user's content directory, and --keep-going.
struct Inspector {
    // Shared by every inspection of the run: codecs, the opened archive, and the files with the
    // content directory applyLoadingOptions set.
    LoadSession session;
    bool keepGoing = false;
    // A context for one load, its pictures in a list of their own.
    LoadContext context(ImageList* images, Report* report) {
        // Starts from the session's context and then swaps in the caller's picture list, so each
        // load's pictures can be dropped on their own.
        LoadContext c = session.context(report);
        c.images = images;
        c.keepGoing = keepGoing;
        return c;
    }
};

// Words for the text report; jsonObject writes its own shorter names.
const char* pictureStateName(PictureState state) {
    switch (state) {
        case PictureState::kFound:
            return "found";
        case PictureState::kMissing:
            return "missing";
        case PictureState::kUnread:
            return "not read (no Targa, JPEG or PNG name)";
    }
    // Reached only for a value outside the three states.
    return "";
}

// ---- objects -----------------------------------------------------------------------

// What the object reader finds in a file at a glance: its generation, layers,
// subpatch polygons and the surface properties it skips.
void outlineInto(const FileBuffer& file, ObjectInfo& info) {
    // When the outline fails nothing is written, so `generation` stays empty and the text report
    // prints no generation line.
    ObjectOutline outline;
    if (outlineObject(&file, &outline) != kOk) return;
    info.generation = outline.format;
    info.subpatchPolygons = outline.subpatchPolygons;
    info.skipped = outline.skippedProperties;
    for (const ObjectLayer& layer : outline.layers) info.layers.push_back({layer.number, layer.name});
    info.clips = outline.clips;
}

const char* projectionName(int projection) {
    // Indexed by the projection value itself, so the names must follow the projection constants
    // from none up to kProjectionUv; any value outside that range reads as "none".
    static const char* const kNames[] = {"none",  "planar", "cylindrical", "spherical",
                                         "cubic", "front",  "UV"};
    return projection >= 0 && projection <= kProjectionUv ? kNames[projection] : "none";
}

TextureLayerInfo describeLayer(const TextureLayer& l) {
    // Turns a loaded layer into report text and flags, keeping no pointers into the mesh, which is
    // freed after.
    TextureLayerInfo info;
    info.kind = layerKindName(l.kind);
    info.picture = l.image ? l.image->path.c_str() : "";
    info.blend = blendName(l.blend);
    info.projection = l.kind == kLayerImage ? projectionName(l.projection) : "";
    // Projections other than UV and none carry an axis, added as a letter: axis 1 on a cylindrical
    // projection gives "cylindrical y"; the axis is taken modulo 3.
    if (l.kind == kLayerImage && l.projection != kProjectionUv && l.projection != kProjectionNone)
        info.projection += std::string(" ") + "xyz"[l.axis % 3];
    info.uvMap = l.uvMapName.c_str();
    info.server = l.server.c_str();
    info.opacity = l.opacity;
    info.enabled = l.enabled != 0;
    info.negative = l.negative != 0;
    // Bump layers drawn per pixel are flagged on their own, and `drawn` below includes them.
    info.perPixel = bumpLayerDrawn(l);
    info.drawn = layerDrawn(l) || info.perPixel;
    info.opacityEnvelope = l.opacityEnvelope != nullptr;
    // Any one of centre, size or rotation having an envelope marks the placement as enveloped.
    info.placementEnvelope = l.centerEnvelope || l.sizeEnvelope || l.rotationEnvelope;
    return info;
}

SurfaceDetail describeSurface(const Surface& s) {
    // Only called for surfaces whose layers are set, which describeMesh checks before calling.
    SurfaceDetail d;
    d.name = s.name.c_str();
    const SurfaceLayers* x = s.layers;
    for (int c = 0; c < kSurfaceChannels; ++c) {
        const TextureLayer* first;
        // channelLayers gives the count and a pointer to the first layer; channels with no layers
        // are left out of the report.
        int n = channelLayers(x, c, &first);
        if (!n) continue;
        std::vector<TextureLayerInfo> layers;
        for (int i = 0; i < n; ++i) layers.push_back(describeLayer(first[i]));
        d.channels.emplace_back(channelName(c), layers);
    }
    const SurfaceEnvelopes& e = x->envelopes;
    // Colour counts as moving when any one of its three components has an envelope.
    const std::pair<const char*, bool> moving[] = {
        {"colour", e.color[0] || e.color[1] || e.color[2]},
        {"diffuse", e.diffuse != nullptr},
        {"luminosity", e.luminosity != nullptr},
        {"specular", e.specular != nullptr},
        {"glossiness", e.glossiness != nullptr},
        {"transparency", e.transparency != nullptr},
        {"vertex colour intensity", x->vertexColorEnvelope != nullptr}};
    for (const auto& m : moving)
        if (m.second) d.envelopes.push_back(m.first);
    // An empty map name keeps the vertex colour line out of the text report.
    d.vertexColorMap = x->vertexColorMap.c_str();
    d.vertexColorIntensity = x->vertexColorIntensity;
    return d;
}

// Called only after loadObject returned kOk, so the mesh counts and arrays are filled.
void describeMesh(const Mesh& mesh, ObjectInfo& info) {
    info.points = mesh.pointCount;
    info.polygons = mesh.polygonCount;
    info.triangles = mesh.triangleCount;
    // Two passes so `surfaces` names every surface while surfaceDetails takes only the layered
    // ones.
    for (int i = 0; i < mesh.surfaceCount; ++i) info.surfaces.emplace_back(mesh.surfaces[i].name.c_str());
    for (int i = 0; i < mesh.surfaceCount; ++i)
        if (mesh.surfaces[i].layers) info.surfaceDetails.push_back(describeSurface(mesh.surfaces[i]));
    for (int i = 0; i < mesh.morphCount; ++i) info.morphMaps.emplace_back(mesh.morphs[i].name.c_str());
}

// Loads one object as the player does, every picture it names included;
// `sceneFile` is the disk file of the scene that names it, if any, and
// `layer` the layer that scene names (0: none).
ObjectInfo inspectObject(Inspector& inspector, const std::string& path, float scale, const char* sceneFile,
                         int layer = 0) {
    // Reads the file twice: once for its outline, then again through loadObject for the mesh and
    // every picture it names.
    ObjectInfo info;
    info.path = path;
    Report report;
    ImageList images;
    LoadContext context = inspector.context(&images, &report);
    // Every picture the object asks for goes through recordPicture into info.pictures instead of
    // stopping the load at a missing one.
    context.clipLoader = ClipLoader{recordPicture, &info.pictures};
    // Zero-initialised so freeFileBuffer can run whether or not loadFile filled it.
    FileBuffer file{};
    Report lookup;  // the object is loaded again below, which says the same
    // Looked up as an object, beside the scene file when one is given; the outline is read only
    // when the lookup succeeds.
    if (loadFile(&file, path.c_str(), context.files, LoadHint{kContentObject, sceneFile, nullptr}, &lookup) ==
        kOk)
        outlineInto(file, info);
    freeFileBuffer(&file);
    std::unique_ptr<Mesh> mesh(new Mesh());
    // The layer the scene names; 0 loads without one.
    mesh->layer = layer;
    ObjectRequest request;
    request.sceneFile = sceneFile;
    int status = loadObject(mesh.get(), path.c_str(), scale, context, request);
    // Only missing pictures count against the object; unread ones do not.
    bool picturesFound = std::none_of(info.pictures.begin(), info.pictures.end(),
                                      [](const PictureInfo& p) { return p.state == PictureState::kMissing; });
    info.loaded = status == 0 && picturesFound;
    // A mesh that loads but names a missing picture is still described in full, while `loaded`
    // reports it as not loaded.
    if (status == kOk) describeMesh(*mesh, info);
    freeMesh(mesh.get());
    // The images are dropped after the mesh is freed, since the mesh's layers point at them.
    dropImages(&images);
    // Only the errors are kept; an object's warnings are not reported.
    takeReport(report, info.problems, nullptr);
    // Whenever the object counts as not loaded but no error line was taken, a line in the player's
    // wording stands in, so every failed object carries a problem.
    if (!info.loaded && info.problems.empty()) info.problems.push_back("Error : can not load " + path + " !");
    return info;
}

// ---- scenes --------------------------------------------------------------------------

std::string itemName(const SceneItem* item) {
    // Objects are named by their mesh path, lights and cameras by their own names; anything else,
    // or a null item, has no name.
    if (!item) return "";
    if (item->kind == kItemObject && item->mesh) return item->mesh->path.c_str();
    if (item->kind == kItemLight && item->light) return item->light->name.c_str();
    if (item->kind == kItemCamera && item->camera) return item->camera->name.c_str();
    return "";
}

std::string parentOf(const Scene& scene, const SceneItem* item) {
    // parentIndex counts items from 1, so 3 names items[2]; 0 or anything above itemCount means no
    // parent.
    if (item->parentIndex < 1 || item->parentIndex > scene.itemCount) return "";
    return itemName(scene.items[item->parentIndex - 1]);
}

const char* lightTypeName(int type) {
    // A type outside the five listed reads as "none".
    switch (type) {
        case kLightPoint:
            return "point";
        case kLightSpot:
            return "spot";
        case kLightDistant:
            return "distant";
        case kLightLinear:
            return "linear";
        case kLightArea:
            return "area";
    }
    return "none";
}

// Items, frames and the precalculation file of a scene loaded whole.
void describeScene(const Scene& scene, FileReport& report) {
    // Fills the frame and item fields from the scene as far as it was read, whether or not it
    // loaded whole.
    report.first = scene.previewFirstFrame;
    report.last = scene.previewLastFrame;
    report.step = scene.previewFrameStep;
    report.fps = scene.framesPerSecond;
    report.seconds = scenePlayingTime(&scene) / 1000.0;
    report.frameWidth = scene.frameWidth;
    report.frameHeight = scene.frameHeight;
    report.triangles = scene.triangleCount;
    // Pairs the n-th object item that is not a null with the n-th entry of report.objects, built
    // from the outline; object items beyond that count are not recorded.
    size_t objectIndex = 0;
    for (int i = 0; i < scene.itemCount; ++i) {
        const SceneItem* item = scene.items[i];
        std::string parent = parentOf(scene, item);
        // A light item without its light record falls through to the checks below.
        if (item->kind == kItemLight && item->light) {
            report.lights.push_back({itemName(item), lightTypeName(item->light->type), parent});
        } else if (item->kind == kItemCamera) {
            report.cameras.push_back({itemName(item), "", parent});
        } else if (item->kind == kItemObject && item->mesh && item->mesh->isNull) {
            report.nulls.push_back({itemName(item), "", parent});
        } else if (item->kind == kItemObject && objectIndex < report.objects.size()) {
            ObjectInfo& info = report.objects[objectIndex++];
            info.placed = true;
            info.parent = parent;
            // morphTarget counts meshes from 1; 0 or a value above meshCount leaves the target
            // empty.
            if (item->morphTarget >= 1 && item->morphTarget <= scene.meshCount)
                info.morphTarget = scene.meshes[item->morphTarget - 1]->path.c_str();
            for (int f = 0; f < item->morphFormCount; ++f)
                info.morphForms.emplace_back(item->morphForms[f].name.c_str());
        }
    }
}

void inspectScene(Inspector& inspector, FileReport& report, const FileBuffer& file) {
    // Outlines the scene, then loads each object it names on its own, then loads the whole scene;
    // describeScene relies on report.objects following the outline's order.
    SceneOutline outline;
    outlineScene(&file, &outline);
    report.version = outline.version;
    report.dialect = outline.dialect;
    report.skippedKeywords = outline.skippedKeywords;
    // No light in the outline means LightWave's default light lights the scene, which printText
    // lists as a light.
    report.defaultLight = !outline.hasLight;
    // The objects it names are looked up beside it and in its content
    // directory, as the player's scene loader does.
    const char* sceneFile = file.foundAt.c_str();
    for (size_t i = 0; i < outline.objects.size(); ++i) {
        const std::string& path = outline.objects[i];
        // An empty path still takes a place in report.objects, so later objects stay paired with
        // the scene's items in describeScene.
        if (path.empty()) {
            ObjectInfo info;
            info.problems.push_back("Error : a LoadObjectLayer line names no file the player can read !");
            report.objects.push_back(info);
            continue;
        }
        // The layer list may be shorter than the object list; an object without a layer entry
        // loads with layer 0.
        int layer = i < outline.objectLayers.size() ? outline.objectLayers[i] : 0;
        report.objects.push_back(inspectObject(inspector, path, 1.0f, sceneFile, layer));
    }
    // An object the scene names twice adds its lines once.
    for (const ObjectInfo& o : report.objects)
        for (const std::string& line : o.problems) addOnce(report.problems, line);

    // The whole scene as the player loads it, its objects on every core.
    Report said;
    ImageList images;
    LoadContext context = inspector.context(&images, &said);
    // The whole-scene load runs on defaultLoadThreads, unlike the single object loads above.
    context.threads = defaultLoadThreads();
    std::unique_ptr<Scene> scene(new Scene());
    // Loaded by the name the user gave, as the player loads it, not by the found path.
    report.sceneLoaded = loadScene(scene.get(), report.file.c_str(), context) == kOk;
    // refusalLine stays 0 when the refusal names no line of the file.
    if (const ReportLine* refusal = refusalOf(said)) {
        report.refusalLine = refusal->fileLine;
        report.refusal = statusText(refusal->status);
    }
    report.precalc = precalcFileName(report.file.c_str()).c_str();
    // Looked for even when the scene did not load, through the same files and into the same
    // report.
    findPrecalc(scene.get(), report.precalc.c_str(), context.files, &said);
    report.precalcFound = scene->hasPrecalc != 0;
    // Run on a scene that stopped early too, so the items read before the stop are listed.
    describeScene(*scene, report);
    // The glTF lacks are only worked out for a scene that loaded whole.
    if (report.sceneLoaded) report.gltfLacks = gltfLimits(*scene);
    freeScene(scene.get());
    dropImages(&images);
    // Taken last, so the scene's own lines follow the objects' lines, and lines the objects
    // already gave are not repeated.
    takeReport(said, report.problems, &report.warnings);
}

// ---- archives ------------------------------------------------------------------------

const char* methodName(int32_t method) {
    // Any method other than stored or PAK1 is reported as "other", with its size taken as stored
    // and no packed length.
    if (method == kDat1Stored) return "stored";
    if (method == kDat1Packed) return "pak1";
    return "other";
}

// `image` is the whole archive file as read from disk; entries are reported in record order.
void inspectArchive(FileReport& report, const std::vector<uint8_t>& image) {
    report.kind = "archive";
    report.found = true;
    Dat1Walk walk = dat1Begin(image.data(), image.size());
    Dat1Entry e;
    while (dat1Next(walk, &e)) {
        // A record that cannot be read becomes a problem naming its offset and adds no entry.
        if (!e.readable) {
            report.problems.push_back("damaged entry record at offset " + std::to_string(e.recordOffset));
            continue;
        }
        size_t bytes = 0;
        const uint8_t* data = dat1EntryBytes(walk, e, &bytes);
        // Starts with the stored length as size and the packed length unknown.
        Entry entry{e.name.c_str(), methodName(e.method), e.storedLength, -1};
        // A stored entry's packed and unpacked lengths are the same.
        if (e.method == kDat1Stored) entry.packed = e.storedLength;
        if (e.method == kDat1Packed) {
            uint32_t length = 0;
            // The unpacked length comes from the PAK1 header; when pakInspect fails, `length`
            // stays 0, so the entry lists size 0 along with a problem.
            if (pakInspect(data, bytes, &length) != kPakOk)
                report.problems.push_back(std::string("damaged PAK1 block: ") + e.name.c_str());
            entry.size = length;
            // The reserved field counts as the packed length only when it is non-negative and
            // within the entry's bytes; otherwise packed stays -1 and is not printed.
            if (e.reserved >= 0 && size_t(e.reserved) <= bytes) entry.packed = e.reserved;
        }
        report.entries.push_back(entry);
        // The default show's music: what a glTF of the show leaves out.
        if (strcasecmp(e.name.c_str(), "TORVELIN.XM") == 0) report.gltfLacks.push_back("music: TORVELIN.XM");
    }
    // The walk ended before the number of entries it expected had been read.
    if (walk.remainingEntries > 0) report.problems.push_back("archive records end early");
}

// A DAT1 file on the disk, read whole; false when `path` is not one.
bool readDiskArchive(const std::string& path, std::vector<uint8_t>& image) {
    std::string resolved;
    if (!resolveDiskPath(path.c_str(), false, resolved)) return false;
    FILE* f = fopen(resolved.c_str(), "rb");
    // Any file that cannot be opened is not an archive, and inspect goes on to look it up as the
    // player would.
    if (!f) return false;
    char magic[4] = {};
    // A file shorter than four bytes, or not starting with "DAT1", is not an archive.
    bool dat1 = fread(magic, 1, 4, f) == 4 && memcmp(magic, "DAT1", 4) == 0;
    if (dat1) {
        // The four bytes already read start the image, then the rest follows in 64 KiB chunks.
        image.assign(magic, magic + 4);
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + n);
    }
    fclose(f);
    // On false `image` is left untouched.
    return dat1;
}

// ---- one file ------------------------------------------------------------------------

// LightWave objects of every generation are reported as objects, whether
// or not this player reads them.
bool isObjectFormat(const std::string& format) {
    return format == "LWO2" || format == "LWOB" || format == "LWO3";
}

// Objects are named by their extension; anything else is read as a scene
// unless its first bytes say otherwise.
bool namedAsObject(const std::string& path) {
    // A case-insensitive suffix test: "BALL.LWO" counts, while a bare ".lwo" does not, since the
    // name must be longer than the extension.
    for (const char* extension : {".lwo", ".lwob"}) {
        size_t n = strlen(extension);
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0) return true;
    }
    return false;
}

// Tries the file as a DAT1 archive on disk first, then looks it up as the player would, then
// decides between object and scene by its first bytes.
FileReport inspect(Inspector& inspector, const std::string& path) {
    FileReport report;
    report.file = path;
    std::vector<uint8_t> image;
    // Archives are read straight from disk, never through --archive or the content directory.
    if (readDiskArchive(path, image)) {
        inspectArchive(report, image);
        return report;
    }
    // Looked up as the player looks up a scene or an object it is given.
    Report said;
    FileBuffer file{};
    // The hint only steers where the lookup searches; whether the file is an object is decided by
    // its content below.
    LoadHint hint{namedAsObject(path) ? kContentObject : kContentScene, nullptr, nullptr};
    if (loadFile(&file, path.c_str(), &inspector.session.files, hint, &said) != kOk) {
        report.kind = "unknown";
        takeReport(said, report.problems, &report.warnings);
        // A failed lookup always carries at least one problem, in the player's wording.
        if (report.problems.empty()) report.problems.push_back("Error while opening " + path + " !");
        return report;
    }
    report.found = true;
    ObjectOutline outline;
    // A file named .lwo whose bytes are no object format is inspected as a scene.
    outlineObject(&file, &outline);
    if (isObjectFormat(outline.format)) {
        report.kind = "object";
        // Freed here because inspectObject looks the object up again by its path.
        freeFileBuffer(&file);
        report.objects.push_back(inspectObject(inspector, path, 1.0f, nullptr));
        // Copied so the object's problems count for the exit status and go to stderr like any
        // file's.
        report.problems = report.objects.back().problems;
        return report;
    }
    report.kind = "scene";
    // The buffer stays alive through inspectScene, which uses its found path for every object
    // lookup.
    inspectScene(inspector, report, file);
    freeFileBuffer(&file);
    return report;
}

// ---- text output --------------------------------------------------------------------

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    // Items are separated by ", ", with none before the first.
    for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// "sequence Images/fire###.iff, frames 1..5, offset 0, looping"
std::string clipText(const ClipOutline& c) {
    // A still clip is shown by its file name alone.
    if (!c.sequence) return c.still;
    char range[96];
    snprintf(range, sizeof range, ", frames %d..%d, offset %d%s", c.start, c.end, c.offset,
             c.flags & 1 ? ", looping" : "");
    // The frame number's digits show as '#'s; a count of 0, or 16 and above, shows none.
    return "sequence " + c.prefix + std::string(size_t(c.digits > 0 && c.digits < 16 ? c.digits : 0), '#') +
           c.suffix + range;
}

std::string layerText(const TextureLayerInfo& l) {
    char opacity[32];
    // 0.5 prints as "50%"; %g drops trailing zeros.
    snprintf(opacity, sizeof opacity, "%g%%", l.opacity * 100.0);
    std::string text = l.kind;
    // The server is named only for layers that are not image layers.
    if (!l.server.empty() && l.kind != "image") text += " " + l.server;
    if (!l.picture.empty()) text += " " + l.picture;
    text += std::string(" (") + l.blend + " " + opacity;
    if (!l.projection.empty()) text += ", " + l.projection;
    if (!l.uvMap.empty()) text += " map " + l.uvMap;
    if (l.negative) text += ", negative";
    if (l.opacityEnvelope) text += ", opacity enveloped";
    if (l.placementEnvelope) text += ", placement enveloped";
    if (!l.enabled) text += ", disabled";
    text += ")";
    // Procedural, gradient and shader layers always say "skipped: not drawn"; any other enabled
    // layer that is not drawn says "not drawn", and a disabled layer gets no verdict besides ",
    // disabled".
    if (l.kind == "procedural" || l.kind == "gradient" || l.kind == "shader")
        text += " skipped: not drawn";
    else if (!l.drawn && l.enabled)
        text += " not drawn";
    else if (l.perPixel)
        text += " drawn per pixel";
    return text;
}

void printSurfaceText(const SurfaceDetail& d, const char* indent) {
    printf("%s  surface %s\n", indent, d.name.c_str());
    for (const auto& channel : d.channels) {
        std::vector<std::string> layers;
        for (const TextureLayerInfo& l : channel.second) layers.push_back(layerText(l));
        std::string all;
        // Layers are joined with "; ", since each layer's own text already holds commas.
        for (const std::string& l : layers) all += (all.empty() ? "" : "; ") + l;
        printf("%s    %s: %s\n", indent, channel.first.c_str(), all.c_str());
    }
    if (!d.envelopes.empty()) printf("%s    envelopes: %s\n", indent, joined(d.envelopes).c_str());
    // The intensity fraction prints as a percentage: 1 shows as "100%".
    if (!d.vertexColorMap.empty())
        printf("%s    vertex colours: %s (%g%%)\n", indent, d.vertexColorMap.c_str(),
               d.vertexColorIntensity * 100);
}

// A file a scene loads several times is described once; its other uses show
// only where they stand.
void printObjectText(const ObjectInfo& o, const char* indent, bool described) {
    // With `described` true, only this line, marked "(as above)", and the placement lines below
    // are printed.
    printf("%sobject %s: %s%s\n", indent, o.path.c_str(), o.loaded ? "loaded" : "NOT LOADED",
           described ? " (as above)" : "");
    if (!described && !o.generation.empty())
        printf("%s  %s, %d subpatch polygons\n", indent, o.generation.c_str(), o.subpatchPolygons);
    if (!described && o.points > 0)
        printf("%s  %d points, %d polygons, %d triangles, %zu surfaces\n", indent, o.points, o.polygons,
               o.triangles, o.surfaces.size());
    // An empty temporary vector skips the loop when the object was described before.
    for (const LayerInfo& l : described ? std::vector<LayerInfo>() : o.layers)
        printf("%s  layer %d%s%s\n", indent, l.number, l.name.empty() ? "" : " ", l.name.c_str());
    if (!described && !o.surfaces.empty()) printf("%s  surfaces: %s\n", indent, joined(o.surfaces).c_str());
    for (const SurfaceDetail& d : described ? std::vector<SurfaceDetail>() : o.surfaceDetails)
        printSurfaceText(d, indent);
    for (const ClipOutline& c : described ? std::vector<ClipOutline>() : o.clips)
        printf("%s  clip %u: %s\n", indent, c.index, clipText(c).c_str());
    if (!described && !o.morphMaps.empty())
        printf("%s  morph maps: %s\n", indent, joined(o.morphMaps).c_str());
    if (!described && !o.skipped.empty())
        printf("%s  skipped (neither look shows it): %s\n", indent, joined(o.skipped).c_str());
    for (const PictureInfo& p : described ? std::vector<PictureInfo>() : o.pictures)
        printf("%s  picture %s: %s\n", indent, p.path.c_str(), pictureStateName(p.state));
    // Placement lines print for every use, since each placement has its own parent and morphs.
    if (!o.parent.empty()) printf("%s  parent: %s\n", indent, o.parent.c_str());
    if (!o.morphTarget.empty()) printf("%s  morph target: %s\n", indent, o.morphTarget.c_str());
    if (!o.morphForms.empty()) printf("%s  morph forms: %s\n", indent, joined(o.morphForms).c_str());
}

void printItemsText(const char* what, const std::vector<ItemInfo>& items) {
    for (const ItemInfo& i : items) {
        // Each item is one line: kind, name, type in brackets when set, then the parent when there
        // is one.
        printf("  %s %s", what, i.name.c_str());
        if (!i.type.empty()) printf(" (%s)", i.type.c_str());
        if (!i.parent.empty()) printf(", parent %s", i.parent.c_str());
        printf("\n");
    }
}

void printText(const FileReport& r) {
    if (r.kind == "archive") {
        printf("archive %s: %zu entries\n", r.file.c_str(), r.entries.size());
        for (const Entry& e : r.entries) {
            printf("  %s  %s  %lld", e.name.c_str(), e.method.c_str(), e.size);
            if (e.packed >= 0) printf("  (packed %lld)", e.packed);
            printf("\n");
        }
        for (const std::string& line : r.gltfLacks) printf("  glTF cannot hold %s\n", line.c_str());
    } else if (r.kind == "object") {
        for (const ObjectInfo& o : r.objects) printObjectText(o, "", false);
    } else if (r.kind == "scene") {
        printf("scene %s: %s\n", r.file.c_str(), r.sceneLoaded ? "loads" : "DOES NOT LOAD");
        if (!r.refusal.empty()) {
            // A refusal naming no line of the file is printed without one.
            if (r.refusalLine > 0)
                printf("  refused at line %d: %s\n", r.refusalLine, r.refusal.c_str());
            else
                printf("  refused: %s\n", r.refusal.c_str());
        }
        printf("  version %d\n", r.version);
        printf("  dialect %s\n", r.dialect.c_str());
        if (!r.skippedKeywords.empty()) printf("  skipped keywords: %s\n", joined(r.skippedKeywords).c_str());
        printf("  frames %g to %g, step %g, %g per second: %.2f s\n", r.first, r.last, r.step, r.fps,
               r.seconds);
        // The frame size prints only when the scene gives a width.
        if (r.frameWidth > 0) printf("  frame size %d x %d\n", r.frameWidth, r.frameHeight);
        printf("  %zu objects, %d triangles\n", r.objects.size(), r.triangles);
        if (!r.sceneLoaded)
            printf(
                "  (the player stops reading the scene at its first problem: items after it are not "
                "listed)\n");
        // Paths already printed in full: an object's first use is shown whole, each later use only
        // as "(as above)" with its placement.
        std::vector<std::string> described;
        for (const ObjectInfo& o : r.objects) {
            bool seen = std::find(described.begin(), described.end(), o.path) != described.end();
            printObjectText(o, "  ", seen);
            if (!seen) described.push_back(o.path);
        }
        printItemsText("null", r.nulls);
        printItemsText("light", r.lights);
        if (r.defaultLight)
            printf("  light Default (distant): LightWave's default light, the scene has none\n");
        printItemsText("camera", r.cameras);
        // "-" stands for a precalculation file name that is empty.
        printf("  precalculation %s: %s\n", r.precalc.empty() ? "-" : r.precalc.c_str(),
               r.precalcFound ? "found" : "none");
        for (const std::string& line : r.gltfLacks) printf("  glTF cannot hold %s\n", line.c_str());
    } else {
        // Any other kind is a file the lookup did not find.
        printf("%s: not found\n", r.file.c_str());
    }
    // Printed for every kind; the same problems also went to stderr in infoToolRun.
    for (const std::string& w : r.warnings) printf("  %s\n", w.c_str());
    for (const std::string& p : r.problems) printf("  problem: %s\n", p.c_str());
}

// ---- JSON output --------------------------------------------------------------------

// Names come from files made on any system: valid UTF-8 passes through, any
// other byte is taken as Latin-1 so the document stays valid.
std::string jsonString(const std::string& text) {
    // Each byte is checked as the start of a UTF-8 sequence; whatever fails the check is escaped
    // on its own.
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or 0xF8 and above gives 0, which counts as invalid.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence running past the end of the text counts as invalid.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        char escaped[8];
        if (!valid) {
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20) {
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else {
            // A valid multi-byte sequence is copied whole and skipped past.
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& list) {
    std::string out = "[";
    // Strings are escaped one by one and joined by commas with no spaces.
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + jsonString(list[i]);
    return out + "]";
}

std::string jsonNumber(double value) {
    char text[48];
    // Nine significant digits: 0.5 gives "0.5", 1e20 gives "1e+20".
    snprintf(text, sizeof text, "%.9g", value);
    // JSON has no infinities or NaN.
    return strchr(text, 'n') || strchr(text, 'i') ? "null" : text;
}

std::string jsonLayer(const TextureLayerInfo& l) {
    auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
    // Every key is written for every layer, empty strings included, so each layer object has the
    // same shape.
    return "{\"kind\":" + jsonString(l.kind) + ",\"server\":" + jsonString(l.server) +
           ",\"picture\":" + jsonString(l.picture) + ",\"blend\":" + jsonString(l.blend) +
           ",\"opacity\":" + jsonNumber(l.opacity) + ",\"enabled\":" + flag(l.enabled) +
           ",\"negative\":" + flag(l.negative) + ",\"projection\":" + jsonString(l.projection) +
           ",\"uvMap\":" + jsonString(l.uvMap) + ",\"opacityEnvelope\":" + flag(l.opacityEnvelope) +
           ",\"placementEnvelope\":" + flag(l.placementEnvelope) + ",\"drawn\":" + flag(l.drawn) +
           ",\"perPixel\":" + flag(l.perPixel) + "}";
}

std::string jsonSurface(const SurfaceDetail& d) {
    // Channels become an object keyed by channel name, written in the order the report holds them.
    std::string out = "{\"surface\":" + jsonString(d.name) + ",\"channels\":{";
    for (size_t i = 0; i < d.channels.size(); ++i) {
        out += (i ? "," : "") + jsonString(d.channels[i].first) + ":[";
        for (size_t k = 0; k < d.channels[i].second.size(); ++k)
            out += (k ? "," : "") + jsonLayer(d.channels[i].second[k]);
        out += "]";
    }
    out += "},\"envelopes\":" + jsonList(d.envelopes) +
           ",\"vertexColorMap\":" + jsonString(d.vertexColorMap) +
           ",\"vertexColorIntensity\":" + jsonNumber(d.vertexColorIntensity) + "}";
    return out;
}

std::string jsonObject(const ObjectInfo& o) {
    std::string out = "{\"file\":" + jsonString(o.path) + ",\"loaded\":" + (o.loaded ? "true" : "false");
    out += ",\"generation\":" + jsonString(o.generation) +
           ",\"subpatchPolygons\":" + std::to_string(o.subpatchPolygons) +
           ",\"skippedProperties\":" + jsonList(o.skipped);
    out += ",\"points\":" + std::to_string(o.points) + ",\"polygons\":" + std::to_string(o.polygons) +
           ",\"triangles\":" + std::to_string(o.triangles) + ",\"surfaces\":" + jsonList(o.surfaces);
    out += ",\"layers\":[";
    for (size_t i = 0; i < o.layers.size(); ++i)
        out += std::string(i ? "," : "") + "{\"number\":" + std::to_string(o.layers[i].number) +
               ",\"name\":" + jsonString(o.layers[i].name) + "}";
    out += "],\"clips\":[";
    for (size_t i = 0; i < o.clips.size(); ++i) {
        const ClipOutline& c = o.clips[i];
        // The clip's file name is written for sequences as well as stills.
        out += std::string(i ? "," : "") + "{\"index\":" + std::to_string(c.index) +
               ",\"file\":" + jsonString(c.still);
        // The sequence object appears only for sequence clips; bit 0 of the flags gives its loop
        // value.
        if (c.sequence)
            out += ",\"sequence\":{\"prefix\":" + jsonString(c.prefix) +
                   ",\"suffix\":" + jsonString(c.suffix) + ",\"digits\":" + std::to_string(c.digits) +
                   ",\"start\":" + std::to_string(c.start) + ",\"end\":" + std::to_string(c.end) +
                   ",\"offset\":" + std::to_string(c.offset) +
                   ",\"loop\":" + ((c.flags & 1) ? "true" : "false") + "}";
        out += "}";
    }
    out += "],\"surfaceLayers\":[";
    for (size_t i = 0; i < o.surfaceDetails.size(); ++i)
        out += (i ? "," : "") + jsonSurface(o.surfaceDetails[i]);
    out += "],\"morphMaps\":" + jsonList(o.morphMaps) + ",\"pictures\":[";
    for (size_t i = 0; i < o.pictures.size(); ++i) {
        const PictureInfo& p = o.pictures[i];
        // Shorter names than the text report prints.
        const char* state = p.state == PictureState::kFound     ? "found"
                            : p.state == PictureState::kMissing ? "missing"
                                                                : "unread";
        out +=
            std::string(i ? "," : "") + "{\"file\":" + jsonString(p.path) + ",\"state\":\"" + state + "\"}";
    }
    out += "]";
    // The placement keys appear only for objects a loaded scene placed, so objects standing alone
    // or past the point where a scene stopped lack them.
    if (o.placed)
        out += ",\"parent\":" + jsonString(o.parent) + ",\"morphTarget\":" + jsonString(o.morphTarget) +
               ",\"morphForms\":" + jsonList(o.morphForms);
    return out + ",\"problems\":" + jsonList(o.problems) + "}";
}

std::string jsonItems(const std::vector<ItemInfo>& items, bool typed) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += std::string(i ? "," : "") + "{\"name\":" + jsonString(items[i].name);
        // Only lights carry a type, so only their list is written typed.
        if (typed) out += ",\"type\":" + jsonString(items[i].type);
        out += ",\"parent\":" + jsonString(items[i].parent) + "}";
    }
    return out + "]";
}

std::string jsonReport(const FileReport& r) {
    // `kind` and, further on, each entry's method come from fixed strings and are written without
    // escaping.
    std::string out = "{\"file\":" + jsonString(r.file) + ",\"kind\":\"" + r.kind +
                      "\",\"found\":" + (r.found ? "true" : "false");
    if (r.kind == "scene") {
        std::string refusal = "null";
        // A refusal is null when there is none, and its line is null when the refusal names none.
        if (!r.refusal.empty())
            refusal =
                "{\"line\":" + (r.refusalLine > 0 ? std::to_string(r.refusalLine) : std::string("null")) +
                ",\"what\":" + jsonString(r.refusal) + "}";
        out += ",\"loads\":" + std::string(r.sceneLoaded ? "true" : "false") + ",\"refusal\":" + refusal +
               ",\"version\":" + std::to_string(r.version) + ",\"dialect\":" + jsonString(r.dialect) +
               ",\"skippedKeywords\":" + jsonList(r.skippedKeywords) +
               ",\"defaultLight\":" + (r.defaultLight ? "true" : "false") +
               ",\"firstFrame\":" + jsonNumber(r.first) + ",\"lastFrame\":" + jsonNumber(r.last) +
               ",\"frameStep\":" + jsonNumber(r.step) + ",\"framesPerSecond\":" + jsonNumber(r.fps) +
               ",\"seconds\":" + jsonNumber(r.seconds) + ",\"frameSize\":[" + std::to_string(r.frameWidth) +
               "," + std::to_string(r.frameHeight) + "],\"triangles\":" + std::to_string(r.triangles);
        out += ",\"nulls\":" + jsonItems(r.nulls, false) + ",\"lights\":" + jsonItems(r.lights, true) +
               ",\"cameras\":" + jsonItems(r.cameras, false);
        out += ",\"precalc\":{\"file\":" + jsonString(r.precalc) +
               ",\"found\":" + (r.precalcFound ? "true" : "false") + "}";
        out += ",\"gltfLacks\":" + jsonList(r.gltfLacks);
    }
    // Objects are written for scenes and object files; archives list entries instead.
    if (r.kind == "scene" || r.kind == "object") {
        out += ",\"objects\":[";
        for (size_t i = 0; i < r.objects.size(); ++i) out += (i ? "," : "") + jsonObject(r.objects[i]);
        out += "]";
    }
    if (r.kind == "archive") {
        out += ",\"entries\":[";
        for (size_t i = 0; i < r.entries.size(); ++i) {
            const Entry& e = r.entries[i];
            out += std::string(i ? "," : "") + "{\"name\":" + jsonString(e.name) + ",\"method\":\"" +
                   e.method + "\",\"size\":" + std::to_string(e.size) +
                   ",\"packed\":" + (e.packed >= 0 ? std::to_string(e.packed) : "null") + "}";
        }
        out += "],\"gltfLacks\":" + jsonList(r.gltfLacks);
    }
    // Warnings and problems close every file's record, whatever its kind.
    return out + ",\"warnings\":" + jsonList(r.warnings) + ",\"problems\":" + jsonList(r.problems) + "}";
}

// ---- command line -------------------------------------------------------------------

struct InfoOptions {
    std::vector<std::string> files;
    bool archiveGiven = false;
    std::string archive;
    std::string content;
    bool keepGoing = false;
    bool json = false;
};

// 0 to run, 1 for help or version (already printed), or the usage status.
int parseOptions(int argc, char** argv, InfoOptions& o) {
    // Set by "--"; after it, every argument counts as a file, even one starting with '-'.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" are taken as file names; the empty one is refused after
        // the loop.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 1;
        } else if (arg == "--version") {
            printf("zelvor-info %s\n", ZELVOR_VERSION);
            return 1;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--keep-going") {
            o.keepGoing = true;
        } else if (arg == "--content" || arg.rfind("--content=", 0) == 0) {
            if (arg == "--content") {
                if (i + 1 >= argc) return usageError("missing value for --content");
                o.content = argv[++i];
            } else {
                // substr(10) drops the ten characters of "--content=".
                o.content = arg.substr(10);
            }
            // An empty folder is refused in both forms, "--content=" and "--content ''".
            if (o.content.empty()) return usageError("empty folder for --content");
        } else if (arg == "--archive" || arg.rfind("--archive=", 0) == 0) {
            std::string value;
            if (arg == "--archive") {
                if (i + 1 >= argc) return usageError("missing value for --archive");
                value = argv[++i];
            } else {
                // substr(10) drops the ten characters of "--archive=".
                value = arg.substr(10);
            }
            if (value.empty()) return usageError("empty value for --archive");
            o.archiveGiven = true;
            // "none" marks the archive as given but empty, which infoToolRun takes as loose files
            // only.
            o.archive = value == "none" ? "" : value;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (o.files.empty()) return usageError("no FILE to report on");
    // Checked after the loop, so any empty argument is a usage mistake.
    for (const std::string& f : o.files)
        if (f.empty()) return usageError("empty file name");
    return 0;
}

// The player's loading additions, with the line it logs for a content
// folder that is not there (a problem here: every lookup in it would fail).
void applyLoadingOptions(const InfoOptions& o, Inspector& inspector, std::vector<std::string>& problems) {
    // Copied into the shared inspector, so every later lookup and load uses them.
    inspector.keepGoing = o.keepGoing;
    inspector.session.files.contentDirectory = o.content;
    struct stat st;
    // A path that is there but is not a folder is reported the same way as one that is missing.
    if (!o.content.empty() && (stat(o.content.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        char line[kLogMessageSize];
        // The folder name is cut to 150 bytes to fit the player's log line.
        snprintf(line, sizeof line, "Content folder %.150s not found", o.content.c_str());
        problems.push_back(line);
    }
}

}  // namespace

// Parses options, sets up the shared inspector, inspects every file, then prints problems to
// stderr before the report goes to stdout.
int infoToolRun(int argc, char** argv) {
    InfoOptions o;
    int parsed = parseOptions(argc, argv, o);
    // Help and version have been printed already, and they end the run successfully.
    if (parsed == 1) return kInfoExitOk;
    if (parsed != 0) return parsed;
    logSetEcho(false);
    // The player's image settings and codecs, so pictures load as they would.
    std::unique_ptr<Inspector> inspector(new Inspector());
    // The player's image codecs are started before any file is read, so pictures load as they
    // would in the player.
    startImageCodecs(&inspector->session.codecs);
    std::vector<std::string> setupProblems;
    applyLoadingOptions(o, *inspector, setupProblems);
    // An archive that fails to open leaves its lines among the setup problems, and every file is
    // still inspected.
    if (o.archiveGiven && !o.archive.empty()) {
        Report said;
        openArchive(&inspector->session.archive, o.archive.c_str(), &said);
        takeReport(said, setupProblems, nullptr);
    }
    std::vector<FileReport> reports;
    // Each file is inspected in order, whatever went wrong with the ones before it.
    for (const std::string& file : o.files) reports.push_back(inspect(*inspector, file));

    // Any setup problem or any file problem makes the run fail.
    bool problems = !setupProblems.empty();
    for (const std::string& line : setupProblems) fprintf(stderr, "zelvor-info: %s\n", line.c_str());
    for (const FileReport& r : reports) {
        for (const std::string& line : r.problems)
            fprintf(stderr, "zelvor-info: %s: %s\n", r.file.c_str(), line.c_str());
        problems = problems || !r.problems.empty();
    }
    if (o.json) {
        // The top-level `ok` mirrors the exit status, and the setup problems sit at the top level,
        // apart from every file's own.
        std::string out = "{\"ok\":" + std::string(problems ? "false" : "true") +
                          ",\"problems\":" + jsonList(setupProblems) + ",\"files\":[";
        for (size_t i = 0; i < reports.size(); ++i) out += (i ? "," : "") + jsonReport(reports[i]);
        // puts adds the final newline after the single-line document.
        puts((out + "]}").c_str());
    } else {
        for (const FileReport& r : reports) printText(r);
    }
    // kInfoExitProblems when anything was missing or refused, kInfoExitOk otherwise.
    return problems ? kInfoExitProblems : kInfoExitOk;
}
