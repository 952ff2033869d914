// Whole-file loading from the open DAT1 archive or from the disk, the archive
// container itself, and the settings store.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/text.h"

struct FileBuffer {
    Text192 path;    // the path asked for, after drive rewriting
    int size;
    uint8_t* data;   // one tracked block of `size` bytes, or nullptr
};

// Loads a whole file. `path` is rewritten in place (a leading backslash gets
// "C:", "D:a" becomes "D:\a") only when the result fits `pathCapacity` bytes;
// the rewritten text is always in buffer->path.
int loadFile(FileBuffer* buffer, char* path, size_t pathCapacity);
// The same without touching the caller's text.
int loadFile(FileBuffer* buffer, const char* path);
int saveFile(const FileBuffer* buffer);
int freeFileBuffer(FileBuffer* buffer);

int openArchive(const char* path);
int closeArchive();
int archiveIsOpen();
int archiveGet(const char* name, uint8_t** bytes, int* length);
void normaliseEntryName(char* text);

// Settings store: "DATAS" for every key, nothing kept.
int readSetting(int key, char* out, size_t outSize);
int writeSetting(int key, const char* text);
