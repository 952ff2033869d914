// LWS parser: numbers, line ends, envelope blocks, object paths, parent ids,
// light types, unit scale, morph-mixer forms, version handling, and every
// line the loader refuses or skips instead of writing outside a record.
#include <climits>
#include <string>

#include "base/status.h"
#include "scene_fixture.h"
#include "support/lwo2_builder.h"

namespace {

using Parser = SceneFolder;

// Each token follows AmbientIntensity. The cases pin the reader's rules: e, E and d all mark an
// exponent, and a leading or trailing dot is allowed. A leading '+' reads as 0, as do an empty
// token and text with no digits. Reading stops at the first character that cannot continue the
// number, so "7x" gives 7.
TEST_F(Parser, RealNumbers) {
    struct Case {
        const char* token;
        float expected;
    } cases[] = {
        {"0.5", 0.5f},  {"-2.25", -2.25f}, {"1e2", 100},    {"1.5e1", 15},
        {"2E-1", 0.2f}, {"1d2", 100},      {"3.", 3},       {".25", 0.25f},
        {"-0", 0},      {"", 0},           {"abc", 0},      {"+5", 0},
        {"-", 0},       {"7x", 7},         {"0.05", 0.05f}, {"12.125", 12.125f},
    };
    for (const Case& c : cases) {
        // None of these tokens refuses the scene. A token that cannot be read leaves the intensity
        // at 0 rather than producing an error.
        ASSERT_EQ(load(lws(std::string("AmbientIntensity ") + c.token + "\n")), kOk) << c.token;
        EXPECT_FLOAT_EQ(scene_->ambientIntensity, c.expected) << c.token;
    }
}

// FramesPerSecond is read as an integer. A fraction is cut at the dot (29.97 gives 29), trailing
// letters are dropped, '+' reads as 0, and a value past the int range clamps to INT_MAX.
TEST_F(Parser, WholeNumbers) {
    struct Case {
        const char* token;
        float expected;
    } cases[] = {
        {"120", 120},
        {"-3", -3},
        {"12abc", 12},
        {"29.97", 29},
        {"+4", 0},
        {"", 0},
        {"99999999999", float(INT_MAX)},
    };
    for (const Case& c : cases) {
        // The expected values are floats only so that INT_MAX fits the table. The comparison is
        // exact, so each case must produce that integer.
        ASSERT_EQ(load(lws(std::string("FramesPerSecond ") + c.token + "\n")), kOk) << c.token;
        EXPECT_EQ(scene_->framesPerSecond, c.expected) << c.token;
    }
}

// LF, CR LF and a lone CR must each end a line in the same way. The last line still counts when
// the file ends without any line end.
TEST_F(Parser, LineEndsReadAlikeAndTheLastLineNeedsNone) {
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (const char* end : ends) {
        // The text is built by hand rather than with lws, so that the header lines and the version
        // line carry the same line end as the rest of the file.
        std::string text = std::string("LWSC") + end + "3" + end + "PreviewLastFrame 90" + end + "AddCamera" +
                           end + "CameraName Cam" + end + "FramesPerSecond 25";  // no end on the last line
        ASSERT_EQ(load(text), kOk);
        EXPECT_EQ(scene_->previewLastFrame, 90);
        EXPECT_EQ(scene_->framesPerSecond, 25);
        ASSERT_NE(scene_->cameraList, nullptr);
        EXPECT_STREQ(scene_->cameraList->camera->name.c_str(), "Cam");
    }
    // Loading an empty buffer succeeds. With no lines there is nothing to parse and nothing to
    // refuse.
    EXPECT_EQ(load(""), kOk);  // an empty file has no lines
}

TEST_F(Parser, TabsBelongToTheirTokenAndCaseMatters) {
    // Tokens are split only on spaces. "AmbientIntensity\t0.5" is one unknown keyword, so the
    // intensity stays 0. The keyword "ambientcolor" in lower case is ignored. Two spaces between
    // values still read as one separator, so the third line gives 0.2.
    ASSERT_EQ(load(lws("AmbientIntensity\t0.5\nambientcolor 1 1 1\nAmbientColor 0.1  0.2 0.3\n")), kOk);
    EXPECT_EQ(scene_->ambientIntensity, 0);
    EXPECT_FLOAT_EQ(scene_->ambientColor[1], 0.2f);
}

// ---- envelope blocks ----

const char* kObjectHead = "AddNullObject Null\nObjectMotion\nNumChannels 9\n";

// The Key line order is value, time, shape, then fields that depend on the shape. A TCB key (shape
// 0) reads tension, continuity and bias and no handles. A shape 2 key skips three fields and reads
// its handles from the seventh and eighth numbers. A shape 5 key reads four parameters straight
// after the shape. The 9s mark fields that must not be read.
TEST_F(Parser, KeyLinesFillValueTimeShapeAndParameters) {
    std::string body = std::string(kObjectHead) +
                       "Channel 0\n{ Envelope\n  4\n"
                       "  Key 1.5 0 3 0 0 0 0 0 0\n"
                       "  Key 2 1 0 0.25 -0.5 0.75 9 9 9\n"
                       "  Key 3 2 2 9 9 9 0.5 -1.5 9\n"
                       "  Key 4 3 5 0.1 0.2 0.3 0.4 9 9\n"
                       "  Behaviors 2 4\n}\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 1);
    ASSERT_NE(scene_->items[0]->channels, nullptr);
    // The channel is taken by reference into the scene. The key pointers checked below belong to
    // the loaded scene and are valid only until the next load.
    const Envelope& e = scene_->items[0]->channels[0];
    ASSERT_EQ(e.keyCount, 4);
    const Key* k = e.firstKey;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->value, 1.5f);
    EXPECT_EQ(k->time, 0);
    EXPECT_EQ(k->shape, 3);
    EXPECT_EQ(k->prev, nullptr);
    k = k->next;
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->tension, 0.25f);
    EXPECT_FLOAT_EQ(k->continuity, -0.5f);
    EXPECT_FLOAT_EQ(k->bias, 0.75f);
    EXPECT_EQ(k->param[0], 0);  // TCB keys read no handles
    k = k->next;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->tension, 0);
    EXPECT_FLOAT_EQ(k->param[0], 0.5f);
    EXPECT_FLOAT_EQ(k->param[1], -1.5f);
    k = k->next;
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->param[0], 0.1f);
    EXPECT_FLOAT_EQ(k->param[3], 0.4f);
    EXPECT_EQ(k->next, nullptr);
    // Walking back three prev links from the fourth key must reach firstKey. This checks that the
    // keys form a doubly linked list in file order.
    ASSERT_TRUE(k->prev && k->prev->prev);
    EXPECT_EQ(k->prev->prev->prev, e.firstKey);
    // The Behaviors line supplies the pre and post behaviours in that order.
    EXPECT_EQ(e.preBehavior, 2);
    EXPECT_EQ(e.postBehavior, 4);
}

// A count of 0 still reads the one Key line that follows. The block must also be closed correctly,
// because the PreviewLastFrame line after it is parsed.
TEST_F(Parser, AKeyCountOfZeroReadsOneKey) {
    std::string body = std::string(kObjectHead) +
                       "Channel 1\n{ Envelope\n  0\n  Key 7 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "PreviewLastFrame 33\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 1);
    ASSERT_NE(scene_->items[0]->channels, nullptr);
    EXPECT_EQ(scene_->items[0]->channels[1].keyCount, 1);
    // With a single key, the constant behaviours make every time (here 5 s) read as that key's
    // value, 7.
    EXPECT_EQ(evaluateChannel(scene_->items[0], 1, 5), 7);
    EXPECT_EQ(scene_->previewLastFrame, 33);
}

TEST_F(Parser, KeyCountsTheFileCannotHoldRefuseTheScene) {
    // Negative counts, a count near the int limit, and 5000 are all refused. Each body holds only
    // one Key line, so none of these counts matches what the block contains.
    for (const char* count : {"-1", "-99999", "2000000000", "5000"}) {
        logClear();
        std::string body = std::string(kObjectHead) + "Channel 0\n{ Envelope\n  " + count +
                           "\n  Key 7 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
        EXPECT_EQ(load(lws(body)), kErrSceneKeyCount) << count;
        EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !")) << count;
        // The refusal says why and names the line of the count.
        EXPECT_EQ(refusalStatus(), kErrSceneKeyCount) << count;
        // lineHolding finds the file line that carries the count text. The refusal must point at
        // that line, not at the Channel line or the block end.
        EXPECT_EQ(refusalLine(), lineHolding(lws(body), std::string("  ") + count + "\n")) << count;
    }
}

TEST_F(Parser, EnvelopesOfIntensityZoomMorphAndDissolve) {
    // Each "(envelope)" form attaches an envelope block to a light's intensity, an object's morph
    // amount and dissolve, and the camera zoom. Item M sets plain values instead. There are four
    // items in order: the light, N, the camera and M.
    std::string body = std::string("AddLight\nLightIntensity (envelope)\n") + constantBlock("0.75") +
                       "AddNullObject N\nMorphAmount (envelope)\n" + constantBlock("0.5") +
                       "ObjectDissolve (envelope)\n" + constantBlock("0.25") +
                       "AddCamera\nZoomFactor (envelope)\n" + constantBlock("2.5") +
                       "AddNullObject M\nMorphAmount 0.125\nObjectDissolve 0.375\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 4);
    ASSERT_NE(scene_->items[0]->light, nullptr);
    EXPECT_FLOAT_EQ(evaluateEnvelope(scene_->items[0]->light->intensityEnvelope, 1), 0.75f);
    const SceneItem* n = scene_->items[1];
    EXPECT_FLOAT_EQ(evaluateEnvelope(n->morphEnvelope, 1), 0.5f);
    // An envelope on ObjectDissolve sets hasDissolve. The plain value on M leaves dissolveEnvelope
    // null, and its amount is stored in dissolve.
    EXPECT_EQ(n->hasDissolve, 1);
    EXPECT_FLOAT_EQ(evaluateEnvelope(n->dissolveEnvelope, 1), 0.25f);
    EXPECT_FLOAT_EQ(evaluateEnvelope(scene_->zoomEnvelope, 1), 2.5f);
    const SceneItem* m = scene_->items[3];
    EXPECT_FLOAT_EQ(m->morphAmount, 0.125f);
    EXPECT_FLOAT_EQ(m->dissolve, 0.375f);
    EXPECT_EQ(m->dissolveEnvelope, nullptr);
}

// The zoom is 3.2 when the file has no ZoomFactor line. A later ZoomFactor line replaces that
// default.
TEST_F(Parser, ZoomIs3Point2UntilTheFileSaysOtherwise) {
    ASSERT_EQ(load(lws("AddCamera\n")), kOk);
    EXPECT_FLOAT_EQ(scene_->zoomFactor, 3.2f);
    ASSERT_EQ(load(lws("AddCamera\nZoomFactor 1.75\n")), kOk);
    EXPECT_FLOAT_EQ(scene_->zoomFactor, 1.75f);
}

// ---- object paths ----

TEST_F(Parser, ObjectPathsFromLoadObjectLayerLines) {
    // Each case is a version header, one LoadObjectLayer line, and the path the loader reports.
    // The expected paths are C literals, so "\\" is one backslash and "\\\\" is two.
    struct Case {
        const char* version;
        const char* line;
        const char* path;
    } cases[] = {
        {"3", "LoadObjectLayer 1 Objects/Robot/arm.lwo", "Objects\\Robot\\arm.lwo"},
        {"3", "LoadObjectLayer 2 ../shared/x.lwo", "../shared/x.lwo"},
        {"3", "LoadObjectLayer 1 Objects/old.set/x.lwo", "Objects\\old.set/x.lwo"},
        {"3", "LoadObjectLayer  1 x.lwo", "1 x.lwo"},  // two spaces: the layer joins the path
        {"3", "LoadObjectLayer 1 a/b.lwo", "a\\\\b.lwo"},
        {"3", "LoadObjectLayer 1 My Objects/box.lwo", "My Objects\\box.lwo"},
        {"3", "LoadObjectLayer 1 10000000 x.lwo", "10000000 x.lwo"},  // no ids before version 4
        {"5", "LoadObjectLayer 1 10000000 Objects/x.lwo", "Objects\\x.lwo"},
        {"4", "LoadObjectLayer 1 1000000A x.lwo", "x.lwo"},
    };
    for (const Case& c : cases) {
        logClear();
        std::string text = std::string("LWSC\n") + c.version + "\n" + c.line + "\n";
        EXPECT_EQ(load(text), kErrSceneObject) << c.line;
        EXPECT_EQ(refusalLine(), 3) << c.line;
        EXPECT_TRUE(said((std::string("Error while loading ") + c.path + " !").c_str())) << c.line;
        EXPECT_TRUE(said((std::string("Error : can not load ") + c.path + " !").c_str())) << c.line;
        EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !")) << c.line;
        // The outline names the same file without loading anything.
        FileBuffer file{};
        // The buffer points into text without copying it, so text must stay alive and unchanged
        // for the outlineScene call.
        file.data = reinterpret_cast<uint8_t*>(text.data());
        file.size = int(text.size());
        SceneOutline outline;
        // outlineScene only reads the lines. It must report the header version and the same
        // converted path that the loader tried to open.
        ASSERT_EQ(outlineScene(&file, &outline), kOk);
        EXPECT_EQ(outline.version, atoi(c.version));
        EXPECT_EQ(outline.objects, std::vector<std::string>{c.path}) << c.line;
    }
}

TEST_F(Parser, OutlineListsEveryObjectEvenPastOneThatFails) {
    // The outline gets one entry per LoadObjectLayer line. The missing file is still listed, and a
    // line without a layer number or with an over-long name gives an empty string. Listing goes on
    // past a bad line, so the last path still appears.
    std::string text =
        lws("LoadObjectLayer 1 missing.lwo\nAddNullObject N\nLoadObjectLayer x.lwo\n"
            "LoadObjectLayer 1 " +
            std::string(190, 'a') + ".lwo\nLoadObjectLayer 1 last/one.lwo\n");
    FileBuffer file{};
    file.data = reinterpret_cast<uint8_t*>(text.data());
    file.size = int(text.size());
    SceneOutline outline;
    ASSERT_EQ(outlineScene(&file, &outline), kOk);
    EXPECT_EQ(outline.objects, (std::vector<std::string>{"missing.lwo", "", "", "last\\one.lwo"}));
    FileBuffer empty{};
    // An empty buffer is unreadable and leaves the object list empty. Without an LWSC header the
    // outline still succeeds and reports version 0.
    EXPECT_EQ(outlineScene(&empty, &outline), kErrSceneUnreadable);
    EXPECT_TRUE(outline.objects.empty());
    std::string noHeader = "AddNullObject N\n";
    file.data = reinterpret_cast<uint8_t*>(noHeader.data());
    file.size = int(noHeader.size());
    ASSERT_EQ(outlineScene(&file, &outline), kOk);
    EXPECT_EQ(outline.version, 0);
}

TEST_F(Parser, LoadObjectLayerLinesWithoutAPathAreRefused) {
    for (std::string line : {std::string("LoadObjectLayer x.lwo"), std::string("LoadObjectLayer"),
                             "LoadObjectLayer 1 " + std::string(190, 'a') + ".lwo"}) {
        logClear();
        EXPECT_EQ(load(lws("AddNullObject Before\n" + line + "\n")), kErrSceneObjectLine) << line;
        EXPECT_EQ(refusalLine(), 5) << line;
        EXPECT_TRUE(said("Error : can not load")) << line;
        // Only the AddNullObject before the refused line exists. The loader creates no item for a
        // line it refuses.
        EXPECT_EQ(scene_->itemCount, 1) << line;  // nothing created for the refused line
    }
}

TEST_F(Parser, AFailingObjectStopsTheSceneAndKeepsWhatCameBefore) {
    // Loading stops at the missing object, so "Never" is not created. The failed object still
    // counts as an item (two items), but only the null object's mesh is kept.
    EXPECT_EQ(load(lws("AddNullObject First\nLoadObjectLayer 1 missing.lwo\nAddNullObject Never\n")),
              kErrSceneObject);
    EXPECT_EQ(scene_->itemCount, 2);
    ASSERT_EQ(scene_->meshCount, 1);
    EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "First");
    EXPECT_TRUE(said("Error while loading missing.lwo !"));
    EXPECT_TRUE(said("Error : can not load missing.lwo !"));
    EXPECT_TRUE(said("Error : there is a parsing problem with scene.lws !"));
}

TEST_F(Parser, MissingSceneAndMissingArguments) {
    EXPECT_EQ(loadFile("nothing-here.lws"), kErrSceneUnreadable);
    EXPECT_TRUE(said("Error : nothing-here.lws can not be opened !"));
    // A null scene, a null name, a null mesh or a null object name returns kErrMissing before any
    // file is touched.
    EXPECT_EQ(loadScene(nullptr, "scene.lws", context()), kErrMissing);
    EXPECT_EQ(loadScene(scene_, nullptr, context()), kErrMissing);
    std::string longPath(300, 'p');
    // A 300-character name cannot be opened and reports the same code as a missing file.
    EXPECT_EQ(loadFile(longPath), kErrSceneUnreadable);
    Mesh mesh{};
    EXPECT_EQ(loadObject(nullptr, "x.lwo", 1, context()), kErrMissing);
    EXPECT_EQ(loadObject(&mesh, nullptr, 1, context()), kErrMissing);
    // loadObject sets the unit scale from its third argument (2) and the opacity to 100 before it
    // fails on the absent file, so the mesh keeps both values after the error.
    EXPECT_EQ(loadObject(&mesh, "absent.lwo", 2, context()), kErrObjectUnreadable);
    EXPECT_FLOAT_EQ(mesh.unitScale, 2);
    EXPECT_FLOAT_EQ(mesh.opacity, 100);
}

// ---- items ----

TEST_F(Parser, ItemsListsAndRecords) {
    // The body mixes two lights, two objects and a camera. Records set by motion lines, names and
    // colours must attach to the item most recently added. Scene-wide lines come last.
    std::string body =
        "AddLight\nLightName Key Light\nLightMotion\nLightColor 1 0.5 0.25\nLightIntensity 0.8\n"
        "AddNullObject Pivot\nObjectMotion\nPivotPosition 1 2 3\n"
        "AddCamera\nCameraName Main\nCameraMotion\n"
        "AddNullObject Other\nMorphTarget 1\n"
        "AddLight\nLightName Fill\n"
        "FrameSize 640 480\nBackdropColor 0.1 0.2 0.3\nAmbientColor 1 1 1\n"
        "ViewZoomFactor 2\nGridSize 4\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 5);
    ASSERT_EQ(scene_->meshCount, 2);
    ASSERT_NE(scene_->lightList, nullptr);
    ASSERT_NE(scene_->lightList->light, nullptr);
    ASSERT_NE(scene_->lightList->next, nullptr);
    ASSERT_NE(scene_->lightList->next->light, nullptr);
    // LightName keeps only the first word, so "Key Light" becomes "Key".
    EXPECT_STREQ(scene_->lightList->light->name.c_str(), "Key");  // first word only
    EXPECT_STREQ(scene_->lightList->next->light->name.c_str(), "Fill");
    EXPECT_EQ(scene_->lightList->next->next, nullptr);
    EXPECT_EQ(scene_->lightList->kind, kItemLight);
    EXPECT_FLOAT_EQ(scene_->lightList->light->color[1], 0.5f);
    EXPECT_FLOAT_EQ(scene_->lightList->light->intensity, 0.8f);
    // objectList links only the object items, items[1] and items[3]. The light and camera items
    // are skipped in that chain.
    ASSERT_EQ(scene_->objectList, scene_->items[1]);
    EXPECT_EQ(scene_->objectList->next, scene_->items[3]);
    EXPECT_EQ(scene_->objectList->kind, kItemObject);
    // kind stays 0 unless a motion line for that item follows its Add line.
    EXPECT_EQ(scene_->items[3]->kind, 0);  // no motion line
    ASSERT_NE(scene_->cameraList, nullptr);
    ASSERT_NE(scene_->cameraList->camera, nullptr);
    EXPECT_EQ(scene_->cameraList->kind, kItemCamera);
    EXPECT_STREQ(scene_->cameraList->camera->name.c_str(), "Main");
    EXPECT_EQ(scene_->meshes[0]->isNull, 1);
    EXPECT_STREQ(scene_->meshes[1]->path.c_str(), "Other");
    // MorphTarget 1 is the first object of the file, whatever came before it.
    EXPECT_EQ(scene_->meshes[0]->isMorphTarget, 1);
    EXPECT_EQ(scene_->meshes[1]->isMorphTarget, 0);
    // Pivot times the unit scale 10 / 4 x 2 = 5, read before the pivot line.
    EXPECT_FLOAT_EQ(scene_->unitScale, 5);
    EXPECT_FLOAT_EQ(scene_->meshes[0]->unitScale, 5);
    EXPECT_FLOAT_EQ(scene_->items[1]->pivot[2], 15);
    EXPECT_EQ(scene_->frameWidth, 640);
    EXPECT_EQ(scene_->frameHeight, 480);
    EXPECT_FLOAT_EQ(scene_->backdropColor[2], 0.3f);
}

TEST_F(Parser, LightTypes) {
    // Types 0, 1 and 2 map to distant, point and spot lights. 3, 4 and an empty token give 0, and
    // "12" gives 1.
    struct Case {
        const char* token;
        int type;
    } cases[] = {
        {"0", kLightDistant}, {"1", kLightPoint}, {"2", kLightSpot}, {"3", 0}, {"4", 0}, {"", 0}, {"12", 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(load(lws(std::string("AddLight\nLightType ") + c.token + "\n")), kOk);
        ASSERT_NE(scene_->lightList, nullptr) << c.token;
        ASSERT_NE(scene_->lightList->light, nullptr) << c.token;
        EXPECT_EQ(scene_->lightList->light->type, c.type) << c.token;
    }
}

// The parent is read from the seventh and eighth characters of the id as a hexadecimal number plus
// one. For example, "10000010" gives 0x10 + 1 = 17. A character that is not a digit counts as 0.
// There are 40 items, so every index here is in range.
TEST_F(Parser, ParentItemUsesTheSeventhAndEighthDigits) {
    std::string items;
    for (int i = 0; i < 40; ++i) items += "AddNullObject N\n";
    struct Case {
        const char* id;
        int parentIndex;
    } cases[] = {
        {"10000000", 1},  {"10000003", 4},  {"1000000a", 11}, {"1000000f", 16}, {"10000010", 17},
        {"1000001f", 32}, {"10000025", 38}, {"1000000A", 11},  // upper case, as LightWave writes ids
        {"1000000F", 16}, {"1000001C", 29}, {"1000000G", 1},   // no hexadecimal digit: 0
        {"100000x3", 4},                                       // seventh outside 1..9 gives 0
        {"1", 1},                                              // too short: both digits missing
    };
    for (const Case& c : cases) {
        // ParentItem applies to the last item, items[39]. parentIndex is one-based, and 0 means no
        // parent.
        ASSERT_EQ(load(lws(items + "ParentItem " + c.id + "\n")), kOk) << c.id;
        ASSERT_EQ(scene_->itemCount, 40) << c.id;
        EXPECT_EQ(scene_->items[39]->parentIndex, c.parentIndex) << c.id;
    }
}

TEST_F(Parser, LightAndCameraParentsAreFoundAmongTheirKind) {
    // The first digit selects the kind. 20000001 is the second light, which is the fifth item.
    // 30000000 is the first camera, which is the fourth item. An object id of 10000001 counts
    // among all items, so it names the second item.
    std::string body =
        "AddNullObject A\nAddNullObject B\nAddLight\nAddCamera\nAddLight\n"
        "AddNullObject C\nParentItem 20000001\nAddNullObject D\nParentItem 30000000\n"
        "AddNullObject E\nParentItem 10000001\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 8);
    EXPECT_EQ(scene_->items[5]->parentIndex, 5);  // the second light is item 5
    EXPECT_EQ(scene_->items[6]->parentIndex, 4);  // the camera is item 4
    EXPECT_EQ(scene_->items[7]->parentIndex, 2);  // objects count every item
}

TEST_F(Parser, ReferencesOutsideTheSceneAreRefused) {
    // Each line names something absent: item 6 when there is one item, a light when the scene has
    // none, a second object, and a negative morph target.
    const char* bodies[] = {
        "AddNullObject A\nParentItem 10000005\n",
        "AddNullObject A\nParentItem 20000000\n",  // no light at all
        "AddNullObject A\nMorphTarget 2\n",
        "AddNullObject A\nMorphTarget -1\n",
    };
    for (const char* body : bodies) {
        logClear();
        EXPECT_EQ(load(lws(body)), kErrSceneReference) << body;
        EXPECT_EQ(refusalLine(), 5) << body << "the line that names it";
        EXPECT_TRUE(said("names a parent or morph target that is not in the scene")) << body;
        EXPECT_TRUE(said("Error : there is an initialization problem with scene.lws !")) << body;
    }
}

TEST_F(Parser, ParentChainsThatLoopOrPass200AreRefused) {
    // A names B, B names C, C names A: a loop past the first link.
    EXPECT_EQ(load(lws("AddNullObject A\nParentItem 10000001\nAddNullObject B\nParentItem 10000002\n"
                       "AddNullObject C\nParentItem 10000000\n")),
              kErrSceneParentChain);
    EXPECT_EQ(refusalLine(), 5) << "the first item of the loop, at its ParentItem line";
    EXPECT_TRUE(said("has a parent chain that loops or passes 200 items"));
    // An item whose parent names itself as parent has no ancestors: accepted.
    EXPECT_EQ(load(lws("AddNullObject A\nParentItem 10000000\nAddNullObject B\nParentItem 10000000\n")), kOk);
}

TEST_F(Parser, LongChainsWithoutLoopsAreAccepted) {
    // Item n (n >= 1) is parented to item n - 1: the last item has n ancestors.
    auto chain = [](int links) {
        std::string body = "AddNullObject Root\n";
        for (int i = 1; i <= links; ++i) {
            char id[16];
            snprintf(id, sizeof id, "100000%c%x", i - 1 >= 16 ? '0' + (i - 1) / 16 : '0', (i - 1) % 16);
            body += std::string("AddNullObject N\nParentItem ") + id + "\n";
        }
        return body;
    };
    // Only two digits of an id are read, so parents are items 1..160 and any
    // chain past 200 links must loop; the longest real chains load.
    ASSERT_EQ(load(lws(chain(159))), kOk);
    ASSERT_EQ(scene_->itemCount, 160);
    int links = 0;
    // The walk follows one-based parentIndex values down to the root. It must count exactly one
    // link per item below the last.
    for (const SceneItem* p = scene_->items[159]; p->parentIndex; p = scene_->items[p->parentIndex - 1])
        ++links;
    EXPECT_EQ(links, 159);
}

TEST_F(Parser, MoreThan300ItemsAreRefused) {
    // The body holds 300 items, with a light every third line and objects otherwise, which is
    // exactly the limit.
    std::string body;
    for (int i = 0; i < 300; ++i) body += i % 3 ? "AddNullObject N\n" : "AddLight\n";
    ASSERT_EQ(load(lws(body)), kOk);
    EXPECT_EQ(scene_->itemCount, 300);
    EXPECT_EQ(load(lws(body + "AddCamera\n")), kErrSceneTooManyItems);
    EXPECT_EQ(refusalLine(), 304);
    EXPECT_EQ(scene_->itemCount, 300);
    EXPECT_TRUE(said("Error : scene.lws has more than 300 items !"));
}

TEST_F(Parser, ItemLinesWithoutTheRightItemAreSkipped) {
    // Lines arrive without the item they need. Item lines come before any item, light and camera
    // lines follow an object, object lines and a MorfForm block follow a light, and a name line
    // comes before or after the wrong kind. Every one must be skipped, together with its envelope
    // blocks.
    std::string body = "LightName Early\nCameraName Early\nNumChannels 9\nChannel 0\n" + constantBlock("5") +
                       "PivotPosition 1 1 1\nParentItem 10000000\nMorphTarget 1\nObjectDissolve 1\n"
                       "AddNullObject N\nLightColor 1 1 1\nLightType 1\nLightIntensity 3\nCameraName X\n"
                       "LightMotion\nCameraMotion\n"
                       "AddLight\nObjectMotion\nMorphAmount 0.5\nObjectDissolve 0.5\nMorphTarget 1\n"
                       "{ MorfForm\n  \"Form\"\n  0\n" +
                       constantBlock("1") + "CameraName Y\nAddCamera\nLightName Z\n";
    // Only the three Add lines create items. The skipped blocks must be consumed without leaking
    // lines into the records.
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 3);
    const SceneItem* n = scene_->items[0];
    EXPECT_EQ(n->kind, 0);
    EXPECT_EQ(n->channels, nullptr);
    EXPECT_EQ(n->pivot[0], 0);
    EXPECT_EQ(n->parentIndex, 0);
    EXPECT_EQ(n->light, nullptr);
    const SceneItem* l = scene_->items[1];
    EXPECT_EQ(l->kind, 0);
    EXPECT_EQ(l->hasDissolve, 0);
    EXPECT_EQ(l->morphTarget, 0);
    EXPECT_EQ(l->morphFormCount, 0);
    ASSERT_NE(l->light, nullptr);
    EXPECT_TRUE(l->light->name.empty());
    ASSERT_NE(scene_->items[2]->camera, nullptr);
    EXPECT_TRUE(scene_->items[2]->camera->name.empty());
}

TEST_F(Parser, ChannelsOutsideTheDeclaredCountAreSkipped) {
    // Channel indices at or past the declared count, or negative, are skipped along with their
    // blocks. A count of 40 is capped at kMaxChannels, and a negative count leaves no channel
    // array.
    std::string body = "AddNullObject N\nNumChannels 3\nChannel 2\n" + constantBlock("4") + "Channel 3\n" +
                       constantBlock("5") + "Channel 10\n" + constantBlock("6") + "Channel -1\n" +
                       constantBlock("7") + "AddNullObject M\nNumChannels 40\nChannel 9\n" +
                       constantBlock("8") + "AddNullObject O\nNumChannels -2\nChannel 0\n" +
                       constantBlock("9");
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 3);
    const SceneItem* n = scene_->items[0];
    EXPECT_EQ(n->channelCount, 3);
    EXPECT_EQ(evaluateChannel(n, 2, 0), 4);
    EXPECT_EQ(evaluateChannel(n, 3, 0), 0);
    const SceneItem* m = scene_->items[1];
    // Channel 9 still reads 8 under the capped count. Channel 0 was declared but never given a
    // block, so it reads 0.
    EXPECT_EQ(m->channelCount, kMaxChannels);  // channels past 9 are never read
    EXPECT_EQ(evaluateChannel(m, 9, 0), 8);
    EXPECT_EQ(evaluateChannel(m, 0, 0), 0);  // declared, never filled
    EXPECT_EQ(scene_->items[2]->channelCount, 0);
    EXPECT_EQ(scene_->items[2]->channels, nullptr);
}

// ---- unit scale ----

TEST_F(Parser, UnitScaleFromGridSizeAndViewZoom) {
    // The unit scale is 10 ÷ GridSize × the ViewZoomFactor in force at the last GridSize line. For
    // example, zoom 4 and grid 1 give 40. A result that is zero, infinite or not a number falls
    // back to 1.
    struct Case {
        const char* lines;
        float unitScale;
    } cases[] = {
        {"ViewZoomFactor 4\nGridSize 1\n", 40},
        {"ViewZoomFactor 4\nGridSize 2\nViewZoomFactor 8\n", 20},  // zoom read before the last GridSize
        {"ViewZoomFactor 4\nGridSize 2\nGridSize 0.5\n", 80},      // the last GridSize wins
        {"GridSize 50\n", 0.2f},                                   // no zoom before it: 1
        {"GridSize 5\nViewZoomFactor 3\n", 2},
        {"ViewZoomFactor 4\nGridSize 0\n", 1},  // infinite: 1
        {"ViewZoomFactor 0\nGridSize 2\n", 1},  // 0: 1
        {"ViewZoomFactor 0\nGridSize 0\n", 1},  // not a number: 1
        {"", 1},                                // no GridSize: 1
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(lws(c.lines)), kOk) << c.lines;
        EXPECT_FLOAT_EQ(scene_->unitScale, c.unitScale) << c.lines;
        // The same without a progress callback.
        ASSERT_EQ(load(lws(c.lines), false), kOk) << c.lines;
        EXPECT_FLOAT_EQ(scene_->unitScale, c.unitScale) << c.lines;
    }
}

// ---- morph mixer ----

TEST_F(Parser, MorphMixerGroupsAndForms) {
    // Each form is named "group.form". "Early" comes before any group, so it gets an empty group
    // and becomes ".Early". The Group block gives a count and then the group name. Quoted names
    // keep their spaces and parentheses.
    std::string body = "AddNullObject Head\n{ MorfForm\n  \"Early\"\n  0\n" + constantBlock("0.1") +
                       "Plugin DisplacementHandler 1 LW_MorphMixer\n{ Group\n  2\n  \"Faces\"\n}\n"
                       "{ MorfForm\n  \"Smile\"\n  0\n" +
                       constantBlock("0.5") + "{ MorfForm\n  \"Jaw Down\"\n  0\n" + constantBlock("0.25") +
                       "{ MorfForm\n  \"Brow Lowerer (AU04) Left\"\n  0\n" + constantBlock("0.75") +
                       "EndPlugin\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 1);
    const SceneItem* head = scene_->items[0];
    ASSERT_EQ(head->morphFormCount, 4);
    EXPECT_STREQ(head->morphForms[0].name.c_str(), ".Early");
    EXPECT_STREQ(head->morphForms[1].name.c_str(), "Faces.Smile");
    EXPECT_STREQ(head->morphForms[2].name.c_str(), "Faces.Jaw Down");
    EXPECT_STREQ(head->morphForms[3].name.c_str(), "Faces.Brow Lowerer (AU04) Left");
    // Each form keeps its own weight envelope, which evaluates to the value in its constant block.
    EXPECT_FLOAT_EQ(evaluateEnvelope(head->morphForms[2].weightEnvelope, 0), 0.25f);
    EXPECT_FLOAT_EQ(evaluateEnvelope(head->morphForms[3].weightEnvelope, 0), 0.75f);
}

TEST_F(Parser, FormsPast64AreSkipped) {
    std::string body = "AddNullObject Head\n";
    // 70 form blocks are added to one object. Only kMaxMorphForms are kept, and the last one kept
    // is F63. The remaining blocks must still be consumed, so that PreviewLastFrame 12 is read.
    for (int i = 0; i < 70; ++i)
        body +=
            "{ MorfForm\n  \"F" + std::to_string(i) + "\"\n  0\n" + constantBlock(std::to_string(i).c_str());
    body += "PreviewLastFrame 12\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 1);
    const SceneItem* head = scene_->items[0];
    EXPECT_EQ(head->morphFormCount, kMaxMorphForms);
    EXPECT_STREQ(head->morphForms[63].name.c_str(), ".F63");
    EXPECT_FLOAT_EQ(evaluateEnvelope(head->morphForms[63].weightEnvelope, 0), 63);
    EXPECT_EQ(scene_->previewLastFrame, 12);
}

TEST_F(Parser, LongNamesAndLinesStayInTheirFields) {
    std::string longName(250, 'n');
    std::string group = "{ Group\n  1\n  \"" + std::string(180, 'g') + "\"\n}\n";
    // A 250-character light name and object name, a 180-character group and form name, and a
    // 400-digit number all test that text is cut to fit its field.
    std::string body = "AddLight\nLightName " + longName + "\nAddNullObject " + longName + "\n" + group +
                       "{ MorfForm\n  \"" + std::string(180, 'f') + "\"\n  0\n" + constantBlock("1") +
                       "AmbientIntensity 0." + std::string(400, '5') + "\n";
    ASSERT_EQ(load(lws(body)), kOk);
    ASSERT_EQ(scene_->itemCount, 2);
    ASSERT_EQ(scene_->meshCount, 1);
    ASSERT_NE(scene_->lightList, nullptr);
    ASSERT_NE(scene_->lightList->light, nullptr);
    EXPECT_LE(scene_->lightList->light->name.size(), 191u);
    EXPECT_LE(scene_->meshes[0]->path.size(), 191u);
    EXPECT_EQ(scene_->items[1]->morphFormCount, 1);
    // The group, the dot and the form name together are cut to exactly 191 characters, the same
    // limit that bounds the other names.
    EXPECT_EQ(scene_->items[1]->morphForms[0].name.size(), 191u);
    // The cut line keeps 172 digits, each scaled by the single-precision 0.1.
    EXPECT_NEAR(scene_->ambientIntensity, 0.5555555f, 1e-5);
}

// ---- versions ----

TEST_F(Parser, EveryVersionLoadsAndNewIdsAreSkipped) {
    // Versions 1 and 2 load a null object by name and log no error.
    for (const char* version : {"1", "2"}) {
        logClear();
        ASSERT_EQ(load(std::string("LWSC\n") + version + "\nAddNullObject N\n"), kOk) << version;
        ASSERT_EQ(scene_->meshCount, 1) << version;
        EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "N");
        EXPECT_FALSE(said("Error")) << version;
    }
    // In version 5 the id after each Add keyword is skipped. The object is then named "Target",
    // and all three items are created.
    ASSERT_EQ(load("LWSC\n5\nAddNullObject 10000000 Target\nAddLight 20000000\nAddCamera 30000000\n"), kOk);
    ASSERT_EQ(scene_->meshCount, 1);
    EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "Target");
    EXPECT_EQ(scene_->itemCount, 3);
    // In version 3 no id is expected, so the first token after AddNullObject becomes the name.
    ASSERT_EQ(load("LWSC\n3\nAddNullObject 10000000 Target\n"), kOk);
    ASSERT_EQ(scene_->meshCount, 1);
    EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "10000000");
}

}  // namespace

namespace {

// A one-triangle LWO2 object with one surface.
std::string triangleObject() {
    using namespace lwo2;
    // The object has one surface tag, one layer, three points, one three-point polygon tagged with
    // surface 0, and a white surface named Skin.
    Bytes bytes = form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                        pols({Face{{0, 1, 2}}}), ptagSurf({{0, 0}}), surf("Skin", {colr(1, 1, 1)})});
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(Parser, ObjectsLoadWithProgressAndTriangleCount) {
    // The object file is written where the fixture loads from. It is then loaded twice with a null
    // object between the two loads.
    write("tri.lwo", triangleObject());
    std::string body =
        "LoadObjectLayer 1 tri.lwo\nObjectMotion\nAddNullObject Between\n"
        "LoadObjectLayer 1 tri.lwo\nMorphTarget 1\nViewZoomFactor 2\nGridSize 5\n";
    ASSERT_EQ(load(lws(body)), kOk);
    EXPECT_EQ(scene_->itemCount, 3);
    // The two objects and the null give three items and three meshes. The scene triangle count
    // sums the two one-triangle objects.
    ASSERT_EQ(scene_->meshCount, 3);
    EXPECT_EQ(scene_->triangleCount, 2);
    EXPECT_EQ(scene_->meshes[0]->triangleCount, 1);
    EXPECT_STREQ(scene_->meshes[0]->path.c_str(), "tri.lwo");
    // ViewZoomFactor 2 and GridSize 5 come after the objects in the file, yet the scale is 10 ÷ 5
    // × 2 = 4, so it is set before any object is read.
    EXPECT_FLOAT_EQ(scene_->meshes[0]->unitScale, 4);  // from the pre-pass, before the object
    EXPECT_FLOAT_EQ(scene_->meshes[0]->opacity, 100);
    EXPECT_EQ(scene_->meshes[0]->isMorphTarget, 1);
    EXPECT_EQ(scene_->meshes[2]->isMorphTarget, 0);
    // 0 after the pre-pass; each object's share as its reader reports, and
    // n / N x 100 after each one.
    const std::vector<int> expected = {0, 50, 50, 100, 100};
    EXPECT_EQ(progress(), expected);
}

}  // namespace
