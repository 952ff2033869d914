// How scenes are drawn, chosen once at start-up: the player keeps them in its
// run configuration and passes them to the loaders (preparation builds what
// the look needs, through the load context) and to the render pass with every
// frame. The original look draws scenes as the
// player always has; the LightWave look draws them lit and framed as
// LightWave renders them. The switches name each place where the two looks
// part, so the one render pass tests a named switch instead of the look.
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
    // Particle emitters carried by their null's parents: particles start where
    // the null stands in the scene, not at its own position alone.
    bool emittersFollowParents;
    // Every surface lit, with normals out of its visible side (culling to
    // match), faceted or smoothed within its smoothing angle, corners that
    // differ split into vertices of their own, and the surface's diffuse,
    // luminosity, specular and glossiness values.
    bool litSurfaces;
    // Lighting and shading computed per pixel where the context has GLSL:
    // every light (linear and area lights as point lights), exact cones,
    // edges and falloff; fixed function, per vertex, otherwise.
    bool shadedLighting;
    // Transparent surfaces mixed with what lies behind them by their
    // transparency, additive ones added, drawn back to front after every
    // opaque surface. Without it they are added, in file order.
    bool mixedTransparency;
    // The sky gradient behind the scene and the fog.
    bool sceneEffects;
    // Near and far planes fitted to what the camera sees, every frame.
    bool fittedDepthPlanes;
    // The scene and its particles drawn only within the rows the letterbox
    // bars leave free (drawn per pixel, what the bars hide costs the most).
    bool clipToFrame;
    // Subpatch polygons (PTCH, SUBD) drawn subdivided. Without it an object
    // is read by the original rule: subpatch-only objects are refused and the
    // subpatches of a mixed one are skipped (--keep-going draws them where
    // the object would be refused).
    bool subpatches;
    // Objects read as LightWave reads them: an object of several layers gives
    // the layer its scene names (LoadObjectLayer N; LoadObject the first),
    // with that layer's pivot, where the original rule refuses it.
    bool objectLayers;
    // A picture that cannot be read leaves the surfaces using it untextured
    // (with one log line) instead of refusing the object.
    bool untexturedWithoutPicture;
    // Surfaces as LightWave stacks them: every texture layer of the channels
    // the look draws, the envelopes of surface values evaluated per frame,
    // and vertex colour maps.
    bool textureLayers;
    // Children hang from their parents' pivot points, as LightWave places
    // them; the original look moves them by their parents' pivot offsets.
    bool childrenFromPivots;
    // Shown after the scene's name on the statistics overlay; nullptr for none.
    const char* overlayName;
};

RenderSettings renderSettingsFor(RenderLook look);
