// Content folders: where a loose file is looked for when it is not found where
// its name says. LightWave content lives in a content directory (Scenes/,
// Objects/, Images/ below it) and scenes name files relative to it, to the
// scene's own folder, or by absolute paths on the machine they were made on.
// The file loader runs this lookup only after its plain disk lookups (the path
// as given, then DATAS\ + path) have failed, and never while an archive is
// open. What a load is for travels with it as a LoadHint.
#pragma once
#include <string>

enum ContentKind : int { kContentOther = 0, kContentScene = 1, kContentObject = 2, kContentPicture = 3 };

// What a load is for: the kind of file, and the disk files of the scene and
// of the object it belongs to, beside which it may lie (nullptr or "" when
// there is none, or when they came from an archive).
struct LoadHint {
    ContentKind kind = kContentOther;
    const char* sceneFile = nullptr;
    const char* objectFile = nullptr;
};

// `given` is the content directory the user gave (--content), a setting of
// the whole run that travels in the loads' FileSource (data/files.h); "" for
// none, and then each scene's own layout gives it.
//
// The folder the lookups of a load use: the given one; otherwise, for a load
// that belongs to a scene found on disk, the folder above the scene's folder
// when that is called "Scenes" (any letter case; judged on the absolute path,
// so "floor.lws" named inside Scenes/ counts), else the scene's own folder;
// "" when there is none.
std::string contentDirectory(const std::string& given, const LoadHint& hint);

// The content lookups alone, in this order, the first regular file winning:
// content directory + path, scene folder + path, object folder + path (for
// pictures), then the path's last component in the content directory's
// Scenes/, Objects/ or Images/ folder (by kind), the scene's folder and the
// object's folder. A drive ("E:") and leading separators of the path are
// dropped, '\' separates like '/', and letter case does not matter.
bool findInContent(const char* path, const std::string& given, const LoadHint& hint, std::string& found);
