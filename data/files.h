// Whole-file loading from the open DAT1 archive or from the disk, the archive
// container itself, and the settings store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/report.h"
#include "base/text.h"
#include "data/content.h"

struct FileBuffer {
    Text192 path;  // the path asked for, after drive rewriting
    int size;
    uint8_t* data;  // one tracked block of `size` bytes, or nullptr
    // The disk file it was read from; empty for an archive entry, a failure,
    // or a disk path too long to keep.
    DiskPath foundAt;
};

// Loads a whole file. `path` is rewritten in place (a leading backslash gets
// "C:", "D:a" becomes "D:\a") only when the result fits `pathCapacity` bytes;
// the rewritten text is always in buffer->path. `hint` says what the file is
// for (where the content lookup may find it); what the load has to say goes
// to `report`, or to the log at once without one.
int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity, const LoadHint& hint = LoadHint(),
             Report* report = nullptr);
// The same without touching the caller's text.
int loadFile(FileBuffer* buffer, const char* path, const LoadHint& hint = LoadHint(),
             Report* report = nullptr);
// Loads `path` from the disk as given, whether or not an archive is open: a
// file the user named on the command line. -3 without a log line when it is
// not there (the caller goes on to loadFile).
int loadDiskFile(FileBuffer* buffer, const char* path);
int saveFile(const FileBuffer* buffer);
int freeFileBuffer(FileBuffer* buffer);

// "Cannot open archive file (...)" goes to `report`, or to the log without one.
int openArchive(const char* path, Report* report = nullptr);
int closeArchive();
int archiveIsOpen();
// 1 when the open archive starts with "DAT1", else 0 (nothing is closed).
int archiveIsDat1();
int archiveGet(const char* name, uint8_t** bytes, int* length);
void normaliseEntryName(char* text);

// Settings store: "DATAS" for every key, nothing kept.
int readSetting(int key, char* out, size_t outSize);
int writeSetting(int key, const char* text);

// Forgets the archive image and the remembered folder (tests start from here).
void resetFileState();
// The folder of the last file found in the archive under its own name.
const char* rememberedFolder();
// The remembered folder as one sequence of loads sees it. Loads on another
// thread start from a copy of the archive's own (archiveMemory) and keep
// theirs in their hint; `consulted` tells that a lookup depended on it,
// `changed` that a file found under its own name moved it.
struct ArchiveMemory {
    Text192 folder{};
    bool consulted = false;
    bool changed = false;
};
ArchiveMemory archiveMemory();
// Makes `memory`'s folder the archive's own remembered folder.
void rememberFolder(const ArchiveMemory& memory);

enum ContentFound : int {
    kNotFound = 0,
    kFoundAsNamed = 1,  // the path itself or DATAS\ + path
    kFoundInContent = 2,
};
// The whole disk search of a load: the path as given, DATAS\ + path, then the
// content folders (findInContent). `found` is the disk path of the regular
// file found.
ContentFound locateFile(const char* path, const LoadHint& hint, std::string& found);
