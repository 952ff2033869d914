// Disk paths written on Windows, resolved on a Linux disk: the one rule every
// disk lookup follows (loading, content folders, the archive itself, written
// files), kept below both the file loader and the content lookup.
#pragma once
#include <cstdio>
#include <string>

// '\' separates like '/', a drive prefix such as "C:" means the current
// folder, and a component that does not exist with its exact letter case
// matches the one entry of its folder that equals it ignoring ASCII case.
// With `forWriting` the last component may be a file that does not exist yet.
// False when nothing (or more than one candidate) matches.
bool resolveDiskPath(const char* path, bool forWriting, std::string& resolved);
// A regular file this process can read. A file that exists but cannot be read
// counts as missing, so a search goes on to its next candidate.
bool isReadableFile(const std::string& path);
// Opens `path` (a Linux path, already resolved) for reading when it is a
// regular file, giving its size; nullptr for anything else.
FILE* openRegularFile(const std::string& path, long long* size);
// resolveDiskPath, then openRegularFile.
FILE* openDiskFile(const char* path, long long* size);
