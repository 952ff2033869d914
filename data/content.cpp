// Content-folder lookup. Candidates are built as text and handed to
// resolveDiskPath, which applies the Windows path rules (drive, '\', letter
// case); a candidate counts only when it names a regular file. Folders are
// kept as disk paths, "." standing for the current folder.
#include "data/content.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/text.h"
#include "data/disk_path.h"

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) { return equalsIgnoringAsciiCase(a.c_str(), b); }

// The folder part of a disk path, "." when it has none; "" for no path.
std::string folderOf(const char* path) {
    if (!path || !*path) return "";
    std::string text = path;
    size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return text.substr(0, slash);
}

// A folder as an absolute path with "." and ".." taken by name (the folder
// as the user reached it, through links as named); "" when the current
// folder cannot be told.
std::string absoluteFolder(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return "";
        path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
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

// A candidate names a regular file once the Windows path rules are applied.
bool tryCandidate(const std::string& candidate, std::vector<std::string>& tried, std::string& found) {
    for (const std::string& t : tried)
        if (t == candidate) return false;
    tried.push_back(candidate);
    std::string resolved;
    if (!resolveDiskPath(candidate.c_str(), false, resolved) || !isReadableFile(resolved)) return false;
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

std::string contentDirectory(const std::string& given, const LoadHint& hint) {
    if (!given.empty()) return given;
    std::string sceneFolder = folderOf(hint.sceneFile);
    if (sceneFolder.empty()) return "";
    if (equalsIgnoringCase(lastComponent(sceneFolder), "Scenes")) return folderOf(sceneFolder.c_str());
    // A scene started from its own folder ("floor.lws", "./floor.lws") names
    // no folder to judge: its absolute path does.
    std::string absolute = absoluteFolder(sceneFolder);
    if (equalsIgnoringCase(lastComponent(absolute), "Scenes")) return folderOf(absolute.c_str());
    return sceneFolder;
}

bool findInContent(const char* path, const std::string& given, const LoadHint& hint, std::string& found) {
    found.clear();
    if (!path) return false;
    std::string relative = relativePart(path);
    std::string name = lastComponent(relative);
    if (name.empty()) return false;
    std::string content = contentDirectory(given, hint);
    std::string sceneFolder = folderOf(hint.sceneFile);
    std::string objectFolder = folderOf(hint.objectFile);
    bool picture = hint.kind == kContentPicture;
    std::vector<std::string> tried;
    if (!content.empty() && tryCandidate(join(content, relative), tried, found)) return true;
    if (!sceneFolder.empty() && tryCandidate(join(sceneFolder, relative), tried, found)) return true;
    if (picture && !objectFolder.empty() && tryCandidate(join(objectFolder, relative), tried, found))
        return true;
    const char* folder = kindFolder(hint.kind);
    if (!content.empty() && folder && tryCandidate(join(join(content, folder), name), tried, found))
        return true;
    if (!sceneFolder.empty() && tryCandidate(join(sceneFolder, name), tried, found)) return true;
    if (!objectFolder.empty() && tryCandidate(join(objectFolder, name), tried, found)) return true;
    return false;
}

