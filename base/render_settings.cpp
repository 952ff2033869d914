/*
 * Maps a look to its switches. kLookLightWave turns every switch on and names the overlay; any
 * other value gives the original look, with every switch off and no overlay name.
 */
#include "base/render_settings.h"

RenderSettings renderSettingsFor(RenderLook look) {
    bool lightwave = look == kLookLightWave;
    RenderSettings s;
    s.look = lightwave ? kLookLightWave : kLookOriginal;
    s.squarePixels = lightwave;
    s.lightsAsPlaced = lightwave;
    s.emittersFollowParents = lightwave;
    s.litSurfaces = lightwave;
    s.shadedLighting = lightwave;
    s.mixedTransparency = lightwave;
    s.sceneEffects = lightwave;
    s.fittedDepthPlanes = lightwave;
    s.clipToFrame = lightwave;
    s.subpatches = lightwave;
    s.objectLayers = lightwave;
    s.untexturedWithoutPicture = lightwave;
    s.textureLayers = lightwave;
    s.childrenFromPivots = lightwave;
    s.overlayName = lightwave ? "LightWave look" : nullptr;
    return s;
}

