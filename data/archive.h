// An open DAT1 archive: the whole file read into one tracked block, owned by
// whoever opened it (the player for its run, a tool, a test) and closed by
// it. Lookups only read the image, so loads on several threads may share one
// archive; only closeArchive changes it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/report.h"

struct Archive {
    uint8_t* image = nullptr;  // tracked block, or nullptr when closed
    size_t size = 0;
};

// Reads the file at `path` (a disk path with the Windows rules) whole into
// `archive`, closing what it held before. "Loading archive (...)" and, on
// failure, "Cannot open archive file (...)" go to `report`, or to the log
// without one.
int openArchive(Archive* archive, const char* path, Report* report = nullptr);
// kErrGeneral when nothing was open.
int closeArchive(Archive* archive);
bool archiveIsOpen(const Archive* archive);
// The open image starts with "DAT1".
bool archiveIsDat1(const Archive* archive);
// A fresh tracked copy of the entry `name` (compared as normaliseEntryName
// makes it), unpacked: kOk, kErrGeneral when nothing is open, kErrNotDat1,
// kErrNoEntry, or kErrOpen / kErrMemory for an entry that cannot be unpacked.
int archiveGet(const Archive* archive, const char* name, uint8_t** bytes, int* length);
// A leading drive dropped, '\' turned into '/', ASCII letters folded to lower case.
void normaliseEntryName(char* text);
