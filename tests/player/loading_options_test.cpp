// --content and --keep-going: what they set, their usage errors, and a whole
// run of the real program on a content folder, with and without --keep-going.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "support/lwo2_builder.h"

namespace fs = std::filesystem;

namespace {

// Puts the program name in front so the list reads like argv, with args[0] the program, and passes
// its full size as the count; for example {"--content", "x"} reaches parseCommandLine with a count
// of 3.
int parse(std::vector<const char*> args, LaunchOptions* options, std::string* problem) {
    args.insert(args.begin(), "zelvor");
    return parseCommandLine(int(args.size()), args.data(), options, problem);
}

TEST(LoadingOptions, ContentAndKeepGoing) {
    LaunchOptions o;
    std::string problem;
    // With no arguments the run action results, no content folder is set and keepGoing is off,
    // which are the defaults the next parse must change.
    ASSERT_EQ(parse({}, &o, &problem), kActionRun);
    EXPECT_EQ(o.contentDir, "");
    EXPECT_FALSE(o.keepGoing);
    ASSERT_EQ(parse({"--content", "/data/Project", "--keep-going", "Scenes/a.lws"}, &o, &problem),
              kActionRun);
    EXPECT_EQ(o.contentDir, "/data/Project");
    EXPECT_TRUE(o.keepGoing);
    EXPECT_EQ(o.scenes, std::vector<std::string>{"Scenes/a.lws"});
    // The same options object is reused; this case checks only that the "=" form keeps the
    // backslash and the drive colon in the value.
    ASSERT_EQ(parse({"--content=C:\\LightWave"}, &o, &problem), kActionRun);
    EXPECT_EQ(o.contentDir, "C:\\LightWave");
    // Each case pairs an argument list with a phrase the problem text must contain; the phrase
    // also labels the message when the action check fails.
    struct Case {
        std::vector<const char*> args;
        const char* problem;
    } cases[] = {
        {{"--content"}, "missing value for --content"},
        {{"--content="}, "empty folder for --content"},
        {{"--keep-going=yes"}, "--keep-going takes no value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.args, &o, &problem), kActionUsageError) << c.problem;
        // find is used, so the problem text may carry more words around the phrase.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // The usage text must name both options, and show --content as taking a DIR.
    EXPECT_NE(std::string(usageText()).find("--keep-going"), std::string::npos);
    EXPECT_NE(std::string(usageText()).find("--content DIR"), std::string::npos);
}

std::string constant(float value) {
    // std::to_string prints six decimals, so constant(10) writes "Key 10.000000 0 0 0 0 0 0 0 0".
    return "{ Envelope\n  1\n  Key " + std::to_string(value) + " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}

std::string motion(const char* keyword, std::vector<float> values) {
    // One Channel block follows per value, numbered from 0, so the nine values given for
    // ObjectMotion give channels 0 to 8.
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(values.size()) + "\n";
    for (size_t c = 0; c < values.size(); ++c)
        text += "Channel " + std::to_string(c) + "\n" + constant(values[c]);
    return text;
}

class ProgramOnContent : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test is skipped, not failed, when the program has not been built; ZELVOR_BINARY_DIR
        // is a string literal joined to "/zelvor" at compile time.
        if (access(ZELVOR_BINARY_DIR "/zelvor", X_OK) != 0) GTEST_SKIP() << "zelvor is not built";
        // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the name
        // of the folder it created.
        char pattern[] = "/tmp/zelvor-options-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A green quad in layer 2 of a two-layer object, seen by the camera.
        using namespace lwo2;
        auto layer = [](uint32_t n) { return chunk("LAYR", Writer().u2(n).u2(0).f4(0).f4(0).f4(0).s0("")); };
        // The first LAYR chunk holds a triangle and the second a quad from -1 to 1; one object
        // with two layers is what the fixed rules refuse.
        Bytes object =
            form({tags({"Green"}), layer(0), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({Face{{0, 1, 2}}}),
                  layer(1), pnts({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
                  pols({Face{{0, 1, 2, 3}}}), surf("Green", {colr(0, 1, 0)})});
        std::string scene =
            "LWSC\n3\n\nPreviewLastFrame 30\nPreviewFrameStep 1\nFramesPerSecond 30\n"
            "LoadObjectLayer 2 Objects/quad.lwo\n" +
            motion("ObjectMotion", {0, 0, 10, 0, 0, 0, 1, 1, 1}) + "AddCamera\n" +
            motion("CameraMotion", {0, 0, 0, 0, 0, 0}) +
            "ZoomFactor 3.2\nFrameSize 640 480\nAmbientColor 1 1 1\nAmbientIntensity 1\n";
        // The scene is found only through --content or through the proj/Scenes layout, because the
        // program runs in work/, outside proj.
        fs::create_directories(folder_ + "/proj/Objects");
        fs::create_directories(folder_ + "/proj/Scenes");
        fs::create_directories(folder_ + "/work");
        std::ofstream(folder_ + "/proj/Objects/quad.lwo", std::ios::binary)
            .write(reinterpret_cast<const char*>(object.data()), std::streamsize(object.size()));
        std::ofstream(folder_ + "/proj/Scenes/s.lws", std::ios::binary) << scene;
    }
    // folder_ is still empty when SetUp skipped or failed before mkdtemp, so nothing is removed
    // then.
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    // Runs the player in work/ and returns its output; `centre` gets the
    // centre pixel of the first frame. A render whose scene did not load
    // ends with status 1.
    std::string run(const std::string& arguments, std::vector<int>* centre, int expectedStatus = 0) {
        // The cd makes both ../proj and the out folder relative to work/, and 2>&1 puts error
        // messages into the text the tests search.
        std::string command = "cd '" + folder_ +
                              "/work' && " ZELVOR_BINARY_DIR
                              "/zelvor --render out --frames 1 "
                              "--archive none --music none " +
                              arguments + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return output;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        int status = pclose(pipe);
        // WIFEXITED rejects a run ended by a signal, so a crash fails even when expectedStatus is
        // 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus) << output;
        std::ifstream frame(folder_ + "/work/out/frame_00000.tga", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(frame)), std::istreambuf_iterator<char>());
        // TGA has an 18-byte header, then 3 bytes per pixel: row 240, column 320 of 640 is 18 +
        // (153600 + 320) * 3 = 461778.
        size_t at = 18 + (size_t(240) * 640 + 320) * 3;
        centre->clear();
        // A missing or short frame file leaves centre empty, so the colour checks fail instead of
        // reading past the data.
        if (bytes.size() > at + 2)
            *centre = {uint8_t(bytes[at + 2]), uint8_t(bytes[at + 1]), uint8_t(bytes[at])};
        return output;
    }
    std::string folder_;
};

TEST_F(ProgramOnContent, KeepGoingPlaysWhatTheFixedRulesRefuse) {
    std::vector<int> centre;
    // Without --keep-going the refused object gives exit status 1.
    std::string output = run("--content ../proj Scenes/s.lws", &centre, 1);
    EXPECT_NE(output.find("Found Scenes/s.lws as ../proj/Scenes/s.lws"), std::string::npos) << output;
    // The doubled backslash in the literal is one backslash in the expected message.
    EXPECT_NE(output.find("Error : Objects\\quad.lwo has more than 1 layer !"), std::string::npos) << output;
    EXPECT_EQ(centre, (std::vector<int>{255, 0, 0}));  // the red screen

    // With --keep-going the same object is accepted with a warning, and the status 0 default is
    // expected.
    output = run("--keep-going --content ../proj Scenes/s.lws", &centre);
    EXPECT_NE(output.find("Warning : Objects\\quad.lwo has 2 layers, layer 2 is read !"), std::string::npos)
        << output;
    EXPECT_EQ(centre, (std::vector<int>{0, 255, 0}));

    // Named by its path, the scene's layout gives the content directory.
    output = run("--keep-going ../proj/Scenes/s.lws", &centre);
    EXPECT_EQ(centre, (std::vector<int>{0, 255, 0})) << output;
}

}  // namespace
