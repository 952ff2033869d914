// How scenes are drawn, chosen once at start-up and read by preparation and
// the render pass. The original look draws scenes as the player always has;
// the LightWave look draws them lit and framed as LightWave renders them. The
// switches name each place where the two looks part, so the one render pass
// tests a named switch instead of the look itself.
#pragma once

enum RenderLook : int { kLookOriginal = 0, kLookLightWave = 1 };

struct RenderSettings {
    RenderLook look;
    // Vertical extent of the view from the horizontal one and the window's
    // shape, so pixels are square whatever the window.
    bool squarePixels;
    // Lights placed by their items (parents included) under the camera: a
    // point light at its position, distant and spot lights shining along their
    // own +z, spot cones and edges, colour x intensity, distance falloff.
    bool lightsAsPlaced;
    // Every surface lit, with normals out of its visible side (culling to
    // match), faceted or smoothed within its smoothing angle, corners that
    // differ split into vertices of their own, and the surface's diffuse,
    // luminosity, specular and glossiness values.
    bool litSurfaces;
};

RenderSettings renderSettingsFor(RenderLook look);
// Takes effect for scenes loaded and frames drawn afterwards: choose it
// before loading.
void setRenderSettings(const RenderSettings& settings);
const RenderSettings& renderSettings();
