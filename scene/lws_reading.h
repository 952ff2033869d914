// What the files of the scene reader share, and only they include: the state
// of one loadScene call, and the calls each file offers the others. The jobs
// are one to a file: the lexer and numbers (lws_lexer), the keyword tables of
// version 3 and later (lws_keywords) and of versions 1 and 2
// (lws_keywords_old), validation and the --keep-going policy (lws_policy),
// the pre-pass that plans the objects and outlines the file (lws_outline),
// the scene's objects loaded ahead or in place (object_prefetch), and the
// load itself, which runs the passes in order (lws_parser).
#pragma once
#include <vector>

#include "scene/lws_lexer.h"
#include "scene/object_prefetch.h"
#include "scene/scene.h"

constexpr float kDefaultZoomFactor = 3.2f;
constexpr float kDefaultKeyRate = 30.0f;  // LightWave's frame rate when a scene names none
// A ParentObject line counts objects alone (from 1); resolved at the end.
constexpr int kParentCountsObjects = -1;

struct ParserState {
    LwsLexer lex;
    Scene* scene = nullptr;
    LoadContext context;              // the caller's
    LoadContext objects;              // the same, its progress mapped into the scene's share
    int version = 0;                  // LWSC version, 0 when the header names none
    float keyRate = kDefaultKeyRate;  // frames per second of version 1 key frames
    Text192 groupName{};
    SceneItem* current = nullptr;
    int objectTotal = 0;
    int objectsLoaded = 0;
    int objectsLeftOut = 0;                   // --keep-going: objects that could not be read
    int objectLines = 0;                      // object lines met by the main pass
    const SceneItem* formsCutItem = nullptr;  // last item told it has too many forms
    Envelope* lastBlock = nullptr;            // the envelopes of the last old-form block, which
    int lastBlockCount = 0;                   // its EndBehavior or Pre/PostBehavior line ends
    // The objects the pre-pass planned, loading ahead on other threads.
    std::vector<PlannedObject> planned;
    ObjectPrefetch* prefetch = nullptr;
    // The line of the file each item's ParentItem (or ParentObject) and
    // MorphTarget lines came from, by item number: where a reference the end
    // of the load refuses was written.
    std::vector<int> parentLine;
    std::vector<int> morphLine;
    bool refused = false;     // a refusal's own line has been said
    int objectRefusal = kOk;  // the loader's status for the object that stopped the scene
};

using KeywordHandler = int (*)(ParserState& p);
struct KeywordRow {
    int token;  // the token that holds the keyword
    const char* word;
    KeywordHandler handle;
};
struct KeywordTable {
    const KeywordRow* rows;
    int count;
};

inline bool oldDialect(const ParserState& p) { return p.version == 1 || p.version == 2; }
// Whether LoadObject lines name objects (their first layer): in the old
// dialects, and in every version where the look reads scenes as LightWave
// does (lws_policy).
bool readsLoadObject(const ParserState& p);
inline bool hasItemId(const ParserState& p, const char* text) { return p.version >= 4 && isItemId(text); }

// ---- lws_keywords.cpp: version 3 and later ----
KeywordTable sceneKeywords();
// Reads the block that follows a keyword whose token 1 is "(envelope)" into a
// new envelope; in versions 1 and 2 a block of one channel.
int readNewEnvelope(ParserState& p, Envelope** out);
// Handlers the older table shares.
int ambientIntensity(ParserState& p);
int lightIntensity(ParserState& p);
int objectDissolve(ParserState& p);
int pivotPosition(ParserState& p);
int frameSize(ParserState& p);
int startImplicitCamera(ParserState& p);
int readOldMotion(ParserState& p, SceneItem* item);
// A new item (kErrSceneTooManyItems when the table is full), made current.
SceneItem* newItem(ParserState& p, int kind);
// The object a LoadObjectLayer or LoadObject line names, layer `layer` from 1.
int addObjectLine(ParserState& p, const Text192* path, int layer);

// ---- lws_keywords_old.cpp: versions 1 and 2 ----
KeywordTable oldSceneKeywords();
// An old-form block: the channel count, then the keys of the version's
// layout; `motion` blocks keep angles in degrees.
int readOldBlock(ParserState& p, bool motion, Envelope** out, int* channelsOut);
// A plug-in block carries the plug-in's own settings up to its EndPlugin line.
int skipPlugin(ParserState& p);

// ---- lws_parser.cpp ----
// The row that handles the current line: in versions 1 and 2 the older
// table's first, then the table of version 3 and later (LoadObject lines
// where readsLoadObject); nullptr for a line the reader skips.
const KeywordRow* keywordRow(const ParserState& p);
// Progress through the scene's bar, 0 to 100.
void reportProgress(const ParserState& p, int percent);

// ---- lws_outline.cpp ----
// The pre-pass: the whole file read once before the main pass, for the unit
// scale (GridSize and the ViewZoomFactor before it), the version 1 key rate,
// the objects to load (planned for loading ahead) and the outline zelvor-info
// reports. `outline` may be nullptr.
void prePass(ParserState& p, const FileBuffer& file, SceneOutline* outline);
// The render level of the SubPatchLevel line in the object's block, which
// follows its object line, looked for ahead up to the next item.
int subpatchLevelAhead(const ParserState& p);

// ---- lws_policy.cpp ----
// The refusals and warnings of a scene, each its own sentence; a refusal
// remembers why and at which line and returns the status that says why.
int refuse(ParserState& p, int status, const char* format, ...) __attribute__((format(printf, 3, 4)));
int refuseTooManyItems(ParserState& p);
int refuseKeyCount(ParserState& p, int count);
int refuseCutBlock(ParserState& p);
int refuseChannelCount(ParserState& p, int count);
int refuseObject(ParserState& p, const char* name, int status);
void warnTooManyForms(ParserState& p);
void warnSpanType(ParserState& p, int span);
// What --keep-going does with an object that cannot be read: it stays in the
// scene as a null object, placed but never drawn.
void leaveOut(ParserState& p, Mesh* mesh, const char* path);
// The checks and defaults after the main pass, and the sentence that
// refuses the scene when the main pass did ("there is a parsing problem").
int refuseParse(ParserState& p, int status);
int finishScene(ParserState& p);
