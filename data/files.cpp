// Whole-file loading. Search order: with an archive open, the archive only
// (the path itself, then "DATAS\" + path, then the remembered folder + path);
// without one, the disk (the path, then "DATAS\" + path, then the content
// folders of data/content.h, with a log line naming what was found). Every path held here
// fits 191 characters: a longer one is refused, never cut to a shorter name
// that could be a different file. The caller's text is rewritten only within
// the capacity it gives.
#include "data/files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/disk_path.h"
#include "data/memory.h"

namespace {

bool isPrecalcName(const char* path) { return strstr(path, "prk") || strstr(path, "PRK"); }

// "DATAS" + '\' + path, or false when that passes 191 characters.
bool contentFolderPath(const char* path, Text192& out) {
    char folder[Text192::kCapacity];
    readSetting(0, folder, sizeof folder);
    char joined[2 * Text192::kCapacity + 2];
    snprintf(joined, sizeof joined, "%s\\%s", folder, path);
    return out.set(joined);
}

bool joinFits(const char* a, const char* b, Text192& out) {
    char joined[2 * Text192::kCapacity];
    snprintf(joined, sizeof joined, "%s%s", a, b);
    return out.set(joined);
}

// The folder of a path found in the archive: up to and including its last
// separator, or empty when it has none or its only one comes first.
void rememberFolderOf(const char* path, Text192& folder) {
    const char* last = nullptr;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/') last = c;
    if (!last || last == path) {
        folder.clear();
        return;
    }
    size_t n = size_t(last - path) + 1;
    memcpy(folder.s, path, n);
    folder.s[n] = 0;
}

// Applies the drive rewrite into `out`: "\a" becomes "C:\a", "D:a" becomes
// "D:\a". False when the caller's text has no terminator within `capacity`
// or the result passes 191 characters.
bool rewritePath(const char* path, size_t capacity, Text192& out) {
    size_t n = strnlen(path, capacity);
    if (n == capacity || n >= Text192::kCapacity) return false;
    char text[Text192::kCapacity + 4];
    size_t at = 0;
    if (path[0] == '\\') {
        text[at++] = 'C';
        text[at++] = ':';
    }
    memcpy(text + at, path, n + 1);
    if (text[0] && text[1] == ':' && text[2] != '\\') {
        memmove(text + 3, text + 2, strlen(text + 2) + 1);
        text[2] = '\\';
    }
    return out.set(text);
}

void clearBuffer(FileBuffer* b) {
    b->size = 0;
    b->data = nullptr;
    b->foundAt.clear();
}

// The source notes whether a lookup depended on the folder it started from
// (only a folder the loads did not set themselves is an assumption).
int loadFromArchive(FileBuffer* b, const char* path, FileSource& source, Report* report) {
    const Archive* archive = source.archive;
    Text192& remembered = source.rememberedFolder;
    uint8_t* bytes = nullptr;
    int length = 0;
    Text192 alternative;
    bool found = archiveGet(archive, path, &bytes, &length) == kOk;
    if (found) {
        rememberFolderOf(path, remembered);
        source.folderChanged = true;
    }
    if (!found && contentFolderPath(path, alternative))
        found = archiveGet(archive, alternative.c_str(), &bytes, &length) == kOk;
    if (!found && !source.folderChanged) source.folderConsulted = true;
    if (!found && joinFits(remembered.c_str(), path, alternative))
        found = archiveGet(archive, alternative.c_str(), &bytes, &length) == kOk;
    if (!found) {
        if (!isPrecalcName(path)) reportError(report, "Error while getting %s from archive file !", path);
        return kErrNotInArchive;
    }
    b->size = length;
    b->data = bytes;
    return kOk;
}

// Reads the open file `f` of `size` bytes whole into `b` and closes it.
int readOpenFile(FileBuffer* b, FILE* f, long long size, const char* path, Report* report) {
    uint8_t* block = size <= INT_MAX ? static_cast<uint8_t*>(trackedAlloc(size_t(size))) : nullptr;
    if (!block) {
        fclose(f);
        reportError(report, "Not enough memory");
        return kErrMemory;
    }
    // A file that shrinks while it is read would otherwise load with a zero tail.
    bool complete = size == 0 || fread(block, 1, size_t(size), f) == size_t(size);
    fclose(f);
    if (!complete) {
        trackedFree(block);
        reportError(report, "Error while opening %s !", path);
        return kErrOpen;
    }
    b->size = int(size);
    b->data = block;
    return kOk;
}

int loadFromDisk(FileBuffer* b, const char* path, const std::string& given, const LoadHint& hint,
                 Report* report) {
    long long size = 0;
    std::string found;
    ContentFound how = locateFile(path, given, hint, found);
    // The user sees every substitution: a file found elsewhere than its name
    // says may not be the one the scene meant.
    if (how == kFoundInContent) reportNote(report, "Found %s as %s", path, found.c_str());
    FILE* f = how != kNotFound ? openRegularFile(found, &size) : nullptr;
    if (!f) {
        if (!isPrecalcName(path)) reportError(report, "Error while opening %s !", path);
        return kErrOpen;
    }
    int status = readOpenFile(b, f, size, path, report);
    if (status == kOk) b->foundAt.set(found.size() < DiskPath::kCapacity ? found.c_str() : "");
    return status;
}

// `original` is the caller's text, of which at most `capacity` bytes may be read.
// An archive that is not DAT1 fails its first lookup and is closed by it, so
// the loads after it read the disk.
int refuseOtherArchive(FileSource& source, const char* path, Report* report) {
    closeArchive(source.archive);
    if (!isPrecalcName(path)) reportError(report, "Error while getting %s from archive file !", path);
    return kErrNotInArchive;
}

int loadRewritten(FileBuffer* b, const char* original, size_t capacity, const Text192* rewritten,
                  FileSource* source, const LoadHint& hint, Report* report) {
    clearBuffer(b);
    FileSource disk;
    if (!source) source = &disk;
    bool archive = archiveIsOpen(source->archive);
    if (!rewritten) {
        b->path.clear();
        int shown = int(strnlen(original, capacity < 150 ? capacity : 150));
        reportError(report, "Path too long : %.*s... !", shown, original);
        return archive ? kErrNotInArchive : kErrOpen;
    }
    b->path = *rewritten;
    const char* path = rewritten->c_str();
    if (!archive) return loadFromDisk(b, path, source->contentDirectory, hint, report);
    if (!archiveIsDat1(source->archive)) return refuseOtherArchive(*source, path, report);
    return loadFromArchive(b, path, *source, report);
}

}  // namespace

FileSource childFileSource(const FileSource& parent) {
    FileSource child = parent;
    child.folderConsulted = false;
    child.folderChanged = false;
    return child;
}

bool childFileSourceHolds(const FileSource& child, const Text192& startFolder, const FileSource& parent) {
    return !child.folderConsulted || startFolder.equals(parent.rememberedFolder.c_str());
}

void mergeFileSource(const FileSource& child, FileSource* parent) {
    if (child.folderChanged) parent->rememberedFolder = child.rememberedFolder;
}

int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity, FileSource* source, const LoadHint& hint,
             Report* report) {
    if (!buffer || !path) return kErrMissing;
    Text192 rewritten;
    bool fits = rewritePath(path, pathCapacity, rewritten);
    if (fits) {
        size_t n = rewritten.size() + 1;
        if (n <= pathCapacity) memcpy(path, rewritten.c_str(), n);
    }
    return loadRewritten(buffer, path, pathCapacity, fits ? &rewritten : nullptr, source, hint, report);
}

int loadFile(FileBuffer* buffer, const char* path, FileSource* source, const LoadHint& hint, Report* report) {
    if (!buffer || !path) return kErrMissing;
    Text192 rewritten;
    bool fits = rewritePath(path, SIZE_MAX, rewritten);
    return loadRewritten(buffer, path, SIZE_MAX, fits ? &rewritten : nullptr, source, hint, report);
}

int loadDiskFile(FileBuffer* buffer, const char* path) {
    if (!buffer || !path) return kErrMissing;
    clearBuffer(buffer);
    Text192 rewritten;
    if (!rewritePath(path, SIZE_MAX, rewritten)) return kErrOpen;
    long long size = 0;
    FILE* f = openDiskFile(rewritten.c_str(), &size);
    if (!f) return kErrOpen;
    buffer->path = rewritten;
    return readOpenFile(buffer, f, size, rewritten.c_str(), nullptr);
}

int saveFile(const FileBuffer* buffer) {
    if (!buffer) return kErrMissing;
    if (buffer->size > 0 && !buffer->data) return kErrMissing;
    std::string resolved;
    FILE* f = resolveDiskPath(buffer->path.c_str(), true, resolved) ? fopen(resolved.c_str(), "wb") : nullptr;
    if (!f) {
        logPrint("Cannot write file");
        return kErrWrite;
    }
    size_t size = buffer->size > 0 ? size_t(buffer->size) : 0;
    bool written = size == 0 || fwrite(buffer->data, 1, size, f) == size;
    // A full disk shows up here or at the close: either way the file is not whole.
    written = fclose(f) == 0 && written;
    if (!written) {
        logPrint("Cannot write file");
        return kErrWrite;
    }
    return kOk;
}

int freeFileBuffer(FileBuffer* buffer) {
    if (!buffer) return kErrMissing;
    trackedFree(buffer->data);
    clearBuffer(buffer);
    return kOk;
}

int readSetting(int, char* out, size_t outSize) {
    static const char kContentFolder[] = "DATAS";
    if (!out) return kErrMissing;
    if (outSize < sizeof kContentFolder) {
        if (outSize) out[0] = 0;
        return kErrMissing;
    }
    memcpy(out, kContentFolder, sizeof kContentFolder);
    return kOk;
}

int writeSetting(int, const char*) { return kOk; }

ContentFound locateFile(const char* path, const std::string& given, const LoadHint& hint, std::string& found) {
    found.clear();
    if (!path || !*path) return kNotFound;
    std::string resolved;
    if (resolveDiskPath(path, false, resolved) && isReadableFile(resolved)) {
        found = resolved;
        return kFoundAsNamed;
    }
    // DATAS\ + path, refused past 191 characters like every path of a load.
    char folder[Text192::kCapacity];
    readSetting(0, folder, sizeof folder);
    std::string alternative = std::string(folder) + "\\" + path;
    if (alternative.size() < Text192::kCapacity && resolveDiskPath(alternative.c_str(), false, resolved) &&
        isReadableFile(resolved)) {
        found = resolved;
        return kFoundAsNamed;
    }
    return findInContent(path, given, hint, found) ? kFoundInContent : kNotFound;
}
