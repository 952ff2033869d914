// Content folders: where a loose file is looked for when it is not found where
// its name says. LightWave content lives in a content directory (Scenes/,
// Objects/, Images/ below it) and scenes name files relative to it, to the
// scene's own folder, or by absolute paths on the machine they were made on.
// The lookup runs only after the plain disk lookups (the path as given, then
// DATAS\ + path) have failed, and never while an archive is open.
#pragma once
#include <string>

enum ContentKind : int { kContentOther = 0, kContentScene = 1, kContentObject = 2, kContentPicture = 3 };

enum ContentFound : int {
    kNotFound = 0,
    kFoundAsNamed = 1,  // the path itself or DATAS\ + path
    kFoundInContent = 2,
};

// The content directory given by the user (--content); nullptr or "" forgets
// it. Without one, each scene's own layout gives it (see contentDirectory).
void setContentDirectory(const char* folder);
// The folder the lookups use: the given one; otherwise, once a scene was
// found, the folder above the scene's folder when that is called "Scenes"
// (any letter case), else the scene's own folder; "" when there is none.
std::string contentDirectory();
// The disk path where the scene being loaded was found; nullptr forgets it.
void setContentScene(const char* scenePath);
// The disk path of the object whose pictures are being loaded; nullptr forgets it.
void setContentObject(const char* objectPath);
// What the loads that follow are for; returns the kind it replaces.
ContentKind setContentKind(ContentKind kind);
ContentKind contentKind();

// The content lookups alone, in this order, the first regular file winning:
// content directory + path, scene folder + path, object folder + path (for
// pictures), then the path's last component in the content directory's
// Scenes/, Objects/ or Images/ folder (by kind), the scene's folder and the
// object's folder. A drive ("E:") and leading separators of the path are
// dropped, '\' separates like '/', and letter case does not matter.
bool findInContent(const char* path, ContentKind kind, std::string& found);
// The whole disk search of a load: the path as given, DATAS\ + path, then
// findInContent. `found` is the disk path of the regular file found.
ContentFound locateFile(const char* path, ContentKind kind, std::string& found);

// The disk path of the last file loadFile read from the disk ("" after an
// archive load or a failure).
const std::string& lastFoundPath();
void setLastFoundPath(const std::string& path);

// Forgets every folder, the kind and the last path (tests, tools).
void resetContentLookup();

// Sets the kind of the loads made while it lives, then restores the previous one.
class ContentKindScope {
  public:
    explicit ContentKindScope(ContentKind kind) : saved_(setContentKind(kind)) {}
    ~ContentKindScope() { setContentKind(saved_); }
    ContentKindScope(const ContentKindScope&) = delete;
    ContentKindScope& operator=(const ContentKindScope&) = delete;

  private:
    ContentKind saved_;
};
