// Weak stand-ins for operations whose modules are still being built, so that
// every program links from the start. A module's real definition replaces its
// stand-in at link time; this file is deleted once every module exists.
#include <cstdio>
#include <cstring>

#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "object/mesh.h"
#include "player/controller.h"
#include "render/render.h"
#include "scene/scene.h"

// GCC and Clang weak linkage: a strong definition of the same function in any linked object
// replaces the one here without a duplicate-symbol error.
#define WEAK __attribute__((weak))

// data
WEAK int loadFile(FileBuffer* b, const char* path) {
    // Returns -2 for a null argument, -3 when the file cannot be opened, -5 when allocation or
    // reading fails, and 0 on success.
    if (!b || !path) return -2;
    // The path, size and data are set before opening, so a failed load still leaves an empty
    // buffer naming the file.
    b->path.set(path);
    b->size = 0;
    b->data = nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return -3;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    // The size comes from seeking to the end. A zero-length file still asks trackedAlloc for 0
    // bytes, and a null result there fails with -5.
    uint8_t* data = static_cast<uint8_t*>(trackedAlloc(n > 0 ? size_t(n) : 0));
    // A short read releases the buffer before returning.
    if (!data || (n > 0 && fread(data, 1, size_t(n), f) != size_t(n))) { fclose(f); trackedFree(data); return -5; }
    fclose(f);
    b->size = int(n);
    b->data = data;
    return 0;
}
// The static_cast selects the const char* overload above, so this one forwards instead of calling
// itself. The size argument is ignored.
WEAK int loadFile(FileBuffer* b, char* path, size_t) { return loadFile(b, static_cast<const char*>(path)); }
// Writes size bytes to the stored path, returning -4 when the file cannot be opened.
WEAK int saveFile(const FileBuffer* b) {
    if (!b) return -2;
    FILE* f = fopen(b->path.c_str(), "wb");
    if (!f) return -4;
    if (b->size > 0) fwrite(b->data, 1, size_t(b->size), f);
    fclose(f);
    return 0;
}
WEAK int freeFileBuffer(FileBuffer* b) {
    if (!b) return -2;
    // Data and size are cleared after release, so the buffer reads as empty.
    trackedFree(b->data);
    b->data = nullptr;
    b->size = 0;
    return 0;
}
// The archive never opens: archiveIsOpen reports 0, and archiveGet clears *bytes and returns -1.
WEAK int openArchive(const char*) { return -1; }
WEAK int closeArchive() { return -1; }
WEAK int archiveIsOpen() { return 0; }
WEAK int archiveGet(const char*, uint8_t** bytes, int*) { if (bytes) *bytes = nullptr; return -1; }
WEAK void normaliseEntryName(char*) {}
// Writes a fixed text, truncated to n bytes by snprintf, and reports success.
WEAK int readSetting(int, char* out, size_t n) { if (out && n) snprintf(out, n, "DATAS"); return 0; }
WEAK int writeSetting(int, const char*) { return 0; }

// image
WEAK int setImageSettings(const ImageSettings* s) { return s ? 0 : -2; }
WEAK int registerCodec(const char*, ImageCodecLoader) { return 0; }
WEAK int loadImage(Image* image) { return image ? 0 : -2; }
WEAK int registerSnapshotWriter(ImageCodecLoader) { return 0; }
WEAK int writeSnapshot(Image*) { return -1; }
WEAK int snapshotCounter() { return 1; }
WEAK Image* imageListHead() { return nullptr; }
WEAK int imageListCount() { return 0; }
WEAK int readTarga(Image*) { return -1; }
WEAK int writeTargaSnapshot(Image*) { return -1; }
WEAK const char* snapshotFileName() { return "Zelvor_001.tga"; }
WEAK int readJpeg(Image*) { return -1; }
WEAK int createTextures() { return 0; }
WEAK int createTexture(Image*, const uint8_t*, int, int, int) { return 0; }
WEAK int releaseImageMemory() { return 0; }
WEAK int deleteTextures() { return 0; }
WEAK int deleteTexture(Image*) { return 0; }

// object
WEAK int freeMesh(Mesh* mesh) { return mesh ? 0 : -2; }
WEAK int readObject(Mesh*, FileBuffer*, ProgressCallback) { return -1; }
WEAK int prepareMesh(Mesh*) { return 0; }
WEAK void generateTextureCoordinates(Mesh*, int) {}
WEAK void setMorphWeight(Mesh*, const char*, float) {}
WEAK int blendMorphTarget(Mesh*, const Mesh*, float) { return 0; }
// Unlike its neighbours, this one stores the value: the opacity on a non-null mesh.
WEAK int setMeshOpacity(Mesh* mesh, float opacity) { if (!mesh) return -2; mesh->opacity = opacity; return 0; }
WEAK void applyMorphs(Mesh*) {}

// scene
WEAK SceneItem* addItem(Scene*, int) { return nullptr; }
WEAK int freeScene(Scene* scene) { return scene ? 0 : -2; }
WEAK int loadScene(Scene*, const char*, ProgressCallback) { return -1; }
WEAK int loadObject(Mesh*, const char*, float, ProgressCallback) { return -1; }
WEAK float evaluateEnvelope(const Envelope*, float) { return 0; }
WEAK float evaluateChannel(const SceneItem*, int, float) { return 0; }
// Zeroes the whole transform.
WEAK void evaluateItemTransform(ItemTransform* t, const SceneItem*, float, float) { if (t) memset(t, 0, sizeof *t); }
WEAK float sceneTime(const Scene*) { return 0; }
WEAK const char* precalcFileName(const char*) { return ""; }
WEAK int findPrecalc(Scene* scene, const char* name) { return scene && name ? 0 : -2; }
WEAK void seekPrecalcFrame(const FileBuffer*, float) {}
// Gives 1 whatever the bit count.
WEAK uint32_t readBits(int) { return 1; }

// render
WEAK int renderScene(Scene* scene) { return scene ? 0 : -2; }
WEAK void setPrecalcMode(int) {}
WEAK void setupParticles() {}
WEAK void drawParticles(float) {}

// music
WEAK void setMusicFile(const char*) {}
// Both report -1.
WEAK int musicStart() { return -1; }
WEAK int musicStop() { return -1; }

// player
WEAK Scene* currentScene() { return nullptr; }
