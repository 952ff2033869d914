// Content-folder lookup. Candidates are built as text and handed to
// resolveDiskPath, which applies the Windows path rules (drive, '\', letter
// case); a candidate counts only when it names a regular file. Folders are
// kept as disk paths, "." standing for the current folder.
#include "data/content.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/text.h"
#include "data/files.h"

namespace {

struct ContentState {
    std::string givenDirectory;
    std::string sceneFolder;   // "" none
    std::string objectFolder;  // "" none
    ContentKind kind = kContentOther;
    std::string lastFound;
};

ContentState& state() {
    static ContentState s;
    return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The folder part of a disk path, "." when it has none.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path as a relative one: '\' becomes '/', a drive and leading
// separators go, so it can be put below any folder.
std::string relativePart(const char* path) {
    std::string text = path;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.size() >= 2 && text[1] == ':') text.erase(0, 2);
    size_t start = text.find_first_not_of('/');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string join(const std::string& folder, const std::string& rest) {
    if (folder.empty() || folder == ".") return rest.empty() ? "." : "./" + rest;
    return folder.back() == '/' ? folder + rest : folder + "/" + rest;
}

// A file that exists but cannot be read counts as missing, as it does for
// the plain lookups, so the search goes on to the next candidate.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// A candidate names a regular file once the Windows path rules are applied.
bool tryCandidate(const std::string& candidate, std::vector<std::string>& tried, std::string& found) {
    for (const std::string& t : tried)
        if (t == candidate) return false;
    tried.push_back(candidate);
    std::string resolved;
    if (!resolveDiskPath(candidate.c_str(), false, resolved) || !isRegularFile(resolved)) return false;
    found = resolved;
    return true;
}

const char* kindFolder(ContentKind kind) {
    switch (kind) {
        case kContentScene:
            return "Scenes";
        case kContentObject:
            return "Objects";
        case kContentPicture:
            return "Images";
        default:
            return nullptr;
    }
}

}  // namespace

void setContentDirectory(const char* folder) { state().givenDirectory = folder ? folder : ""; }

std::string contentDirectory() {
    const ContentState& s = state();
    if (!s.givenDirectory.empty()) return s.givenDirectory;
    if (s.sceneFolder.empty()) return "";
    if (equalsIgnoringCase(lastComponent(s.sceneFolder), "Scenes")) return folderOf(s.sceneFolder);
    return s.sceneFolder;
}

void setContentScene(const char* scenePath) {
    state().sceneFolder = scenePath && *scenePath ? folderOf(scenePath) : "";
}

void setContentObject(const char* objectPath) {
    state().objectFolder = objectPath && *objectPath ? folderOf(objectPath) : "";
}

ContentKind setContentKind(ContentKind kind) {
    ContentKind previous = state().kind;
    state().kind = kind;
    return previous;
}

ContentKind contentKind() { return state().kind; }

bool findInContent(const char* path, ContentKind kind, std::string& found) {
    found.clear();
    if (!path) return false;
    const ContentState& s = state();
    std::string relative = relativePart(path);
    std::string name = lastComponent(relative);
    if (name.empty()) return false;
    std::string content = contentDirectory();
    bool picture = kind == kContentPicture;
    std::vector<std::string> tried;
    if (!content.empty() && tryCandidate(join(content, relative), tried, found)) return true;
    if (!s.sceneFolder.empty() && tryCandidate(join(s.sceneFolder, relative), tried, found)) return true;
    if (picture && !s.objectFolder.empty() && tryCandidate(join(s.objectFolder, relative), tried, found))
        return true;
    const char* folder = kindFolder(kind);
    if (!content.empty() && folder && tryCandidate(join(join(content, folder), name), tried, found))
        return true;
    if (!s.sceneFolder.empty() && tryCandidate(join(s.sceneFolder, name), tried, found)) return true;
    if (!s.objectFolder.empty() && tryCandidate(join(s.objectFolder, name), tried, found)) return true;
    return false;
}

ContentFound locateFile(const char* path, ContentKind kind, std::string& found) {
    found.clear();
    if (!path || !*path) return kNotFound;
    std::string resolved;
    if (resolveDiskPath(path, false, resolved) && isRegularFile(resolved)) {
        found = resolved;
        return kFoundAsNamed;
    }
    // DATAS\ + path, refused past 191 characters like every path of a load.
    char folder[Text192::kCapacity];
    readSetting(0, folder, sizeof folder);
    std::string alternative = std::string(folder) + "\\" + path;
    if (alternative.size() < Text192::kCapacity && resolveDiskPath(alternative.c_str(), false, resolved) &&
        isRegularFile(resolved)) {
        found = resolved;
        return kFoundAsNamed;
    }
    return findInContent(path, kind, found) ? kFoundInContent : kNotFound;
}

const std::string& lastFoundPath() { return state().lastFound; }

void setLastFoundPath(const std::string& path) { state().lastFound = path; }

void resetContentLookup() { state() = ContentState(); }
