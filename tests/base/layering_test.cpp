// The subsystems sit below the player: the player wires them together, so no
// source file outside player/ and tools/ may include a player header. A
// module that reached up (the particle pass once asked the controller for its
// scene) could not be built, tested or fuzzed without the whole player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lines of `file` that include a header from `folder`.
std::vector<std::string> includesOf(const fs::path& file, const std::string& folder) {
    std::ifstream in(file);
    std::vector<std::string> found;
    std::string line;
    const std::string wanted = "#include \"" + folder + "/";
    while (std::getline(in, line))
        if (line.compare(0, wanted.size(), wanted) == 0) found.push_back(line);
    return found;
}

TEST(Layering, NoSubsystemBelowThePlayerIncludesIt) {
    const fs::path root = ZELVOR_SOURCE_DIR;
    const char* below[] = {"base", "data", "scene", "object", "render", "image", "music", "platform"};
    int files = 0;
    for (const char* folder : below) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& p = entry.path();
            if (p.extension() != ".cpp" && p.extension() != ".h") continue;
            ++files;
            for (const std::string& line : includesOf(p, "player"))
                ADD_FAILURE() << p.lexically_relative(root).string() << ": " << line;
        }
    }
    EXPECT_GT(files, 20) << "the source folders were not found";
}

}  // namespace
