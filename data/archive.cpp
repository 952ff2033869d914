// The archive's entries are found by walking its records (data/dat1.h) and
// comparing normalised names; a matched entry is copied (or unpacked from
// PAK1) into a block of its own, so nothing refers into the image and it can
// be closed at any time.
#include "data/archive.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "base/text.h"
#include "data/dat1.h"
#include "data/disk_path.h"
#include "data/memory.h"
#include "data/pak.h"

namespace {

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

int openArchive(Archive* archive, const char* path, Report* report) {
    if (!archive || !path) return kErrMissing;
    reportNote(report, "Loading archive (%s)", path);
    long long size = 0;
    FILE* f = openDiskFile(path, &size);
    if (!f) {
        reportError(report, "Cannot open archive file (%s)", path);
        return kErrOpen;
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
        return kErrOpen;
    }
    // Nothing refers to an earlier image (every lookup copies), so it can go.
    closeArchive(archive);
    archive->image = block;
    archive->size = size_t(size);
    return kOk;
}

int closeArchive(Archive* archive) {
    if (!archiveIsOpen(archive)) return kErrGeneral;
    trackedFree(archive->image);
    *archive = Archive();
    return kOk;
}

bool archiveIsOpen(const Archive* archive) { return archive && archive->image; }

bool archiveIsDat1(const Archive* archive) {
    return archiveIsOpen(archive) && dat1HasMagic(archive->image, archive->size);
}

int archiveGet(const Archive* archive, const char* name, uint8_t** bytes, int* length) {
    if (bytes) *bytes = nullptr;
    if (!archiveIsOpen(archive)) return kErrGeneral;
    if (!name || !bytes || !length) return kErrMissing;
    if (!archiveIsDat1(archive)) return kErrNotDat1;
    Text192 wanted;
    if (!wanted.set(name)) return kErrNoEntry;  // a cut name could match another entry
    normaliseEntryName(wanted.s);
    Dat1Walk walk = dat1Begin(archive->image, archive->size);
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
