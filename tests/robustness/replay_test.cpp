// Replays one fuzz target's inputs through its entry point: the seeds its
// writers make (and the shared test data's files of its kind), cut-off
// prefixes of each seed, and every regression input kept under
// fuzz/corpus/<target>. An input that crashes,
// trips a sanitizer or fails a target's own check ends the program, which
// fails the test; the entry point returns 0 for every input it finishes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "seeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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

// One suite per target program (ZELVOR_FUZZ_SUITE, e.g. ReplayLws).
class ZELVOR_FUZZ_SUITE : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Seeds are written before the target moves into its own folder.
        seeds_ = fs::temp_directory_path() / ("zelvor_seeds_" + std::to_string(getpid()));
        fuzzseeds::writeSeeds(ZELVOR_FUZZ_TARGET, seeds_, ZELVOR_TESTDATA);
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

fs::path ZELVOR_FUZZ_SUITE::seeds_;

TEST_F(ZELVOR_FUZZ_SUITE, SeedsRunCleanly) {
    EXPECT_GT(replayFolder(seeds_), 0u) << "no seeds written for " ZELVOR_FUZZ_TARGET;
}

// Every prefix is a fresh exact-size copy, so a read one byte past the cut
// is caught by AddressSanitizer in the sanitizer build.
TEST_F(ZELVOR_FUZZ_SUITE, TruncatedSeedsRunCleanly) {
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

TEST_F(ZELVOR_FUZZ_SUITE, RegressionInputsRunCleanly) {
    fs::path folder = fs::path(ZELVOR_SOURCE_DIR) / "fuzz" / "corpus" / ZELVOR_FUZZ_TARGET;
    if (inputsIn(folder).empty()) GTEST_SKIP() << "no regression inputs kept for " ZELVOR_FUZZ_TARGET;
    replayFolder(folder);
}

}  // namespace
