// Backdrop and fog values of a frame, their curves, and the fixed-function
// forms drawn where the context has no shaders. The curves here and in the
// shaders' text (render/lightwave_shading.cpp) are the same formulas.
#include "render/atmosphere.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079632679f;
// Rows and columns of the fixed-function gradient's grid: enough rows for the
// squeezed curve to look smooth across a frame, a few columns for the tilt a
// banked camera gives the horizon.
constexpr int kGridRows = 48;
constexpr int kGridColumns = 12;

float valueAt(float value, const Envelope* envelope, float time) {
    return envelope ? evaluateEnvelope(envelope, time) : value;
}

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

float squeezeOf(float value) {
    if (!(value > kMinSqueeze)) return kMinSqueeze;
    return std::fmin(value, 1000.0f);
}

void copy3(const float* from, float* to) {
    for (int i = 0; i < 3; ++i) to[i] = finiteOr(from[i], 0.0f);
}

// The column of `view` that the world's +y becomes, made unit length (the
// camera's ancestors may scale it).
void upInEye(const float view[16], float up[3]) {
    float x = view[4], y = view[5], z = view[6];
    float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        up[0] = 0, up[1] = 1, up[2] = 0;
        return;
    }
    up[0] = x / length, up[1] = y / length, up[2] = z / length;
}

void mix(const float* a, const float* b, float w, float* out) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * w;
}

// The eye-space direction through a point of the viewport given in normalised
// device coordinates, from the projection's terms.
void rayThrough(const float p[16], float x, float y, float out[3]) {
    out[0] = (x - p[8]) / p[0];
    out[1] = (y - p[9]) / p[5];
    out[2] = -1;
}

}  // namespace

FrameAtmosphere evaluateAtmosphere(const Scene* scene, float time, const float view[16]) {
    FrameAtmosphere a{};
    const SceneBackdrop& b = scene->backdrop;
    a.gradient = b.gradient != 0;
    copy3(scene->backdropColor, a.solid);
    copy3(b.zenith, a.zenith);
    copy3(b.sky, a.sky);
    copy3(b.ground, a.ground);
    copy3(b.nadir, a.nadir);
    a.skySqueeze = squeezeOf(b.skySqueeze);
    a.groundSqueeze = squeezeOf(b.groundSqueeze);
    upInEye(view, a.up);
    const SceneFog& f = scene->fog;
    a.fogType = f.type >= 1 && f.type <= 4 ? f.type : 0;
    float s = scene->unitScale;
    a.fogMinDistance = finiteOr(valueAt(f.minDistance, f.minDistanceEnvelope, time) * s, 0.0f);
    a.fogMaxDistance = finiteOr(valueAt(f.maxDistance, f.maxDistanceEnvelope, time) * s, 0.0f);
    a.fogMaxDistance = std::max(a.fogMaxDistance, a.fogMinDistance);
    a.fogMinAmount = finiteOr(valueAt(f.minAmount, f.minAmountEnvelope, time), 0.0f);
    a.fogMaxAmount = finiteOr(valueAt(f.maxAmount, f.maxAmountEnvelope, time), 0.0f);
    copy3(f.color, a.fogColor);
    a.fogFromBackdrop = f.fromBackdrop != 0;
    return a;
}

// The elevation of a ray as a share of 90 degrees, -1 to 1.
static float elevationShare(const FrameAtmosphere& a, const float d[3]) {
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float sine = length > 0.0f ? (d[0] * a.up[0] + d[1] * a.up[1] + d[2] * a.up[2]) / length : 0.0f;
    return std::asin(std::clamp(sine, -1.0f, 1.0f)) / kHalfPi;
}

// One half of the gradient at an elevation, held at its horizon colour on
// the other side.
static void skyAt(const FrameAtmosphere& a, float share, float out[3]) {
    mix(a.sky, a.zenith, 1.0f - std::pow(1.0f - std::max(share, 0.0f), a.skySqueeze), out);
}

static void groundAt(const FrameAtmosphere& a, float share, float out[3]) {
    mix(a.ground, a.nadir, 1.0f - std::pow(1.0f + std::min(share, 0.0f), a.groundSqueeze), out);
}

void backdropColorAlong(const FrameAtmosphere& a, const float d[3], float out[3]) {
    if (!a.gradient) {
        copy3(a.solid, out);
        return;
    }
    float share = elevationShare(a, d);
    if (share >= 0.0f)
        skyAt(a, share, out);
    else
        groundAt(a, share, out);
}

float fogExponent(int type) {
    if (type == 2 || type == 4) return 3.0f;
    if (type == 3) return 6.0f;
    return 0.0f;
}

float fogShape(int type, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    float k = fogExponent(type);
    if (k == 0.0f) return x;
    return (1.0f - std::exp(-k * x)) / (1.0f - std::exp(-k));
}

float fogAmountAt(const FrameAtmosphere& a, float distance) {
    if (a.fogType == 0) return 0.0f;
    float span = a.fogMaxDistance - a.fogMinDistance;
    float x =
        span > 0.0f ? (distance - a.fogMinDistance) / span : (distance >= a.fogMaxDistance ? 1.0f : 0.0f);
    float amount = a.fogMinAmount + (a.fogMaxAmount - a.fogMinAmount) * fogShape(a.fogType, x);
    return std::clamp(amount, 0.0f, 1.0f);
}

// The grid of one half of the gradient, cut at the horizon by a clip plane:
// the plane through the eye square to the scene's up, written in the grid's
// own coordinates (the viewport's, whose ray is rayThrough's).
static void drawHalf(const FrameAtmosphere& a, const float p[16], bool sky) {
    float sign = sky ? 1.0f : -1.0f;
    const GLdouble plane[4] = {sign * a.up[0] / p[0], sign * a.up[1] / p[5], 0,
                               -sign * (a.up[0] * p[8] / p[0] + a.up[1] * p[9] / p[5] + a.up[2])};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    for (int row = 0; row < kGridRows; ++row) {
        glBegin(GL_QUAD_STRIP);
        for (int column = 0; column <= kGridColumns; ++column)
            for (int edge = 0; edge < 2; ++edge) {
                float x = -1.0f + 2.0f * float(column) / kGridColumns;
                float y = -1.0f + 2.0f * float(row + 1 - edge) / kGridRows;
                float ray[3], color[3];
                rayThrough(p, x, y, ray);
                float share = elevationShare(a, ray);
                if (sky)
                    skyAt(a, share, color);
                else
                    groundAt(a, share, color);
                glColor3fv(color);
                glVertex2f(x, y);
            }
        glEnd();
    }
    glDisable(GL_CLIP_PLANE0);
}

void drawFixedBackdrop(const FrameAtmosphere& a, const float projection[16]) {
    if (!a.gradient) return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT |
                 GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawHalf(a, projection, true);
    drawHalf(a, projection, false);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void beginFixedFog(const FrameAtmosphere& a) {
    float span = a.fogMaxDistance - a.fogMinDistance;
    float rise = a.fogMaxAmount - a.fogMinAmount;
    if (a.fogType == 0 || !(span > 0.0f) || !(rise > 0.0f)) {
        glDisable(GL_FOG);
        return;
    }
    // OpenGL's amount runs from 0 at the start to 1 at the end: the line
    // through both given amounts.
    float slope = rise / span;
    float start = a.fogMinDistance - a.fogMinAmount / slope;
    float end = start + 1.0f / slope;
    float ahead[3] = {0, 0, -1}, color[4] = {0, 0, 0, 0};
    if (a.fogFromBackdrop)
        backdropColorAlong(a, ahead, color);
    else
        copy3(a.fogColor, color);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, color);
    glEnable(GL_FOG);
}

void endFixedFog() { glDisable(GL_FOG); }
