// LWS scene parser: reads a LightWave text scene line by line (CR LF, LF or
// CR), builds its items, channels, envelopes and meshes, and loads each object
// through the LWO2 reader. Version 3 and later describe motion as channels of
// envelopes; versions 1 and 2 (LightWave 5) key whole motions in an older
// layout, in degrees and 0-255 colours, which is read into the same records.
// Lines are cut at 191 characters and tokens live in fixed buffers; every item
// keyword is checked against the current item's kind, every count against the
// bytes left, and every stored index against the tables at the end, so no file
// can make the parser write outside a record.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/status.h"
#include "data/byte_reader.h"
#include "data/memory.h"
#include "scene/object_prefetch.h"
#include "scene/placement.h"
#include "scene/scene.h"

namespace {

constexpr int kLineSize = 192;
constexpr int kTokenCount = 11;
constexpr float kDefaultZoomFactor = 3.2f;
constexpr int kDefaultFrameWidth = 640;  // LightWave's own default frame
constexpr int kDefaultFrameHeight = 480;
constexpr float kTenthStep = 0.100000001490116f;
constexpr float kDegreesToRadians = 0.0174532925f;
constexpr float kDefaultKeyRate = 30.0f;  // LightWave's frame rate when a scene names none
// A ParentObject line counts objects alone (from 1); resolved at the end.
constexpr int kParentCountsObjects = -1;

struct ParserState {
    ByteReader cursor;
    char line[kLineSize];
    bool lineCut;    // the file's line was longer than 191 characters
    bool lineEnded;  // a line end followed the line (the last line may have none)
    char tokens[kTokenCount][kLineSize];
    Text192 groupName;
    SceneItem* current;
    Scene* scene;
    int objectTotal;
    int objectsLoaded;
    int objectsLeftOut;  // --keep-going: objects that could not be read
    int refusal;         // why the object that stopped the scene was refused
    ProgressCallback progress;
    LoadOptions options;            // the scene's own; objects get its disk file in their hint
    int version;                    // LWSC version, 0 when the header names none
    const SceneItem* formsCutItem;  // last item told it has too many forms
    float keyRate;                  // frames per second of version 1 key frames
    Envelope* lastBlock;            // the envelopes of the last old-form block, which
    int lastBlockCount;             // its EndBehavior or Pre/PostBehavior line ends
    int objectLines;                // object lines met by the main pass
    struct LoadAhead* ahead;        // objects loading on other threads, or null
};

// The objects the pre-pass finds, loading ahead on other threads.
struct LoadAhead {
    std::vector<PlannedObject> planned;
    ObjectPrefetch* prefetch = nullptr;
    ~LoadAhead() { finishObjectPrefetch(prefetch); }
};

ParserState gParser;

// ---- lines, tokens and numbers -------------------------------------------

// Copies the next line (without its end) into the line buffer; CR LF, LF and
// CR all end a line. At the end of the data the line is empty.
void readLine(ParserState& p) {
    int length = 0;
    p.lineCut = false;
    p.lineEnded = false;
    while (!atEnd(p.cursor)) {
        uint8_t c = *p.cursor.cur;
        if (c == '\r' || c == '\n') break;
        readU1(p.cursor);
        if (length < kLineSize - 1)
            p.line[length++] = static_cast<char>(c);
        else
            p.lineCut = true;
    }
    p.line[length] = 0;
    if (atEnd(p.cursor)) return;
    p.lineEnded = true;
    readU1(p.cursor);
    if (!atEnd(p.cursor) && *p.cursor.cur == '\n') readU1(p.cursor);
}

// Only the space separates tokens (a tab belongs to its token); tokens past
// the eleventh are appended to the eleventh.
void splitTokens(ParserState& p) {
    for (auto& token : p.tokens) token[0] = 0;
    int count = 0;
    const char* c = p.line;
    for (;;) {
        while (*c == ' ') ++c;
        if (!*c) break;
        const char* start = c;
        while (*c && *c != ' ') ++c;
        size_t n = static_cast<size_t>(c - start);
        char* token = p.tokens[count < kTokenCount ? count : kTokenCount - 1];
        size_t used = strlen(token);
        if (n > kLineSize - 1 - used) n = kLineSize - 1 - used;
        memcpy(token + used, start, n);
        token[used + n] = 0;
        if (count < kTokenCount) ++count;
    }
}

void nextTokens(ParserState& p) {
    readLine(p);
    splitTokens(p);
}

// Whole numbers: spaces, an optional minus, digits up to the first other
// character. A value past the int range saturates instead of overflowing.
int parseWhole(const char* text) {
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (negative) ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

bool isExponentLetter(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The general conversion for tokens with an exponent; a Fortran-style D
// exponent reads like E.
double generalConversion(const char* token) {
    Text192 copy{};
    copy.set(token);
    for (char* c = copy.s; *c; ++c)
        if (*c == 'd' || *c == 'D') *c = 'e';
    return strtod(copy.s, nullptr);
}

// Real numbers: digits accumulated in extended precision, the fraction scaled
// by the single-precision 0.1 once per digit; an exponent hands the whole
// token to the general conversion. A token without digits reads as 0.
float parseReal(const char* token) {
    const char* c = token;
    while (*c == ' ') ++c;
    bool negative = *c == '-';
    if (negative) ++c;
    long double value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
    if (isExponentLetter(*c)) return static_cast<float>(generalConversion(token));
    if (*c == '.') {
        ++c;
        int digits = 0;
        for (; *c >= '0' && *c <= '9'; ++c, ++digits) value = value * 10 + (*c - '0');
        if (isExponentLetter(*c)) return static_cast<float>(generalConversion(token));
        for (int i = 0; i < digits; ++i) value *= static_cast<long double>(kTenthStep);
    }
    return static_cast<float>(negative ? -value : value);
}

bool tokenIs(const ParserState& p, int index, const char* word) { return strcmp(p.tokens[index], word) == 0; }

// LightWave 9 and later write an eight-digit hexadecimal item id after some
// keywords; version 3 files have none, so only 4 and later look for it.
bool isItemId(const char* text) {
    for (int i = 0; i < 8; ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return text[8] == 0 || text[8] == ' ';
}

bool hasItemId(const ParserState& p, const char* text) { return p.version >= 4 && isItemId(text); }

// The item number of an id: only its seventh and eighth characters count.
// LightWave writes ids with "%8X", so the eighth digit's letters are upper
// case; lower case is read alike.
int itemNumberOfId(const char* id) {
    size_t length = strlen(id);
    int n = 0;
    if (length >= 7 && id[6] >= '1' && id[6] <= '9') n = 16 * (id[6] - '0');
    if (length >= 8) {
        char c = id[7];
        if (c >= '0' && c <= '9')
            n += c - '0';
        else if (c >= 'a' && c <= 'f')
            n += c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            n += c - 'A' + 10;
    }
    return n;
}

// ---- log lines ------------------------------------------------------------

void logCannotOpen(Report* r, const char* path) { reportError(r, "Error : %s can not be opened !", path); }
void logParsingProblem(Report* r, const char* path) {
    reportError(r, "Error : there is a parsing problem with %s !", path);
}
void logInitProblem(Report* r, const char* path) {
    reportError(r, "Error : there is an initialization problem with %s !", path);
}
void logObjectFailed(Report* r, const char* path) { reportError(r, "Error : can not load %s !", path); }
void logCutBlock(Report* r, const char* path) {
    reportError(r, "Error : %s ends inside a motion or envelope block !", path);
}
void logBadChannelCount(Report* r, const char* path, int count) {
    reportError(r, "Error : %s has a motion of %d channels, 1 to %d are read !", path, count, kMaxChannels);
}
void logTooManyItems(Report* r, const char* path) {
    reportError(r, "Error : %s has more than %d items !", path, kMaxSceneItems);
}
void logBadKeyCount(Report* r, const char* path, int count) {
    reportError(r, "Error : %s has an envelope of %d keys that the file cannot hold !", path, count);
}
void logBadReference(Report* r, const char* path) {
    reportError(r, "Error : %s names a parent or morph target that is not in the scene !", path);
}
void logTooManyForms(Report* r, const char* path) {
    reportWarning(r, "Warning : %s has more than %d morph forms for one object, the others are ignored !",
                  path, kMaxMorphForms);
}
void logBadChain(Report* r, const char* path) {
    reportError(r, "Error : %s has a parent chain that loops or passes %d items !", path, kMaxAncestors);
}

// ---- progress ---------------------------------------------------------------

void reportProgress(int percent) {
    if (!gParser.progress) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    gParser.progress(percent);
}

// The object reader reports its own percentage p; the scene bar moves through
// this object's share of the total.
void objectProgress(int p) {
    if (gParser.objectTotal <= 0) return;
    float done = p * 0.01f + static_cast<float>(gParser.objectsLoaded);
    reportProgress(static_cast<int>(done / static_cast<float>(gParser.objectTotal) * 100.0f));
}

// ---- records ---------------------------------------------------------------

SceneItem* newItem(ParserState& p, int kind) {
    SceneItem* item = addItem(p.scene, kind);
    if (!item) {
        logTooManyItems(p.options.report, p.scene->path.c_str());
        return nullptr;
    }
    p.current = item;
    return item;
}

Mesh* newMesh(ParserState& p, SceneItem* item) {
    if (p.scene->meshCount >= kMaxSceneMeshes) {
        logTooManyItems(p.options.report, p.scene->path.c_str());
        return nullptr;
    }
    item->mesh = trackedArray<Mesh>(1);
    return item->mesh;
}

// Envelope block: an opening line, the key count, one line per key, and the
// behaviours line. A count of 0 reads one key; a count the remaining bytes
// cannot hold (negative or absurd) refuses the scene.
int readEnvelope(ParserState& p, Envelope* envelope) {
    readLine(p);
    nextTokens(p);
    int count = parseWhole(p.tokens[0]);
    if (count == 0) count = 1;
    if (count < 0 || static_cast<size_t>(count) > remaining(p.cursor) + 1) {
        logBadKeyCount(p.options.report, p.scene->path.c_str(), count);
        return kErrGeneral;
    }
    Key* keys = trackedArray<Key>(static_cast<size_t>(count));
    if (!keys) return kErrMemory;
    for (int i = 0; i < count; ++i) {
        nextTokens(p);
        Key& key = keys[i];
        key.value = parseReal(p.tokens[1]);
        key.time = parseReal(p.tokens[2]);
        key.shape = parseWhole(p.tokens[3]);
        if (key.shape == 0) {
            key.tension = parseReal(p.tokens[4]);
            key.continuity = parseReal(p.tokens[5]);
            key.bias = parseReal(p.tokens[6]);
        } else if (key.shape == 1 || key.shape == 2) {
            key.param[0] = parseReal(p.tokens[7]);
            key.param[1] = parseReal(p.tokens[8]);
        } else if (key.shape == 5) {
            for (int j = 0; j < 4; ++j) key.param[j] = parseReal(p.tokens[4 + j]);
        }
        key.prev = i > 0 ? &keys[i - 1] : nullptr;
        key.next = i + 1 < count ? &keys[i + 1] : nullptr;
    }
    nextTokens(p);
    envelope->preBehavior = parseWhole(p.tokens[1]);
    envelope->postBehavior = parseWhole(p.tokens[2]);
    envelope->firstKey = keys;
    envelope->keyCount = count;
    return kOk;
}

// ---- old-form blocks (versions 1 and 2) ---------------------------------------

bool oldDialect(const ParserState& p) { return p.version == 1 || p.version == 2; }

// LoadObject names an object without a layer: LightWave 5 writes it, and
// LightWave 6 did in version 3 scenes too; LightWave reads its first layer.
// The original player knows it in the old dialects only.
bool readsLoadObject(const ParserState& p) { return oldDialect(p) || p.options.render.objectLayers; }

// The next line of a block; false, with the refusal logged, when the file
// ends before it or inside it: a behaviour line always follows a block, so a
// block line without a line end was cut, and its numbers with it.
bool nextBlockLine(ParserState& p) {
    bool more = !atEnd(p.cursor);
    if (more) nextTokens(p);
    if (more && p.lineEnded) return true;
    logCutBlock(p.options.report, p.scene->path.c_str());
    return false;
}

// A key count the rest of the file can hold, `linesPerKey` lines a key.
bool keyCountFits(ParserState& p, int count, size_t linesPerKey) {
    if (count >= 0 && static_cast<size_t>(count) * linesPerKey <= remaining(p.cursor)) return true;
    logBadKeyCount(p.options.report, p.scene->path.c_str(), count);
    return false;
}

// Motions keep heading, pitch and bank in degrees; the records hold radians.
float oldValue(const char* token, int channel, bool motion) {
    float value = parseReal(token);
    return motion && channel >= 3 && channel <= 5 ? value * kDegreesToRadians : value;
}

// A key of the old forms; its tension, continuity and bias are the line's
// tokens from `tcb` on.
void setOldKey(Key& key, float value, float time, int shape, const ParserState& p, int tcb) {
    key.value = value;
    key.time = time;
    key.shape = shape;
    key.tension = parseReal(p.tokens[tcb]);
    key.continuity = parseReal(p.tokens[tcb + 1]);
    key.bias = parseReal(p.tokens[tcb + 2]);
}

// Links `count` keys into the envelope. Until the block's behaviour line
// says otherwise, the motion holds its first and last values.
void setOldKeys(Envelope& envelope, Key* keys, int count) {
    for (int i = 0; i < count; ++i) {
        keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
        keys[i].next = i + 1 < count ? &keys[i + 1] : nullptr;
    }
    envelope.firstKey = count > 0 ? keys : nullptr;
    envelope.keyCount = count;
    envelope.preBehavior = 1;
    envelope.postBehavior = 1;
}

// Version 1: the key count, then per key a line of every channel's value and
// a line "frame linear tension continuity bias"; `linear` 1 makes the span
// that ends at the key a straight one, as the shape of a version 3 key does.
int readKeysByItem(ParserState& p, Envelope* envelopes, int channels, bool motion) {
    if (!nextBlockLine(p)) return kErrGeneral;
    int count = parseWhole(p.tokens[0]);
    if (!keyCountFits(p, count, 2)) return kErrGeneral;
    Key* keys[kMaxChannels] = {};
    for (int c = 0; c < channels && count > 0; ++c)
        if (!(keys[c] = trackedArray<Key>(static_cast<size_t>(count)))) return kErrMemory;
    float values[kMaxChannels] = {};
    for (int k = 0; k < count; ++k) {
        if (!nextBlockLine(p)) return kErrGeneral;
        for (int c = 0; c < channels; ++c) values[c] = oldValue(p.tokens[c], c, motion);
        if (!nextBlockLine(p)) return kErrGeneral;
        float time = parseReal(p.tokens[0]) / p.keyRate;
        int shape = parseWhole(p.tokens[1]) == 1 ? 3 : 0;
        for (int c = 0; c < channels; ++c) setOldKey(keys[c][k], values[c], time, shape, p, 2);
    }
    for (int c = 0; c < channels; ++c) setOldKeys(envelopes[c], keys[c], count);
    return kOk;
}

// Version 2 writes span type 2 where version 3 writes the same motion with TCB
// keys; no other type is known, so every key is read as a TCB key with its
// own tension, continuity and bias, and other types are told.
constexpr int kVersion2Tcb = 2;

// Version 2: per channel, the key count, then per key a line "value time
// spantype tension continuity bias", the time in seconds.
int readKeysByChannel(ParserState& p, Envelope* envelopes, int channels, bool motion) {
    for (int c = 0; c < channels; ++c) {
        if (!nextBlockLine(p)) return kErrGeneral;
        int count = parseWhole(p.tokens[0]);
        if (!keyCountFits(p, count, 1)) return kErrGeneral;
        Key* keys = count > 0 ? trackedArray<Key>(static_cast<size_t>(count)) : nullptr;
        if (count > 0 && !keys) return kErrMemory;
        for (int k = 0; k < count; ++k) {
            if (!nextBlockLine(p)) return kErrGeneral;
            int span = parseWhole(p.tokens[2]);
            if (span != kVersion2Tcb)
                reportOnce(p.options.report,
                           "Warning : %s has keys of span type %d, they are read as TCB keys !",
                           p.scene->path.c_str(), span);
            setOldKey(keys[k], oldValue(p.tokens[0], c, motion), parseReal(p.tokens[1]), 0, p, 3);
        }
        setOldKeys(envelopes[c], keys, count);
    }
    return kOk;
}

// An old-form block: the channel count, then the keys of the version's
// layout. Its behaviour line, read by the main pass, applies to it.
int readOldBlock(ParserState& p, bool motion, Envelope** out, int* channelsOut) {
    if (!nextBlockLine(p)) return kErrGeneral;
    int channels = parseWhole(p.tokens[0]);
    if (channels < 1 || channels > kMaxChannels) {
        logBadChannelCount(p.options.report, p.scene->path.c_str(), channels);
        return kErrGeneral;
    }
    Envelope* envelopes = trackedArray<Envelope>(static_cast<size_t>(channels));
    if (!envelopes) return kErrMemory;
    int status = p.version == 1 ? readKeysByItem(p, envelopes, channels, motion)
                                : readKeysByChannel(p, envelopes, channels, motion);
    if (status != kOk) return status;
    p.lastBlock = envelopes;
    p.lastBlockCount = channels;
    *out = envelopes;
    *channelsOut = channels;
    return kOk;
}

// Reads the block that follows a keyword whose token 1 is "(envelope)" into a
// new envelope; an old-form envelope is a block of one channel.
int readNewEnvelope(ParserState& p, Envelope** out) {
    if (oldDialect(p)) {
        int channels = 0;
        return readOldBlock(p, false, out, &channels);
    }
    Envelope* envelope = trackedArray<Envelope>(1);
    if (!envelope) return kErrMemory;
    int status = readEnvelope(p, envelope);
    if (status == 0) *out = envelope;
    return status;
}

bool isEnvelopeToken(const ParserState& p) { return tokenIs(p, 1, "(envelope)"); }

Light* currentLight(const ParserState& p) { return p.current ? p.current->light : nullptr; }
Camera* currentCamera(const ParserState& p) { return p.current ? p.current->camera : nullptr; }
Mesh* currentMesh(const ParserState& p) { return p.current ? p.current->mesh : nullptr; }

// ---- object paths ----------------------------------------------------------

// Slashes up to the first full stop become backslashes (not in a path
// starting with a full stop), and a backslash in second place is doubled.
// False when the result does not fit 191 characters.
bool rewriteObjectPath(const char* start, Text192* out) {
    char path[kLineSize + 1] = {};
    size_t n = strlen(start);
    if (n >= kLineSize) return false;
    memcpy(path, start, n);
    if (path[0] != '.') {
        for (size_t i = 1; i < n; ++i) {
            if (path[i] == '/')
                path[i] = '\\';
            else if (path[i] == '.')
                break;
        }
    }
    if (n >= 2 && path[1] == '\\') {
        memmove(path + 2, path + 1, n - 1);
        path[1] = '\\';
        ++n;
        path[n] = 0;
    }
    if (n >= kLineSize) return false;
    return out->set(path);
}

// The path of a LoadObjectLayer line is the rest of the line after its second
// space, spaces included, rewritten. False when the line has no such path.
bool objectPathOf(const ParserState& p, Text192* out) {
    const char* line = p.line;
    const char* space = strchr(line[0] == ' ' ? line : line + (line[0] ? 1 : 0), ' ');
    if (!space) return false;
    const char* start;
    if (space[1] == ' ') {
        start = space + 2;
    } else {
        const char* second = strchr(space + 1, ' ');
        if (!second) return false;
        start = second + 1;
    }
    if (hasItemId(p, start)) start += start[8] ? 9 : 8;
    return rewriteObjectPath(start, out);
}

// The path of an old LoadObject line: the rest of the line after the keyword
// and the spaces that follow it, rewritten as LoadObjectLayer paths are.
bool wholeObjectPathOf(const ParserState& p, Text192* out) {
    const char* start = p.line;
    while (*start == ' ') ++start;
    while (*start && *start != ' ') ++start;
    while (*start == ' ') ++start;
    return *start && rewriteObjectPath(start, out);
}

// ---- main-pass handlers ----------------------------------------------------

int setPreviewFirst(ParserState& p) {
    p.scene->previewFirstFrame = static_cast<float>(parseWhole(p.tokens[1]));
    return kOk;
}
int setPreviewLast(ParserState& p) {
    p.scene->previewLastFrame = static_cast<float>(parseWhole(p.tokens[1]));
    return kOk;
}
int setPreviewStep(ParserState& p) {
    p.scene->previewFrameStep = static_cast<float>(parseWhole(p.tokens[1]));
    return kOk;
}
int setFramesPerSecond(ParserState& p) {
    p.scene->framesPerSecond = static_cast<float>(parseWhole(p.tokens[1]));
    return kOk;
}

// --keep-going: an object that cannot be read stays in the scene as a null
// object, so the item and mesh numbers that ParentItem and MorphTarget lines
// count keep pointing where the file meant; it is placed but never drawn.
void leaveOut(ParserState& p, Mesh* mesh, const char* path) {
    mesh->isNull = 1;
    mesh->triangleCount = 0;
    ++p.objectsLeftOut;
    reportOnce(p.options.report, "Warning : %s is left out of %s, the rest of the scene plays !", path,
               p.scene->path.c_str());
}

// The render level (second number) of the SubPatchLevel line in the object's
// block, which follows its LoadObjectLayer line: looked for ahead, up to the
// next item, so the object is subdivided once as it is read. At most the
// object reader's greatest level; its default when the block gives none.
int subpatchLevelAhead(const ParserState& p) {
    std::unique_ptr<ParserState> ahead(new ParserState(p));
    while (!atEnd(ahead->cursor)) {
        nextTokens(*ahead);
        for (const char* next : {"LoadObjectLayer", "LoadObject", "AddNullObject", "AddLight", "AddCamera"})
            if (tokenIs(*ahead, 0, next)) return kDefaultSubpatchLevel;
        if (!tokenIs(*ahead, 0, "SubPatchLevel")) continue;
        int level = parseWhole(ahead->tokens[2]);
        return level < 0 ? kDefaultSubpatchLevel : level > kMaxSubpatchLevel ? kMaxSubpatchLevel : level;
    }
    return kDefaultSubpatchLevel;
}

// The mesh of object line `index`: loaded ahead on another thread when that
// gives what loading it here does, else loaded here.
Mesh* loadObjectMesh(ParserState& p, int index, const Text192& path, int layer, int* status) {
    PlannedObject asked;
    asked.path = path;
    asked.layer = layer;
    asked.subpatchLevel = subpatchLevelAhead(p);
    asked.readable = true;
    if (p.ahead) {
        Mesh* mesh =
            takePrefetchedObject(p.ahead->prefetch, index, asked, status, objectProgress, p.options.report);
        if (mesh) return mesh;
    }
    Mesh* mesh = trackedArray<Mesh>(1);
    if (!mesh) {
        *status = kErrMemory;
        return nullptr;
    }
    mesh->layer = layer;
    LoadOptions objectOptions = p.options;
    objectOptions.subpatchLevel = asked.subpatchLevel;
    *status = loadObject(mesh, path.c_str(), p.scene->unitScale, objectProgress, objectOptions);
    return mesh;
}

// A new object item whose mesh is read from `path`, layer `layer` (from 1),
// the `index`th object line of the file.
int addLoadedObject(ParserState& p, int index, const Text192& path, int layer) {
    Scene* scene = p.scene;
    SceneItem* item = newItem(p, kItemObject);
    if (!item) return kErrGeneral;
    if (scene->meshCount >= kMaxSceneMeshes) {
        logTooManyItems(p.options.report, scene->path.c_str());
        return kErrGeneral;
    }
    int status = kErrGeneral;
    Mesh* mesh = loadObjectMesh(p, index, path, layer, &status);
    if (!mesh) return kErrGeneral;
    item->mesh = mesh;
    if (status != 0) {
        logObjectFailed(p.options.report, path.c_str());
        if (!p.options.keepGoing) {
            p.refusal = mesh->refusal != kOk ? mesh->refusal : status;
            return kErrGeneral;
        }
        leaveOut(p, mesh, path.c_str());
    } else if (mesh->layerPicked) {
        // LightWave gives an item loaded from a layer that layer's pivot; a
        // PivotPosition line later in the block still overrides it.
        for (int i = 0; i < 3; ++i) item->pivot[i] = mesh->layerPivot[i] * scene->unitScale;
    }
    scene->meshes[scene->meshCount++] = mesh;
    ++p.objectsLoaded;
    if (p.objectTotal > 0)
        reportProgress(static_cast<int>(static_cast<float>(p.objectsLoaded) /
                                        static_cast<float>(p.objectTotal) * 100.0f));
    scene->triangleCount += mesh->triangleCount;
    return kOk;
}

int loadObjectLayer(ParserState& p) {
    int index = p.objectLines++;
    Text192 path{};
    // A cut line would name another file than the one the scene means.
    if (p.lineCut || !objectPathOf(p, &path)) {
        logObjectFailed(p.options.report, p.line);
        return kErrGeneral;
    }
    return addLoadedObject(p, index, path, parseWhole(p.tokens[1]));
}

// LoadObject names the object alone: its first layer.
int loadWholeObject(ParserState& p) {
    int index = p.objectLines++;
    Text192 path{};
    if (p.lineCut || !wholeObjectPathOf(p, &path)) {
        logObjectFailed(p.options.report, p.line);
        return kErrGeneral;
    }
    return addLoadedObject(p, index, path, 1);
}

int addNullObject(ParserState& p) {
    SceneItem* item = newItem(p, kItemObject);
    if (!item) return kErrGeneral;
    Mesh* mesh = newMesh(p, item);
    if (!mesh) return kErrGeneral;
    mesh->isNull = 1;
    mesh->unitScale = p.scene->unitScale;
    mesh->path.set(hasItemId(p, p.tokens[1]) ? p.tokens[2] : p.tokens[1]);
    p.scene->meshes[p.scene->meshCount++] = mesh;
    return kOk;
}

int addLight(ParserState& p) {
    SceneItem* item = newItem(p, kItemLight);
    if (!item) return kErrGeneral;
    item->light = trackedArray<Light>(1);
    return item->light ? kOk : kErrMemory;
}

int addCamera(ParserState& p) {
    SceneItem* item = newItem(p, kItemCamera);
    if (!item) return kErrGeneral;
    item->camera = trackedArray<Camera>(1);
    return item->camera ? kOk : kErrMemory;
}

// Version 1 has no AddCamera: the camera's ShowCamera or CameraMotion line
// starts it, named as LightWave names it.
int startImplicitCamera(ParserState& p) {
    if (p.current && p.current->camera) return kOk;
    int status = addCamera(p);
    if (status == kOk) p.current->camera->name.set("Camera");
    return status;
}

// A bone (or skelegon) block describes the bone, not the object that owns
// it: with no current item, its NumChannels, Channel and ParentItem lines
// change nothing. Bones are not items of the scene's tables.
int startBone(ParserState& p) {
    p.current = nullptr;
    return kOk;
}

int setLightName(ParserState& p) {
    if (Light* light = currentLight(p)) light->name.set(p.tokens[1]);
    return kOk;
}

int setCameraName(ParserState& p) {
    if (Camera* camera = currentCamera(p)) camera->name.set(p.tokens[1]);
    return kOk;
}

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

int lightIntensity(ParserState& p) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &light->intensityEnvelope);
    light->intensity = parseReal(p.tokens[1]);
    return kOk;
}

// A light value given as a number or as an envelope block.
int lightValue(ParserState& p, float Light::*value, Envelope* Light::*envelope) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &(light->*envelope));
    light->*value = parseReal(p.tokens[1]);
    return kOk;
}
int lightConeAngle(ParserState& p) { return lightValue(p, &Light::coneAngle, &Light::coneEnvelope); }
int lightEdgeAngle(ParserState& p) { return lightValue(p, &Light::edgeAngle, &Light::edgeEnvelope); }
int lightRange(ParserState& p) { return lightValue(p, &Light::range, &Light::rangeEnvelope); }
int lightFalloffType(ParserState& p) {
    if (Light* light = currentLight(p)) light->falloffType = parseWhole(p.tokens[1]);
    return kOk;
}

int noEffect(ParserState&) { return kOk; }

int frameSize(ParserState& p) {
    p.scene->frameWidth = parseWhole(p.tokens[1]);
    p.scene->frameHeight = parseWhole(p.tokens[2]);
    return kOk;
}

int lightType(ParserState& p) {
    Light* light = currentLight(p);
    if (!light) return kOk;
    switch (p.tokens[1][0]) {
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
    for (int i = 0; i < 3; ++i) rgb[i] = parseReal(p.tokens[1 + i]) * scale;
}

int pivotPosition(ParserState& p) {
    if (!p.current) return kOk;
    for (int i = 0; i < 3; ++i) p.current->pivot[i] = parseReal(p.tokens[1 + i]) * p.scene->unitScale;
    return kOk;
}

int backdropColor(ParserState& p) {
    readColor(p, p.scene->backdropColor);
    return kOk;
}
int ambientColor(ParserState& p) {
    readColor(p, p.scene->ambientColor);
    return kOk;
}
int ambientIntensity(ParserState& p) {
    p.scene->ambientIntensity = parseReal(p.tokens[1]);
    return kOk;
}

int lightColor(ParserState& p) {
    if (Light* light = currentLight(p)) readColor(p, light->color);
    return kOk;
}

// Channels past 9 are never read, so at most kMaxChannels are kept.
int numChannels(ParserState& p) {
    if (!p.current) return kOk;
    int count = parseWhole(p.tokens[1]);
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
    p.current->morphAmount = parseReal(p.tokens[1]);
    return kOk;
}

int objectDissolve(ParserState& p) {
    if (!currentMesh(p)) return kOk;
    p.current->hasDissolve = 1;
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &p.current->dissolveEnvelope);
    p.current->dissolve = parseReal(p.tokens[1]);
    return kOk;
}

// A quoted morph-mixer name: the line without its leading spaces and its
// first character, and without the closing quote. Taking the whole line
// rather than one or two tokens keeps names of several words whole
// ("Modifier.Brow Lowerer (AU04) Left" in the FaceGen head's scene).
void quotedName(const char* line, Text192* out) {
    while (*line == ' ') ++line;
    size_t n = strlen(line);
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n == 0) {
        out->clear();
        return;
    }
    ++line;
    --n;
    if (n > 0 && line[n - 1] == '"') --n;
    char name[kLineSize] = {};
    memcpy(name, line, n);
    out->set(name);
}

int morphGroup(ParserState& p) {
    readLine(p);
    readLine(p);
    quotedName(p.line, &p.groupName);
    return kOk;
}

int morphForm(ParserState& p) {
    SceneItem* item = p.current;
    if (!currentMesh(p)) return kOk;
    // The block's lines that follow match no keyword: skipping this line
    // skips the form.
    if (item->morphFormCount >= kMaxMorphForms) {
        if (p.formsCutItem != item) logTooManyForms(p.options.report, p.scene->path.c_str());
        p.formsCutItem = item;
        return kOk;
    }
    readLine(p);
    Text192 name{};
    quotedName(p.line, &name);
    readLine(p);
    MorphForm& form = item->morphForms[item->morphFormCount];
    // Group, full stop, form; a name past 191 characters is cut.
    char full[2 * kLineSize + 1];
    size_t g = p.groupName.size();
    memcpy(full, p.groupName.c_str(), g);
    full[g] = '.';
    memcpy(full + g + 1, name.c_str(), name.size() + 1);
    form.name.set(full);
    int status = readNewEnvelope(p, &form.weightEnvelope);
    if (status != 0) return status;
    ++item->morphFormCount;
    return kOk;
}

int zoomFactor(ParserState& p) {
    if (isEnvelopeToken(p)) return readNewEnvelope(p, &p.scene->zoomEnvelope);
    p.scene->zoomFactor = parseReal(p.tokens[1]);
    return kOk;
}

// A whole number counts objects from 1. Scenes that write the target as an
// eight-digit object id ("10000002") name it by its item number, which as a
// whole number would lie far beyond any scene's objects.
int morphTarget(ParserState& p) {
    if (!currentMesh(p)) return kOk;
    const char* token = p.tokens[1];
    bool objectId = isItemId(token) && token[0] == '1';
    p.current->morphTarget = objectId ? itemNumberOfId(token) + 1 : parseWhole(token);
    return kOk;
}

// Its first character names the parent's kind, resolved at the end.
int parentItem(ParserState& p) {
    if (!p.current) return kOk;
    const char* id = p.tokens[1];
    p.current->parentIndex = itemNumberOfId(id) + 1;
    p.current->parentKind = id[0] >= '1' && id[0] <= '9' ? id[0] - '0' : 0;
    return kOk;
}

int channel(ParserState& p) {
    SceneItem* item = p.current;
    int n = parseWhole(p.tokens[1]);
    if (!item || n < 0 || n > 9 || n >= item->channelCount || !item->channels) return kOk;
    return readEnvelope(p, &item->channels[n]);
}

// ---- keywords of versions 1 and 2 -------------------------------------------

// Objects are numbered from 1 in load order, null objects included.
int parentObject(ParserState& p) {
    if (!p.current) return kOk;
    int number = parseWhole(p.tokens[1]);
    p.current->parentIndex = number > 0 ? number : 0;
    p.current->parentKind = number > 0 ? kParentCountsObjects : 0;
    return kOk;
}

// EndBehavior N ends a version 1 block: 0 reset, 1 stop, 2 repeat after the
// last key; the motion holds its first value before the first key.
int endBehavior(ParserState& p) {
    int n = parseWhole(p.tokens[1]);
    int post = n == 0 || n == 2 ? n : 1;
    for (int c = 0; c < p.lastBlockCount; ++c) p.lastBlock[c].postBehavior = post;
    return kOk;
}

// The next whole number of a line, or nullptr when there is none.
const char* nextWhole(const char* text, int* value) {
    while (*text == ' ') ++text;
    if (!*text) return nullptr;
    *value = parseWhole(text);
    while (*text && *text != ' ') ++text;
    return text;
}

// Pre/PostBehavior ends a version 2 block with a pair of behaviours for each
// channel, numbered as version 3 numbers them. The pairs can outnumber the
// tokens a line is split into, so the line is read on its own.
int prePostBehavior(ParserState& p) {
    const char* text = p.line;
    while (*text == ' ') ++text;
    while (*text && *text != ' ') ++text;
    for (int c = 0; c < p.lastBlockCount; ++c) {
        int pre = 0, post = 0;
        if (!(text = nextWhole(text, &pre)) || !(text = nextWhole(text, &post))) break;
        p.lastBlock[c].preBehavior = pre;
        p.lastBlock[c].postBehavior = post;
    }
    return kOk;
}

// A plug-in block carries the plug-in's own settings up to its EndPlugin line.
int skipPlugin(ParserState& p) {
    while (!atEnd(p.cursor)) {
        nextTokens(p);
        if (tokenIs(p, 0, "EndPlugin")) break;
    }
    return kOk;
}

struct KeywordRow {
    int token;
    const char* word;
    int (*handle)(ParserState&);
};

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

// Versions 1 and 2 only; looked at before the table above. The motion
// keywords of that table read the old blocks themselves.
const KeywordRow kOldKeywords[] = {
    {0, "LoadObject", loadWholeObject},
    {0, "ShowCamera", startImplicitCamera},
    {0, "ParentObject", parentObject},
    {0, "EndBehavior", endBehavior},
    {0, "Pre/PostBehavior", prePostBehavior},
    {0, "AmbIntensity", ambientIntensity},
    {0, "LgtIntensity", lightIntensity},
    {0, "ObjDissolve", objectDissolve},
    {0, "PivotPoint", pivotPosition},
    {0, "CustomSize", frameSize},
    {0, "Plugin", skipPlugin},
};

const KeywordRow* rowOf(const ParserState& p) {
    if (oldDialect(p))
        for (const KeywordRow& row : kOldKeywords)
            if (tokenIs(p, row.token, row.word)) return &row;
    if (readsLoadObject(p) && tokenIs(p, 0, "LoadObject")) return &kOldKeywords[0];
    for (const KeywordRow& row : kKeywords)
        if (tokenIs(p, row.token, row.word)) return &row;
    return nullptr;
}

int handleLine(ParserState& p) {
    const KeywordRow* row = rowOf(p);
    return row ? row->handle(p) : kOk;
}

// ---- passes ----------------------------------------------------------------

void rewind(ParserState& p, const FileBuffer& file) {
    p.cursor = makeReader(file.data, static_cast<size_t>(file.size));
}

// Reads the LWSC version from the header; 0 when the file does not start
// with one.
int headerVersion(ParserState& p, const FileBuffer& file) {
    rewind(p, file);
    nextTokens(p);
    if (!tokenIs(p, 0, "LWSC")) return kOk;
    nextTokens(p);
    return parseWhole(p.tokens[0]);
}

// Counts the objects and finds the unit scale. Scenes of other exporters put
// GridSize before any ViewZoomFactor, and a GridSize of 0 or no GridSize line
// would scale everything to nothing or divide by zero: the zoom is 1 until
// one is read, and a scale that is still 0 or not finite becomes 1.
// The object of the current object line, as the main pass will ask for it.
void planObject(ParserState& p) {
    PlannedObject planned;
    bool whole = tokenIs(p, 0, "LoadObject");
    planned.readable =
        !p.lineCut && (whole ? wholeObjectPathOf(p, &planned.path) : objectPathOf(p, &planned.path));
    planned.layer = whole ? 1 : parseWhole(p.tokens[1]);
    planned.subpatchLevel = subpatchLevelAhead(p);
    p.ahead->planned.push_back(planned);
}

void prePass(ParserState& p, const FileBuffer& file) {
    rewind(p, file);
    Scene* scene = p.scene;
    float viewZoom = 1.0f;
    p.keyRate = kDefaultKeyRate;
    while (!atEnd(p.cursor)) {
        nextTokens(p);
        if (tokenIs(p, 0, "LoadObjectLayer") || (readsLoadObject(p) && tokenIs(p, 0, "LoadObject"))) {
            ++p.objectTotal;
            if (p.ahead) planObject(p);
        } else if (oldDialect(p) && tokenIs(p, 0, "Plugin")) {
            skipPlugin(p);  // as the main pass does: its lines name no objects
        } else if (tokenIs(p, 0, "FramesPerSecond")) {
            // Version 1 keys count frames at the rate the scene plays them.
            int rate = parseWhole(p.tokens[1]);
            p.keyRate = rate > 0 ? static_cast<float>(rate) : kDefaultKeyRate;
        } else if (tokenIs(p, 0, "ViewZoomFactor")) {
            viewZoom = parseReal(p.tokens[1]);
        } else if (tokenIs(p, 0, "GridSize")) {
            scene->gridSize = parseReal(p.tokens[1]);
            scene->unitScale = 10.0f / scene->gridSize * viewZoom;
        }
    }
    if (scene->unitScale == 0 || !std::isfinite(scene->unitScale)) scene->unitScale = 1.0f;
    reportProgress(0);
}

int mainPass(ParserState& p, const FileBuffer& file) {
    rewind(p, file);
    p.groupName.clear();
    while (!atEnd(p.cursor)) {
        nextTokens(p);
        int status = handleLine(p);
        if (status != 0) return status;
    }
    return kOk;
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
    return kOk;
}

// A parent id names its kind in its first digit and counts items of that kind.
// Objects come first in every LightWave scene, so object parents count all
// items as they are; light and camera parents are looked up among their kind,
// and so are the object numbers of ParentObject lines.
int resolveParents(Scene* scene) {
    for (int i = 0; i < scene->itemCount; ++i) {
        SceneItem* item = scene->items[i];
        int kind = item->parentKind == kParentCountsObjects ? kItemObject : item->parentKind;
        bool byKind = kind == kItemLight || kind == kItemCamera || item->parentKind == kParentCountsObjects;
        if (item->parentIndex > 0 && byKind) {
            item->parentIndex = itemIndexOfKind(scene, kind, item->parentIndex - 1);
            if (item->parentIndex == 0) return kErrGeneral;
        }
        if (item->parentIndex < 0 || item->parentIndex > scene->itemCount) return kErrGeneral;
    }
    return kOk;
}

// Every item's ancestors must end within the links a placement can hold; a
// chain that does not loops or is too long.
bool parentChainsEnd(const Scene* scene) {
    SceneParentLinks links(scene);
    for (int i = 0; i < scene->itemCount; ++i)
        if (walkAncestors(links, scene->items[i]->parentIndex, nullptr) == kChainDoesNotEnd) return false;
    return true;
}

int initialise(Scene* scene, Report* report) {
    if (resolveParents(scene) != 0) {
        logBadReference(report, scene->path.c_str());
        return kErrGeneral;
    }
    for (SceneItem* item = scene->objectList; item; item = item->next) {
        if (item->morphTarget < 0 || item->morphTarget > scene->meshCount) {
            logBadReference(report, scene->path.c_str());
            return kErrGeneral;
        }
        if (item->morphTarget > 0) scene->meshes[item->morphTarget - 1]->isMorphTarget = 1;
    }
    if (!parentChainsEnd(scene)) {
        logBadChain(report, scene->path.c_str());
        return kErrGeneral;
    }
    return kOk;
}

// --keep-going after a complete parse: a scene all of whose objects were left
// out has nothing to play and stays refused; one without a frame size (the
// projection needs it) gets LightWave's default, one without a camera the
// default camera.
int keepGoingSteps(ParserState& p) {
    Scene* scene = p.scene;
    Report* report = p.options.report;
    if (p.objectTotal > 0 && p.objectsLeftOut == p.objectTotal) {
        logParsingProblem(report, scene->path.c_str());
        return kErrGeneral;
    }
    if (scene->frameWidth <= 0 || scene->frameHeight <= 0) {
        scene->frameWidth = kDefaultFrameWidth;
        scene->frameHeight = kDefaultFrameHeight;
        reportOnce(report, "Warning : %s has no frame size, %d x %d is used !", scene->path.c_str(),
                   kDefaultFrameWidth, kDefaultFrameHeight);
    }
    if (scene->cameraList) return kOk;
    if (addDefaultCamera(scene) != 0) {
        logInitProblem(report, scene->path.c_str());
        return kErrGeneral;
    }
    reportOnce(report, "Warning : %s has no camera, it is viewed through a default camera !",
               scene->path.c_str());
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
    if (addDefaultLight(scene) != 0) {
        logInitProblem(p.options.report, scene->path.c_str());
        return kErrGeneral;
    }
    reportOnce(p.options.report, "Warning : %s has no light, LightWave's default light is used !",
               scene->path.c_str());
    return kOk;
}

// A scene stopped by an object that a switch of the player would have read,
// or played without: one line after the errors saying which.
void hintSwitches(const ParserState& p) {
    const LoadOptions& o = p.options;
    const char* hint = nullptr;
    if (p.refusal == kErrLayers && !o.render.objectLayers)
        hint = "(--lightwave plays objects of several layers)";
    else if (p.refusal == kErrImage && !o.render.untexturedWithoutPicture)
        hint = "(--lightwave and --keep-going play objects without the pictures they cannot read)";
    else if (p.refusal != kOk && !o.keepGoing && p.objectTotal > 1)
        hint = "(--keep-going plays the scene without the objects it cannot read)";
    if (hint) reportNote(o.report, "%s", hint);
}

int parseScene(ParserState& p, const FileBuffer& file) {
    Scene* scene = p.scene;
    p.version = headerVersion(p, file);
    Report* report = p.options.report;
    // Objects are independent of each other: the pre-pass finds them, and
    // they load on other threads while the main pass reads the scene.
    LoadAhead ahead;
    if (p.options.threads > 1) p.ahead = &ahead;
    prePass(p, file);
    if (p.ahead) ahead.prefetch = startObjectPrefetch(ahead.planned, scene->unitScale, p.options);
    if (mainPass(p, file) != 0) {
        logParsingProblem(report, scene->path.c_str());
        hintSwitches(p);
        return kErrGeneral;
    }
    if (initialise(scene, report) != 0) {
        logInitProblem(report, scene->path.c_str());
        return kErrGeneral;
    }
    if (oldDialect(p)) oldFrameSize(scene);
    if (p.options.keepGoing && keepGoingSteps(p) != 0) return kErrGeneral;
    return lightSteps(p);
}

// ---- outlines --------------------------------------------------------------

bool isPrePassKeyword(const char* word) {
    for (const char* known : {"ViewZoomFactor", "GridSize", "GridNumber"})
        if (strcmp(word, known) == 0) return true;
    return false;
}

struct OutlineWalk {
    int depth = 0;          // inside braces: an envelope or a setting's block
    bool inPlugin = false;  // a plug-in's own settings
};

// The keyword a line of the outline starts, or nullptr for a line that is no
// keyword of the scene: block contents, plug-in settings, numbers, names.
const char* outlineKeyword(const ParserState& p, OutlineWalk& walk) {
    const char* first = p.tokens[0];
    if (first[0] == '{') {
        ++walk.depth;
        return nullptr;
    }
    if (first[0] == '}') {
        if (walk.depth > 0) --walk.depth;
        return nullptr;
    }
    if (walk.depth > 0) return nullptr;
    if (walk.inPlugin) {
        walk.inPlugin = strcmp(first, "EndPlugin") != 0;
        return nullptr;
    }
    if (strcmp(first, "Plugin") == 0) {
        walk.inPlugin = true;
        return nullptr;
    }
    bool letter = (first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z');
    return letter ? first : nullptr;
}

}  // namespace

int loadObject(Mesh* mesh, const char* path, float scale, ProgressCallback progress,
               const LoadOptions& options) {
    if (!mesh || !path) return kErrMissing;
    if (!textFits(path, sizeof mesh->path.s)) {
        reportError(options.report, "Error while loading %s !", path);
        return kErrObjectUnreadable;
    }
    mesh->path.set(path);
    mesh->unitScale = scale;
    mesh->phase = 0;
    mesh->opacity = 100.0f;
    mesh->morphCount = 0;
    memset(mesh->morphs, 0, sizeof mesh->morphs);
    mesh->uvMapCount = 0;
    memset(mesh->uvMaps, 0, sizeof mesh->uvMaps);

    FileBuffer file{};
    LoadHint objectHint{kContentObject, options.hint.sceneFile, nullptr, options.hint.archiveMemory};
    if (loadFile(&file, path, objectHint, options.report) != 0) {
        reportError(options.report, "Error while loading %s !", path);
        return kErrObjectUnreadable;
    }
    int status = readObject(mesh, &file, progress, options);
    mesh->refusal = status;
    if (status == kOk) status = prepareMesh(mesh, options.render, options.report);
    freeFileBuffer(&file);
    return status == kOk ? kOk : kErrGeneral;
}

const char* sceneDialect(int version) {
    if (version == 1) return "LightWave 5";
    if (version == 2) return "LightWave 5.6";
    if (version >= 4) return "LightWave 9";
    return "LightWave 6";
}

int outlineScene(const FileBuffer* file, SceneOutline* outline) {
    if (!file || !outline) return kErrMissing;
    *outline = SceneOutline();
    if (!file->data || file->size <= 0) return kErrSceneUnreadable;
    // A parser of its own: a scene being loaded keeps the shared one.
    std::unique_ptr<ParserState> p(new ParserState());
    outline->version = headerVersion(*p, *file);
    outline->dialect = sceneDialect(outline->version);
    p->version = outline->version;
    rewind(*p, *file);
    OutlineWalk walk;
    for (int line = 0; !atEnd(p->cursor); ++line) {
        nextTokens(*p);
        if (line == 0 && tokenIs(*p, 0, "LWSC")) {
            nextTokens(*p);  // and the version line
            continue;
        }
        const char* keyword = outlineKeyword(*p, walk);
        if (!keyword) continue;
        bool layerLine = strcmp(keyword, "LoadObjectLayer") == 0;
        bool wholeLine = readsLoadObject(*p) && strcmp(keyword, "LoadObject") == 0;
        if (layerLine || wholeLine) {
            Text192 path{};
            bool named = !p->lineCut && (layerLine ? objectPathOf(*p, &path) : wholeObjectPathOf(*p, &path));
            outline->objects.emplace_back(named ? path.c_str() : "");
        }
        if (strcmp(keyword, "AddLight") == 0) outline->hasLight = true;
        if (strcmp(keyword, "FogType") == 0) outline->fogType = parseWhole(p->tokens[1]);
        if (strcmp(keyword, "SolidBackdrop") == 0) outline->gradientBackdrop = parseWhole(p->tokens[1]) == 0;
        bool known = rowOf(*p) || isPrePassKeyword(keyword);
        std::vector<std::string>& skipped = outline->skippedKeywords;
        if (!known && std::find(skipped.begin(), skipped.end(), keyword) == skipped.end())
            skipped.emplace_back(keyword);
    }
    return kOk;
}

int loadScene(Scene* scene, const char* path, ProgressCallback progress, const LoadOptions& options) {
    if (!scene || !path) return kErrMissing;
    if (!textFits(path, sizeof scene->path.s)) {
        logCannotOpen(options.report, path);
        return kErrSceneUnreadable;
    }
    scene->path.set(path);
    FileBuffer file{};
    // A scene is looked up on its own, not beside the scene loaded before it.
    if (loadFile(&file, path, LoadHint{kContentScene, nullptr, nullptr}, options.report) != 0) {
        logCannotOpen(options.report, path);
        return kErrSceneUnreadable;
    }
    scene->foundAt = file.foundAt;
    scene->itemCount = 0;
    scene->meshCount = 0;
    scene->phase = 0;
    scene->linesMode = 0;
    scene->triangleCount = 0;
    scene->hasPrecalc = 0;
    scene->zoomFactor = kDefaultZoomFactor;

    gParser = ParserState{};
    gParser.scene = scene;
    gParser.progress = progress;
    gParser.options = options;
    // Its objects and pictures may be named relative to the scene's folder
    // or to the content directory above it.
    gParser.options.hint = LoadHint{kContentObject, scene->foundAt.c_str(), nullptr};
    int status = parseScene(gParser, file);
    freeFileBuffer(&file);
    gParser = ParserState{};
    return status;
}
