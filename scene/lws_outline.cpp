// The pre-pass: the scene file read once before the main pass, for what the
// main pass needs first (the unit scale, the rate of version 1 keys, how many
// objects there are and, when they load ahead on other threads, which) and
// for the outline zelvor-info reports of a scene that may not load (its
// version and dialect, the objects it names, the keywords the reader skips,
// whether it has a light of its own). outlineScene runs this pass alone.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/status.h"
#include "scene/lws_reading.h"

namespace {

// Keywords the pre-pass reads, which the main pass's tables skip.
bool isPrePassKeyword(const char* word) {
    for (const char* known : {"ViewZoomFactor", "GridSize", "GridNumber"})
        if (strcmp(word, known) == 0) return true;
    return false;
}

struct OutlineWalk {
    int headerLines = 0;    // LWSC and its version line: no keywords
    int depth = 0;          // inside braces: an envelope or a setting's block
    bool inPlugin = false;  // a plug-in's own settings
};

// The keyword a line of the outline starts, or nullptr for a line that is no
// keyword of the scene: block contents, plug-in settings, numbers, names.
const char* outlineKeyword(const LwsLexer& lex, OutlineWalk& walk) {
    if (lex.lineNumber <= walk.headerLines) return nullptr;
    const char* first = lex.tokens[0];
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

void outlineLine(const ParserState& p, OutlineWalk& walk, SceneOutline* outline) {
    const char* keyword = outlineKeyword(p.lex, walk);
    if (!keyword) return;
    bool layerLine = strcmp(keyword, "LoadObjectLayer") == 0;
    bool wholeLine = readsLoadObject(p) && strcmp(keyword, "LoadObject") == 0;
    if (layerLine || wholeLine) {
        Text192 path{};
        bool named = !p.lex.lineCut &&
                     (layerLine ? objectPathOf(p.lex, p.version, &path) : wholeObjectPathOf(p.lex, &path));
        outline->objects.emplace_back(named ? path.c_str() : "");
        outline->objectLayers.push_back(layerLine ? parseWhole(p.lex.tokens[1]) : 1);
    }
    if (strcmp(keyword, "AddLight") == 0) outline->hasLight = true;
    bool known = keywordRow(p) || isPrePassKeyword(keyword);
    std::vector<std::string>& skipped = outline->skippedKeywords;
    if (!known && std::find(skipped.begin(), skipped.end(), keyword) == skipped.end())
        skipped.emplace_back(keyword);
}

// The object of the current object line, as the main pass will ask for it.
void planObject(ParserState& p) {
    PlannedObject planned;
    bool whole = tokenIs(p.lex, 0, "LoadObject");
    planned.readable = !p.lex.lineCut && (whole ? wholeObjectPathOf(p.lex, &planned.path)
                                                : objectPathOf(p.lex, p.version, &planned.path));
    planned.layer = whole ? 1 : parseWhole(p.lex.tokens[1]);
    planned.subpatchLevel = subpatchLevelAhead(p);
    p.planned.push_back(planned);
}

// What the main pass needs first, from one line. Scenes of other exporters
// put GridSize before any ViewZoomFactor: the zoom is 1 until one is read.
void planLine(ParserState& p, float* viewZoom, bool* inPlugin) {
    Scene* scene = p.scene;
    if (*inPlugin) {
        *inPlugin = !tokenIs(p.lex, 0, "EndPlugin");
        return;
    }
    if (tokenIs(p.lex, 0, "LoadObjectLayer") || (readsLoadObject(p) && tokenIs(p.lex, 0, "LoadObject"))) {
        ++p.objectTotal;
        if (p.context.threads > 1) planObject(p);
    } else if (oldDialect(p) && tokenIs(p.lex, 0, "Plugin")) {
        *inPlugin = true;  // as the main pass skips it: its lines name no objects
    } else if (tokenIs(p.lex, 0, "FramesPerSecond")) {
        // Version 1 keys count frames at the rate the scene plays them.
        int rate = parseWhole(p.lex.tokens[1]);
        p.keyRate = rate > 0 ? static_cast<float>(rate) : kDefaultKeyRate;
    } else if (tokenIs(p.lex, 0, "ViewZoomFactor")) {
        *viewZoom = parseReal(p.lex.tokens[1]);
    } else if (tokenIs(p.lex, 0, "GridSize")) {
        scene->gridSize = parseReal(p.lex.tokens[1]);
        scene->unitScale = 10.0f / scene->gridSize * *viewZoom;
    }
}

}  // namespace

void prePass(ParserState& p, const FileBuffer& file, SceneOutline* outline) {
    startLexer(p.lex, file);
    float viewZoom = 1.0f;
    bool inPlugin = false;
    p.keyRate = kDefaultKeyRate;
    OutlineWalk walk;
    while (!atEnd(p.lex.cursor)) {
        nextTokens(p.lex);
        if (p.lex.lineNumber == 1 && tokenIs(p.lex, 0, "LWSC")) walk.headerLines = 2;
        planLine(p, &viewZoom, &inPlugin);
        if (outline) outlineLine(p, walk, outline);
    }
    // A GridSize of 0 or no GridSize line would scale everything to nothing
    // or divide by zero: a scale that is 0 or not finite becomes 1.
    Scene* scene = p.scene;
    if (scene->unitScale == 0 || !std::isfinite(scene->unitScale)) scene->unitScale = 1.0f;
}

// Looked for ahead, up to the next item, so the object is subdivided once as
// it is read: at most the object reader's greatest level, its default when
// the block gives none.
int subpatchLevelAhead(const ParserState& p) {
    std::unique_ptr<LwsLexer> ahead(new LwsLexer(p.lex));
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
    std::unique_ptr<ParserState> p(new ParserState());
    Scene scratch{};
    p->scene = &scratch;
    p->version = headerVersion(p->lex, *file);
    outline->version = p->version;
    outline->dialect = sceneDialect(p->version);
    prePass(*p, *file, outline);
    return kOk;
}
