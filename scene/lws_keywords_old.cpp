// The keywords of LightWave 5 scenes (LWSC versions 1 and 2), looked at
// before those of the later versions: objects named whole, motions keyed
// item by item (version 1) or channel by channel (version 2) in blocks that
// their behaviour lines end, colours from 0 to 255, angles in degrees, and
// plug-in blocks skipped whole. Everything is read into the records the later
// versions fill.
#include "base/status.h"
#include "data/memory.h"
#include "scene/lws_reading.h"

namespace {

constexpr float kDegreesToRadians = 0.0174532925f;

// The next line of a block; false, with the refusal logged, when the file
// ends before it or inside it: a behaviour line always follows a block, so a
// block line without a line end was cut, and its numbers with it.
bool nextBlockLine(ParserState& p) {
    bool more = !atEnd(p.lex.cursor);
    if (more) nextTokens(p.lex);
    if (more && p.lex.lineEnded) return true;
    refuseCutBlock(p);
    return false;
}

// A key count the rest of the file can hold, `linesPerKey` lines a key.
bool keyCountFits(ParserState& p, int count, size_t linesPerKey) {
    if (count >= 0 && static_cast<size_t>(count) * linesPerKey <= remaining(p.lex.cursor)) return true;
    refuseKeyCount(p, count);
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
    key.tension = parseReal(p.lex.tokens[tcb]);
    key.continuity = parseReal(p.lex.tokens[tcb + 1]);
    key.bias = parseReal(p.lex.tokens[tcb + 2]);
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
    if (!nextBlockLine(p)) return kErrSceneCutBlock;
    int count = parseWhole(p.lex.tokens[0]);
    if (!keyCountFits(p, count, 2)) return kErrSceneKeyCount;
    Key* keys[kMaxChannels] = {};
    for (int c = 0; c < channels && count > 0; ++c)
        if (!(keys[c] = trackedArray<Key>(static_cast<size_t>(count)))) return kErrMemory;
    float values[kMaxChannels] = {};
    for (int k = 0; k < count; ++k) {
        if (!nextBlockLine(p)) return kErrSceneCutBlock;
        for (int c = 0; c < channels; ++c) values[c] = oldValue(p.lex.tokens[c], c, motion);
        if (!nextBlockLine(p)) return kErrSceneCutBlock;
        float time = parseReal(p.lex.tokens[0]) / p.keyRate;
        int shape = parseWhole(p.lex.tokens[1]) == 1 ? 3 : 0;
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
        if (!nextBlockLine(p)) return kErrSceneCutBlock;
        int count = parseWhole(p.lex.tokens[0]);
        if (!keyCountFits(p, count, 1)) return kErrSceneKeyCount;
        Key* keys = count > 0 ? trackedArray<Key>(static_cast<size_t>(count)) : nullptr;
        if (count > 0 && !keys) return kErrMemory;
        for (int k = 0; k < count; ++k) {
            if (!nextBlockLine(p)) return kErrSceneCutBlock;
            int span = parseWhole(p.lex.tokens[2]);
            if (span != kVersion2Tcb) warnSpanType(p, span);
            setOldKey(keys[k], oldValue(p.lex.tokens[0], c, motion), parseReal(p.lex.tokens[1]), 0, p, 3);
        }
        setOldKeys(envelopes[c], keys, count);
    }
    return kOk;
}

}  // namespace

// An old-form block: the channel count, then the keys of the version's
// layout. Its behaviour line, read by the main pass, applies to it.
int readOldBlock(ParserState& p, bool motion, Envelope** out, int* channelsOut) {
    if (!nextBlockLine(p)) return kErrSceneCutBlock;
    int channels = parseWhole(p.lex.tokens[0]);
    if (channels < 1 || channels > kMaxChannels) return refuseChannelCount(p, channels);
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

// A plug-in block carries the plug-in's own settings up to its EndPlugin line.
int skipPlugin(ParserState& p) {
    while (!atEnd(p.lex.cursor)) {
        nextTokens(p.lex);
        if (tokenIs(p.lex, 0, "EndPlugin")) break;
    }
    return kOk;
}

namespace {

// LoadObject names the object alone: its first layer. Versions 1 and 2 write
// it, and later ones where the look reads them as LightWave does.
int loadWholeObject(ParserState& p) {
    Text192 path{};
    bool named = wholeObjectPathOf(p.lex, &path);
    return addObjectLine(p, named ? &path : nullptr, 1);
}

// Objects are numbered from 1 in load order, null objects included.
int parentObject(ParserState& p) {
    if (!p.current) return kOk;
    int number = parseWhole(p.lex.tokens[1]);
    p.current->parentIndex = number > 0 ? number : 0;
    p.current->parentKind = number > 0 ? kParentCountsObjects : 0;
    size_t item = size_t(p.scene->itemCount - 1);
    if (p.parentLine.size() <= item) p.parentLine.resize(item + 1, 0);
    p.parentLine[item] = p.lex.lineNumber;
    return kOk;
}

// EndBehavior N ends a version 1 block: 0 reset, 1 stop, 2 repeat after the
// last key; the motion holds its first value before the first key.
int endBehavior(ParserState& p) {
    int n = parseWhole(p.lex.tokens[1]);
    int post = n == 0 || n == 2 ? n : 1;
    for (int c = 0; c < p.lastBlockCount; ++c) p.lastBlock[c].postBehavior = post;
    return kOk;
}

// Pre/PostBehavior ends a version 2 block with a pair of behaviours for each
// channel, numbered as version 3 numbers them. The pairs can outnumber the
// tokens a line is split into, so the line is read on its own.
int prePostBehavior(ParserState& p) {
    const char* text = p.lex.line;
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

// The motion keywords of the later table read the old blocks themselves.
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

}  // namespace

KeywordTable oldSceneKeywords() {
    return KeywordTable{kOldKeywords, int(sizeof kOldKeywords / sizeof kOldKeywords[0])};
}
