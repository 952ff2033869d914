// Images: the Image record, the codec registry and image list, the Targa and
// JPEG codecs, the snapshot writer and texture creation. Pixels are always
// R, G, B, A bytes, rows packed, bottom row first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/report.h"
#include "base/text.h"
#include "data/files.h"

struct Image {
    uint32_t texture;  // OpenGL texture name, set by createTextures
    int number;        // list count when this image was loaded
    Text192 path;      // lower-cased in place by loadImage
    int width;
    int height;
    uint8_t* pixels;  // tracked block, or nullptr
    int bitsPerPixel;
    int scrollMode;  // 0 none, 1 up, 2 down, 3 left, 4 right
    int convertFormat;
    int scaleToPow2;
    Image* next;
    Image* prev;
    Image* sharedFrom;  // earlier listed image with the same path
};

struct ImageSettings {
    int convertFormat;
    int scaleToPow2;
    int maxTextureSize;
};

// Loaded images in load order: the player's image list, or one that a load on
// another thread fills, later adopted into its parent's list in order.
struct ImageList {
    Image* head = nullptr;
    int count = 0;
};

struct ImageRequest;
using ImageCodecLoader = int (*)(Image* image, const ImageRequest& request);
using SnapshotWriter = int (*)(Image* image);

constexpr int kMaxCodecs = 8;
constexpr size_t kCodecNameSize = 4;  // three characters and the terminator

struct ImageCodec {
    char name[kCodecNameSize];  // lower-case
    ImageCodecLoader loader;
};

// The codec table: the settings images are loaded with and the codecs that
// decode them, the first whose name occurs in a path taking it. Filled once
// (startImageCodecs), then only read, so loads on several threads share it.
struct ImageCodecs {
    ImageSettings settings{};
    ImageCodec codecs[kMaxCodecs]{};
    int count = 0;
};

// How a picture is loaded: where its file comes from (data/files.h; nullptr:
// the disk) and what the lookup may know of it (the scene and object files it
// belongs to), the codecs that decode it (nullptr: none, the picture is
// listed without pixels), the list it joins (required) and where its problems
// go (the log at once without a report).
struct ImageRequest {
    FileSource* files = nullptr;
    const ImageCodecs* codecs = nullptr;
    ImageList* list = nullptr;
    LoadHint hint;
    Report* report = nullptr;
};

// Registry. Setting the settings empties the codec table ("Max texture size
// set to N" in the log).
int setImageSettings(ImageCodecs* codecs, const ImageSettings* settings);
int registerCodec(ImageCodecs* codecs, const char* name, ImageCodecLoader loader);
// Loads `image->path` into `image` and appends it to request.list: a path the
// list holds already shares that record's decode. kErrMissing without a list.
int loadImage(Image* image, const ImageRequest& request);
// Whether every image of `images` could join `list` as it stands: no path of
// it is listed there yet (a listed path would have been shared, not read).
bool imagesNewTo(const ImageList& images, const ImageList& list);
// Appends `from`'s images to `list` in their order, numbered as if they had
// been loaded into it, and empties `from`.
void adoptImages(ImageList* list, ImageList* from);
// Lists an image whose pixels are already decoded (a picture made from
// others) at the end of `list`; it is never shared and never shares.
int listDecodedImage(Image* image, ImageList* list);
// Releases the pixels of `list`'s images and empties it (a load thrown away).
void dropImages(ImageList* list);

// The codecs the player reads pictures with (Targa, JPEG, PNG, then the
// library's kinds), with the player's settings (no format conversion, no
// rescaling, textures of at most 512): the one start-up of the player, its
// tools, the tests and the fuzz targets that load pictures as it does.
void startImageCodecs(ImageCodecs* codecs);

// Snapshots: the writer and the counter of the names taken, the module's
// state from snapshotSetup ("Registering snapshot codec" in the log; the
// counter starts at 1) to snapshotShutdown.
void snapshotSetup(SnapshotWriter writer);
void snapshotShutdown();
// The writer's status (kOk when the snapshot is whole on disk); kErrNotStarted
// without a writer. The counter moves on either way.
int writeSnapshot(Image* image);
int snapshotCounter();

// Targa
// Loads the image's file whole and hands its bytes to `decode`; the codecs'
// read calls share it. With logOpenFailure a file that cannot be loaded is
// reported as "Error : can not open %s !".
using ImageDecoder = int (*)(Image* image, const uint8_t* bytes, size_t size, Report* report);
int readImageFile(Image* image, const ImageRequest& request, ImageDecoder decode, bool logOpenFailure);
int readTarga(Image* image, const ImageRequest& request);
// Decodes a whole Targa file held in memory into `image` (width, height,
// bitsPerPixel, pixels); on failure the image holds no pixels.
int decodeTarga(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);
// kOk once the whole file is written; kErrWrite when it could not be (logged as
// "Cannot write file").
int writeTargaSnapshot(Image* image);
// The next snapshot's full name: the first number from snapshotCounter whose
// file does not exist yet, in the program's folder when that is writable,
// else in the current folder. Empty when no free name is found.
const char* snapshotFileName();
// Puts snapshots in `folder` (ending in '/') instead of the program's folder
// until snapshotShutdown; nullptr restores the program's folder (tests).
void setSnapshotFolder(const char* folder);

// The snapshot emblem: kMarkRows rows of kMarkColumns cells (0 or 1), row 0
// lowest on the picture; stamped with its lower left cell at column
// width - 49, row 4.
constexpr int kMarkRows = 19;
constexpr int kMarkColumns = 45;
const uint8_t* snapshotMark();

// JPEG
int readJpeg(Image* image, const ImageRequest& request);
// Decodes a whole JPEG file held in memory; same contract as decodeTarga.
int decodeJpeg(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);

// PNG: every colour type and depth, interlaced or not, as R, G, B, A bytes
// (bitsPerPixel 32; 16-bit samples keep their high byte).
int readPng(Image* image, const ImageRequest& request);
int decodePng(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);

// IFF ILBM and PBM (ilbm.cpp): planar through a colour map, extra-half-
// brite, HAM6 and HAM8, 24- and 32-bit deep, ByteRun1, mask plane or
// transparent colour. 32 bits per pixel when the picture has transparency.
bool isIlbm(const uint8_t* bytes, size_t size);
int decodeIlbm(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);

// The pictures the original player never read (IFF, TIFF, BMP, PCX and the
// other kinds SDL2_image reads), registered in `codecs` as "IFF", "LBM",
// "TIF", "BMP" and "PCX" (startImageCodecs does, after Targa, JPEG and PNG).
// A picture of these kinds that cannot be read stays an empty texture with a
// warning (its name gave it one before), instead of refusing its object.
int decodeLibraryPicture(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);
int readLibraryPicture(Image* image, const ImageRequest& request);
void startLibraryCodecs(ImageCodecs* codecs);

// Textures (need a current OpenGL context): one per image of `list` with
// pixels of its own, shared by the images that share its decode.
int createTextures(ImageList* list);
int createTexture(Image* image, const uint8_t* pixels, int width, int height, int bitsPerPixel);
// Frees the pixels of every image of `list` and empties the list; the
// records (and their textures) stay where they are.
int releaseImageMemory(ImageList* list);
int deleteTextures(ImageList* list);
int deleteTexture(Image* image);
