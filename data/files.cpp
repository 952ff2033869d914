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
#include "data/dat1.h"
#include "data/disk_path.h"
#include "data/memory.h"
#include "data/pak.h"

namespace {

struct ArchiveState {
    uint8_t* image;
    size_t size;
    uint64_t epoch;  // trackedEpoch() when the image was allocated
    Text192 rememberedFolder;
};

ArchiveState& archive() {
    static ArchiveState s{};
    return s;
}

// The image goes away with freeAllTracked too; the archive is then closed.
bool imageHeld() {
    ArchiveState& s = archive();
    if (s.image && s.epoch != trackedEpoch()) {
        s.image = nullptr;
        s.size = 0;
    }
    return s.image != nullptr;
}

bool isPrecalcName(const char* path) { return strstr(path, "prk") || strstr(path, "PRK"); }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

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

FILE* openOnDisk(const char* path, long long* size) {
    std::string resolved;
    if (!resolveDiskPath(path, false, resolved)) return nullptr;
    return openRegularFile(resolved, size);
}

// The loads of one object on another thread keep a remembered folder of their
// own (hint.archiveMemory), noting whether a lookup depended on it.
int loadFromArchive(FileBuffer* b, const char* path, const LoadHint& hint, Report* report) {
    ArchiveMemory* memory = hint.archiveMemory;
    Text192& remembered = memory ? memory->folder : archive().rememberedFolder;
    uint8_t* bytes = nullptr;
    int length = 0;
    Text192 alternative;
    bool found = archiveGet(path, &bytes, &length) == kOk;
    if (found) {
        rememberFolderOf(path, remembered);
        if (memory) memory->changed = true;
    }
    if (!found && contentFolderPath(path, alternative))
        found = archiveGet(alternative.c_str(), &bytes, &length) == kOk;
    // Only a folder the loads did not set themselves is an assumption.
    if (!found && memory && !memory->changed) memory->consulted = true;
    if (!found && joinFits(remembered.c_str(), path, alternative))
        found = archiveGet(alternative.c_str(), &bytes, &length) == kOk;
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

int loadFromDisk(FileBuffer* b, const char* path, const LoadHint& hint, Report* report) {
    long long size = 0;
    std::string found;
    ContentFound how = locateFile(path, hint, found);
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
int loadRewritten(FileBuffer* b, const char* original, size_t capacity, const Text192* rewritten,
                  const LoadHint& hint, Report* report) {
    clearBuffer(b);
    if (!rewritten) {
        b->path.clear();
        int shown = int(strnlen(original, capacity < 150 ? capacity : 150));
        reportError(report, "Path too long : %.*s... !", shown, original);
        return archiveIsOpen() ? kErrNotInArchive : kErrOpen;
    }
    b->path = *rewritten;
    const char* path = rewritten->c_str();
    return archiveIsOpen() ? loadFromArchive(b, path, hint, report) : loadFromDisk(b, path, hint, report);
}

// Copies the bytes of a matched entry into a new tracked block. A damaged
// PAK1 block fails the lookup rather than loading as garbage.
int copyEntry(const Dat1Walk& walk, const Dat1Entry& e, uint8_t** bytes, int* length) {
    size_t size = 0;
    const uint8_t* source = dat1EntryBytes(walk, e, &size);
    *bytes = nullptr;
    if (e.method == kDat1Stored) {
        uint8_t* block = static_cast<uint8_t*>(trackedAlloc(size));
        if (!block) return kErrMemory;
        if (size) memcpy(block, source, size);
        *bytes = block;
        *length = int(size);
        return kOk;
    }
    uint32_t unpacked = 0;
    if (pakInspect(source, size, &unpacked) != kPakOk) return kErrOpen;
    if (unpacked > uint32_t(INT_MAX)) return kErrMemory;
    uint8_t* block = static_cast<uint8_t*>(trackedAlloc(unpacked));
    if (!block) return kErrMemory;
    if (pakUnpack(source, size, block, unpacked) != kPakOk) {
        trackedFree(block);
        return kErrOpen;
    }
    *bytes = block;
    *length = int(unpacked);
    return kOk;
}

}  // namespace

int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity, const LoadHint& hint, Report* report) {
    if (!buffer || !path) return kErrMissing;
    Text192 rewritten;
    bool fits = rewritePath(path, pathCapacity, rewritten);
    if (fits) {
        size_t n = rewritten.size() + 1;
        if (n <= pathCapacity) memcpy(path, rewritten.c_str(), n);
    }
    return loadRewritten(buffer, path, pathCapacity, fits ? &rewritten : nullptr, hint, report);
}

int loadFile(FileBuffer* buffer, const char* path, const LoadHint& hint, Report* report) {
    if (!buffer || !path) return kErrMissing;
    Text192 rewritten;
    bool fits = rewritePath(path, SIZE_MAX, rewritten);
    return loadRewritten(buffer, path, SIZE_MAX, fits ? &rewritten : nullptr, hint, report);
}

int loadDiskFile(FileBuffer* buffer, const char* path) {
    if (!buffer || !path) return kErrMissing;
    clearBuffer(buffer);
    Text192 rewritten;
    if (!rewritePath(path, SIZE_MAX, rewritten)) return kErrOpen;
    long long size = 0;
    FILE* f = openOnDisk(rewritten.c_str(), &size);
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

int openArchive(const char* path, Report* report) {
    if (!path) return kErrMissing;
    reportNote(report, "Loading archive (%s)", path);
    long long size = 0;
    FILE* f = openOnDisk(path, &size);
    if (!f) {
        reportError(report, "Cannot open archive file (%s)", path);
        return kErrGeneral;
    }
    uint8_t* block =
        size_t(size) <= kMaxTrackedBlock ? static_cast<uint8_t*>(trackedAlloc(size_t(size))) : nullptr;
    if (!block) {
        fclose(f);
        return kErrMemory;
    }
    bool complete = size == 0 || fread(block, 1, size_t(size), f) == size_t(size);
    fclose(f);
    if (!complete) {
        trackedFree(block);
        reportError(report, "Cannot open archive file (%s)", path);
        return kErrGeneral;
    }
    // Nothing refers to an earlier image (every lookup copies), so it can go.
    closeArchive();
    ArchiveState& s = archive();
    s.image = block;
    s.size = size_t(size);
    s.epoch = trackedEpoch();
    return kOk;
}

int closeArchive() {
    if (!imageHeld()) return kErrGeneral;
    ArchiveState& s = archive();
    trackedFree(s.image);
    s.image = nullptr;
    s.size = 0;
    return kOk;
}

int archiveIsOpen() { return imageHeld() ? 1 : 0; }

int archiveIsDat1() { return imageHeld() && dat1HasMagic(archive().image, archive().size) ? 1 : 0; }

int archiveGet(const char* name, uint8_t** bytes, int* length) {
    if (bytes) *bytes = nullptr;
    if (!imageHeld()) return kErrGeneral;
    if (!name || !bytes || !length) return kErrMissing;
    ArchiveState& s = archive();
    if (!dat1HasMagic(s.image, s.size)) {
        closeArchive();
        return kErrNotDat1;
    }
    Text192 wanted;
    if (!wanted.set(name)) return kErrNoEntry;  // a cut name could match another entry
    normaliseEntryName(wanted.s);
    Dat1Walk walk = dat1Begin(s.image, s.size);
    Dat1Entry e;
    while (dat1Next(walk, &e)) {
        if (!e.readable) continue;
        normaliseEntryName(e.name.s);
        if (strcmp(e.name.c_str(), wanted.c_str()) != 0) continue;
        if (e.method != kDat1Stored && e.method != kDat1Packed) return kOk;  // unknown method: an empty load
        return copyEntry(walk, e, bytes, length);
    }
    return kErrNoEntry;
}

void normaliseEntryName(char* text) {
    if (!text) return;
    if (text[0] && text[1] == ':') memmove(text, text + 2, strlen(text + 2) + 1);
    for (char* c = text; *c; ++c) *c = *c == '\\' ? '/' : asciiLower(*c);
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

void resetFileState() {
    closeArchive();
    archive() = ArchiveState{};
}

const char* rememberedFolder() { return archive().rememberedFolder.c_str(); }

ArchiveMemory archiveMemory() {
    ArchiveMemory memory;
    memory.folder = archive().rememberedFolder;
    return memory;
}

void rememberFolder(const ArchiveMemory& memory) { archive().rememberedFolder = memory.folder; }

ContentFound locateFile(const char* path, const LoadHint& hint, std::string& found) {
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
    return findInContent(path, hint, found) ? kFoundInContent : kNotFound;
}
