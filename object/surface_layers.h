// Texture layers, surface envelopes and vertex colours as LightWave keeps
// them: plain records read from the object (LWO2 BLOK, ENVL and VCOL
// sub-chunks, and their LWO3 forms) and the maths that stacks a channel's
// layers, shared by every drawing path (the fixed-function composite of
// render/, a shader handed the same records, an exporter). A surface's
// layers are sorted by channel, then by their ordinal strings compared byte
// by byte: that is the order they apply in, each over the result of the ones
// before it, the first over the surface's own value.
#pragma once
#include <cstdint>

#include "base/text.h"
#include "image/image.h"
#include "object/envelope.h"

// The channels a texture layer may feed that the LightWave look draws, and
// bump. Values of other channels (reflection, refraction index,
// translucency) are read as kChannelOther and never drawn.
enum SurfaceChannel : int {
    kChannelColor = 0,
    kChannelDiffuse = 1,
    kChannelLuminosity = 2,
    kChannelSpecular = 3,
    kChannelGlossiness = 4,
    kChannelTransparency = 5,
    kChannelBump = 6,
    kChannelOther = 7,
    kSurfaceChannels = 8,
};

// OPAC's type: how a layer's value goes over what lies under it.
enum LayerBlend : int {
    kBlendNormal = 0,
    kBlendSubtractive = 1,
    kBlendDifference = 2,
    kBlendMultiply = 3,
    kBlendDivide = 4,
    kBlendAlpha = 5,
    kBlendDisplacement = 6,
    kBlendAdditive = 7,
};

// The block's header: an image map, or a layer computed by LightWave
// (procedural texture, gradient, shader plug-in), which no look draws.
enum LayerKind : int { kLayerImage = 0, kLayerProcedural = 1, kLayerGradient = 2, kLayerShader = 3 };

// One texture layer (a BLOK). Placement as in the file (TMAP: centre, size,
// rotation in radians, file axes); envelopes are borrowed from the mesh's
// envelope table and null where the value does not move.
struct TextureLayer {
    int channel;  // SurfaceChannel
    int kind;     // LayerKind
    int blend;    // LayerBlend
    float opacity;
    const Envelope* opacityEnvelope;
    int enabled;
    int negative;    // NEGA: the image's values inverted
    int projection;  // Projection (PROJ + 1); kProjectionNone for a layer without one
    int axis;        // 0 x, 1 y, 2 z
    uint32_t clip;   // IMAG's clip index, 0 for none
    Image* image;    // that clip's picture, null when the layer has none
    Text192 uvMapName;
    float center[3];
    float size[3];
    float rotation[3];
    const Envelope* centerEnvelope;
    const Envelope* sizeEnvelope;
    const Envelope* rotationEnvelope;
    int wrap[2];         // WRAP width and height: 0 reset, 1 repeat, 2 mirror, 3 edge
    float wrapCount[2];  // WRPW, WRPH: repeats around a cylinder or sphere
    int antialiasing;    // AAST flags (antialiasing, not alpha); kept, not drawn
    float antialiasStrength;
    int pixelBlending;  // PIXB
    Text192 server;     // a procedural's or shader's name (FUNC or the header), for reports
    Text192 ordinal;    // the sort key, as the file gives it
};

// The envelopes of a surface's own values: colour per component, and the
// scalar values; null where the file gives none (its value stays).
struct SurfaceEnvelopes {
    const Envelope* color[3];
    const Envelope* diffuse;
    const Envelope* luminosity;
    const Envelope* specular;
    const Envelope* glossiness;
    const Envelope* transparency;
};

// What a surface holds beyond the original reader's fields: its layers, the
// envelopes of its values, and the vertex colour map that multiplies its
// colour (VCOL). Owned by the surface (tracked blocks).
struct SurfaceLayers {
    int count;
    TextureLayer* layers;  // count entries, by channel, then ordinal
    SurfaceEnvelopes envelopes;
    Text192 vertexColorMap;  // empty for none
    float vertexColorIntensity;
    const Envelope* vertexColorEnvelope;
    // What the fixed-function LightWave look made of them at load: the
    // layers stacked into one picture (listed, drawn as the surface's image;
    // null where the surface draws a picture of its own or none), and
    // whether that picture holds the diffuse channel already.
    Image* composite;
    int diffuseBaked;
    // The enabled image layers of the bump channel stacked the same way, by
    // their pictures' luminance over a height of 0, into a height picture
    // (grey, height in every colour component) of the composite's texture
    // space and size; listed like it. Null where the surface has none. The
    // per-pixel look bends the normal by its slope times bumpStrength (the
    // strongest layer's opacity: LightWave's bump amount, 1 for 100%).
    Image* bumpMap;
    float bumpStrength;
};

// A colour or a scalar value as the layer maths sees it: components 0..2,
// a scalar in component 0.
struct LayerValue {
    float v[3];
};

// `layer` over `under` with `opacity` (the layer's opacity times its image's
// alpha there, 0..1). An alpha layer returns `under` unchanged: its value is
// the opacity of the layer that follows it (layerOpacityAfterAlpha).
LayerValue blendLayer(int blend, const LayerValue& under, const LayerValue& layer, float opacity,
                      int components);
// A scalar channel reads a colour picture through its luminance.
float luminanceOf(const LayerValue& colour);

// The layers of `channel` in the order they apply, enabled or not.
int channelLayers(const SurfaceLayers* layers, int channel, const TextureLayer** first);
const char* channelName(int channel);  // "colour", "diffuse", ...
const char* blendName(int blend);      // "normal", "subtractive", ...
const char* layerKindName(int kind);   // "image", "procedural", ...

// A channel's layers stacked over `base` for one sample: `sample` gives each
// layer's value and image alpha (false where the layer shows nothing there).
// Alpha layers set the opacity of the next layer; disabled layers, and those
// of kinds no look draws, are passed over.
using LayerSampler = bool (*)(const TextureLayer& layer, void* context, LayerValue* value, float* alpha);
LayerValue stackLayers(const TextureLayer* layers, int count, const float* opacities, const LayerValue& base,
                       int components, LayerSampler sample, void* context);

// Whether the look draws the layer at all: an enabled image layer with a
// picture, on a drawn channel, of a blend that changes a value.
bool layerDrawn(const TextureLayer& layer);
// Whether the per-pixel look draws the layer as bump: an enabled image layer
// with a picture on the bump channel, of a blend that changes a value.
bool bumpLayerDrawn(const TextureLayer& layer);

void releaseSurfaceLayers(SurfaceLayers*& layers);
