// What a context's version and extension strings say, read the same way by
// every part that picks a path by them (buffer objects, shaders).
#pragma once

// "4.5 (Compatibility Profile) Mesa 22.3.6", "1.4 Mesa 22.3.6", "2.1.0 ...":
// the version number comes first. False for a missing or unreadable string
// (an OpenGL ES context, whose string starts with "OpenGL ES").
bool glVersionAtLeast(const char* version, int major, int minor);
// Whether the space-separated list names the extension exactly.
bool glHasExtension(const char* extensions, const char* name);
