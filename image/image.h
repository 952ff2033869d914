// Images: the Image record, the codec registry and image list, the Targa and
// JPEG codecs, the snapshot writer and texture creation. Pixels are always
// R, G, B, A bytes, rows packed, bottom row first.
#pragma once
#include <cstdint>

#include "data/text.h"

struct Image {
    uint32_t texture;      // OpenGL texture name, set by createTextures
    int number;            // list count when this image was loaded
    Text192 path;          // lower-cased in place by loadImage
    int width;
    int height;
    uint8_t* pixels;       // tracked block, or nullptr
    int bitsPerPixel;
    int scrollMode;        // 0 none, 1 up, 2 down, 3 left, 4 right
    int convertFormat;
    int scaleToPow2;
    Image* next;
    Image* prev;
    Image* sharedFrom;     // earlier listed image with the same path
};

struct ImageSettings {
    int convertFormat;
    int scaleToPow2;
    int maxTextureSize;
};

using ImageCodecLoader = int (*)(Image* image);

// Registry
int setImageSettings(const ImageSettings* settings);
int registerCodec(const char* name, ImageCodecLoader loader);
int loadImage(Image* image);
int registerSnapshotWriter(ImageCodecLoader writer);
int writeSnapshot(Image* image);
int snapshotCounter();
Image* imageListHead();
int imageListCount();

// Targa
int readTarga(Image* image);
int writeTargaSnapshot(Image* image);
const char* snapshotFileName();

// JPEG
int readJpeg(Image* image);

// Textures (need a current OpenGL context)
int createTextures();
int createTexture(Image* image, const uint8_t* pixels, int width, int height, int bitsPerPixel);
int releaseImageMemory();
int deleteTextures();
int deleteTexture(Image* image);
