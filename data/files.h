// Whole-file loading from an open DAT1 archive or from the disk, and the
// settings store. Where files come from is the caller's FileSource: nothing
// here outlives a call, so loads with sources of their own may run on
// several threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/report.h"
#include "base/text.h"
#include "data/archive.h"
#include "data/content.h"

struct FileBuffer {
    Text192 path;  // the path asked for, after drive rewriting
    int size;
    uint8_t* data;  // one tracked block of `size` bytes, or nullptr
    // The disk file it was read from; empty for an archive entry, a failure,
    // or a disk path too long to keep.
    DiskPath foundAt;
};

// Where a sequence of loads finds its files. With an open archive, files come
// from it alone: a name is looked up as given, below DATAS\, and below the
// remembered folder (the folder part of the last file found under its own
// name), which every such find moves. Without one, files come from the disk,
// the user's content directory (--content, "" for none) among the places
// looked at. The player keeps one source for its whole run, so a file is
// looked up beside the one found before it, whatever loaded that.
struct FileSource {
    Archive* archive = nullptr;  // owned by the caller; nullptr or closed: the disk
    std::string contentDirectory;
    Text192 rememberedFolder{};
    // Kept for a source that a load on another thread starts from a copy of
    // (childFileSource): a lookup depended on the folder it started from, and
    // a file found under its own name moved the folder.
    bool folderConsulted = false;
    bool folderChanged = false;
};

// A copy of `parent` for a load on another thread, its bookkeeping cleared.
FileSource childFileSource(const FileSource& parent);
// What loading with `child` gave holds for `parent` as it stands now: the
// child's lookups did not depend on a remembered folder other than the one
// the parent has. `startFolder` is the folder the child started from.
bool childFileSourceHolds(const FileSource& child, const Text192& startFolder, const FileSource& parent);
// Hands the child's remembered folder to the parent when a find moved it.
void mergeFileSource(const FileSource& child, FileSource* parent);

// Loads a whole file from `source` (nullptr: the disk, with no content
// directory). `path` is rewritten in place (a leading backslash gets "C:",
// "D:a" becomes "D:\a") only when the result fits `pathCapacity` bytes; the
// rewritten text is always in buffer->path. `hint` says what the file is for
// (where the content lookup may find it); what the load has to say goes to
// `report`, or to the log at once without one. An archive that turns out not
// to be DAT1 is closed by its first lookup, which fails, and the loads after
// it read the disk.
int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity, FileSource* source,
             const LoadHint& hint = LoadHint(), Report* report = nullptr);
// The same without touching the caller's text.
int loadFile(FileBuffer* buffer, const char* path, FileSource* source, const LoadHint& hint = LoadHint(),
             Report* report = nullptr);
// Loads `path` from the disk as given, whatever the source: a file the user
// named on the command line. kErrOpen without a log line when it is not there
// (the caller goes on to loadFile).
int loadDiskFile(FileBuffer* buffer, const char* path);
int saveFile(const FileBuffer* buffer);
int freeFileBuffer(FileBuffer* buffer);

// Settings store: "DATAS" for every key, nothing kept.
int readSetting(int key, char* out, size_t outSize);
int writeSetting(int key, const char* text);

enum ContentFound : int {
    kNotFound = 0,
    kFoundAsNamed = 1,  // the path itself or DATAS\ + path
    kFoundInContent = 2,
};
// The whole disk search of a load: the path as given, DATAS\ + path, then the
// content folders (findInContent, with the content directory `given`). `found`
// is the disk path of the regular file found.
ContentFound locateFile(const char* path, const std::string& given, const LoadHint& hint, std::string& found);
