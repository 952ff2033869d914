// Linear and area lights have no simple form in either path; they light as
// point lights at their item's place (LightWave's own OpenGL preview draws
// them so), with their colour, intensity and falloff.
#include "render/look_frame.h"

#include <GL/gl.h>

#include <cmath>

#include "render/atmosphere.h"
#include "render/depth_planes.h"
#include "render/gl_helpers.h"
#include "render/lightwave_shading.h"
#include "render/render.h"
#include "scene/placement.h"

namespace {

constexpr float kDegreesToRadians = 1.0f / kRadiansToDegrees;

// An envelope, when present, overrides the fixed value; a non-finite result becomes 0, so a broken
// spot cone envelope yields a zero cone rather than NaN.
float valueAt(float value, const Envelope* envelope, float time) {
    float v = envelope ? evaluateEnvelope(envelope, time) : value;
    return std::isfinite(v) ? v : 0.0f;
}

// Vectors of zero or non-finite length are left as they are instead of being divided; for example,
// (3,0,4) becomes (0.6,0,0.8).
void unit(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The original look's backdrop: its solid colour, no fog.
FrameAtmosphere plainAtmosphere(const Scene* scene) {
    FrameAtmosphere a{};
    for (int i = 0; i < 3; ++i) a.solid[i] = scene->backdropColor[i];
    a.up[1] = 1;
    return a;
}

}  // namespace

bool lookFrameNeeded(const RenderSettings& render) {
    return render.shadedLighting || render.sceneEffects || render.fittedDepthPlanes;
}

// The projection is read first, so the backdrop uses the camera's projection unless a fitted one
// replaces it below.
void beginLookFrame(Scene* scene, float time, const RenderSettings& render) {
    float view[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    if (render.fittedDepthPlanes) {
        DepthPlanes planes = fitDepthPlanes(scene, time, view, projection, kNearPlane, kFarPlane,
                                             render.childrenFromPivots);
        if (planes.fitted) {
            setupProjection(scene, time, render, planes.nearPlane, planes.farPlane);
            // The model-view mode is set again so that later drawing places items.
            setMatrixMode(GL_MODELVIEW);
            // The fitted projection is read back for the backdrop; the view matrix read above is
            // kept.
            glGetFloatv(GL_PROJECTION_MATRIX, projection);
        }
    }
    FrameAtmosphere a = render.sceneEffects ? evaluateAtmosphere(scene, time, view) : plainAtmosphere(scene);
    bool shaded = render.shadedLighting && shadingAvailable();
    // A gradient backdrop goes to the per-pixel path first, and to fixed function when that path
    // is off or declines it.
    if (a.gradient && !(shaded && shadingDrawBackdrop(a, projection))) drawFixedBackdrop(a, projection);
    if (shaded) {
        // The ambient colour is scaled by the intensity; for example, colour (1,0.5,0) at 0.25
        // gives (0.25,0.125,0).
        const float i = scene->ambientIntensity;
        const float ambient[3] = {scene->ambientColor[0] * i, scene->ambientColor[1] * i,
                                  scene->ambientColor[2] * i};
        shadingBeginFrame(ambient, a);
    } else {
        beginFixedFog(a);
    }
}

void addLookLight(const Light* l, float time, float unitScale) {
    if (!l || !shadingFrameActive()) return;
    // Only light types from kLightPoint through kLightArea are added.
    if (l->type < kLightPoint || l->type > kLightArea) return;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    ShadedLight s{};
    // Its own +z is the drawing axes' -z.
    float along[3] = {-m[8], -m[9], -m[10]};
    unit(along);
    for (int k = 0; k < 3; ++k) s.color[k] = l->color[k] * l->intensity;
    if (l->type == kLightDistant) {
        // For a distant light, w is 0, so the position is the direction towards the light.
        for (int k = 0; k < 3; ++k) s.position[k] = -along[k];
        s.position[3] = 0;
        s.cone = 4;  // no cone
        shadingAddLight(s);
        return;
    }
    // The translation column is the light's eye-space position.
    for (int k = 0; k < 3; ++k) s.position[k] = m[12 + k], s.axis[k] = along[k];
    s.position[3] = 1;
    s.cone = 4;
    if (l->type == kLightSpot) {
        float cone = valueAt(l->coneAngle, l->coneEnvelope, time);
        float edge = valueAt(l->edgeAngle, l->edgeEnvelope, time);
        // A negative cone becomes 0; degrees become radians, so 30 becomes about 0.524.
        s.cone = cone >= 0.0f ? cone * kDegreesToRadians : 0.0f;
        s.edge = edge > 0.0f ? edge * kDegreesToRadians : 0.0f;
    }
    s.falloff = l->falloffType;
    s.range = valueAt(l->range, l->rangeEnvelope, time) * unitScale;
    shadingAddLight(s);
}

// Both endings are always called, whichever path the frame began.
void endLookFrame() {
    shadingEndFrame();
    endFixedFog();
}
