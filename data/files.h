// Whole-file loading from the open DAT1 archive or from the disk, the archive
// container itself, and the settings store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"

struct FileBuffer {
    Text192 path;  // the path asked for, after drive rewriting
    int size;
    uint8_t* data;  // one tracked block of `size` bytes, or nullptr
};

// Loads a whole file. `path` is rewritten in place (a leading backslash gets
// "C:", "D:a" becomes "D:\a") only when the result fits `pathCapacity` bytes;
// the rewritten text is always in buffer->path.
int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity);
// The same without touching the caller's text.
int loadFile(FileBuffer* buffer, const char* path);
// Loads `path` from the disk as given, whether or not an archive is open: a
// file the user named on the command line. -3 without a log line when it is
// not there (the caller goes on to loadFile).
int loadDiskFile(FileBuffer* buffer, const char* path);
int saveFile(const FileBuffer* buffer);
int freeFileBuffer(FileBuffer* buffer);

int openArchive(const char* path);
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

// Disk lookup of a path authored on Windows: '\\' separates like '/', a drive
// prefix such as "C:" means the current folder, and a component that does not
// exist with its exact letter case matches the one entry of its folder that
// equals it ignoring ASCII case. With `forWriting` the last component may be a
// file that does not exist yet. False when nothing (or more than one
// candidate) matches.
bool resolveDiskPath(const char* path, bool forWriting, std::string& resolved);
