// Images: the Image record, the codec registry and image list, the Targa and
// JPEG codecs, the snapshot writer and texture creation. Pixels are always
// R, G, B, A bytes, rows packed, bottom row first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/report.h"
#include "base/text.h"
#include "data/content.h"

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
// another thread fills, later adopted into the image list in order.
struct ImageList {
    Image* head = nullptr;
    int count = 0;
};

// How a picture is loaded: what the lookup may know of it (the scene and
// object files it belongs to), where its problems go (the log at once
// without a report) and which list it joins (the image list without one).
struct ImageRequest {
    LoadHint hint;
    Report* report = nullptr;
    ImageList* list = nullptr;
};

using ImageCodecLoader = int (*)(Image* image, const ImageRequest& request);
using SnapshotWriter = int (*)(Image* image);

constexpr int kMaxCodecs = 8;
constexpr size_t kCodecNameSize = 4;  // three characters and the terminator

// Registry
int setImageSettings(const ImageSettings* settings);
int registerCodec(const char* name, ImageCodecLoader loader);
int loadImage(Image* image, const ImageRequest& request);
// A picture of no scene, its problems logged at once.
int loadImage(Image* image);
int registerSnapshotWriter(SnapshotWriter writer);
// The writer's status (0 when the snapshot is whole on disk); -1 without a
// writer. The counter moves on either way.
int writeSnapshot(Image* image);
int snapshotCounter();
Image* imageListHead();
int imageListCount();
// Empties the list without touching its records (texture creation).
void clearImageList();
// Whether every image of `list` could join the image list as it stands: no
// path of it is listed there yet (a listed path would have been shared, not
// read).
bool imagesNewToList(const ImageList& list);
// Appends `list`'s images to the image list in their order, numbered as if
// they had been loaded into it, and empties `list`.
void adoptImages(ImageList* list);
// Lists an image whose pixels are already decoded (a picture made from
// others) at the end of `list`, or of the image list without one; it is
// never shared and never shares.
int listDecodedImage(Image* image, ImageList* list);
// Releases the pixels of `list`'s images and empties it (a load thrown away).
void dropImages(ImageList* list);
// Forgets the list, the codecs, the settings and the snapshot slot (tests).
void resetImageState();

// The codecs the player reads pictures with (Targa, JPEG, PNG, then the
// library's kinds) and its Targa
// snapshot writer, registered with the player's settings (no format
// conversion, no rescaling, textures of at most 512): the one start-up of
// the player, its tools and the tests that load pictures as it does.
void startImageCodecs();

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
// 0 once the whole file is written; -4 when it could not be (logged as
// "Cannot write file").
int writeTargaSnapshot(Image* image);
// The next snapshot's full name: the first number from snapshotCounter whose
// file does not exist yet, in the program's folder when that is writable,
// else in the current folder. Empty when no free name is found.
const char* snapshotFileName();
// Puts snapshots in `folder` (ending in '/') instead of the program's folder;
// nullptr restores the program's folder (tests).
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
// other kinds SDL2_image reads), registered as the codecs "IFF", "LBM",
// "TIF", "BMP" and "PCX" after Targa, JPEG and PNG. A picture of these
// kinds that cannot be read stays an empty texture with a warning (its name
// gave it one before), instead of refusing its object.
int decodeLibraryPicture(Image* image, const uint8_t* bytes, size_t size, Report* report = nullptr);
int readLibraryPicture(Image* image, const ImageRequest& request);
void startLibraryCodecs();

// Textures (need a current OpenGL context)
int createTextures();
int createTexture(Image* image, const uint8_t* pixels, int width, int height, int bitsPerPixel);
int releaseImageMemory();
int deleteTextures();
int deleteTexture(Image* image);
