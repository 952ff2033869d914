// zelvor-info run in-process: the show from its archive, the show's loose
// files with an object and a picture taken away, objects made here (one the
// player refuses), archives, and the usage lines; each as text and as JSON.
#include "tools/zelvor-info/info_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"
#include "data/pak.h"
#include "image/image.h"
#include "object/mesh.h"
#include "scene/scene.h"
#include "support/json_value.h"
#include "support/lwo2_builder.h"
#include "support/lwo_generations_builder.h"

namespace fs = std::filesystem;

namespace {

// Both paths are built from ZELVOR_BINARY_DIR, which the build defines; the tests that use them
// check first with access() and skip when the built show is not there.
constexpr const char* kShowArchive = ZELVOR_BINARY_DIR "/QUENDAR.ZLV";
constexpr const char* kShowFolder = ZELVOR_BINARY_DIR "/show";

// One run of the tool: status is what infoToolRun returned, and out and err hold everything
// written to standard output and standard error during that run.
struct ToolRun {
    int status;
    std::string out, err;
};

// Rewinds first because the tool wrote through a descriptor that shares this stream's file offset,
// so the offset sits at the end of the text. Reads 4096-byte chunks until fread returns 0, then
// closes the stream, so the caller must not use f afterwards.
std::string readFile(FILE* f) {
    std::string text;
    rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// Frees every tracked allocation and shuts the log down, so no run sees memory or log state left
// by an earlier run or test.
void releaseToolState() {
    freeAllTracked();
    logShutdown();
}

// Runs the tool with standard output and standard error caught.
ToolRun runInfo(std::vector<std::string> args) {
    // Clears anything left behind before this run starts, not only after the last one.
    releaseToolState();
    // The program name becomes argv[0], so args.size() is argc; for example {"--json", "a.zlv"}
    // becomes argc 3.
    args.insert(args.begin(), "zelvor-info");
    std::vector<char*> argv;
    // The pointers point into the strings held by args, so args must not grow or be destroyed
    // while infoToolRun runs; nothing is inserted after this loop.
    for (std::string& a : args) argv.push_back(a.data());
    // Ends argv with a null pointer, as a program's own argv is.
    argv.push_back(nullptr);
    // Flushes before redirecting so text already buffered by the test goes to the real streams and
    // is not counted as the tool's output.
    fflush(stdout);
    fflush(stderr);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // Saves duplicates of descriptors 1 and 2 so the real streams can be put back after the run.
    int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
    // dup2 points descriptors 1 and 2 at the temporary files, so both stdio output and raw writes
    // to those descriptors are caught.
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    int status = infoToolRun(int(args.size()), argv.data());
    // Flushes after the run, while the redirect is still in place, so output the tool left in
    // stdio buffers lands in the temporary files and does not reach the terminal later.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    // Closes the saved duplicates so each run does not leak two descriptors.
    close(savedOut);
    close(savedErr);
    // readFile rewinds and closes each temporary file, and closing a tmpfile stream removes the
    // file.
    ToolRun run{status, readFile(out), readFile(err)};
    // Releases again so the next run or test starts with nothing from this one.
    releaseToolState();
    return run;
}

// A parse failure counts as a non-fatal expectation and shows the first 400 characters. v is
// returned even then, so the test goes on and reports its other checks.
json::Value parseJson(const std::string& text) {
    json::Value v;
    EXPECT_TRUE(json::Reader(text).read(v)) << "not one JSON document:\n" << text.substr(0, 400);
    return v;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Splits on '\n' and drops the newlines. A final newline adds no empty line: "a\nb\n" gives {"a",
// "b"}, "a\n\nb" gives {"a", "", "b"}, and empty text gives nothing.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The line of the file `path` (from 1) where `part` is first written; 0 when
// it is nowhere.
int lineHolding(const std::string& path, const std::string& part) {
    // Reads the file in binary mode so no newline is changed. A file that cannot be opened reads
    // as empty text, which gives 0.
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = text.find(part);
    if (at == std::string::npos) return 0;
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// Replaces whatever is at path. The write is not checked, so a failure only shows up later, when
// the tool cannot read the file.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test runs in a new temporary folder that is also the current directory, so relative names
// written by the test and passed to the tool resolve there. TearDown goes back to the old folder
// and deletes the temporary one.
class InfoTool : public ::testing::Test {
  protected:
    void SetUp() override {
        logSetEcho(false);
        // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/zelvor-info-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The old folder is saved before changing directory so TearDown can go back to it.
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous_), 0);
        // Removal happens after going back, because tests may have changed into a folder inside
        // this one ("elsewhere", "proj/Scenes").
        fs::remove_all(folder_);
    }
    std::string folder_;
    char previous_[PATH_MAX];
};

// Each malformed command line must exit with kInfoExitUsage and write exactly two lines to stderr,
// the error and the hint. -h and --help exit with kInfoExitOk and an empty stderr, even when a
// FILE follows.
TEST_F(InfoTool, UsageLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{}, kInfoExitUsage, "zelvor-info: no FILE to report on\nTry 'zelvor-info --help'.\n"},
        {{"--bogus", "a.lws"},
         kInfoExitUsage,
         "zelvor-info: unknown option '--bogus'\nTry 'zelvor-info --help'.\n"},
        {{"a.lws", "--archive"},
         kInfoExitUsage,
         "zelvor-info: missing value for --archive\nTry 'zelvor-info --help'.\n"},
        {{"--archive=", "a.lws"},
         kInfoExitUsage,
         "zelvor-info: empty value for --archive\nTry 'zelvor-info --help'.\n"},
        {{"a.lws", "--content"},
         kInfoExitUsage,
         "zelvor-info: missing value for --content\nTry 'zelvor-info --help'.\n"},
        {{"--content=", "a.lws"},
         kInfoExitUsage,
         "zelvor-info: empty folder for --content\nTry 'zelvor-info --help'.\n"},
        {{"-h"}, kInfoExitOk, ""},
        {{"--help", "a.lws"}, kInfoExitOk, ""},
    };
    // Every case goes through its own runInfo call, so no state carries from one command line to
    // the next.
    for (const Case& c : cases) {
        ToolRun run = runInfo(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.status == kInfoExitOk) {
            // rfind(prefix, 0) == 0 is a starts-with test: the usage line has to open standard
            // output.
            EXPECT_EQ(run.out.rfind("usage: zelvor-info [options] FILE ...\n", 0), 0u);
        }
    }
}

TEST_F(InfoTool, TheShowFromItsArchive) {
    if (access(kShowArchive, R_OK) != 0)
        GTEST_SKIP() << "the show is not built (cmake --build build --target show)";
    // The scene is named the way the archive stores it, with a backslash, and is read from the
    // archive given by --archive.
    ToolRun text = runInfo({"--archive", kShowArchive, "DATAS\\1.lws"});
    EXPECT_EQ(text.status, kInfoExitOk) << text.err;
    EXPECT_EQ(text.err, "");
    const char* expected[] = {
        "scene DATAS\\1.lws: loads",
        "  version 3",
        "  dialect LightWave 6",
        "  frames 0 to 1350, step 1, 30 per second: 45.00 s",
        "  frame size 640 x 360",
        "  object Objects\\blob.lwo: loaded",
        "    morph maps: Shape.Spiky, Shape.Squash",
        "    morph forms: Shape.Spiky, Shape.Squash",
        "    picture images\\planet.jpg: found",
        "    parent: Objects\\globe.lwo",
        "    morph target: Objects\\crystal_b.lwo",
        "  object Objects\\pillar.lwo: loaded (as above)",
        "  light Sun (distant)",
        "  light Orb (point)",
        "  light Beam (spot)",
        "  camera Camera, parent CameraRig",
        "  precalculation DATAS\\1.PRK: found",
    };
    // Each expected line has to appear somewhere as a whole line; their order is not checked, and
    // other lines may come between them.
    std::vector<std::string> shown = lines(text.out);
    for (const char* line : expected)
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << text.out;

    ToolRun js = runInfo({"--json", "--archive", kShowArchive, "DATAS\\1.lws"});
    EXPECT_EQ(js.status, kInfoExitOk);
    json::Value doc = parseJson(js.out);
    EXPECT_TRUE(doc["ok"].boolean);
    ASSERT_EQ(doc["files"].items.size(), 1u);
    const json::Value& scene = doc["files"][0];
    EXPECT_EQ(scene["kind"].text, "scene");
    EXPECT_TRUE(scene["loads"].boolean);
    EXPECT_EQ(scene["refusal"].kind, json::Value::kNull);
    EXPECT_EQ(scene["version"].number, 3);
    EXPECT_EQ(scene["dialect"].text, "LightWave 6");
    EXPECT_FALSE(scene["defaultLight"].boolean);
    EXPECT_EQ(scene["framesPerSecond"].number, 30);
    EXPECT_EQ(scene["seconds"].number, 45);
    EXPECT_EQ(scene["frameSize"][0].number, 640);
    EXPECT_EQ(scene["frameSize"][1].number, 360);
    EXPECT_EQ(scene["lights"].items.size(), 3u);
    EXPECT_EQ(scene["cameras"][0]["parent"].text, "CameraRig");
    EXPECT_TRUE(scene["precalc"]["found"].boolean);
    EXPECT_EQ(scene["problems"].items.size(), 0u);
    const json::Value& objects = scene["objects"];
    // The show lists 18 objects. The checks below find some of them by position, such as blob at
    // index 5.
    ASSERT_EQ(objects.items.size(), 18u);
    double triangles = 0;
    for (const json::Value& o : objects.items) {
        EXPECT_TRUE(o["loaded"].boolean) << o["file"].text;
        triangles += o["triangles"].number;
        for (const json::Value& p : o["pictures"].items)
            EXPECT_EQ(p["state"].text, "found") << p["file"].text;
    }
    // Every object's own triangles add up to what the loaded scene counts.
    EXPECT_EQ(triangles, scene["triangles"].number);
    const json::Value& blob = objects[5];
    EXPECT_EQ(blob["file"].text, "Objects\\blob.lwo");
    ASSERT_EQ(blob["morphMaps"].items.size(), 2u);
    EXPECT_EQ(blob["morphMaps"][1].text, "Shape.Squash");
    EXPECT_EQ(blob["layers"][0]["number"].number, 0);
    // What a glTF of the show cannot hold, as zelvor-export lists it. The
    // glowing ring is transparent, not additive: the LightWave look mixes it
    // as glTF's alpha blending does.
    std::vector<std::string> lacks;
    for (const json::Value& line : scene["gltfLacks"].items) lacks.push_back(line.text);
    // Each prefix has to start exactly one gltfLacks line. Together with the count of 4 below, no
    // other line may be listed.
    for (const char* start : {"particles: particle_160_", "particles: particle_90_", "sphere-mapped reflection: surface Chrome",
                              "scrolling texture: images\\ticker_scrt.tga"})
        EXPECT_EQ(std::count_if(lacks.begin(), lacks.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }), 1)
            << start;
    EXPECT_EQ(lacks.size(), 4u);
    // The archive on its own is one file of the report. The only thing its gltfLacks names is the
    // music.
    ToolRun archive = runInfo({"--json", kShowArchive});
    json::Value archiveDoc = parseJson(archive.out);
    const json::Value& music = archiveDoc["files"][0]["gltfLacks"];
    ASSERT_EQ(music.items.size(), 1u);
    EXPECT_EQ(music[0].text, "music: TORVELIN.XM");
}

TEST_F(InfoTool, MissingObjectAndPictureAreEachNamed) {
    if (access(kShowFolder, R_OK) != 0)
        GTEST_SKIP() << "the show is not built (cmake --build build --target show)";
    // Works on a copy in the temporary folder so deleting files does not harm the built show.
    fs::copy(kShowFolder, folder_, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(folder_ + "/DATAS/Objects/moon.lwo"));
    ASSERT_TRUE(fs::remove(folder_ + "/DATAS/Images/marble.tga"));
    ToolRun text = runInfo({"DATAS\\1.lws"});
    // Any refused object or missing picture makes the exit status kInfoExitProblems, not
    // kInfoExitOk.
    EXPECT_EQ(text.status, kInfoExitProblems);
    // One line each, as the player logs it; the moon stops the scene, so the
    // marble would never be told by a plain run of the player.
    EXPECT_EQ(text.err,
              "zelvor-info: DATAS\\1.lws: Error while opening Objects\\moon.lwo !\n"
              "zelvor-info: DATAS\\1.lws: Error while loading Objects\\moon.lwo !\n"
              "zelvor-info: DATAS\\1.lws: Error while opening images\\marble.tga !\n"
              "zelvor-info: DATAS\\1.lws: Error while reading images\\marble.tga !\n"
              "zelvor-info: DATAS\\1.lws: Error : can not load Objects\\moon.lwo !\n"
              "zelvor-info: DATAS\\1.lws: Error : there is a parsing problem with DATAS\\1.lws !\n");
    EXPECT_TRUE(contains(text.out, "scene DATAS\\1.lws: DOES NOT LOAD\n"));
    EXPECT_TRUE(contains(text.out, "  object Objects\\moon.lwo: NOT LOADED\n"));
    EXPECT_TRUE(contains(text.out, "  object Objects\\pillar.lwo: NOT LOADED\n"));
    EXPECT_TRUE(contains(text.out, "    picture images\\marble.tga: missing\n"));
    // Why the scene is refused and where: the moon's object line.
    int moonLine = lineHolding(folder_ + "/DATAS/1.lws", "Objects/moon.lwo");
    ASSERT_GT(moonLine, 0);
    EXPECT_TRUE(contains(
        text.out, "  refused at line " + std::to_string(moonLine) + ": an object that cannot be loaded\n"))
        << text.out;

    ToolRun js = runInfo({"--json", "DATAS\\1.lws"});
    EXPECT_EQ(js.status, kInfoExitProblems);
    json::Value doc = parseJson(js.out);
    EXPECT_FALSE(doc["ok"].boolean);
    const json::Value& scene = doc["files"][0];
    EXPECT_FALSE(scene["loads"].boolean);
    // The JSON refusal carries the same line number and reason as the text report.
    EXPECT_EQ(scene["refusal"]["line"].number, moonLine);
    EXPECT_EQ(scene["refusal"]["what"].text, "an object that cannot be loaded");
    const json::Value& objects = scene["objects"];
    ASSERT_EQ(objects.items.size(), 18u);
    for (const json::Value& o : objects.items) {
        // Exactly moon and pillar fail. Every other object must load and report no problems.
        bool gone = o["file"].text == "Objects\\moon.lwo" || o["file"].text == "Objects\\pillar.lwo";
        EXPECT_EQ(o["loaded"].boolean, !gone) << o["file"].text;
        EXPECT_EQ(o["problems"].items.empty(), !gone) << o["file"].text;
    }
    // Index 2 is the moon and index 17 is the object whose picture is marble.tga.
    EXPECT_EQ(objects[2]["problems"][0].text, "Error while opening Objects\\moon.lwo !");
    EXPECT_EQ(objects[17]["pictures"][0]["file"].text, "images\\marble.tga");
    EXPECT_EQ(objects[17]["pictures"][0]["state"].text, "missing");
    // The object still tells what it holds: only its picture is missing.
    EXPECT_EQ(objects[17]["points"].number, 162);
}

// One layer numbered `number`, holding three points and the polygon 0, 1, 2, which makes one
// triangle.
lwo2::Bytes triangleLayer(uint32_t number) {
    using namespace lwo2;
    return join({layr(number), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({{{0, 1, 2}}})});
}

TEST_F(InfoTool, ObjectsPerLayerAndTheirPictures) {
    using namespace lwo2;
    // one.lwo's surface has an image block that takes clip 1, and clip 1 names gone.tga, which is
    // never written. The missing picture is what keeps the object from loading.
    writeBytes("one.lwo",
               form({tags({"Paint"}), triangleLayer(0), ptagSurf({{0, 0}}), clipStil(1, "gone.tga"),
                     surf("Paint", {colr(1, 0, 0), blok({imap(), proj(0), axis(2), imag(1)})})}));
    // two.lwo has two layers, which the player refuses, while plain.lwo has one layer and loads.
    writeBytes("two.lwo", form({triangleLayer(0), triangleLayer(1)}));
    writeBytes("plain.lwo", form({triangleLayer(0)}));
    // Files are reported in the order given. Each stderr line starts with the name of the file it
    // belongs to.
    ToolRun run = runInfo({"plain.lwo", "one.lwo", "two.lwo"});
    EXPECT_EQ(run.status, kInfoExitProblems);
    EXPECT_EQ(run.err,
              "zelvor-info: one.lwo: Error while opening gone.tga !\n"
              "zelvor-info: one.lwo: Error while reading gone.tga !\n"
              "zelvor-info: two.lwo: Error : two.lwo has more than 1 layer !\n");
    EXPECT_TRUE(contains(
        run.out,
        "object plain.lwo: loaded\n  LWO2, 0 subpatch polygons\n  3 points, 1 polygons, 1 triangles, 0 "
        "surfaces\n  layer 0\n"));
    // one.lwo is still described even though it does not load; its picture is listed as missing.
    EXPECT_TRUE(contains(run.out, "object one.lwo: NOT LOADED\n"));
    EXPECT_TRUE(contains(run.out, "  picture gone.tga: missing\n"));
    EXPECT_TRUE(
        contains(run.out, "object two.lwo: NOT LOADED\n  LWO2, 0 subpatch polygons\n  layer 0\n  layer 1\n"));

    // JSON files follow the order of the arguments, so two.lwo is index 0 and plain.lwo is index
    // 1.
    ToolRun js = runInfo({"--json", "two.lwo", "plain.lwo"});
    json::Value doc = parseJson(js.out);
    const json::Value& two = doc["files"][0];
    EXPECT_EQ(two["kind"].text, "object");
    EXPECT_EQ(two["objects"][0]["layers"].items.size(), 2u);
    EXPECT_EQ(two["objects"][0]["layers"][1]["number"].number, 1);
    const json::Value& plain = doc["files"][1]["objects"][0];
    EXPECT_TRUE(plain["loaded"].boolean);
    EXPECT_EQ(plain["points"].number, 3);
    EXPECT_EQ(plain["triangles"].number, 1);
    // plain.lwo on its own gives kInfoExitOk, which shows that the earlier status came from the
    // other two files.
    ToolRun good = runInfo({"plain.lwo"});
    EXPECT_EQ(good.status, kInfoExitOk);
    EXPECT_EQ(good.err, "");
}

// A scene's object is described as the scene loads it: at the layer its line
// names, which --keep-going reads out of an object of several layers, with
// the surfaces and texture layers that layer draws.
TEST_F(InfoTool, SceneObjectsAreDescribedAtTheLayerTheSceneNames) {
    using namespace lwo2;
    // A block header of kind "PROC" makes the colour texture procedural; the test expects it to be
    // listed but not drawn.
    Header procedural;
    procedural.kind = "PROC";
    writeBytes("stack.lwo",
               form({tags({"Paint"}), triangleLayer(0),
                     join({layr(1), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), pols({{{0, 1, 2, 3}}})}),
                     ptagSurf({{0, 0}}), surf("Paint", {colr(1, 0, 0), blok({header(procedural)})})}));
    // A version 3 scene whose only item is layer 2 of stack.lwo. Per the check below, that is the
    // quad layer.
    const std::string scene = "LWSC\n3\n\nLoadObjectLayer 2 stack.lwo\n";
    writeBytes("layer2.lws", std::vector<uint8_t>(scene.begin(), scene.end()));
    // Without --keep-going the object of two layers is refused, just as two.lwo is.
    ToolRun refused = runInfo({"--json", "layer2.lws"});
    EXPECT_EQ(refused.status, kInfoExitProblems);
    EXPECT_FALSE(parseJson(refused.out)["files"][0]["objects"][0]["loaded"].boolean);

    ToolRun run = runInfo({"--json", "--keep-going", "layer2.lws"});
    json::Value doc = parseJson(run.out);
    const json::Value& object = doc["files"][0]["objects"][0];
    EXPECT_TRUE(object["loaded"].boolean) << run.out;
    EXPECT_EQ(object["points"].number, 4);  // layer 2's quad, not layer 1's triangle
    const json::Value& paint = object["surfaceLayers"][0];
    EXPECT_EQ(paint["surface"].text, "Paint") << run.out;
    EXPECT_EQ(paint["channels"]["colour"][0]["kind"].text, "procedural");
    EXPECT_FALSE(paint["channels"]["colour"][0]["drawn"].boolean);
}

// Each object's generation, its subpatch polygons (whether or not the player
// draws them) and what its surfaces hold that neither look shows.
TEST_F(InfoTool, GenerationSubpatchesAndSkippedProperties) {
    using namespace lwo2;
    // layr() with no number, followed by three points. Each object adds its own polygons, so the
    // same points serve as a subpatch, a plain triangle, or LWO3 data.
    Bytes triangle = join({layr(), pnts({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}})});
    // polsOfType("SUBD", ...) makes the one triangle a subpatch polygon, so the subpatch count is
    // 1.
    writeBytes("patches.lwo", form({tags({"Skin"}), triangle, polsOfType("SUBD", {{{0, 1, 2}}}),
                                    ptagSurf({{0, 0}}), surf("Skin", {colr(1, 1, 1)})}));
    // The material sets Color and Clearcoat. Clearcoat is what the report lists as skipped.
    Bytes principled = lwo3::material("Principled BSDF", "Principled BSDF (1)",
                                      {lwo3::entry("Color", {1, 0, 0}), lwo3::entry("Clearcoat", {0.5})});
    // The Surface node's Material and Bump inputs both come from the material. The Bump connection
    // is the other skipped property, "Skin: Bump".
    writeBytes("nodes.lwo",
               lwo3::file({tags({"Skin"}), triangle, pols({{{0, 1, 2}}}), ptagSurf({{0, 0}}),
                           lwo3::surf("Skin", {lwo3::nods({lwo3::node("Surface", "Surface", {}), principled},
                                                          {{"Surface", "Material", "Principled BSDF (1)"},
                                                           {"Surface", "Bump", "Principled BSDF (1)"}})})}));
    // An old-generation object whose surface Hull carries a flag and a BTEX texture. The expected
    // skipped line names them as a sharp terminator and a bump texture.
    writeBytes("old.lwo", lwob::form({lwob::srfs({"Hull"}), lwob::pnts({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}),
                                      lwob::pols({{{0, 1, 2}, 1}}),
                                      lwob::surf("Hull", {lwob::colr(9, 9, 9), lwob::flag(128),
                                                          lwob::text("BTEX", "Planar Image Map")})}));
    ToolRun run = runInfo({"patches.lwo", "nodes.lwo", "old.lwo"});
    EXPECT_EQ(run.status, kInfoExitProblems) << "the subpatch-only object is refused without --keep-going";
    EXPECT_TRUE(contains(run.out, "object patches.lwo: NOT LOADED\n  LWO2, 1 subpatch polygons\n"));
    EXPECT_TRUE(contains(run.out,
                         "object nodes.lwo: loaded\n  LWO3, 0 subpatch polygons\n  3 points, 1 polygons, 1 "
                         "triangles, 1 surfaces\n"));
    EXPECT_TRUE(contains(run.out, "  skipped (neither look shows it): Skin: Bump, Skin: Clearcoat\n"));
    EXPECT_TRUE(
        contains(run.out,
                 "  skipped (neither look shows it): Hull: bump texture (Planar Image Map), Hull: sharp "
                 "terminator\n"));

    // With --keep-going all three load, so the status is kInfoExitOk.
    ToolRun js = runInfo({"--json", "--keep-going", "patches.lwo", "nodes.lwo", "old.lwo"});
    EXPECT_EQ(js.status, kInfoExitOk);
    json::Value doc = parseJson(js.out);
    const json::Value& patches = doc["files"][0]["objects"][0];
    EXPECT_EQ(patches["generation"].text, "LWO2");
    EXPECT_EQ(patches["subpatchPolygons"].number, 1);
    EXPECT_TRUE(patches["loaded"].boolean);
    // The subpatch triangle is drawn subdivided, so it counts more than one triangle.
    EXPECT_GT(patches["triangles"].number, 1) << "drawn subdivided with --keep-going";
    const json::Value& nodes = doc["files"][1]["objects"][0];
    EXPECT_EQ(nodes["generation"].text, "LWO3");
    ASSERT_EQ(nodes["skippedProperties"].items.size(), 2u);
    EXPECT_EQ(nodes["skippedProperties"][1].text, "Skin: Clearcoat");
    // The LWOB object is the third file, reported after the LWO2 and LWO3 ones.
    EXPECT_EQ(doc["files"][2]["objects"][0]["generation"].text, "LWOB");
}

// A w x h 24-bit Targa of one colour.
std::string targa(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // An 18-byte header: byte 2 set to 2 is uncompressed true-colour, bytes 12 and 14 take only
    // the low byte of width and height (so w and h must stay under 256), and byte 16 gives 24 bits
    // per pixel.
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(w);
    t[14] = char(h);
    t[16] = 24;
    // Pixels are written in blue, green, red order, which is the order Targa stores them in.
    for (int i = 0; i < w * h; ++i) t += std::string{char(b), char(g), char(r)};
    return t;
}

// One textured triangle whose surface takes clip 1, naming `picture`.
lwo2::Bytes texturedTriangle(const std::string& picture) {
    using namespace lwo2;
    // The same image block as in one.lwo, so the picture is the only part that changes from test
    // to test.
    return form({tags({"Skin"}), triangleLayer(0), ptagSurf({{0, 0}}), clipStil(1, picture),
                 surf("Skin", {colr(1, 1, 1), blok({imap(), proj(0), axis(2), imag(1)})})});
}

void putFile(const std::string& path, const std::string& bytes) {
    // Creates any missing parent folders first, so paths like "proj/Objects/box.lwo" can be
    // written at once. The write is not checked.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The tool starts the player's codecs, so a PNG picture that the player
// draws is reported as found, not as unreadable.
TEST_F(InfoTool, PngPictureIsFound) {
    // A 2 x 2 red PNG.
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08"
        "\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c"
        "\x10\x0a\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        73);
    // Written next to the object and named by a relative name, so the object finds it from the
    // current folder.
    std::ofstream("red.png", std::ios::binary) << png;
    writeBytes("painted.lwo", texturedTriangle("red.png"));
    ToolRun run = runInfo({"painted.lwo"});
    EXPECT_EQ(run.status, kInfoExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, "object painted.lwo: loaded\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "  picture red.png: found\n")) << run.out;
}

// A LightWave content directory as users have it: the scene below Scenes/
// names its objects by the machine it was made on or relative to the
// content directory, the objects name their pictures alike. Reported from
// another working folder, everything is found as the player finds it; names
// are shown as the player spells them once read.
TEST_F(InfoTool, ContentFolderFromAnotherWorkingFolder) {
    // box names its picture by a Windows absolute path with different capitals from the file
    // written below (Images/wood.tga), and ball names its picture relative to the content
    // directory.
    lwo2::Bytes box = texturedTriangle("C:\\Textures\\Wood.tga");
    lwo2::Bytes ball = texturedTriangle("Images/marble.tga");
    putFile("proj/Objects/box.lwo", std::string(box.begin(), box.end()));
    putFile("proj/Objects/ball.lwo", std::string(ball.begin(), ball.end()));
    putFile("proj/Images/wood.tga", targa(2, 2, 255, 0, 0));
    putFile("proj/Images/marble.tga", targa(2, 2, 0, 255, 0));
    // The scene names box by an absolute path on another machine's drive and ball relative to the
    // content directory. It also adds one camera.
    putFile(
        "proj/Scenes/x.lws",
        "LWSC\n3\n\nLoadObjectLayer 1 E:\\LightWave\\Objects\\box.lwo\nLoadObjectLayer 1 Objects/ball.lwo\n"
        "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 6\n");
    // Moving to a sibling folder means none of these names resolves from the working folder; only
    // finding the content directory makes them load.
    fs::create_directories("elsewhere");
    ASSERT_EQ(chdir("elsewhere"), 0);

    struct Case {
        std::vector<std::string> args;
        // scene is how the report must name the scene: exactly as given on the command line.
        const char* scene;
    } cases[] = {
        {{"../proj/Scenes/x.lws"}, "../proj/Scenes/x.lws"},  // the content directory is above Scenes/
        {{"--content", "../proj", "Scenes/x.lws"}, "Scenes/x.lws"},
        {{"--content=../proj", "--keep-going", "scenes\\X.LWS"}, "scenes\\X.LWS"},
        {{"--content", "../proj", "x.lws"}, "x.lws"},  // the name alone, in Scenes/
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ToolRun run = runInfo(c.args);
        EXPECT_EQ(run.status, kInfoExitOk) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(contains(run.out, std::string("scene ") + c.scene + ": loads\n")) << run.out;
        EXPECT_TRUE(contains(run.out,
                             "  object E:\\LightWave\\Objects\\box.lwo: loaded\n"
                             "    LWO2, 0 subpatch polygons\n"
                             "    3 points, 1 polygons, 1 triangles, 1 surfaces\n"))
            << run.out;
        // The picture is shown in lower case with backslashes, the way the player spells it once
        // read, not as the object wrote it.
        EXPECT_TRUE(contains(run.out, "    picture c:\\textures\\wood.tga: found\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "  object Objects\\ball.lwo: loaded\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "    picture images\\marble.tga: found\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "  camera Camera\n")) << run.out;
    }

    // Without the picture, its line and the player's reason; with
    // --keep-going the scene still loads whole and every item is listed.
    ASSERT_TRUE(fs::remove("../proj/Images/wood.tga"));
    // Runs the same scene once stopping at the first failure and once with --keep-going.
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing ? "--keep-going" : "stopping");
        std::vector<std::string> args = {"--json", "../proj/Scenes/x.lws"};
        // --keep-going is placed before the other arguments.
        if (keepGoing) args.insert(args.begin(), "--keep-going");
        ToolRun js = runInfo(args);
        EXPECT_EQ(js.status, kInfoExitProblems);
        EXPECT_TRUE(contains(
            js.err, "zelvor-info: ../proj/Scenes/x.lws: Error while opening c:\\textures\\wood.tga !\n"))
            << js.err;
        json::Value doc = parseJson(js.out);
        EXPECT_FALSE(doc["ok"].boolean);
        const json::Value& scene = doc["files"][0];
        // The scene counts as loading only with --keep-going; the status is kInfoExitProblems
        // either way because the picture is missing.
        EXPECT_EQ(scene["loads"].boolean, keepGoing);
        ASSERT_EQ(scene["objects"].items.size(), 2u);
        const json::Value& boxInfo = scene["objects"][0];
        EXPECT_FALSE(boxInfo["loaded"].boolean);
        // The box is not loaded, yet it still reports its 3 points.
        EXPECT_EQ(boxInfo["points"].number, 3);
        EXPECT_EQ(boxInfo["pictures"][0]["state"].text, "missing");
        EXPECT_TRUE(scene["objects"][1]["loaded"].boolean);
        EXPECT_EQ(scene["objects"][1]["pictures"][0]["state"].text, "found");
        // The camera is listed only with --keep-going. Without it, loading stops at the box,
        // before the camera's lines in the scene.
        EXPECT_EQ(scene["cameras"].items.size(), keepGoing ? 1u : 0u);
    }
}

// Every light type a scene can name, linear and area lights included (the
// LightWave look draws them).
TEST_F(InfoTool, LightsAreNamedByTheirType) {
    std::string text = "LWSC\n3\n\n";
    // Pairs of light name and LightType value. The expected lines below tie 0 to 4 to distant,
    // point, spot, linear and area.
    const char* types[][2] = {{"Sun", "0"}, {"Bulb", "1"}, {"Beam", "2"}, {"Tube", "3"}, {"Panel", "4"}};
    for (const auto& light : types)
        text += std::string("AddLight\nLightName ") + light[0] + "\nLightMotion\nNumChannels 0\nLightType " +
                light[1] + "\n";
    // The scene sits in "scenes/" with a lower-case s.
    putFile("scenes/lights.lws", text + "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 0\n");
    ToolRun run = runInfo({"scenes/lights.lws"});
    EXPECT_EQ(run.status, kInfoExitOk) << run.err;
    std::vector<std::string> shown = lines(run.out);
    for (const char* line : {"  light Sun (distant)", "  light Bulb (point)", "  light Beam (spot)",
                             "  light Tube (linear)", "  light Panel (area)"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << run.out;
}

// A LightWave 5 scene without a light, started from its own folder below
// Scenes/: its version and dialect, the keywords it skips, the default light
// that lights it, and its object found in the content directory.
TEST_F(InfoTool, OldSceneWithoutALightFromItsOwnFolder) {
    lwo2::Bytes plain = lwo2::form({triangleLayer(0)});
    putFile("proj/Objects/plain.lwo", std::string(plain.begin(), plain.end()));
    // A version 1 scene with no light. It loads its object by an absolute D: path and uses
    // ShowObject and TargetObject, which the report lists as skipped.
    putFile("proj/Scenes/old.lws",
            "LWSC\n1\n\nLoadObject D:\\Objects\\plain.lwo\nShowObject 8 7\nObjectMotion (unnamed)\n  9\n  1\n"
            "  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\nTargetObject 1\nShowObject 8 7\n"
            "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 0 -5 0 0 0 1 1 1\n  0 0 0 0 0\n"
            "EndBehavior 1\n");
    // Starting from proj/Scenes means the content directory is the parent folder, which is where
    // Objects/plain.lwo is found.
    ASSERT_EQ(chdir("proj/Scenes"), 0);
    ToolRun text = runInfo({"old.lws"});
    EXPECT_EQ(text.status, kInfoExitOk) << text.err;
    EXPECT_EQ(text.err, "");
    const char* expected[] = {
        "scene old.lws: loads",
        "  version 1",
        "  dialect LightWave 5",
        "  skipped keywords: ShowObject, TargetObject",
        "  frame size 640 x 480",
        "  object D:\\Objects\\plain.lwo: loaded",
        "  light Default (distant): LightWave's default light, the scene has none",
        "  camera Camera",
        "  Warning : old.lws has no light, LightWave's default light is used !",
    };
    std::vector<std::string> shown = lines(text.out);
    for (const char* line : expected)
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << text.out;

    ToolRun js = runInfo({"--json", "old.lws"});
    EXPECT_EQ(js.status, kInfoExitOk);
    json::Value doc = parseJson(js.out);
    const json::Value& scene = doc["files"][0];
    EXPECT_EQ(scene["version"].number, 1);
    EXPECT_EQ(scene["dialect"].text, "LightWave 5");
    ASSERT_EQ(scene["skippedKeywords"].items.size(), 2u);
    EXPECT_EQ(scene["skippedKeywords"][1].text, "TargetObject");
    EXPECT_TRUE(scene["defaultLight"].boolean);
    // The default light is reported through defaultLight and is not put in lights.
    EXPECT_EQ(scene["lights"].items.size(), 0u);  // the file's own lights
    EXPECT_TRUE(scene["objects"][0]["loaded"].boolean);
}

TEST_F(InfoTool, ArchiveEntries) {
    std::vector<uint8_t> text(3000);
    // The repeating five-letter pattern compresses, which the check below confirms by requiring
    // packed to be smaller than text.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcab"[i % 5]);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(pakPack(text.data(), text.size(), packed));
    ASSERT_LT(packed.size(), text.size());
    const uint8_t tiny[] = {1, 2, 3};
    // One packed entry with a non-ASCII UTF-8 name and one stored entry. For the stored entry, the
    // packed size and the unpacked size are both 3.
    std::vector<Dat1Input> inputs = {
        {"DATAS\\t\xC3\xA9xt.txt", kDat1Packed, packed.data(), packed.size(), uint32_t(text.size())},
        {"tiny.bin", kDat1Stored, tiny, sizeof tiny, 3},
    };
    std::vector<uint8_t> image;
    ASSERT_TRUE(dat1Build(inputs, image));
    writeBytes("a.zlv", image);
    ToolRun run = runInfo({"a.zlv"});
    EXPECT_EQ(run.status, kInfoExitOk) << run.err;
    // Each entry line gives the name, the method, the unpacked size and the packed size; for the
    // pak1 entry the packed size is whatever pakPack produced.
    EXPECT_EQ(run.out, "archive a.zlv: 2 entries\n  DATAS\\t\xC3\xA9xt.txt  pak1  3000  (packed " +
                           std::to_string(packed.size()) + ")\n  tiny.bin  stored  3  (packed 3)\n");
    ToolRun js = runInfo({"--json", "a.zlv"});
    json::Value doc = parseJson(js.out);
    const json::Value& entries = doc["files"][0]["entries"];
    ASSERT_EQ(entries.items.size(), 2u);
    EXPECT_EQ(entries[0]["name"].text, "DATAS\\t\xC3\xA9xt.txt");
    EXPECT_EQ(entries[0]["method"].text, "pak1");
    EXPECT_EQ(entries[0]["size"].number, 3000);
    EXPECT_EQ(entries[1]["packed"].number, 3);

    // Cut inside the second record: the walk stops and says so.
    image.resize(40);
    // The shortened archive is reported as a problem and the JSON says ok is false.
    writeBytes("cut.zlv", image);
    ToolRun cut = runInfo({"--json", "cut.zlv"});
    EXPECT_EQ(cut.status, kInfoExitProblems);
    EXPECT_FALSE(parseJson(cut.out)["ok"].boolean);
}

TEST(JsonReader, RefusesWhatJsonDoesNot) {
    const char* good[] = {"{}", "[1,2.5,-3e2]", "{\"a\":[true,false,null],\"b\":\"\\u00e9\\n\"}", " 0 "};
    const char* bad[] = {"{,}", "[1,]", "{\"a\":1,}", "tru", "[01]", "\"a\nb\"", "{} {}", "{'a':1}", ""};
    for (const char* text : good) {
        json::Value v;
        EXPECT_TRUE(json::Reader(text).read(v)) << text;
    }
    for (const char* text : bad) {
        json::Value v;
        EXPECT_FALSE(json::Reader(text).read(v)) << text;
    }
}

}  // namespace
