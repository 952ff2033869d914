// Replays one fuzz target's inputs through its entry point: the seeds its
// writers make (and the shared test data's files of its kind), cut-off
// prefixes of each seed, and every regression input kept under
// fuzz/corpus/<target>. An input that crashes,
// trips a sanitizer or fails a target's own check ends the program, which
// fails the test; the entry point returns 0 for every input it finishes.
// This file is compiled once for every target's program: the program names
// its target in kReplayTarget, and the tests are registered at start-up
// under a suite named after it (fuzz_lws: ReplayLws), so ctest can tell the
// programs' tests apart.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "seeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// The fuzz target this program replays ("fuzz_lws"), defined per program.
extern const char* const kReplayTarget;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return found;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

class Replay : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        // Seeds are written before the target moves into its own folder.
        seeds_ = fs::temp_directory_path() / ("zelvor_seeds_" + std::to_string(getpid()));
        fuzzseeds::writeSeeds(kReplayTarget, seeds_, ZELVOR_TESTDATA);
        int argc = 0;
        char** argv = nullptr;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    static void TearDownTestSuite() {
        std::error_code error;
        fs::remove_all(seeds_, error);
    }
    // Runs every file of `folder`; how many there were.
    static size_t replayFolder(const fs::path& folder) {
        std::vector<fs::path> inputs = inputsIn(folder);
        for (const fs::path& p : inputs) {
            std::vector<uint8_t> bytes = fuzzseeds::readFile(p);
            SCOPED_TRACE(p.string());
            EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        }
        return inputs.size();
    }
    static fs::path seeds_;
};

// Cut points per seed: enough to end inside every header and table of a
// small file, few enough that the slowest target stays within seconds.
constexpr size_t kCutsPerSeed = 16;

fs::path Replay::seeds_;

class SeedsRunCleanly : public Replay {
    void TestBody() override {
        EXPECT_GT(replayFolder(seeds_), 0u) << "no seeds written for " << kReplayTarget;
    }
};

// Every prefix is a fresh exact-size copy, so a read one byte past the cut
// is caught by AddressSanitizer in the sanitizer build.
class TruncatedSeedsRunCleanly : public Replay {
    void TestBody() override;
};

void TruncatedSeedsRunCleanly::TestBody() {
    std::vector<fs::path> inputs = inputsIn(seeds_);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& p : inputs) {
        std::vector<uint8_t> bytes = fuzzseeds::readFile(p);
        SCOPED_TRACE(p.string());
        for (size_t k = 0; k < kCutsPerSeed && k < bytes.size(); ++k) {
            size_t cut = bytes.size() * k / kCutsPerSeed + k % 2;
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::min(cut, bytes.size() - 1));
            EXPECT_EQ(LLVMFuzzerTestOneInput(prefix.data(), prefix.size()), 0) << "cut at " << prefix.size();
        }
    }
}

class RegressionInputsRunCleanly : public Replay {
    void TestBody() override {
        fs::path folder = fs::path(ZELVOR_SOURCE_DIR) / "fuzz" / "corpus" / kReplayTarget;
        if (inputsIn(folder).empty()) GTEST_SKIP() << "no regression inputs kept for " << kReplayTarget;
        replayFolder(folder);
    }
};

// "fuzz_lws" gives "ReplayLws", "fuzz_dat1" "ReplayDat1".
std::string suiteName() {
    std::string name = kReplayTarget;
    if (name.rfind("fuzz_", 0) == 0) name.erase(0, 5);
    if (!name.empty()) name[0] = char(toupper(static_cast<unsigned char>(name[0])));
    return "Replay" + name;
}

template <class T>
void registerReplay(const std::string& suite, const char* name) {
    ::testing::RegisterTest(suite.c_str(), name, nullptr, nullptr, __FILE__, __LINE__,
                            []() -> Replay* { return new T(); });
}

const bool kRegistered = [] {
    const std::string suite = suiteName();
    registerReplay<SeedsRunCleanly>(suite, "SeedsRunCleanly");
    registerReplay<TruncatedSeedsRunCleanly>(suite, "TruncatedSeedsRunCleanly");
    registerReplay<RegressionInputsRunCleanly>(suite, "RegressionInputsRunCleanly");
    return true;
}();

}  // namespace
