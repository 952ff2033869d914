// Texture layers for the fixed-function LightWave look: a surface's layers
// are stacked on the CPU, once at load, into one RGBA picture in the texture
// space of its first drawn layer (the reference mapping): per texel, the
// colour channel over the surface colour, times the diffuse channel, and
// the opacity left by the transparency channel as alpha. A layer with that
// same mapping (projection, axis, UV map, placement) is sampled texel for
// texel; a layer of another mapping, and the luminosity, specular and
// glossiness channels (which one fixed-function material holds per
// surface), enter as their mean over the picture. The picture joins the
// image list like any decoded one and is drawn in place of the surface's
// image. A surface whose one drawn layer is a plain opaque colour picture
// keeps that picture: nothing is made for it. Cost: one picture of at most
// 1024 x 1024 texels per layered surface (freed with the other decoded
// pictures once uploaded) and one more texture; the values at time 0 are
// baked (envelopes on layers move in the shader path only). The bump
// channel's image layers are stacked alongside into a height picture of the
// same texture space and size, which the per-pixel look bends its normals
// by (fixed function draws no bump); a surface with bump layers and no
// drawn colour layer takes its first bump layer as the reference, and its
// composite then holds its plain colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/memory.h"
#include "object/mesh.h"

namespace {

constexpr int kMaxCompositeSide = 1024;

const Image* pixelSource(const Image* image) {
    if (!image) return nullptr;
    const Image* source = image->sharedFrom ? image->sharedFrom : image;
    return source->pixels && source->width > 0 && source->height > 0 ? source : nullptr;
}

bool sameMapping(const TextureLayer& a, const TextureLayer& b) {
    return a.projection == b.projection && a.axis == b.axis && a.uvMapName.equals(b.uvMapName.c_str()) &&
           memcmp(a.center, b.center, sizeof a.center) == 0 && memcmp(a.size, b.size, sizeof a.size) == 0 &&
           memcmp(a.rotation, b.rotation, sizeof a.rotation) == 0;
}

// Nearest texel at (u, v), repeating; rows bottom first as pictures are kept.
LayerValue texel(const Image* source, float u, float v, float* alpha) {
    int w = source->width, h = source->height;
    int x = int(std::floor(u * float(w))) % w, y = int(std::floor(v * float(h))) % h;
    if (x < 0) x += w;
    if (y < 0) y += h;
    const uint8_t* p = source->pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
    *alpha = p[3] / 255.0f;
    return LayerValue{{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}};
}

struct LayerMean {
    LayerValue value;
    float alpha;
};

LayerMean meanOf(const Image* source) {
    double sum[4] = {0, 0, 0, 0};
    size_t count = size_t(source->width) * size_t(source->height);
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) sum[k] += source->pixels[i * 4 + size_t(k)];
    double n = double(count) * 255.0;
    return LayerMean{LayerValue{{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)}},
                     float(sum[3] / n)};
}

struct CompositeContext {
    const TextureLayer* reference;
    const TextureLayer* layers;
    const std::vector<LayerMean>* means;
    float u, v;
};

bool sampleLayer(const TextureLayer& layer, void* context, LayerValue* value, float* alpha) {
    const CompositeContext& c = *static_cast<const CompositeContext*>(context);
    const Image* source = pixelSource(layer.image);
    if (!source) return false;
    if (sameMapping(layer, *c.reference)) {
        *value = texel(source, c.u, c.v, alpha);
        return true;
    }
    const LayerMean& mean = (*c.means)[size_t(&layer - c.layers)];
    *value = mean.value;
    *alpha = mean.alpha;
    return true;
}

const TextureLayer* referenceLayer(const SurfaceLayers* x) {
    for (int i = 0; i < x->count; ++i)
        if (layerDrawn(x->layers[i]) && pixelSource(x->layers[i].image)) return &x->layers[i];
    return nullptr;
}

// The first bump layer the per-pixel look draws, with its picture.
const TextureLayer* bumpReference(const SurfaceLayers* x) {
    for (int i = 0; i < x->count; ++i)
        if (bumpLayerDrawn(x->layers[i]) && pixelSource(x->layers[i].image)) return &x->layers[i];
    return nullptr;
}

bool hasAlpha(const Image* source) {
    size_t count = size_t(source->width) * size_t(source->height);
    for (size_t i = 0; i < count; ++i)
        if (source->pixels[i * 4 + 3] != 255) return true;
    return false;
}

// One opaque colour picture at full opacity over the colour: drawn as it is.
bool plainPicture(const SurfaceLayers* x, const TextureLayer* reference) {
    int drawn = 0;
    for (int i = 0; i < x->count; ++i) drawn += layerDrawn(x->layers[i]) && pixelSource(x->layers[i].image);
    return drawn == 1 && reference->channel == kChannelColor && reference->blend == kBlendNormal &&
           reference->opacity >= 1.0f && !reference->negative && !hasAlpha(pixelSource(reference->image));
}

// The base values the layers of each channel go over.
void baseValues(const Surface& s, LayerValue* base) {
    for (int c = 0; c < kSurfaceChannels; ++c) base[c] = LayerValue{{0, 0, 0}};
    for (int k = 0; k < 3; ++k) base[kChannelColor].v[k] = s.color[k] / 255.0f;
    const SurfaceShading& sh = s.shading;
    base[kChannelDiffuse].v[0] = sh.diffuseGiven ? sh.diffuse : 1.0f;
    base[kChannelLuminosity].v[0] = sh.luminosity;
    base[kChannelSpecular].v[0] = sh.specular;
    base[kChannelGlossiness].v[0] = sh.glossinessGiven ? sh.glossiness : 0.4f;
    base[kChannelTransparency].v[0] = sh.transparency;
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The texture space's size: the largest picture of the reference mapping,
// at most kMaxCompositeSide a side; and each drawn layer's mean, for layers
// of other mappings.
void textureSpace(const SurfaceLayers* x, const TextureLayer* reference, std::vector<LayerMean>* means,
                  int* width, int* height) {
    means->assign(size_t(x->count), LayerMean{});
    *width = *height = 1;
    for (int i = 0; i < x->count; ++i) {
        const TextureLayer& layer = x->layers[i];
        const Image* source = pixelSource(layer.image);
        if (!source || !(layerDrawn(layer) || bumpLayerDrawn(layer))) continue;
        (*means)[size_t(i)] = meanOf(source);
        if (!sameMapping(layer, *reference)) continue;
        *width = std::max(*width, std::min(source->width, kMaxCompositeSide));
        *height = std::max(*height, std::min(source->height, kMaxCompositeSide));
    }
}

Image* newPicture(int width, int height) {
    Image* picture = trackedArray<Image>(1);
    uint8_t* pixels =
        picture ? static_cast<uint8_t*>(trackedAlloc(size_t(width) * size_t(height) * 4)) : nullptr;
    if (!pixels) {
        trackedFree(picture);
        return nullptr;
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = 32;
    picture->pixels = pixels;
    return picture;
}

int listPicture(const Mesh* mesh, const Surface& s, const char* suffix, Image* picture, ImageList* list) {
    picture->path.set((std::string(mesh->path.c_str()) + "|" + s.name.c_str() + suffix).c_str());
    return listDecodedImage(picture, list);
}

int makeComposite(Mesh* mesh, Surface& s, const TextureLayer* reference, const std::vector<LayerMean>& means,
                  int width, int height, ImageList* list) {
    SurfaceLayers* x = s.layers;
    Image* picture = newPicture(width, height);
    if (!picture) return kErrMemory;
    uint8_t* pixels = picture->pixels;
    LayerValue base[kSurfaceChannels];
    baseValues(s, base);
    double sums[kSurfaceChannels] = {};
    // The surface's own transparency is drawn as by default; only layers on
    // the transparency channel cut into the picture's alpha.
    const TextureLayer* none;
    bool transparencyLayers = channelLayers(x, kChannelTransparency, &none) > 0;
    CompositeContext context{reference, x->layers, &means, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int xTexel = 0; xTexel < width; ++xTexel) {
            context.u = (float(xTexel) + 0.5f) / float(width);
            context.v = (float(y) + 0.5f) / float(height);
            LayerValue value[kSurfaceChannels];
            for (int c = 0; c < kChannelBump; ++c) {
                const TextureLayer* first;
                int n = channelLayers(x, c, &first);
                value[c] = stackLayers(first, n, nullptr, base[c], c == kChannelColor ? 3 : 1, sampleLayer,
                                       &context);
                sums[c] += value[c].v[0];
            }
            uint8_t* out = pixels + (size_t(y) * size_t(width) + size_t(xTexel)) * 4;
            for (int k = 0; k < 3; ++k)
                out[k] = uint8_t(
                    std::lround(clamp01(value[kChannelColor].v[k] * value[kChannelDiffuse].v[0]) * 255));
            out[3] = transparencyLayers
                         ? uint8_t(std::lround(clamp01(1.0f - value[kChannelTransparency].v[0]) * 255))
                         : 255;
        }
    double texels = double(width) * double(height);
    SurfaceShading& sh = s.shading;
    sh.luminosity = float(sums[kChannelLuminosity] / texels);
    sh.specular = float(sums[kChannelSpecular] / texels);
    sh.glossiness = float(sums[kChannelGlossiness] / texels);
    sh.glossinessGiven = 1;
    if (transparencyLayers) s.transparent = 1;
    x->composite = picture;
    x->diffuseBaked = 1;
    s.image = picture;
    return listPicture(mesh, s, "", picture, list);
}

// The bump layers stacked over a height of 0, texel by texel in the
// composite's texture space. Only the slope is drawn, so the heights are
// stored from their lowest; a range wider than the 0..1 a picture holds
// (opacities above 100%, additive layers) is scaled into it and the rest
// kept as bumpStrength. A surface whose bump is flat gets no picture.
int makeBumpMap(Mesh* mesh, Surface& s, const TextureLayer* reference, const std::vector<LayerMean>& means,
                int width, int height, ImageList* list) {
    SurfaceLayers* x = s.layers;
    const TextureLayer* first;
    int n = channelLayers(x, kChannelBump, &first);
    std::vector<float> heights(size_t(width) * size_t(height));
    CompositeContext context{reference, x->layers, &means, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int xTexel = 0; xTexel < width; ++xTexel) {
            context.u = (float(xTexel) + 0.5f) / float(width);
            context.v = (float(y) + 0.5f) / float(height);
            LayerValue h = stackLayers(first, n, nullptr, LayerValue{{0, 0, 0}}, 1, sampleLayer, &context);
            heights[size_t(y) * size_t(width) + size_t(xTexel)] = std::isfinite(h.v[0]) ? h.v[0] : 0.0f;
        }
    auto range = std::minmax_element(heights.begin(), heights.end());
    float lowest = *range.first, span = *range.second - lowest;
    if (!(span > 0.0f)) return kOk;
    float strength = std::max(span, 1.0f);
    Image* picture = newPicture(width, height);
    if (!picture) return kErrMemory;
    for (size_t i = 0; i < heights.size(); ++i) {
        uint8_t level = uint8_t(std::lround(clamp01((heights[i] - lowest) / strength) * 255));
        uint8_t* out = picture->pixels + i * 4;
        out[0] = out[1] = out[2] = level;
        out[3] = 255;
    }
    x->bumpMap = picture;
    x->bumpStrength = strength;
    return listPicture(mesh, s, "|bump", picture, list);
}

int compositeSurface(Mesh* mesh, Surface& s, ImageList* list) {
    SurfaceLayers* x = s.layers;
    const TextureLayer* bump = bumpReference(x);
    const TextureLayer* reference = referenceLayer(x);
    if (!reference) reference = bump;
    if (!reference) return kOk;  // the surface draws as the original fields say
    s.projection = reference->projection;
    s.axis = reference->axis;
    s.uvMapName = reference->uvMapName;
    memcpy(s.textureSize, reference->size, sizeof s.textureSize);
    memcpy(s.textureCenter, reference->center, sizeof s.textureCenter);
    s.textured = 1;
    bool plain = plainPicture(x, reference);
    if (plain) {
        s.image = reference->image;
        if (!bump) return kOk;
    }
    std::vector<LayerMean> means;
    int width, height;
    textureSpace(x, reference, &means, &width, &height);
    if (!plain) {
        int status = makeComposite(mesh, s, reference, means, width, height, list);
        if (status != kOk) return status;
    }
    return bump ? makeBumpMap(mesh, s, reference, means, width, height, list) : kOk;
}

}  // namespace

int compositeLayers(Mesh* mesh, ImageList* list) {
    if (!mesh || !mesh->surfaces) return kErrMissing;
    // A picture made here is released with the list it joins: without one,
    // the surfaces keep their own pictures.
    if (!list) return kOk;
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        Surface& s = mesh->surfaces[i];
        if (!s.layers || !s.layers->count) continue;
        int status = compositeSurface(mesh, s, list);
        if (status != kOk) return status;
    }
    return kOk;
}
