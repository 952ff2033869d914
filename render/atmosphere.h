// The LightWave look's backdrop and fog for one frame: the scene's values at
// the frame's time, the sky gradient by the elevation of a view ray, the fog
// amount by the distance from the camera, and their fixed-function forms for
// contexts without shaders. The shaders compute the same curves per pixel.
#pragma once

#include "scene/scene.h"

struct FrameAtmosphere {
    bool gradient;  // the sky gradient is drawn behind the scene
    float solid[3];
    float zenith[3];
    float sky[3];
    float ground[3];
    float nadir[3];
    float skySqueeze;  // at least kMinSqueeze
    float groundSqueeze;
    float up[3];  // the scene's up (+y) as a unit vector in eye space: the camera's pitch and bank
    int fogType;  // 0 none
    float fogMinDistance;
    float fogMaxDistance;  // never below fogMinDistance
    float fogMinAmount;
    float fogMaxAmount;
    float fogColor[3];
    bool fogFromBackdrop;
};

// Squeezes at or below zero (or not numbers) would flatten a half of the sky
// into one colour; they are raised to this.
constexpr float kMinSqueeze = 0.01f;

// The scene's backdrop and fog at `time`, seen through the camera whose view
// matrix (column-major, world to eye) is `view`. Distances are scaled by the
// scene's unit scale like every other length.
FrameAtmosphere evaluateAtmosphere(const Scene* scene, float time, const float view[16]);
// The backdrop's colour seen along an eye-space direction (any length): the
// solid colour, or the gradient by the ray's elevation e (as a share s of 90
// degrees): above the horizon sky + (zenith - sky) x (1 - (1 - s)^skySqueeze),
// below ground + (nadir - ground) x (1 - (1 - s)^groundSqueeze).
void backdropColorAlong(const FrameAtmosphere& a, const float direction[3], float out[3]);
// The share of fog at a distance from the camera: from the minimum amount at
// the minimum distance to the maximum at the maximum distance, linearly for
// type 1 and along an exponential curve for the nonlinear and realistic types
// (see fogShape); 0 without fog.
float fogAmountAt(const FrameAtmosphere& a, float distance);
// The fraction 0..1 of the way from the minimum amount to the maximum at the
// fraction x of the way between the distances, for a fog type: x itself for
// linear fog (1); (1 - e^(-k x)) / (1 - e^(-k)) for nonlinear 1 and
// realistic (k = 3) and nonlinear 2 (k = 6), the exponential shape of
// OpenGL's GL_EXP fog rising faster near the camera.
float fogShape(int type, float x);
float fogExponent(int type);  // k of fogShape; 0 for linear

// Fixed-function forms. The gradient is drawn as a grid coloured at its
// corners, over the whole viewport, behind everything, leaving matrices,
// depth and polygon mode as it found them. Fog becomes OpenGL's linear fog by
// the eye's depth, matched to the amounts at the two distances (the other
// types keep their end points); its colour is the backdrop's straight ahead.
void drawFixedBackdrop(const FrameAtmosphere& a, const float projection[16]);
void beginFixedFog(const FrameAtmosphere& a);
void endFixedFog();
