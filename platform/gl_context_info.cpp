/*
 * Reads the leading major.minor of a GL version string (for "2.1.0", 2 then 1) and finds a name in
 * a space-separated extension list only as a whole token.
 */
#include "platform/gl_context_info.h"

#include <cstdlib>
#include <cstring>

bool glVersionAtLeast(const char* version, int major, int minor) {
    if (!version) return false;
    char* end = nullptr;
    long have = strtol(version, &end, 10);
    if (end == version || *end != '.') return false;
    long haveMinor = strtol(end + 1, nullptr, 10);
    return have > major || (have == major && haveMinor >= minor);
}

bool glHasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    size_t length = strlen(name);
    for (const char* at = extensions; (at = strstr(at, name)) != nullptr; at += length) {
        // A match inside a longer name, such as a prefix of another extension, fails these checks,
        // and the search moves on past it.
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}
