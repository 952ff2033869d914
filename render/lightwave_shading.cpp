// The LightWave look's programs. A program is made for what a surface needs
// (texture coordinates or a sphere map, lit or not, a highlight or not, fog
// of a colour or of the sky gradient) and for the lights of a batch, whose
// code it spells out light by light: a distant light, a point light or a spot
// with a hard rim or a soft edge, each with its kind of falloff. Unrolled,
// with nothing computed for what a light does not have, a program costs per
// pixel what its lights need; a loop over uniform arrays costs several times
// as much on a software rasteriser. Programs are built the first time a
// surface needs them in a context and kept while the scene's lights keep
// their kinds. Values of the frame (ambient, fog, sky) and of the batch's
// lights are sent to a program when it is first bound in a frame or batch; a
// surface's own values every time. Lights are held in eye space, so programs
// read the model-view matrix only through OpenGL's built-ins.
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
// Programs kept at most; past it they are all made afresh (lights whose
// kinds keep changing).
constexpr size_t kMostPrograms = 96;
// How tall a bump picture's full range (black to white at 100%) stands, in
// tiles of the picture: an eighth, so that a rise from black to white over
// an eighth of the picture turns the normal by 45 degrees, and one across the
// whole picture by about 7. Measured on the picture, not the object, so a
// bump keeps its look whatever the size and distance of what it covers.
constexpr float kBumpDepth = 0.125f;

const char* const kVertexSource = R"(
varying vec3 vEye;
varying vec3 vNormal;
#if TEXTURE != 0
varying vec2 vUv;
#endif
void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vEye = eye.xyz / eye.w;
    // Unit length per vertex: a faceted surface's three are the same and stay
    // so across the triangle; a smooth one's are made unit again per pixel.
    vNormal = normalize(gl_NormalMatrix * gl_Normal);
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

// LIGHTS is the batch's number of lights, LIGHT_CODE their code (lightCode).
const char* const kFragmentSource = R"(
varying vec3 vEye;
varying vec3 vNormal;
#if TEXTURE != 0
varying vec2 vUv;
uniform sampler2D uTexture;
#endif
#if BUMP
uniform sampler2D uBump;     // the height picture, on unit 1
uniform float uBumpScale;    // its strength x the depth of its full range, in tiles
#endif
// Few uniforms are read per pixel (each costs as much as some arithmetic
// on a software rasteriser): the surface's terms are folded into them on the
// CPU.
uniform vec3 uGlow;    // emission + base x ambient (lit), or the colour drawn (unlit)
uniform vec2 uOutput;  // the colour's factor, the alpha
#if LIT
uniform vec4 uLightPlace[LIGHTS];     // position (or direction towards it), and its range term
uniform vec3 uLightDiffuse[LIGHTS];   // colour x intensity x the surface's base colour
uniform vec4 uLightAxis[LIGHTS];      // the way a spot shines; the cosine of its cone, or the cone
uniform float uLightEdge[LIGHTS];     // 1 / a spot's soft edge in radians
#if SPECULAR
uniform vec3 uLightSpecular[LIGHTS];  // colour x intensity x the surface's specular level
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
#if SMOOTH
    vec3 n = normalize(vNormal);
#else
    vec3 n = vNormal;
#endif
#if TWO_SIDED
    if (!gl_FrontFacing) n = -n;
#endif
#if BUMP
    {
        // The surface gradient of the height field from its screen-space
        // derivatives; the height is in eye units, through the eye-space
        // size of one tile of the picture (the ratio of the pixel's areas).
        vec3 dpdx = dFdx(vEye);
        vec3 dpdy = dFdy(vEye);
        vec2 dudx = dFdx(vUv);
        vec2 dudy = dFdy(vUv);
        float tile = sqrt(length(cross(dpdx, dpdy)) / max(abs(dudx.x * dudy.y - dudx.y * dudy.x), 1.0e-20));
        float height = texture2D(uBump, vUv).r;
        float scale = uBumpScale * tile;
        float dhdx = dFdx(height) * scale;
        float dhdy = dFdy(height) * scale;
        vec3 r1 = cross(dpdy, n);
        vec3 r2 = cross(n, dpdx);
        float det = dot(dpdx, r1);
        vec3 grad = sign(det) * (dhdx * r1 + dhdy * r2);
        vec3 bent = abs(det) * n - grad;
        if (dot(bent, bent) > 0.0) n = normalize(bent);
    }
#endif
#if SPECULAR
    vec3 v = normalize(-vEye);
    vec3 highlight = vec3(0.0);
#endif
    vec3 color = uGlow;
LIGHT_CODE
    color = min(color, 1.0);
#else
    vec3 color = uGlow;
#endif
    float alpha = uOutput.y;
#if TEXTURE != 0
    vec4 texel = texture2D(uTexture, vUv);
    color *= texel.rgb;
    alpha *= texel.a;
#endif
#if LIT && SPECULAR
    color = min(color + highlight, 1.0);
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
    gl_FragColor = vec4(color * uOutput.x, alpha);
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

struct Locations {
    int lightPlace, lightDiffuse, lightAxis, lightEdge, lightSpecular, shininess;
    int glow, output, texture, bump, bumpScale;
    int fog, fogShape, fogCover, fogColor;
    int up, zenith, sky, ground, nadir, squeeze;
    int ray;
};

struct Variant {
    std::string key;  // what it was made for: the surface's needs and its batch's light kinds
    ShaderProgram program;
    Locations at;
    bool lit;
    int fog;
    uint32_t frameSent;  // serial of the frame whose values it holds
    int batchSent;       // the batch of lights it holds, -1 none
    uint32_t setSent;    // of the selection whose batch it holds
};

// What a surface needs of a program, besides its lights.
struct SurfaceNeeds {
    int texture;
    bool lit;
    bool specular;
    bool twoSided;
    bool smooth;
    int fog;  // 0 none, 1 a colour, 2 the sky gradient
    bool bump;
};

struct ShadingState {
    uint32_t context = 0;  // serial of the context the variants belong to
    bool refused = false;  // a program of this context failed to build
    bool refusalLogged = false;
    int lightsPerBatch = 0;  // the test's choice; 0 the context's
    int contextLights = 0;   // what the context's uniforms hold
    std::vector<Variant> variants;
    Variant backdrop = {};
    bool backdropBuilt = false;
    // The frame.
    bool active = false;
    uint32_t frame = 0;
    float ambient[3] = {0, 0, 0};
    FrameAtmosphere atmosphere = {};
    std::vector<ShadedLight> lights;
    // The lights that can reach the object drawn (indices into `lights`),
    // the serial of that selection, and each batch's lights' kinds, made at
    // its first surface.
    std::vector<int> reaching;
    std::vector<int> candidate;
    uint32_t set = 0;
    std::vector<std::string> kinds;
    Variant* bound = nullptr;
    ShadedSurface surface = {};
    SurfaceNeeds needs = {};
    int batch = 0;
    unsigned bumpBound = 0;  // the height picture on unit 1, 0 none
};
ShadingState g;

void releaseVariants() {
    for (Variant& v : g.variants) releaseShaderProgram(&v.program);
    g.variants.clear();
    g.bound = nullptr;
}

// A new context: its programs are made afresh (the old ones died with it).
void followContext() {
    uint32_t context = vertexDataContext();
    if (g.context == context) return;
    g.variants.clear();
    g.backdrop = Variant();
    g.backdropBuilt = false;
    g.context = context;
    g.refused = false;
    g.bound = nullptr;
    g.bumpBound = 0;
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
    at.lightPlace = shaderUniform(p, "uLightPlace");
    at.lightDiffuse = shaderUniform(p, "uLightDiffuse");
    at.lightAxis = shaderUniform(p, "uLightAxis");
    at.lightEdge = shaderUniform(p, "uLightEdge");
    at.lightSpecular = shaderUniform(p, "uLightSpecular");
    at.shininess = shaderUniform(p, "uShininess");
    at.glow = shaderUniform(p, "uGlow");
    at.output = shaderUniform(p, "uOutput");
    at.texture = shaderUniform(p, "uTexture");
    at.bump = shaderUniform(p, "uBump");
    at.bumpScale = shaderUniform(p, "uBumpScale");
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

bool build(Variant& v, const std::string& defines, const char* vertex, const char* fragment,
           const std::string& lightCode = "") {
    std::string head = "#version 110\n" + defines;
    std::string vertexText = head + vertex;
    std::string fragmentText = head + (v.fog == 2 ? kBackdropFunction : "") + fragment;
    size_t at = fragmentText.find("LIGHT_CODE");
    if (at != std::string::npos) fragmentText.replace(at, 10, lightCode);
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

// A light's kind, two letters: D for a distant light, P for a point light,
// H for a spot with a hard rim, S for one with a soft edge and a cone within
// 90 degrees, W for a wider one; then its falloff 0 to 3 (0 also for a range
// that is no positive number).
std::string kindOf(const ShadedLight& l) {
    if (l.position[3] == 0.0f) return "D0";
    bool spot = l.cone >= 0.0f && l.cone < 3.14159265f;
    char shape = !spot ? 'P' : std::min(l.edge, l.cone) > 1.0e-6f ? (l.cone <= 1.5707963f ? 'S' : 'W') : 'H';
    bool ranged = l.range > 0.0f && std::isfinite(l.range) && l.falloff >= 1 && l.falloff <= 3;
    return std::string(1, shape) + char('0' + (ranged ? l.falloff : 0));
}

// The code of light i of its kind: its share `a` of the light reaching the
// pixel (falloff by the distance d, the spot's cone and edge by the angle
// from its axis: full within the cone less its edge, none beyond the cone,
// linear between), then its diffuse light and highlight.
std::string lightCode(int i, const std::string& kind) {
    std::string n = std::to_string(i);
    std::string place = "uLightPlace[" + n + "]", axis = "uLightAxis[" + n + "]";
    std::string code = "    {\n";
    // nl: the cosine of the light's incidence; `toward`: the unit direction
    // towards the light, spelt out only where a spot or a highlight needs it.
    if (kind[0] == 'D') {
        code += "        vec3 toward = " + place + ".xyz;\n        float nl = dot(n, toward);\n";
        code += "        float a = 1.0;\n";
    } else {
        code += "        vec4 place = " + place + ";\n        vec3 l = place.xyz - vEye;\n";
        code += "        float squared = max(dot(l, l), 1.0e-30);\n";
        code += "        float inverse = inversesqrt(squared);\n";
        code += "        float nl = dot(n, l) * inverse;\n";
        code += "#if SPECULAR\n        vec3 toward = l * inverse;\n#endif\n";
        switch (kind[1]) {
            case '1':  // the range term is 1 / range
                code += "        float a = max(1.0 - squared * inverse * place.w, 0.0);\n";
                break;
            case '2':  // the range
                code += "        float a = place.w * inverse;\n";
                break;
            case '3':  // the range squared
                code += "        float a = place.w / squared;\n";
                break;
            default:
                code += "        float a = 1.0;\n";
        }
    }
    if (kind[0] == 'H' || kind[0] == 'S' || kind[0] == 'W')
        code += "        vec4 axis = " + axis + ";\n        float c = -dot(l, axis.xyz) * inverse;\n";
    if (kind[0] == 'W')
        code +=
            "        a *= clamp((axis.w - acos(clamp(c, -1.0, 1.0))) * uLightEdge[" + n + "], 0.0, 1.0);\n";
    if (kind[0] == 'H') code += "        if (c < axis.w) a = 0.0;\n";
    // The angle from the axis, to a hundredth of a degree within 90 degrees
    // (beyond, the cones this kind has give nothing).
    if (kind[0] == 'S')
        code +=
            "        float x = clamp(c, 0.0, 1.0);\n"
            "        float angle = sqrt(1.0 - x) * (1.5707288 + x * (-0.2121144 + x * (0.0742610 - 0.0187293 "
            "* x)));\n"
            "        a *= clamp((axis.w - angle) * uLightEdge[" +
            n + "], 0.0, 1.0);\n";
    code += "#if SPECULAR\n        if (nl > 0.0) {\n";
    code += "            color += (a * nl) * uLightDiffuse[" + n + "];\n";
    code +=
        "            highlight += (a * pow(max(dot(n, normalize(toward + v)), 0.0), uShininess)) * "
        "uLightSpecular[" +
        n + "];\n        }\n";
    code += "#else\n        color += (a * max(nl, 0.0)) * uLightDiffuse[" + n + "];\n#endif\n";
    code += "    }\n";
    return code;
}

// The kinds of each batch's lights, in order.
void sortLightsIntoBatches() {
    int per = lightsPerBatch();
    g.kinds.clear();
    for (size_t i = 0; i < g.reaching.size(); ++i) {
        if (i % size_t(per) == 0) g.kinds.emplace_back();
        g.kinds.back() += kindOf(g.lights[size_t(g.reaching[i])]);
    }
    if (g.kinds.empty()) g.kinds.emplace_back();
}

Variant* variantFor(const SurfaceNeeds& needs, const std::string& kinds) {
    char head[48];
    snprintf(head, sizeof head, "t%d l%d s%d d%d m%d f%d b%d:", needs.texture, needs.lit ? 1 : 0,
             needs.specular ? 1 : 0, needs.twoSided ? 1 : 0, needs.smooth ? 1 : 0, needs.fog,
             needs.bump ? 1 : 0);
    std::string key = head + (needs.lit ? kinds : std::string());
    for (Variant& v : g.variants)
        if (v.key == key && shaderProgramCurrent(&v.program)) return &v;
    if (g.refused) return nullptr;
    if (g.variants.size() >= kMostPrograms) releaseVariants();
    Variant made{};
    made.key = key;
    made.lit = needs.lit;
    made.fog = needs.fog;
    int lights = std::max(int(kinds.size() / 2), 1);
    char defines[256];
    snprintf(
        defines, sizeof defines,
        "#define TEXTURE %d\n#define LIT %d\n#define SPECULAR %d\n#define TWO_SIDED %d\n#define SMOOTH %d\n"
        "#define FOG %d\n#define LIGHTS %d\n#define BUMP %d\n",
        needs.texture, needs.lit ? 1 : 0, needs.specular ? 1 : 0, needs.twoSided ? 1 : 0,
        needs.smooth ? 1 : 0, needs.fog, lights, needs.bump ? 1 : 0);
    std::string code;
    for (size_t i = 0; i + 1 < kinds.size(); i += 2) code += lightCode(int(i / 2), kinds.substr(i, 2));
    if (!build(made, defines, kVertexSource, kFragmentSource, code)) return nullptr;
    // Pointers into the list stay good until the next program is made, and
    // each is used only until then.
    g.bound = nullptr;
    g.variants.push_back(std::move(made));
    return &g.variants.back();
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

// The batch's lights where they stand, for the frame.
void sendLights(Variant& v, int batch) {
    int per = lightsPerBatch();
    int first = batch * per;
    int count = std::clamp(int(g.reaching.size()) - first, 0, per);
    float place[4 * kMostLightsPerBatch], axis[4 * kMostLightsPerBatch], edge[kMostLightsPerBatch];
    for (int i = 0; i < count; ++i) {
        const ShadedLight& l = g.lights[size_t(g.reaching[size_t(first + i)])];
        for (int k = 0; k < 3; ++k) place[4 * i + k] = l.position[k], axis[4 * i + k] = l.axis[k];
        float r = l.range;
        place[4 * i + 3] = l.falloff == 1 && r > 0.0f ? 1.0f / r : l.falloff == 3 ? r * r : r;
        float soft = std::min(l.edge, l.cone);
        bool softEdge = soft > 1.0e-6f;
        axis[4 * i + 3] = softEdge ? l.cone : std::cos(l.cone);
        edge[i] = softEdge ? 1.0f / soft : 0.0f;
    }
    if (count > 0) {
        setUniformFloats(v.at.lightPlace, 4, count, place);
        setUniformFloats(v.at.lightAxis, 4, count, axis);
        setUniformFloats(v.at.lightEdge, 1, count, edge);
    }
    v.batchSent = batch;
    v.setSent = g.set;
}

// The surface's values for the bound program and batch, the batch's light
// colours folded with the surface's: later batches add only their lights,
// with neither the emission, the ambient light nor the fog's colour.
void sendSurface(Variant& v) {
    const ShadedSurface& s = g.surface;
    const Locations& at = v.at;
    float glow[3];
    for (int k = 0; k < 3; ++k) {
        if (!s.lit)
            glow[k] = s.base[k];
        else
            glow[k] = g.batch == 0 ? s.emission[k] + s.base[k] * g.ambient[k] : 0.0f;
    }
    send3(at.glow, glow);
    const float output[2] = {s.colorScale, s.alpha};
    setUniformFloats(at.output, 2, 1, output);
    setUniformInt(at.texture, 0);
    setUniformInt(at.bump, 1);
    send1(at.bumpScale, s.bumpStrength * kBumpDepth);
    send1(at.fogCover, g.batch == 0 ? s.fogCover : 0.0f);
    if (!v.lit) return;
    int per = lightsPerBatch();
    int first = g.batch * per;
    int count = std::clamp(int(g.reaching.size()) - first, 0, per);
    float diffuse[3 * kMostLightsPerBatch], specular[3 * kMostLightsPerBatch];
    for (int i = 0; i < count; ++i) {
        const ShadedLight& l = g.lights[size_t(g.reaching[size_t(first + i)])];
        for (int k = 0; k < 3; ++k) {
            diffuse[3 * i + k] = l.color[k] * s.base[k];
            specular[3 * i + k] = l.color[k] * s.specular;
        }
    }
    if (count > 0) {
        setUniformFloats(at.lightDiffuse, 3, count, diffuse);
        setUniformFloats(at.lightSpecular, 3, count, specular);
    }
    send1(at.shininess, s.shininess);
}

// Binds the program of the surface's needs and the current batch's lights,
// sending what it does not hold yet.
bool bindForBatch() {
    if (g.kinds.empty()) sortLightsIntoBatches();
    const std::string& kinds = g.kinds[size_t(std::min(g.batch, int(g.kinds.size()) - 1))];
    Variant* v = variantFor(g.needs, kinds);
    g.bound = v;
    if (!v) {
        useShaderProgram(nullptr);
        return false;
    }
    useShaderProgram(&v->program);
    if (v->frameSent != g.frame) {
        if (v->fog) sendFog(v->at, g.atmosphere);
        v->frameSent = g.frame;
        v->batchSent = -1;
    }
    if (v->lit && (v->batchSent != g.batch || v->setSent != g.set)) sendLights(*v, g.batch);
    sendSurface(*v);
    return true;
}

// The height picture on unit 1: bound for a surface that has one, unbound
// for anything else, so that no later draw samples it.
void bindBump(unsigned texture) {
    if (texture == g.bumpBound) return;
    if (!bindProgramTexture(1, texture)) return;
    g.bumpBound = texture;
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
    // The plainest program, of one distant light, stands for all: a context
    // that cannot build it draws the look by fixed function.
    return variantFor(SurfaceNeeds{kShadedUntextured, true, false, false, true, 0, false}, "D0") != nullptr;
}

void shadingBeginFrame(const float ambient[3], const FrameAtmosphere& atmosphere) {
    followContext();
    g.active = true;
    ++g.frame;
    if (g.frame == 0) ++g.frame;
    for (int i = 0; i < 3; ++i) g.ambient[i] = ambient[i];
    g.atmosphere = atmosphere;
    g.lights.clear();
    g.reaching.clear();
    g.kinds.clear();
    ++g.set;
    g.bound = nullptr;
    g.batch = 0;
}

void shadingAddLight(const ShadedLight& light) {
    if (!g.active) return;
    g.reaching.push_back(int(g.lights.size()));
    g.lights.push_back(light);
    g.kinds.clear();
    ++g.set;
}

bool shadingFrameActive() { return g.active; }

void shadingSelectLights(const float centre[3], float radius) {
    if (!g.active) return;
    g.candidate.clear();
    for (size_t i = 0; i < g.lights.size(); ++i)
        if (lightCanReach(g.lights[i], centre, radius)) g.candidate.push_back(int(i));
    if (g.candidate == g.reaching) return;
    std::swap(g.candidate, g.reaching);
    g.kinds.clear();
    ++g.set;
}

bool lightCanReach(const ShadedLight& l, const float centre[3], float radius) {
    if (l.position[3] == 0.0f) return true;
    float v[3] = {centre[0] - l.position[0], centre[1] - l.position[1], centre[2] - l.position[2]};
    float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(distance) || !std::isfinite(radius)) return true;
    if (distance <= radius) return true;
    // Linear falloff gives nothing from the range on.
    if (l.falloff == 1 && l.range > 0.0f && distance - radius >= l.range) return false;
    // A spot lights nothing outside its cone: the sphere's distance from the
    // cone's side, or from its tip where that is nearer.
    bool spot = l.cone >= 0.0f && l.cone < 3.14159265f / 2;
    if (!spot) return true;
    float along = v[0] * l.axis[0] + v[1] * l.axis[1] + v[2] * l.axis[2];
    float across = std::sqrt(std::max(distance * distance - along * along, 0.0f));
    float c = std::cos(l.cone), s = std::sin(l.cone);
    float outside = along * c + across * s >= 0.0f ? across * c - along * s : distance;
    return outside < radius;
}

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
    g.needs = SurfaceNeeds{surface.texture,
                           surface.lit,
                           surface.lit && surface.specular > 0.0f,
                           surface.lit && surface.twoSided,
                           surface.lit && surface.smooth,
                           fogKind(g.atmosphere),
                           surface.lit && surface.texture == kShadedCoordinates && surface.bumpTexture != 0};
    bool bound = bindForBatch();
    bindBump(bound && g.needs.bump ? surface.bumpTexture : 0);
    return bound;
}

int shadingBatchCount() {
    if (!g.active) return 1;
    int per = lightsPerBatch();
    int n = (int(g.reaching.size()) + per - 1) / per;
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
    bindBump(0);
}

void shadingEndFrame() {
    if (!g.active) return;
    g.active = false;
    g.bound = nullptr;
    useShaderProgram(nullptr);
    bindBump(0);
}

void setShadingLightsPerBatch(int count) {
    int n = std::clamp(count, 0, kMostLightsPerBatch);
    if (n == g.lightsPerBatch) return;
    g.lightsPerBatch = n;
    // The programs were made for batches of the old size.
    releaseVariants();
    g.kinds.clear();
}

int shadingLightsPerBatch() {
    followContext();
    return lightsPerBatch();
}

void shadingSetup() { g = ShadingState(); }

void shadingShutdown() {
    if (g.context == vertexDataContext()) {
        releaseVariants();
        releaseShaderProgram(&g.backdrop.program);
    }
    if (g.active) useShaderProgram(nullptr);
    if (g.context == vertexDataContext()) bindBump(0);
    g = ShadingState();
}
