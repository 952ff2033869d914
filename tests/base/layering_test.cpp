// The folders are layered so that each can be built, tested and fuzzed with
// only what lies below it: base under platform and data, then image and
// music, object, scene, render, the player, the content writers
// (authoring), and at the top the tools and the show. A file may include its
// own folder and any lower layer; two folders of one layer only as the
// sideways table allows. Every quoted include of every product file (tests,
// benchmarks and fuzz targets aside) is checked against that, so a module
// that reached up (the particle pass once asked the player's controller for
// its scene) fails here instead of tying the layers into a knot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each tool (tools/NAME) is a folder of its own on the tools layer.
const std::map<std::string, int> kLayer = {
    {"base", 0},  {"platform", 1}, {"data", 1},   {"image", 2},     {"music", 2}, {"object", 3},
    {"scene", 4}, {"render", 5},   {"player", 6}, {"authoring", 7}, {"tools", 8}, {"show", 8},
};

// Folders of one layer that may use each other, one way: the show generator
// writes the show that show/ describes, and the platform's vertex-data
// wrapper counts the graphics side's buffers in tracked memory.
const std::set<std::pair<std::string, std::string>> kSideways = {
    {"tools/zelvor-show", "show"},
    {"platform", "data"},
};

// Not product code: nothing may include them, and they are not checked.
const std::set<std::string> kOutside = {"tests", "bench", "fuzz"};

bool isSource(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".h" || e == ".c" || e == ".cc" || e == ".hpp";
}

// "tools/zelvor-show" for a path below tools/NAME/, else the first folder.
std::string folderOf(const std::string& relative) {
    size_t slash = relative.find('/');
    std::string top = relative.substr(0, slash);
    if (top != "tools" || slash == std::string::npos) return top;
    size_t next = relative.find('/', slash + 1);
    if (next == std::string::npos) return top;  // a file directly in tools/
    return relative.substr(0, next);
}

int layerOf(const std::string& folder) {
    auto it = kLayer.find(folder.compare(0, 6, "tools/") == 0 ? "tools" : folder);
    return it == kLayer.end() ? -1 : it->second;
}

// Empty when `from` may include a header of `to`, else why not.
std::string refusal(const std::string& from, const std::string& to) {
    if (from == to || kSideways.count({from, to})) return "";
    if (kOutside.count(to)) return "product code uses " + to + "/";
    int a = layerOf(from), b = layerOf(to);
    if (b < 0) return to + "/ has no layer in the table";
    if (b < a) return "";
    return b == a ? to + "/ is on the same layer and not in the sideways table" : to + "/ is a higher layer";
}

// Top-level folders of the checkout, build trees and hidden folders left out.
std::vector<std::string> topFolders(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.empty() || name[0] == '.') continue;
        if (fs::exists(entry.path() / "CMakeCache.txt")) continue;
        found.push_back(name);
    }
    return found;
}

// The header of a quoted #include line, or empty for any other line.
std::string quotedInclude(const std::string& line) {
    const std::string::size_type npos = std::string::npos;
    size_t i = line.find_first_not_of(" \t");
    if (i == npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == npos || line[i] != '"') return "";
    size_t end = line.find('"', i + 1);
    return end == npos ? "" : line.substr(i + 1, end - i - 1);
}

struct Checked {
    int files = 0, includes = 0;
};

void checkFile(const fs::path& root, const fs::path& file, Checked& checked) {
    const std::string relative = file.lexically_relative(root).generic_string();
    const std::string from = folderOf(relative);
    std::ifstream in(file);
    std::string line;
    int number = 0;
    ++checked.files;
    while (std::getline(in, line)) {
        ++number;
        const std::string header = quotedInclude(line);
        if (header.empty()) continue;
        const std::string where = relative + ":" + std::to_string(number) + ": " + line;
        if (header.compare(0, 2, "..") == 0) {
            ADD_FAILURE() << where << ": a relative include hides which folder it uses";
            continue;
        }
        if (header.find('/') == std::string::npos) continue;  // beside the file
        const std::string top = header.substr(0, header.find('/'));
        if (!fs::is_directory(root / top)) continue;  // a library's own folder
        ++checked.includes;
        const std::string why = refusal(from, folderOf(header));
        if (!why.empty()) ADD_FAILURE() << where << ": " << why;
    }
}

TEST(Layering, EveryIncludeKeepsTheOrderOfTheFolders) {
    const fs::path root = ZELVOR_SOURCE_DIR;
    for (const auto& [folder, layer] : kLayer) EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    Checked checked;
    for (const std::string& top : topFolders(root)) {
        if (kOutside.count(top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file() || !isSource(entry.path())) continue;
            const std::string folder = folderOf(entry.path().lexically_relative(root).generic_string());
            if (layerOf(folder) < 0) {
                ADD_FAILURE() << entry.path().lexically_relative(root).string() << ": " << folder
                              << "/ holds code but has no layer in the table";
                continue;
            }
            checkFile(root, entry.path(), checked);
        }
    }
    EXPECT_GT(checked.files, 50) << "the source folders were not found";
    EXPECT_GT(checked.includes, 100) << "the includes were not read";
}

// The rule itself, on pairs whose answer is known either way.
TEST(Layering, TheTableAllowsDownwardsAndListedSidewaysOnly) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"object", "object", true},
        {"object", "image", true},
        {"object", "base", true},
        {"object", "render", false},
        {"scene", "player", false},
        {"image", "music", false},
        {"data", "platform", false},
        {"platform", "data", true},
        {"music", "platform", true},
        {"player", "authoring", false},
        {"authoring", "player", true},
        {"tools/zelvor-show", "show", true},
        {"tools/zelvor-info", "show", false},
        {"tools/zelvor-info", "tools/zelvor-pack", false},
        {"tools/zelvor-pack", "player", true},
        {"show", "authoring", true},
        {"show", "tools/zelvor-show", false},
        {"render", "tests", false},
        {"render", "nowhere", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

}  // namespace
