// Texture creation: every listed image with its own pixels becomes one
// mipmapped GL_TEXTURE_2D with the same fixed state; images that share a file
// take the texture of the record they share. Needs a current GL context.
#include <GL/gl.h>
#include <GL/glu.h>

#include "base/status.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

// The texture's component count. The file's depth decides for 24 bits (RGB)
// and 32 bits (RGBA). An 8- or 16-bit picture keeps luminance (and alpha for
// 16 bits) only when every pixel is grey; a colour map or a 16-bit true-colour
// picture would otherwise be drawn as its red channel in grey. Such a colour
// picture becomes RGB, or RGBA when its colour map carries transparency.
int textureComponents(const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    int byDepth = bitsPerPixel >> 3;
    if ((bitsPerPixel != 8 && bitsPerPixel != 16) || !pixels || width <= 0 || height <= 0) return byDepth;
    size_t count = size_t(width) * size_t(height);
    bool grey = true, opaque = true;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        grey = grey && p[0] == p[1] && p[1] == p[2];
        opaque = opaque && p[3] == 255;
        if (!grey && !opaque) break;
    }
    if (grey) return byDepth;
    return opaque ? 3 : 4;
}

}  // namespace

int createTexture(Image* image, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    if (!image) return kErrMissing;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Texture-unit state: the first surfaces drawn find it.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // An image without pixels keeps an empty texture (GLU refuses the zero size).
    gluBuild2DMipmaps(GL_TEXTURE_2D, textureComponents(pixels, width, height, bitsPerPixel), width, height,
                      GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    image->texture = name;
    return kOk;
}

int createTextures(ImageList* list) {
    if (!list) return kErrMissing;
    for (Image* it = list->head; it; it = it->next)
        if (!it->sharedFrom) createTexture(it, it->pixels, it->width, it->height, it->bitsPerPixel);
    for (Image* it = list->head; it; it = it->next)
        if (it->sharedFrom) it->texture = it->sharedFrom->texture;
    return kOk;
}

int releaseImageMemory(ImageList* list) {
    if (!list) return kErrMissing;
    for (Image* it = list->head; it; it = it->next) {
        trackedFree(it->pixels);
        it->pixels = nullptr;
    }
    *list = ImageList();
    return kOk;
}

int deleteTexture(Image* image) {
    if (!image) return kErrMissing;
    glDeleteTextures(1, &image->texture);
    return kOk;
}

int deleteTextures(ImageList* list) {
    if (!list) return kErrMissing;
    for (Image* it = list->head; it; it = it->next)
        if (!it->sharedFrom) deleteTexture(it);
    return kOk;
}
