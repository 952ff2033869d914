// The LightWave look drawn per pixel, where the context has GLSL: every light
// of the scene lights every pixel with its cone, soft edge, colour x intensity
// and distance falloff computed exactly, the surface model of the look
// (diffuse, a white highlight by glossiness, luminosity, colour and texture)
// is evaluated per pixel, and the fog and the sky gradient follow each pixel's
// view ray. Mesh drawing keeps its arrays, textures and blending; the programs
// read them through OpenGL's built-in attributes and matrices. Lights beyond
// what one program holds are drawn in further batches added on top.
#pragma once

#include "render/atmosphere.h"

// One light as the programs see it, in eye space.
struct ShadedLight {
    float position[4];  // w 1: where it stands; w 0: the unit direction towards it
    float color[3];     // colour x intensity
    float axis[3];      // the unit direction a spot shines along
    float cone;         // radians from the axis that it lights; above pi: every way
    float edge;         // radians of soft edge inside the cone; 0 for a hard rim
    int falloff;        // 0 none, 1 linear to zero at the range, 2 inverse distance, 3 its square
    float range;        // eye-space units; falloff needs it above 0
};

enum ShadedTexture : int { kShadedUntextured = 0, kShadedCoordinates = 1, kShadedSphereMap = 2 };

// What one surface draws with. Lit: the colour is emission + base x (ambient
// + the lights) clamped, times the texture, plus the highlight. Unlit: base
// times the texture. The result's colour is then multiplied by colorScale
// and its alpha is alpha times the texture's.
struct ShadedSurface {
    bool lit;
    float base[3];
    float emission[3];
    float specular;  // level of the white highlight
    float shininess;
    bool twoSided;  // back faces lit from their own side
    // Normals differ across a polygon (smoothing): made unit per pixel. A
    // faceted surface's are one per polygon.
    bool smooth;
    int texture;  // ShadedTexture
    float colorScale;
    float alpha;
    // How much of the fog's colour covers the surface where the fog lies (1
    // for most); a surface that adds its colour to what lies behind it only
    // fades (0).
    float fogCover;
    // A height picture (texture name, 0 for none) in the texture's space,
    // bending the lit normal per pixel by its slope times bumpStrength;
    // drawn with texture coordinates only. Bound on texture unit 1 while the
    // surface is drawn, unbound as soon as a surface without one, fixed
    // function or the frame's end follows.
    unsigned bumpTexture;
    float bumpStrength;
};

// Whether this frame can be drawn per pixel: the context offers shaders, they
// are not switched off, and the programs build (a refusal is logged once and
// the look is drawn by fixed function from then on in that context).
bool shadingAvailable();
// Starts a frame drawn per pixel: the ambient light and the frame's fog and
// backdrop. Lights are added after it, before the first surface.
void shadingBeginFrame(const float ambient[3], const FrameAtmosphere& atmosphere);
void shadingAddLight(const ShadedLight& light);
// Between shadingBeginFrame and shadingEndFrame.
bool shadingFrameActive();
// Narrows the lights of the next surfaces to those that can reach a sphere
// given in eye space (the object drawn): all of them at the frame's start.
// The others would add exactly nothing to it, so each program spells out
// only the lights it needs.
void shadingSelectLights(const float centre[3], float radius);
// False when the light gives nothing to any point of the sphere: a spot
// (cone under 90 degrees) whose cone misses it, a light whose linear falloff
// ends short of it.
bool lightCanReach(const ShadedLight& light, const float centre[3], float radius);
// The sky gradient over the whole viewport, behind everything, for the
// current projection (column-major); leaves matrices and state as it found
// them. False when nothing was drawn (no gradient, or no program).
bool shadingDrawBackdrop(const FrameAtmosphere& atmosphere, const float projection[16]);
// Binds the program the surface needs with its values; the first batch of
// lights is loaded. False (fixed function bound) when the program is missing.
bool shadingUseSurface(const ShadedSurface& surface);
// How many times each surface is drawn for every light to count, and the
// batch the next draw lights with: batch 0 carries the ambient light, the
// emission and the fog's colour, later ones only their lights' share, to be
// added on top of it.
int shadingBatchCount();
void shadingUseBatch(int batch);
// Draws the next surfaces by fixed function within a frame drawn per pixel
// (a surface the look did not prepare).
void shadingUseFixedFunction();
// Back to fixed function (for particles and the overlay).
void shadingEndFrame();

// Lights one program holds, at most 32; 0 (the start) takes as many as the
// context's uniforms allow, up to that. For tests of the batches.
void setShadingLightsPerBatch(int count);
int shadingLightsPerBatch();

// Set-up and shut-down: shut-down releases the programs of the current
// context (call it while the context lives) and forgets the frame.
void shadingSetup();
void shadingShutdown();
