// What the scene reader accepts and what it does with less: the sentences
// that refuse a scene (each remembering why, as a status, and the line of the
// file it was found at), the checks after the main pass (every parent and
// morph target in the scene, every parent chain ending), and the defaults a
// scene gets: LightWave 5's frame size, LightWave's default light, and with
// --keep-going objects left out, LightWave's frame size and the default
// camera. The log sentences are the player's own, word for word.
#include <cstdarg>
#include <cstdio>

#include "base/log.h"
#include "base/status.h"
#include "scene/lws_reading.h"
#include "scene/placement.h"

namespace {

constexpr int kDefaultFrameWidth = 640;  // LightWave's own default frame
constexpr int kDefaultFrameHeight = 480;

const char* sceneName(const ParserState& p) { return p.scene->path.c_str(); }

// The refusal's own line: why and where go with it; later lines about the
// same refusal are plain errors.
int refuseAt(ParserState& p, int status, int line, const char* text) {
    reportRefusal(p.context.report, status, line, "%s", text);
    p.refused = true;
    return status;
}

// The refusal's text from a format and its arguments.
int refuseWith(ParserState& p, int status, int line, const char* format, va_list args) {
    char text[kLogMessageSize];
    vsnprintf(text, sizeof text, format, args);
    trimPartialUtf8(text);
    return refuseAt(p, status, line, text);
}

int refuseText(ParserState& p, int status, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int refuseText(ParserState& p, int status, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = refuseWith(p, status, line, format, args);
    va_end(args);
    return result;
}

// Finds the item of `kind` that LightWave numbers `number` (0 first) and
// gives its position in `items` plus one, or 0.
int itemIndexOfKind(const Scene* scene, int kind, int number) {
    int seen = 0;
    for (int i = 0; i < scene->itemCount; ++i) {
        const SceneItem* item = scene->items[i];
        bool sameKind = (kind == kItemObject && item->mesh) || (kind == kItemLight && item->light) ||
                        (kind == kItemCamera && item->camera);
        if (sameKind && seen++ == number) return i + 1;
    }
    return 0;
}

// What the item searches below return when every item passes.
constexpr int kNoItem = -1;

int lineOf(const std::vector<int>& lines, int item) {
    return item >= 0 && size_t(item) < lines.size() ? lines[size_t(item)] : 0;
}

int itemNumber(const Scene* scene, const SceneItem* item) {
    for (int i = 0; i < scene->itemCount; ++i)
        if (scene->items[i] == item) return i;
    return kNoItem;
}

// A parent id names its kind in its first digit and counts items of that kind.
// Objects come first in every LightWave scene, so object parents count all
// items as they are; light and camera parents are looked up among their kind,
// and so are the object numbers of ParentObject lines. The number of the
// first item whose parent is not in the scene, or kNoItem.
int unresolvedParent(Scene* scene) {
    for (int i = 0; i < scene->itemCount; ++i) {
        SceneItem* item = scene->items[i];
        int kind = item->parentKind == kParentCountsObjects ? kItemObject : item->parentKind;
        bool byKind = kind == kItemLight || kind == kItemCamera || item->parentKind == kParentCountsObjects;
        if (item->parentIndex > 0 && byKind) {
            item->parentIndex = itemIndexOfKind(scene, kind, item->parentIndex - 1);
            if (item->parentIndex == 0) return i;
        }
        if (item->parentIndex < 0 || item->parentIndex > scene->itemCount) return i;
    }
    return kNoItem;
}

// The number of the first item whose ancestors do not end within the links
// a placement can hold (the chain loops or is too long), or kNoItem.
int chainThatDoesNotEnd(const Scene* scene) {
    SceneParentLinks links(scene);
    for (int i = 0; i < scene->itemCount; ++i)
        if (walkAncestors(links, scene->items[i]->parentIndex, nullptr) == kChainDoesNotEnd) return i;
    return kNoItem;
}

int refuseReference(ParserState& p, const std::vector<int>& lines, int item) {
    return refuseText(p, kErrSceneReference, lineOf(lines, item),
                      "Error : %s names a parent or morph target that is not in the scene !", sceneName(p));
}

int checkReferences(ParserState& p) {
    Scene* scene = p.scene;
    int item = unresolvedParent(scene);
    if (item != kNoItem) return refuseReference(p, p.parentLine, item);
    for (SceneItem* object = scene->objectList; object; object = object->next) {
        if (object->morphTarget < 0 || object->morphTarget > scene->meshCount)
            return refuseReference(p, p.morphLine, itemNumber(scene, object));
        if (object->morphTarget > 0) scene->meshes[object->morphTarget - 1]->isMorphTarget = 1;
    }
    item = chainThatDoesNotEnd(scene);
    if (item != kNoItem)
        return refuseText(p, kErrSceneParentChain, lineOf(p.parentLine, item),
                          "Error : %s has a parent chain that loops or passes %d items !", sceneName(p),
                          kMaxAncestors);
    return kOk;
}

void refuseInitialisation(ParserState& p, int status) {
    if (p.refused)
        reportError(p.context.report, "Error : there is an initialization problem with %s !", sceneName(p));
    else
        refuseText(p, status, 0, "Error : there is an initialization problem with %s !", sceneName(p));
}

// --keep-going after a complete parse: a scene all of whose objects were left
// out has nothing to play and stays refused; one without a frame size (the
// projection needs it) gets LightWave's default, one without a camera the
// default camera.
int keepGoingSteps(ParserState& p) {
    Scene* scene = p.scene;
    Report* report = p.context.report;
    if (p.objectTotal > 0 && p.objectsLeftOut == p.objectTotal)
        return refuseText(p, kErrSceneNothingToPlay, 0, "Error : there is a parsing problem with %s !",
                          sceneName(p));
    if (scene->frameWidth <= 0 || scene->frameHeight <= 0) {
        scene->frameWidth = kDefaultFrameWidth;
        scene->frameHeight = kDefaultFrameHeight;
        reportOnce(report, "Warning : %s has no frame size, %d x %d is used !", sceneName(p),
                   kDefaultFrameWidth, kDefaultFrameHeight);
    }
    if (scene->cameraList) return kOk;
    if (addDefaultCamera(scene, p.context.render.childrenFromPivots) != kOk) {
        refuseInitialisation(p, kErrSceneDefaultItem);
        return kErrSceneDefaultItem;
    }
    reportOnce(report, "Warning : %s has no camera, it is viewed through a default camera !", sceneName(p));
    return kOk;
}

// LightWave 5 scenes often give no frame size (only a resolution preset, all
// of them 4:3): they get LightWave's 640 x 480.
void oldFrameSize(Scene* scene) {
    if (scene->frameWidth > 0 && scene->frameHeight > 0) return;
    scene->frameWidth = kDefaultFrameWidth;
    scene->frameHeight = kDefaultFrameHeight;
}

// LightWave always lights a scene: one without any light gets the distant
// light every new LightWave scene starts with, instead of drawing black.
int lightSteps(ParserState& p) {
    Scene* scene = p.scene;
    if (scene->lightList) return kOk;
    if (addDefaultLight(scene) != kOk) {
        refuseInitialisation(p, kErrSceneDefaultItem);
        return kErrSceneDefaultItem;
    }
    reportOnce(p.context.report, "Warning : %s has no light, LightWave's default light is used !",
               sceneName(p));
    return kOk;
}

// A scene stopped by an object that a switch of the player would have read,
// or played without: one line after the errors saying which.
void hintSwitches(const ParserState& p) {
    const LoadContext& c = p.context;
    const char* hint = nullptr;
    if (p.objectRefusal == kErrLayers && !c.render.objectLayers)
        hint = "(--lightwave plays objects of several layers)";
    else if (p.objectRefusal == kErrImage && !c.render.untexturedWithoutPicture)
        hint = "(--lightwave and --keep-going play objects without the pictures they cannot read)";
    else if (p.objectRefusal != kOk && !c.keepGoing && p.objectTotal > 1)
        hint = "(--keep-going plays the scene without the objects it cannot read)";
    if (hint) reportNote(c.report, "%s", hint);
}

}  // namespace

int refuse(ParserState& p, int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = refuseWith(p, status, p.lex.lineNumber, format, args);
    va_end(args);
    return result;
}

int refuseTooManyItems(ParserState& p) {
    return refuse(p, kErrSceneTooManyItems, "Error : %s has more than %d items !", sceneName(p),
                  kMaxSceneItems);
}

int refuseKeyCount(ParserState& p, int count) {
    return refuse(p, kErrSceneKeyCount, "Error : %s has an envelope of %d keys that the file cannot hold !",
                  sceneName(p), count);
}

int refuseCutBlock(ParserState& p) {
    return refuse(p, kErrSceneCutBlock, "Error : %s ends inside a motion or envelope block !", sceneName(p));
}

int refuseChannelCount(ParserState& p, int count) {
    return refuse(p, kErrSceneChannelCount, "Error : %s has a motion of %d channels, 1 to %d are read !",
                  sceneName(p), count, kMaxChannels);
}

// LoadObject names an object without a layer: LightWave 5 writes it, and
// LightWave 6 did in version 3 scenes too; LightWave reads its first layer.
// The original player knows it in the old dialects only.
bool readsLoadObject(const ParserState& p) { return oldDialect(p) || p.context.render.objectLayers; }

// With --keep-going the object is only said not to load; the caller leaves
// it out. Otherwise the loader's status is kept, for the hint at the end.
int refuseObject(ParserState& p, const char* name, int status) {
    if (p.context.keepGoing) {
        reportError(p.context.report, "Error : can not load %s !", name);
        return kOk;
    }
    p.objectRefusal = status;
    return refuse(p, kErrSceneObject, "Error : can not load %s !", name);
}

void warnTooManyForms(ParserState& p) {
    reportWarning(p.context.report,
                  "Warning : %s has more than %d morph forms for one object, the others are ignored !",
                  sceneName(p), kMaxMorphForms);
}

void warnSpanType(ParserState& p, int span) {
    reportOnce(p.context.report, "Warning : %s has keys of span type %d, they are read as TCB keys !",
               sceneName(p), span);
}

// --keep-going: an object that cannot be read stays in the scene as a null
// object, so the item and mesh numbers that ParentItem and MorphTarget lines
// count keep pointing where the file meant; it is placed but never drawn.
void leaveOut(ParserState& p, Mesh* mesh, const char* path) {
    mesh->isNull = 1;
    mesh->triangleCount = 0;
    ++p.objectsLeftOut;
    reportOnce(p.context.report, "Warning : %s is left out of %s, the rest of the scene plays !", path,
               sceneName(p));
}

int refuseParse(ParserState& p, int status) {
    if (p.refused) {
        reportError(p.context.report, "Error : there is a parsing problem with %s !", sceneName(p));
        hintSwitches(p);
        return status;
    }
    // A failure without a sentence of its own (out of memory): the parsing
    // problem is the refusal, at the line the main pass stopped at.
    return refuse(p, status, "Error : there is a parsing problem with %s !", sceneName(p));
}

int finishScene(ParserState& p) {
    int status = checkReferences(p);
    if (status != kOk) {
        refuseInitialisation(p, status);
        return status;
    }
    if (oldDialect(p)) oldFrameSize(p.scene);
    if (p.context.keepGoing) {
        status = keepGoingSteps(p);
        if (status != kOk) return status;
    }
    return lightSteps(p);
}
