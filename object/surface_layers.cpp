// The maths of texture layers: each blend of OPAC as LightWave stacks layers,
// per component, and the walk that stacks a channel's layers for one sample.
// Plain float arithmetic on records, so the fixed-function composite and a
// shader that is handed the same records give the same values.
#include "object/surface_layers.h"

#include <cmath>

#include "data/memory.h"
#include "object/mesh.h"

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Every blend but subtractive and additive moves from the value under toward its result by the
// opacity, e.g. multiply with under 0.8, value 0.5, opacity 0.5 gives lerp(0.8, 0.4, 0.5) = 0.6;
// subtractive and additive scale the value alone, and nothing is clamped, so results may leave
// 0..1.
float blendComponent(int blend, float under, float value, float opacity) {
    switch (blend) {
        case kBlendNormal:
            return lerp(under, value, opacity);
        case kBlendSubtractive:
            return under - value * opacity;
        case kBlendDifference:
            return lerp(under, std::fabs(under - value), opacity);
        case kBlendMultiply:
            return lerp(under, under * value, opacity);
        case kBlendDivide:
            // A zero divisor has no finite quotient: the value under it stays.
            return value != 0.0f ? lerp(under, under / value, opacity) : under;
        case kBlendAdditive:
            return under + value * opacity;
        default:  // alpha and displacement change no value themselves
            return under;
    }
}

}  // namespace

LayerValue blendLayer(int blend, const LayerValue& under, const LayerValue& layer, float opacity,
                      int components) {
    // Components past `components` keep the value under, so a scalar channel (components 1)
    // changes only v[0].
    LayerValue out = under;
    for (int i = 0; i < components && i < 3; ++i)
        out.v[i] = blendComponent(blend, under.v[i], layer.v[i], opacity);
    return out;
}

// The weights sum to 1, so a grey of 0.5 in every component gives 0.5.
float luminanceOf(const LayerValue& c) { return 0.299f * c.v[0] + 0.587f * c.v[1] + 0.114f * c.v[2]; }

// The count assumes a channel's layers sit together, as the sort by channel keeps them; with none,
// `first` stays null and 0 is returned.
int channelLayers(const SurfaceLayers* layers, int channel, const TextureLayer** first) {
    *first = nullptr;
    if (!layers) return 0;
    int count = 0;
    for (int i = 0; i < layers->count; ++i) {
        if (layers->layers[i].channel != channel) continue;
        if (!count) *first = &layers->layers[i];
        ++count;
    }
    return count;
}

const char* channelName(int channel) {
    static const char* const kNames[] = {"colour",     "diffuse",      "luminosity", "specular",
                                         "glossiness", "transparency", "bump",       "other"};
    // Any channel outside 0..7 reads as "other".
    return channel >= 0 && channel < kSurfaceChannels ? kNames[channel] : "other";
}

const char* blendName(int blend) {
    static const char* const kNames[] = {"normal", "subtractive", "difference",   "multiply",
                                         "divide", "alpha",       "displacement", "additive"};
    return blend >= 0 && blend <= kBlendAdditive ? kNames[blend] : "normal";
}

const char* layerKindName(int kind) {
    static const char* const kNames[] = {"image", "procedural", "gradient", "shader"};
    return kind >= 0 && kind <= kLayerShader ? kNames[kind] : "image";
}

bool layerDrawn(const TextureLayer& layer) {
    // Channels below bump are colour through transparency; bump and other fail here.
    return layer.enabled && layer.kind == kLayerImage && layer.image && layer.channel < kChannelBump &&
           layer.blend != kBlendDisplacement;
}

bool bumpLayerDrawn(const TextureLayer& layer) {
    return layer.enabled && layer.kind == kLayerImage && layer.image && layer.channel == kChannelBump &&
           layer.blend != kBlendDisplacement;
}

LayerValue stackLayers(const TextureLayer* layers, int count, const float* opacities, const LayerValue& base,
                       int components, LayerSampler sample, void* context) {
    LayerValue result = base;
    float maskNext = 1.0f;  // an alpha layer's value, for the layer after it
    for (int i = 0; i < count; ++i) {
        const TextureLayer& layer = layers[i];
        // Alpha layers pass whatever their kind or channel, as long as they are enabled and have a
        // picture.
        if (!layerDrawn(layer) && !bumpLayerDrawn(layer) &&
            !(layer.enabled && layer.blend == kBlendAlpha && layer.image))
            continue;
        LayerValue value{};
        float alpha = 1.0f;
        // A layer that shows nothing here is skipped, and a pending alpha mask carries over to the
        // next layer.
        if (!sample(layer, context, &value, &alpha)) continue;
        if (layer.negative)
            for (float& c : value.v) c = 1.0f - c;
        // A caller's opacities, by layer index, replace each layer's stored opacity.
        float opacity = (opacities ? opacities[i] : layer.opacity) * alpha;
        if (layer.blend == kBlendAlpha) {
            // An alpha layer reading grey 0.5 at opacity 1 halves the opacity of the next drawn
            // layer.
            maskNext = luminanceOf(value) * opacity;
            continue;
        }
        // A scalar channel blends the picture's luminance, taken after any inversion.
        if (components == 1) value.v[0] = luminanceOf(value);
        result = blendLayer(layer.blend, result, value, opacity * maskNext, components);
        // The mask applies to one layer only.
        maskNext = 1.0f;
    }
    return result;
}

// The pointer is nulled, so a second release does nothing.
void releaseSurfaceLayers(SurfaceLayers*& layers) {
    if (!layers) return;
    trackedFree(layers->layers);
    trackedFree(layers);
    layers = nullptr;
}
