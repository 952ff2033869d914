// The keywords of scenes of version 3 and later (and of files without a
// header), one row each, in the order the first match wins, with their
// handlers: items and their motion channels of envelopes, lights, cameras,
// morphs, the frame and the ambient light. Every item keyword checks the
// current item's kind, and every count is checked against the bytes left.
#include <cstring>

#include "base/status.h"
#include "data/memory.h"
#include "scene/lws_reading.h"

namespace {

bool isEnvelopeToken(const ParserState& p) { return tokenIs(p.lex, 1, "(envelope)"); }

Light* currentLight(const ParserState& p) { return p.current ? p.current->light : nullptr; }
Camera* currentCamera(const ParserState& p) { return p.current ? p.current->camera : nullptr; }
Mesh* currentMesh(const ParserState& p) { return p.current ? p.current->mesh : nullptr; }

// Where the current item's reference was written, for the refusal that
// finds it missing at the end of the load.
void noteLine(const ParserState& p, std::vector<int>& lines) {
    size_t item = size_t(p.scene->itemCount - 1);
    if (lines.size() <= item) lines.resize(item + 1, 0);
    lines[item] = p.lex.lineNumber;
}

// Envelope block: an opening line, the key count, one line per key, and the
// behaviours line. A count of 0 reads one key; a count the remaining bytes
// cannot hold (negative or absurd) refuses the scene.
int readEnvelope(ParserState& p, Envelope* envelope) {
    readLine(p.lex);
    nextTokens(p.lex);
    int count = parseWhole(p.lex.tokens[0]);
    if (count == 0) count = 1;
    if (count < 0 || static_cast<size_t>(count) > remaining(p.lex.cursor) + 1) {
        return refuseKeyCount(p, count);
    }
    Key* keys = trackedArray<Key>(static_cast<size_t>(count));
    if (!keys) return kErrMemory;
    for (int i = 0; i < count; ++i) {
        nextTokens(p.lex);
        Key& key = keys[i];
        key.value = parseReal(p.lex.tokens[1]);
        key.time = parseReal(p.lex.tokens[2]);
        key.shape = parseWhole(p.lex.tokens[3]);
        if (key.shape == 0) {
            key.tension = parseReal(p.lex.tokens[4]);
            key.continuity = parseReal(p.lex.tokens[5]);
            key.bias = parseReal(p.lex.tokens[6]);
        } else if (key.shape == 1 || key.shape == 2) {
            key.param[0] = parseReal(p.lex.tokens[7]);
            key.param[1] = parseReal(p.lex.tokens[8]);
        } else if (key.shape == 5) {
            for (int j = 0; j < 4; ++j) key.param[j] = parseReal(p.lex.tokens[4 + j]);
        }
        key.prev = i > 0 ? &keys[i - 1] : nullptr;
        key.next = i + 1 < count ? &keys[i + 1] : nullptr;
    }
    nextTokens(p.lex);
    envelope->preBehavior = parseWhole(p.lex.tokens[1]);
    envelope->postBehavior = parseWhole(p.lex.tokens[2]);
    envelope->firstKey = keys;
    envelope->keyCount = count;
    return kOk;
}

int setPreviewFirst(ParserState& p) {
    p.scene->previewFirstFrame = static_cast<float>(parseWhole(p.lex.tokens[1]));
    return kOk;
}
int setPreviewLast(ParserState& p) {
    p.scene->previewLastFrame = static_cast<float>(parseWhole(p.lex.tokens[1]));
    return kOk;
}
int setPreviewStep(ParserState& p) {
    p.scene->previewFrameStep = static_cast<float>(parseWhole(p.lex.tokens[1]));
    return kOk;
}
int setFramesPerSecond(ParserState& p) {
    p.scene->framesPerSecond = static_cast<float>(parseWhole(p.lex.tokens[1]));
    return kOk;
}

}  // namespace

int addObjectLine(ParserState& p, const Text192* path, int layer) {
    int index = p.objectLines++;
    // A cut line would name another file than the one the scene means.
    if (p.lex.lineCut || !path)
        return refuse(p, kErrSceneObjectLine, "Error : can not load %s !", p.lex.line);
    Scene* scene = p.scene;
    SceneItem* item = newItem(p, kItemObject);
    if (!item) return kErrSceneTooManyItems;
    if (scene->meshCount >= kMaxSceneMeshes) return refuseTooManyItems(p);
    PlannedObject asked;
    asked.path = *path;
    asked.layer = layer;
    asked.subpatchLevel = subpatchLevelAhead(p);
    asked.readable = true;
    int status = kErrGeneral;
    Mesh* mesh = loadSceneObject(p.prefetch, index, asked, scene->unitScale, scene->foundAt.c_str(),
                                 p.objects, &status);
    if (!mesh) return kErrMemory;
    item->mesh = mesh;
    if (status != kOk) {
        status = refuseObject(p, path->c_str(), status);
        if (status != kOk) return status;
        leaveOut(p, mesh, path->c_str());
    } else if (mesh->layerPicked) {
        // LightWave gives an item loaded from a layer that layer's pivot; a
        // PivotPosition line later in the block still overrides it.
        for (int i = 0; i < 3; ++i) item->pivot[i] = mesh->layerPivot[i] * scene->unitScale;
    }
    scene->meshes[scene->meshCount++] = mesh;
    ++p.objectsLoaded;
    if (p.objectTotal > 0)
        reportProgress(p, static_cast<int>(static_cast<float>(p.objectsLoaded) /
                                           static_cast<float>(p.objectTotal) * 100.0f));
    scene->triangleCount += mesh->triangleCount;
    return kOk;
}

namespace {

int loadObjectLayer(ParserState& p) {
    Text192 path{};
    bool named = objectPathOf(p.lex, p.version, &path);
    return addObjectLine(p, named ? &path : nullptr, parseWhole(p.lex.tokens[1]));
}

int addNullObject(ParserState& p) {
    SceneItem* item = newItem(p, kItemObject);
    if (!item) return kErrSceneTooManyItems;
    if (p.scene->meshCount >= kMaxSceneMeshes) return refuseTooManyItems(p);
    Mesh* mesh = item->mesh = trackedArray<Mesh>(1);
    if (!mesh) return kErrMemory;
    mesh->isNull = 1;
    mesh->unitScale = p.scene->unitScale;
    mesh->path.set(hasItemId(p, p.lex.tokens[1]) ? p.lex.tokens[2] : p.lex.tokens[1]);
    p.scene->meshes[p.scene->meshCount++] = mesh;
    return kOk;
}

int addLight(ParserState& p) {
    SceneItem* item = newItem(p, kItemLight);
    if (!item) return kErrSceneTooManyItems;
    item->light = trackedArray<Light>(1);
    return item->light ? kOk : kErrMemory;
}

int addCamera(ParserState& p) {
    SceneItem* item = newItem(p, kItemCamera);
    if (!item) return kErrSceneTooManyItems;
    item->camera = trackedArray<Camera>(1);
    return item->camera ? kOk : kErrMemory;
}

}  // namespace

// Version 1 has no AddCamera: the camera's ShowCamera or CameraMotion line
// starts it, named as LightWave names it.
int startImplicitCamera(ParserState& p) {
    if (p.current && p.current->camera) return kOk;
    int status = addCamera(p);
    if (status == kOk) p.current->camera->name.set("Camera");
    return status;
}

namespace {

// A bone (or skelegon) block describes the bone, not the object that owns
// it: with no current item, its NumChannels, Channel and ParentItem lines
// change nothing. Bones are not items of the scene's tables.
int startBone(ParserState& p) {
    p.current = nullptr;
    return kOk;
}

int setLightName(ParserState& p) {
    if (Light* light = currentLight(p)) light->name.set(p.lex.tokens[1]);
    return kOk;
}

int setCameraName(ParserState& p) {
    if (Camera* camera = currentCamera(p)) camera->name.set(p.lex.tokens[1]);
    return kOk;
}

}  // namespace

// In versions 1 and 2 the motion keyword opens the item's keys; a block
// whose item does not fit is read all the same, to stay in step.
int readOldMotion(ParserState& p, SceneItem* item) {
    Envelope* channels = nullptr;
    int count = 0;
    int status = readOldBlock(p, true, &channels, &count);
    if (status != kOk || !item) return status;
    item->channels = channels;
    item->channelCount = count;
    return kOk;
}

namespace {

// The motion keyword names the item's kind; one that contradicts the record
// the item was created with is skipped, so kind and record always agree.
int objectMotion(ParserState& p) {
    if (currentMesh(p)) p.current->kind = kItemObject;
    return oldDialect(p) ? readOldMotion(p, currentMesh(p) ? p.current : nullptr) : kOk;
}

int lightMotion(ParserState& p) {
    if (currentLight(p)) p.current->kind = kItemLight;
    return oldDialect(p) ? readOldMotion(p, currentLight(p) ? p.current : nullptr) : kOk;
}

int cameraMotion(ParserState& p) {
    if (oldDialect(p)) {
        int status = startImplicitCamera(p);
        if (status != kOk) return status;
    }
    if (currentCamera(p)) p.current->kind = kItemCamera;
    return oldDialect(p) ? readOldMotion(p, p.current) : kOk;
}

}  // namespace

int lightIntensity(ParserState& p) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &light->intensityEnvelope);
    light->intensity = parseReal(p.lex.tokens[1]);
    return kOk;
}

namespace {

// A light value given as a number or as an envelope block.
int lightValue(ParserState& p, float Light::*value, Envelope* Light::*envelope) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &(light->*envelope));
    light->*value = parseReal(p.lex.tokens[1]);
    return kOk;
}
int lightConeAngle(ParserState& p) { return lightValue(p, &Light::coneAngle, &Light::coneEnvelope); }
int lightEdgeAngle(ParserState& p) { return lightValue(p, &Light::edgeAngle, &Light::edgeEnvelope); }
int lightRange(ParserState& p) { return lightValue(p, &Light::range, &Light::rangeEnvelope); }
int lightFalloffType(ParserState& p) {
    if (Light* light = currentLight(p)) light->falloffType = parseWhole(p.lex.tokens[1]);
    return kOk;
}

int noEffect(ParserState&) { return kOk; }

}  // namespace

int frameSize(ParserState& p) {
    p.scene->frameWidth = parseWhole(p.lex.tokens[1]);
    p.scene->frameHeight = parseWhole(p.lex.tokens[2]);
    return kOk;
}

namespace {

int lightType(ParserState& p) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    switch (p.lex.tokens[1][0]) {
        case '0':
            light->type = kLightDistant;
            break;
        case '1':
            light->type = kLightPoint;
            break;
        case '2':
            light->type = kLightSpot;
            break;
        default:
            break;
    }
    return kOk;
}

// Versions 1 and 2 write colours from 0 to 255.
void readColor(const ParserState& p, float* rgb) {
    float scale = oldDialect(p) ? 1.0f / 255.0f : 1.0f;
    for (int i = 0; i < 3; ++i) rgb[i] = parseReal(p.lex.tokens[1 + i]) * scale;
}

}  // namespace

int pivotPosition(ParserState& p) {
    if (!p.current) return kOk;
    for (int i = 0; i < 3; ++i) p.current->pivot[i] = parseReal(p.lex.tokens[1 + i]) * p.scene->unitScale;
    return kOk;
}

namespace {

int backdropColor(ParserState& p) {
    readColor(p, p.scene->backdropColor);
    return kOk;
}
int ambientColor(ParserState& p) {
    readColor(p, p.scene->ambientColor);
    return kOk;
}
}  // namespace

int ambientIntensity(ParserState& p) {
    p.scene->ambientIntensity = parseReal(p.lex.tokens[1]);
    return kOk;
}

namespace {

int lightColor(ParserState& p) {
    if (Light* light = currentLight(p)) readColor(p, light->color);
    return kOk;
}

// Channels past 9 are never read, so at most kMaxChannels are kept.
int numChannels(ParserState& p) {
    if (!p.current) return kOk;
    int count = parseWhole(p.lex.tokens[1]);
    if (count < 0) return kOk;
    if (count > kMaxChannels) count = kMaxChannels;
    Envelope* channels = count > 0 ? trackedArray<Envelope>(static_cast<size_t>(count)) : nullptr;
    if (count > 0 && !channels) return kErrMemory;
    p.current->channels = channels;
    p.current->channelCount = count;
    return kOk;
}

int morphAmount(ParserState& p) {
    if (!currentMesh(p)) return kOk;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &p.current->morphEnvelope);
    p.current->morphAmount = parseReal(p.lex.tokens[1]);
    return kOk;
}

}  // namespace

int objectDissolve(ParserState& p) {
    if (!currentMesh(p)) return kOk;
    p.current->hasDissolve = 1;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &p.current->dissolveEnvelope);
    p.current->dissolve = parseReal(p.lex.tokens[1]);
    return kOk;
}

namespace {

int morphGroup(ParserState& p) {
    readLine(p.lex);
    readLine(p.lex);
    quotedName(p.lex.line, &p.groupName);
    return kOk;
}

int morphForm(ParserState& p) {
    SceneItem* item = p.current;
    if (!currentMesh(p)) return kOk;
    // The block's lines that follow match no keyword: skipping this line
    // skips the form.
    if (item->morphFormCount >= kMaxMorphForms) {
        if (p.formsCutItem != item) warnTooManyForms(p);
        p.formsCutItem = item;
        return kOk;
    }
    readLine(p.lex);
    Text192 name{};
    quotedName(p.lex.line, &name);
    readLine(p.lex);
    MorphForm& form = item->morphForms[item->morphFormCount];
    // Group, full stop, form; a name past 191 characters is cut.
    char full[2 * kLwsLineSize + 1];
    size_t g = p.groupName.size();
    memcpy(full, p.groupName.c_str(), g);
    full[g] = '.';
    memcpy(full + g + 1, name.c_str(), name.size() + 1);
    form.name.set(full);
    int status = readNewEnvelope(p, &form.weightEnvelope);
    if (status != kOk) return status;
    ++item->morphFormCount;
    return kOk;
}

int zoomFactor(ParserState& p) {
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &p.scene->zoomEnvelope);
    p.scene->zoomFactor = parseReal(p.lex.tokens[1]);
    return kOk;
}

// A whole number counts objects from 1. Scenes that write the target as an
// eight-digit object id ("10000002") name it by its item number, which as a
// whole number would lie far beyond any scene's objects.
int morphTarget(ParserState& p) {
    if (!currentMesh(p)) return kOk;
    const char* token = p.lex.tokens[1];
    bool objectId = isItemId(token) && token[0] == '1';
    p.current->morphTarget = objectId ? itemNumberOfId(token) + 1 : parseWhole(token);
    noteLine(p, p.morphLine);
    return kOk;
}

// Its first character names the parent's kind, resolved at the end.
int parentItem(ParserState& p) {
    if (!p.current) return kOk;
    const char* id = p.lex.tokens[1];
    p.current->parentIndex = itemNumberOfId(id) + 1;
    p.current->parentKind = id[0] >= '1' && id[0] <= '9' ? id[0] - '0' : 0;
    noteLine(p, p.parentLine);
    return kOk;
}

int channel(ParserState& p) {
    SceneItem* item = p.current;
    int n = parseWhole(p.lex.tokens[1]);
    if (!item || n < 0 || n > 9 || n >= item->channelCount || !item->channels) return kOk;
    return readEnvelope(p, &item->channels[n]);
}

// In this order: the first row that matches handles the line.
const KeywordRow kKeywords[] = {
    {0, "PreviewFirstFrame", setPreviewFirst},
    {0, "PreviewLastFrame", setPreviewLast},
    {0, "PreviewFrameStep", setPreviewStep},
    {0, "FramesPerSecond", setFramesPerSecond},
    {0, "LoadObjectLayer", loadObjectLayer},
    {0, "AddNullObject", addNullObject},
    {0, "AddLight", addLight},
    {0, "AddCamera", addCamera},
    {0, "AddBone", startBone},
    {0, "AddSkelegon", startBone},
    {0, "LightName", setLightName},
    {0, "CameraName", setCameraName},
    {0, "ObjectMotion", objectMotion},
    {0, "LightMotion", lightMotion},
    {0, "CameraMotion", cameraMotion},
    {0, "LightIntensity", lightIntensity},
    {0, "MotionBlur", noEffect},
    {0, "SubPatchLevel", noEffect},  // read ahead with its object
    {0, "Antialiasing", noEffect},
    {0, "FrameSize", frameSize},
    {0, "LightType", lightType},
    {0, "PivotPosition", pivotPosition},
    {0, "BackdropColor", backdropColor},
    {0, "AmbientColor", ambientColor},
    {0, "AmbientIntensity", ambientIntensity},
    {0, "LightColor", lightColor},
    {0, "LightConeAngle", lightConeAngle},
    {0, "LightEdgeAngle", lightEdgeAngle},
    {0, "LightFalloffType", lightFalloffType},
    {0, "LightRange", lightRange},
    {0, "NumChannels", numChannels},
    {0, "MorphAmount", morphAmount},
    {0, "ObjectDissolve", objectDissolve},
    {1, "Group", morphGroup},
    {1, "MorfForm", morphForm},
    {0, "ZoomFactor", zoomFactor},
    {0, "MorphTarget", morphTarget},
    {0, "ParentItem", parentItem},
    {0, "Channel", channel},
};

}  // namespace

KeywordTable sceneKeywords() { return KeywordTable{kKeywords, int(sizeof kKeywords / sizeof kKeywords[0])}; }

SceneItem* newItem(ParserState& p, int kind) {
    SceneItem* item = addItem(p.scene, kind);
    if (!item) {
        refuseTooManyItems(p);
        return nullptr;
    }
    p.current = item;
    return item;
}

int readNewEnvelope(ParserState& p, Envelope** out) {
    if (oldDialect(p)) {
        int channels = 0;
        return readOldBlock(p, false, out, &channels);
    }
    Envelope* envelope = trackedArray<Envelope>(1);
    if (!envelope) return kErrMemory;
    int status = readEnvelope(p, envelope);
    if (status == kOk) *out = envelope;
    return status;
}
