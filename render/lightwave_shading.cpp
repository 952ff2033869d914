// The LightWave look's programs: one text, compiled into variants by what a
// surface needs (texture coordinates or a sphere map, lit or not, a highlight
// or not, fog of a colour or of the sky gradient), each built the first time
// a surface needs it in a context. Values of the frame (ambient, fog, sky)
// and of the lights are sent to a variant when it is first bound in a frame
// or batch; a surface's own values every time. Lights are held in eye space,
// so a program reads the model-view matrix only through OpenGL's built-ins.
#include "render/lightwave_shading.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/gl_shaders.h"
#include "platform/gl_vertex_data.h"

namespace {

constexpr int kMostLightsPerBatch = 32;
// Uniform floats a program needs besides its lights, and per light (a vec3
// takes a vec4's room in most implementations).
constexpr int kReservedUniforms = 256;
constexpr int kUniformsPerLight = 20;
constexpr float kHardEdge = 1.0e6f;  // 1 / radians: a rim sharper than a pixel
constexpr float kNoCone = 10.0f;     // radians: more than any angle from the axis

const char* const kVertexSource = R"(
varying vec3 vEye;
varying vec3 vNormal;
#if TEXTURE != 0
varying vec2 vUv;
#endif
void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vEye = eye.xyz / eye.w;
    vNormal = gl_NormalMatrix * gl_Normal;
#if TEXTURE == 1
    vUv = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
#elif TEXTURE == 2
    // OpenGL's sphere map, made where fixed function makes it: per vertex.
    vec3 r = reflect(normalize(vEye), normalize(vNormal));
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    vUv = (gl_TextureMatrix[0] * vec4(r.x / m + 0.5, r.y / m + 0.5, 0.0, 1.0)).xy;
#endif
    gl_Position = ftransform();
}
)";

// The sky gradient of render/atmosphere.cpp, by the elevation of a view ray.
const char* const kBackdropFunction = R"(
uniform vec3 uUp;
uniform vec3 uZenith;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uNadir;
uniform vec2 uSqueeze;
vec3 backdropAlong(vec3 direction) {
    float s = asin(clamp(dot(normalize(direction), uUp), -1.0, 1.0)) / 1.5707964;
    if (s >= 0.0) return mix(uSky, uZenith, 1.0 - pow(max(1.0 - s, 0.0), uSqueeze.x));
    return mix(uGround, uNadir, 1.0 - pow(max(1.0 + s, 0.0), uSqueeze.y));
}
)";

const char* const kFragmentSource = R"(
varying vec3 vEye;
varying vec3 vNormal;
#if TEXTURE != 0
varying vec2 vUv;
uniform sampler2D uTexture;
#endif
uniform vec3 uBase;
uniform float uColorScale;
uniform float uAlpha;
#if LIT
uniform vec4 uLightPosition[MAX_LIGHTS];
uniform vec3 uLightColor[MAX_LIGHTS];
uniform vec4 uLightAxis[MAX_LIGHTS];
uniform vec4 uLightFalloff[MAX_LIGHTS];
uniform float uLightEdge[MAX_LIGHTS];
uniform int uLightCount;
uniform vec3 uAmbient;
uniform vec3 uEmission;
uniform bool uTwoSided;
#if SPECULAR
uniform float uSpecular;
uniform float uShininess;
#endif
#endif
#if FOG != 0
uniform vec4 uFog;       // min distance, 1 / span (0: a step at the max), min amount, max - min amount
uniform vec3 uFogShape;  // k, 1 / (1 - e^-k) (k 0: linear), max distance
uniform float uFogCover;
#if FOG == 1
uniform vec3 uFogColor;
#endif
#endif
void main() {
#if LIT
    vec3 n = normalize(vNormal);
    if (uTwoSided && !gl_FrontFacing) n = -n;
    vec3 v = normalize(-vEye);
    vec3 diffuse = uAmbient;
    vec3 highlight = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= uLightCount) break;
        vec4 p = uLightPosition[i];
        vec3 l = p.xyz - vEye * p.w;
        float d = max(length(l), 1.0e-30);
        l /= d;
        float nl = dot(n, l);
        if (nl <= 0.0) continue;
        // Falloff: (1 - d / range, at least 0) x (constant + range / d + range^2 / d^2),
        // with the terms of the light's type.
        vec4 f = uLightFalloff[i];
        float inverse = 1.0 / d;
        float a = max(1.0 - f.x * d, 0.0) * (f.y + inverse * (f.z + f.w * inverse));
        // Cone and soft edge by the angle from the axis: full light within
        // the cone less its edge, none beyond the cone, linear between.
        vec4 axis = uLightAxis[i];
        float angle = acos(clamp(-dot(l, axis.xyz), -1.0, 1.0));
        a *= clamp((axis.w - angle) * uLightEdge[i], 0.0, 1.0);
        diffuse += (a * nl) * uLightColor[i];
#if SPECULAR
        vec3 h = normalize(l + v);
        highlight += (a * pow(max(dot(n, h), 0.0), uShininess)) * uLightColor[i];
#endif
    }
    vec3 color = min(uEmission + uBase * diffuse, 1.0);
#else
    vec3 color = uBase;
#endif
    float alpha = uAlpha;
#if TEXTURE != 0
    vec4 texel = texture2D(uTexture, vUv);
    color *= texel.rgb;
    alpha *= texel.a;
#endif
#if LIT && SPECULAR
    color = min(color + uSpecular * highlight, 1.0);
#endif
#if FOG != 0
    float x = uFog.y > 0.0 ? clamp((length(vEye) - uFog.x) * uFog.y, 0.0, 1.0)
                           : (length(vEye) >= uFogShape.z ? 1.0 : 0.0);
    float shape = uFogShape.x > 0.0 ? (1.0 - exp(-uFogShape.x * x)) * uFogShape.y : x;
    float amount = clamp(uFog.z + uFog.w * shape, 0.0, 1.0);
#if FOG == 1
    vec3 fogColor = uFogColor;
#else
    vec3 fogColor = backdropAlong(vEye);
#endif
    color = color * (1.0 - amount) + fogColor * (amount * uFogCover);
#endif
    gl_FragColor = vec4(color * uColorScale, alpha);
}
)";

const char* const kBackdropVertexSource = R"(
uniform vec4 uRay;  // 1 / P[0], 1 / P[5], P[8], P[9] of the projection
varying vec3 vDirection;
void main() {
    vDirection = vec3((gl_Vertex.x - uRay.z) * uRay.x, (gl_Vertex.y - uRay.w) * uRay.y, -1.0);
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
}
)";

const char* const kBackdropFragmentSource = R"(
varying vec3 vDirection;
void main() { gl_FragColor = vec4(backdropAlong(vDirection), 0.0); }
)";

// Variant bits.
constexpr int kTextureKinds = 3;
constexpr int kFogKinds = 3;  // none, a colour, the sky gradient
constexpr int kVariants = kTextureKinds * 2 * 2 * kFogKinds;

struct Locations {
    int lightPosition, lightColor, lightAxis, lightFalloff, lightEdge, lightCount;
    int ambient, emission, twoSided, specular, shininess;
    int base, colorScale, alpha, texture;
    int fog, fogShape, fogCover, fogColor;
    int up, zenith, sky, ground, nadir, squeeze;
    int ray;
};

struct Variant {
    ShaderProgram program;
    Locations at;
    bool lit;
    int fog;
    uint32_t frameSent;  // serial of the frame whose values it holds
    int batchSent;       // the batch of lights it holds, -1 none
};

struct ShadingState {
    uint32_t context = 0;  // serial of the context the variants belong to
    bool refused = false;  // a program of this context failed to build
    bool refusalLogged = false;
    int lightsPerBatch = 0;  // the test's choice; 0 the context's
    int contextLights = 0;   // what the context's uniforms hold
    Variant variants[kVariants] = {};
    Variant backdrop = {};
    bool backdropBuilt = false;
    // The frame.
    bool active = false;
    uint32_t frame = 0;
    float ambient[3] = {0, 0, 0};
    FrameAtmosphere atmosphere = {};
    std::vector<ShadedLight> lights;
    Variant* bound = nullptr;
    ShadedSurface surface = {};
    int batch = 0;
};
ShadingState g;

// A new context: its programs are made afresh (the old ones died with it).
void followContext() {
    uint32_t context = vertexDataContext();
    if (g.context == context) return;
    for (Variant& v : g.variants) v = Variant();
    g.backdrop = Variant();
    g.backdropBuilt = false;
    g.context = context;
    g.refused = false;
    g.bound = nullptr;
    int capacity = fragmentUniformCapacity();
    g.contextLights = std::clamp((capacity - kReservedUniforms) / kUniformsPerLight, 0, kMostLightsPerBatch);
}

int lightsPerBatch() {
    int n = g.lightsPerBatch > 0 ? g.lightsPerBatch : g.contextLights;
    return std::max(n, 1);
}

void refuse(const std::string& log) {
    g.refused = true;
    if (g.refusalLogged) return;
    g.refusalLogged = true;
    std::string first = log.substr(0, log.find('\n'));
    logPrint("Warning : the LightWave look is lit per vertex, this OpenGL refused its shaders (%.80s) !",
             first.c_str());
}

void locate(Variant& v) {
    const ShaderProgram* p = &v.program;
    Locations& at = v.at;
    at.lightPosition = shaderUniform(p, "uLightPosition");
    at.lightColor = shaderUniform(p, "uLightColor");
    at.lightAxis = shaderUniform(p, "uLightAxis");
    at.lightFalloff = shaderUniform(p, "uLightFalloff");
    at.lightEdge = shaderUniform(p, "uLightEdge");
    at.lightCount = shaderUniform(p, "uLightCount");
    at.ambient = shaderUniform(p, "uAmbient");
    at.emission = shaderUniform(p, "uEmission");
    at.twoSided = shaderUniform(p, "uTwoSided");
    at.specular = shaderUniform(p, "uSpecular");
    at.shininess = shaderUniform(p, "uShininess");
    at.base = shaderUniform(p, "uBase");
    at.colorScale = shaderUniform(p, "uColorScale");
    at.alpha = shaderUniform(p, "uAlpha");
    at.texture = shaderUniform(p, "uTexture");
    at.fog = shaderUniform(p, "uFog");
    at.fogShape = shaderUniform(p, "uFogShape");
    at.fogCover = shaderUniform(p, "uFogCover");
    at.fogColor = shaderUniform(p, "uFogColor");
    at.up = shaderUniform(p, "uUp");
    at.zenith = shaderUniform(p, "uZenith");
    at.sky = shaderUniform(p, "uSky");
    at.ground = shaderUniform(p, "uGround");
    at.nadir = shaderUniform(p, "uNadir");
    at.squeeze = shaderUniform(p, "uSqueeze");
    at.ray = shaderUniform(p, "uRay");
}

bool build(Variant& v, const std::string& defines, const char* vertex, const char* fragment) {
    std::string head = "#version 110\n" + defines;
    std::string vertexText = head + vertex;
    std::string fragmentText = head + (v.fog == 2 ? kBackdropFunction : "") + fragment;
    std::string log;
    if (!buildShaderProgram(&v.program, vertexText.c_str(), fragmentText.c_str(), &log)) {
        refuse(log);
        return false;
    }
    locate(v);
    v.frameSent = 0;
    v.batchSent = -1;
    return true;
}

int variantIndex(int texture, bool lit, bool specular, int fog) {
    return ((texture * 2 + (lit ? 1 : 0)) * 2 + (specular ? 1 : 0)) * kFogKinds + fog;
}

Variant* variantFor(int texture, bool lit, bool specular, int fog) {
    Variant& v = g.variants[variantIndex(texture, lit, specular, fog)];
    if (shaderProgramCurrent(&v.program)) return &v;
    if (g.refused) return nullptr;
    v.lit = lit;
    v.fog = fog;
    char defines[160];
    snprintf(defines, sizeof defines,
             "#define TEXTURE %d\n#define LIT %d\n#define SPECULAR %d\n#define FOG %d\n"
             "#define MAX_LIGHTS %d\n",
             texture, lit ? 1 : 0, specular ? 1 : 0, fog, lightsPerBatch());
    return build(v, defines, kVertexSource, kFragmentSource) ? &v : nullptr;
}

void send3(int location, const float* v) { setUniformFloats(location, 3, 1, v); }
void send1(int location, float v) { setUniformFloats(location, 1, 1, &v); }

void sendSky(const Locations& at, const FrameAtmosphere& a) {
    send3(at.up, a.up);
    send3(at.zenith, a.zenith);
    send3(at.sky, a.sky);
    send3(at.ground, a.ground);
    send3(at.nadir, a.nadir);
    const float squeeze[2] = {a.skySqueeze, a.groundSqueeze};
    setUniformFloats(at.squeeze, 2, 1, squeeze);
}

void sendFog(const Locations& at, const FrameAtmosphere& a) {
    float span = a.fogMaxDistance - a.fogMinDistance;
    const float fog[4] = {a.fogMinDistance, span > 0.0f ? 1.0f / span : 0.0f, a.fogMinAmount,
                          a.fogMaxAmount - a.fogMinAmount};
    float k = fogExponent(a.fogType);
    const float shape[3] = {k, k > 0.0f ? 1.0f / (1.0f - std::exp(-k)) : 1.0f, a.fogMaxDistance};
    setUniformFloats(at.fog, 4, 1, fog);
    setUniformFloats(at.fogShape, 3, 1, shape);
    send3(at.fogColor, a.gradient || !a.fogFromBackdrop ? a.fogColor : a.solid);
    sendSky(at, a);
}

// The falloff terms of the fragment program for a light.
void falloffTerms(const ShadedLight& l, float out[4]) {
    out[0] = 0, out[1] = 1, out[2] = 0, out[3] = 0;
    float r = l.range;
    if (l.position[3] == 0.0f || !(r > 0.0f) || !std::isfinite(r)) return;
    if (l.falloff == 1) {
        out[0] = 1.0f / r;
    } else if (l.falloff == 2) {
        out[1] = 0, out[2] = r;
    } else if (l.falloff == 3) {
        out[1] = 0, out[3] = r * r;
    }
}

void sendLights(Variant& v, int batch) {
    int per = lightsPerBatch();
    int first = batch * per;
    int count = std::clamp(int(g.lights.size()) - first, 0, per);
    float position[4 * kMostLightsPerBatch], color[3 * kMostLightsPerBatch], axis[4 * kMostLightsPerBatch],
        falloff[4 * kMostLightsPerBatch], edge[kMostLightsPerBatch];
    for (int i = 0; i < count; ++i) {
        const ShadedLight& l = g.lights[size_t(first + i)];
        for (int k = 0; k < 4; ++k) position[4 * i + k] = l.position[k];
        for (int k = 0; k < 3; ++k) color[3 * i + k] = l.color[k], axis[4 * i + k] = l.axis[k];
        bool spot = l.cone >= 0.0f && l.cone < 3.14159265f;
        axis[4 * i + 3] = spot ? l.cone : kNoCone;
        float soft = std::min(l.edge, l.cone);
        edge[i] = spot && soft > 1.0e-6f ? 1.0f / soft : kHardEdge;
        falloffTerms(l, falloff + 4 * i);
    }
    if (count > 0) {
        setUniformFloats(v.at.lightPosition, 4, count, position);
        setUniformFloats(v.at.lightColor, 3, count, color);
        setUniformFloats(v.at.lightAxis, 4, count, axis);
        setUniformFloats(v.at.lightFalloff, 4, count, falloff);
        setUniformFloats(v.at.lightEdge, 1, count, edge);
    }
    setUniformInt(v.at.lightCount, count);
    const float none[3] = {0, 0, 0};
    send3(v.at.ambient, batch == 0 ? g.ambient : none);
    v.batchSent = batch;
}

// The surface's values for the bound variant and batch: later batches add
// only their lights, with neither emission nor the fog's colour.
void sendSurface(Variant& v) {
    const ShadedSurface& s = g.surface;
    const Locations& at = v.at;
    send3(at.base, s.base);
    send1(at.colorScale, s.colorScale);
    send1(at.alpha, s.alpha);
    setUniformInt(at.texture, 0);
    const float none[3] = {0, 0, 0};
    send3(at.emission, g.batch == 0 ? s.emission : none);
    setUniformInt(at.twoSided, s.twoSided ? 1 : 0);
    send1(at.specular, s.specular);
    send1(at.shininess, s.shininess);
    send1(at.fogCover, g.batch == 0 ? s.fogCover : 0.0f);
}

void bindForBatch() {
    Variant* v = g.bound;
    if (!v) return;
    useShaderProgram(&v->program);
    if (v->frameSent != g.frame) {
        if (v->fog) sendFog(v->at, g.atmosphere);
        v->frameSent = g.frame;
        v->batchSent = -1;
    }
    if (v->lit && v->batchSent != g.batch) sendLights(*v, g.batch);
    sendSurface(*v);
}

int fogKind(const FrameAtmosphere& a) {
    if (a.fogType == 0) return 0;
    return a.fogFromBackdrop && a.gradient ? 2 : 1;
}

}  // namespace

bool shadingAvailable() {
    if (!shadersUsable()) return false;
    followContext();
    if (g.refused) return false;
    // The plainest variant stands for all: a context that cannot build it
    // draws the look by fixed function.
    return variantFor(kShadedUntextured, true, false, 0) != nullptr;
}

void shadingBeginFrame(const float ambient[3], const FrameAtmosphere& atmosphere) {
    followContext();
    g.active = true;
    ++g.frame;
    if (g.frame == 0) ++g.frame;
    for (int i = 0; i < 3; ++i) g.ambient[i] = ambient[i];
    g.atmosphere = atmosphere;
    g.lights.clear();
    g.bound = nullptr;
    g.batch = 0;
}

void shadingAddLight(const ShadedLight& light) {
    if (g.active) g.lights.push_back(light);
}

bool shadingFrameActive() { return g.active; }

bool shadingDrawBackdrop(const FrameAtmosphere& a, const float projection[16]) {
    if (!a.gradient || !shadersUsable()) return false;
    followContext();
    Variant& v = g.backdrop;
    if (!shaderProgramCurrent(&v.program)) {
        if (g.backdropBuilt || g.refused) return false;
        g.backdropBuilt = true;
        v.fog = 2;  // takes the gradient's function
        if (!build(v, "", kBackdropVertexSource, kBackdropFragmentSource)) return false;
    }
    useShaderProgram(&v.program);
    sendSky(v.at, a);
    const float ray[4] = {1.0f / projection[0], 1.0f / projection[5], projection[8], projection[9]};
    setUniformFloats(v.at.ray, 4, 1, ray);
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopAttrib();
    useShaderProgram(nullptr);
    g.bound = nullptr;
    return true;
}

bool shadingUseSurface(const ShadedSurface& surface) {
    if (!g.active) return false;
    g.surface = surface;
    g.batch = 0;
    bool specular = surface.lit && surface.specular > 0.0f;
    g.bound = variantFor(surface.texture, surface.lit, specular, fogKind(g.atmosphere));
    if (!g.bound) {
        useShaderProgram(nullptr);
        return false;
    }
    bindForBatch();
    return true;
}

int shadingBatchCount() {
    if (!g.active) return 1;
    int per = lightsPerBatch();
    int n = (int(g.lights.size()) + per - 1) / per;
    return std::max(n, 1);
}

void shadingUseBatch(int batch) {
    if (!g.active || batch == g.batch) return;
    g.batch = batch;
    bindForBatch();
}

void shadingUseFixedFunction() {
    if (!g.active) return;
    g.bound = nullptr;
    useShaderProgram(nullptr);
}

void shadingEndFrame() {
    if (!g.active) return;
    g.active = false;
    g.bound = nullptr;
    useShaderProgram(nullptr);
}

void setShadingLightsPerBatch(int count) {
    int n = std::clamp(count, 0, kMostLightsPerBatch);
    if (n == g.lightsPerBatch) return;
    g.lightsPerBatch = n;
    // The variants were built for the old size.
    for (Variant& v : g.variants) releaseShaderProgram(&v.program);
}

int shadingLightsPerBatch() {
    followContext();
    return lightsPerBatch();
}

void shadingSetUp() { g = ShadingState(); }

void shadingShutDown() {
    if (g.context == vertexDataContext()) {
        for (Variant& v : g.variants) releaseShaderProgram(&v.program);
        releaseShaderProgram(&g.backdrop.program);
    }
    if (g.active) useShaderProgram(nullptr);
    g = ShadingState();
}
