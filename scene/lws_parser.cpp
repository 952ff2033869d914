// LWS scene loading: the file found and read whole, then read twice, line by
// line: the pre-pass (lws_outline) for what the main pass needs first, and
// the main pass, which hands each line to the row of the keyword tables that
// knows it (lws_keywords, lws_keywords_old) and stops at the first refusal;
// then the checks and defaults of a loaded scene (lws_policy). The objects of
// a scene load ahead on other threads while the main pass reads it
// (object_prefetch). Versions 3 and later describe motion as channels of
// envelopes; versions 1 and 2 (LightWave 5) key whole motions in an older
// layout, read into the same records. Everything a load touches is its own or
// its context's, so scenes may load on several threads at once.
#include <memory>

#include "base/status.h"
#include "data/memory.h"
#include "scene/lws_reading.h"

namespace {

// The object reader reports its own percentage; the scene bar moves through
// this object's share of the total.
void objectProgress(void* user, int percent) {
    const ParserState& p = *static_cast<const ParserState*>(user);
    if (p.objectTotal <= 0) return;
    float done = percent * 0.01f + static_cast<float>(p.objectsLoaded);
    reportProgress(p, static_cast<int>(done / static_cast<float>(p.objectTotal) * 100.0f));
}

const KeywordRow* rowIn(const KeywordTable& table, const LwsLexer& lex) {
    for (int i = 0; i < table.count; ++i)
        if (tokenIs(lex, table.rows[i].token, table.rows[i].word)) return &table.rows[i];
    return nullptr;
}

int mainPass(ParserState& p, const FileBuffer& file) {
    startLexer(p.lex, file);
    p.groupName.clear();
    while (!atEnd(p.lex.cursor)) {
        nextTokens(p.lex);
        const KeywordRow* row = keywordRow(p);
        int status = row ? row->handle(p) : kOk;
        if (status != kOk) return status;
    }
    return kOk;
}

// Objects are independent of each other: the pre-pass finds them, and they
// load on other threads while the main pass reads the scene.
int parseScene(ParserState& p, const FileBuffer& file) {
    Scene* scene = p.scene;
    p.version = headerVersion(p.lex, file);
    prePass(p, file, nullptr);
    reportProgress(p, 0);
    if (p.context.threads > 1)
        p.prefetch = startObjectPrefetch(p.planned, scene->unitScale, p.objects, scene->foundAt.c_str());
    int status = mainPass(p, file);
    finishObjectPrefetch(p.prefetch);
    p.prefetch = nullptr;
    if (status != kOk) return refuseParse(p, status);
    return finishScene(p);
}

}  // namespace

const KeywordRow* keywordRow(const ParserState& p) {
    if (oldDialect(p))
        if (const KeywordRow* row = rowIn(oldSceneKeywords(), p.lex)) return row;
    // A LoadObject line of a later version, where the look reads it: the
    // older table's row, which loads the object's first layer.
    if (readsLoadObject(p) && tokenIs(p.lex, 0, "LoadObject")) return rowIn(oldSceneKeywords(), p.lex);
    return rowIn(sceneKeywords(), p.lex);
}

void reportProgress(const ParserState& p, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    reportLoadProgress(p.context.progress, percent);
}

int loadScene(Scene* scene, const char* path, const LoadContext& context) {
    if (!scene || !path) return kErrMissing;
    if (!textFits(path, sizeof scene->path.s)) {
        reportError(context.report, "Error : %s can not be opened !", path);
        return kErrSceneUnreadable;
    }
    scene->path.set(path);
    FileBuffer file{};
    // A scene is looked up on its own, not beside the scene loaded before it.
    if (loadFile(&file, path, context.files, LoadHint{kContentScene, nullptr, nullptr}, context.report) !=
        kOk) {
        reportError(context.report, "Error : %s can not be opened !", path);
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
    // LightWave's squeezes where a scene names none.
    scene->backdrop.skySqueeze = kDefaultSqueeze;
    scene->backdrop.groundSqueeze = kDefaultSqueeze;

    std::unique_ptr<ParserState> p(new ParserState());
    p->scene = scene;
    p->context = context;
    p->objects = context;
    p->objects.progress = LoadProgress{objectProgress, p.get()};
    int status = parseScene(*p, file);
    freeFileBuffer(&file);
    return status;
}
