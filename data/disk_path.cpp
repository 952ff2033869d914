// Components are tried with their exact letter case first; only a component
// that does not exist is matched ignoring case, and only when exactly one
// entry of its folder matches (picking one of several would be a guess).
#include "data/disk_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"

namespace {

bool pathExists(const std::string& path) {
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// The one entry of `folder` equal to `name` ignoring ASCII case; false when
// there is none or more than one.
bool findCaseInsensitive(const std::string& folder, const std::string& name, std::string& match) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    int matches = 0;
    while (dirent* entry = readdir(dir)) {
        if (!equalsIgnoringAsciiCase(entry->d_name, name.c_str())) continue;
        if (++matches == 1) match = entry->d_name;
    }
    closedir(dir);
    return matches == 1;
}

std::string joined(const std::string& folder, const std::string& part) {
    return folder.empty() || folder.back() == '/' ? folder + part : folder + "/" + part;
}

}  // namespace

bool resolveDiskPath(const char* path, bool forWriting, std::string& resolved) {
    resolved.clear();
    if (!path || !*path) return false;
    std::string text = path;
    for (char& c : text)
        if (c == '\\') c = '/';
    bool absolute = text[0] == '/';
    if (text.size() >= 2 && text[1] == ':') {
        text.erase(0, 2);  // a drive means the current folder
        absolute = false;
    }
    std::string current = absolute ? "/" : "";
    size_t start = 0;
    bool any = false;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        bool last = end >= text.size() || text.find_first_not_of('/', end) == std::string::npos;
        start = end + 1;
        if (part.empty()) continue;
        any = true;
        std::string candidate = joined(current, part);
        if (pathExists(candidate)) {
            current = candidate;
            continue;
        }
        std::string match;
        if (findCaseInsensitive(current, part, match)) {
            current = joined(current, match);
            continue;
        }
        if (!(forWriting && last)) return false;
        current = candidate;
    }
    if (!any) return false;
    resolved = current;
    return true;
}

bool isReadableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

FILE* openRegularFile(const std::string& path, long long* size) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    *size = (long long)st.st_size;
    return f;
}

FILE* openDiskFile(const char* path, long long* size) {
    std::string resolved;
    if (!resolveDiskPath(path, false, resolved)) return nullptr;
    return openRegularFile(resolved, size);
}
