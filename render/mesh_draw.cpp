// Draws one prepared mesh surface by surface, turning each Surface into
// OpenGL state. Every array handed to OpenGL belongs to the surface drawn and
// covers every index it draws (a surface with an expanded vertex set draws
// from that set); a missing array switches its client state off. Arrays come
// from the mesh's buffers where it has them (an array is taken from its buffer
// only when the buffer holds every vertex the surface's indices reach), from
// client memory otherwise: the same values either way, so the same pixels.
// Precalculation filters triangles through a fixed buffer, drawn in batches
// when full: nothing is allocated per frame. The LightWave look's surfaces
// are drawn by its programs within a frame drawn per pixel (their values go
// to render/lightwave_shading), by fixed function otherwise; its transparent
// surfaces are mixed with what lies behind them, back to front.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gl_vertex_data.h"
#include "render/gl_helpers.h"
#include "render/lightwave_shading.h"
#include "render/mesh_buffers.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/scene.h"

namespace {

constexpr int kVisibleTriangles = 262144;

struct MeshDrawState {
    // The frame's precalculation flags, read as surfaces and triangles are
    // drawn; null draws everything.
    PrecalcStream* precalc;
    // The LightWave look's lit vertices are drawn: set by each drawMesh from
    // the settings its frame passed down.
    bool litSurfaces;
    MeshBuffers* buffers;  // of the mesh being drawn, or null: client arrays
    uint32_t reach;        // vertices the surface's indices reach
    // The LightWave look: surfaces drawn by its programs (a frame drawn per
    // pixel is on), transparent ones mixed, and what the surface being drawn
    // was set up with.
    bool shaded;
    RenderSettings render;
    float time;                 // of the frame, for surface envelopes
    bool surfaceShaded;         // bound to a program
    bool surfacePremultiplied;  // its colour is scaled by its coverage
    float modelView[16];        // the transparent pass's, for its order
    std::vector<std::pair<float, int>> order;
    uint32_t visible[3 * kVisibleTriangles];
};
MeshDrawState g;

// Surfaces the LightWave look draws in its transparent pass (additive ones
// too), besides those the original look draws there.
bool transparentInLook(const Surface& s) {
    return s.transparent || (g.render.mixedTransparency && s.shading.additive > 0.0f);
}

// Arrays one surface draws from, with the vertices each holds.
struct SurfaceArrays {
    const float* positions;
    const float* normals;
    const float* uvs;
    int positionCount;
    int normalCount;
    int uvCount;
};

bool expandedProjection(int projection) {
    return projection == kProjectionCylindrical || projection == kProjectionSpherical ||
           projection == kProjectionCubic || projection == kProjectionUv;
}

// Texture-coordinate generation rewrote this surface's indices to address its
// own expanded vertex set, so positions, normals and coordinates must all come
// from that set; the mesh arrays only cover its first pointCount entries.
bool drawsFromExpandedSet(const Surface& s) {
    return expandedProjection(s.projection) && s.uvMap && s.uvMap->positions;
}

// The LightWave look draws every surface from its lit vertices, built at
// preparation when the same settings asked for them.
const LitVertices* litVertices(const Surface& s) {
    return g.litSurfaces && s.lit && s.lit->indices ? s.lit : nullptr;
}

const uint32_t* surfaceIndices(const Surface& s) {
    const LitVertices* lit = litVertices(s);
    return lit ? lit->indices : s.indices;
}

SurfaceArrays arraysFor(const Mesh* mesh, const Surface& s) {
    if (const LitVertices* lit = litVertices(s)) {
        int n = lit->vertexCount;
        return {lit->positions, lit->normals, lit->uvs, n, n, n};
    }
    if (drawsFromExpandedSet(s)) {
        const UvMap* set = s.uvMap;
        return {set->positions, set->normals, set->uvs, set->vertexCount, set->vertexCount, set->vertexCount};
    }
    const float* uvs = s.projection != kProjectionNone ? s.planarUvs : nullptr;
    return {mesh->points, mesh->normals, uvs, mesh->pointCount, mesh->normalCount, mesh->pointCount};
}

void listArray(std::vector<DrawnArray>* out, const void* source, int vertices, int components) {
    if (!source || vertices <= 0) return;
    out->push_back(
        {source, size_t(vertices) * size_t(components) * sizeof(float), uint32_t(vertices), false});
}

// Every array any surface of the mesh draws from, by the choice drawing makes.
void collectDrawnArrays(const Mesh* mesh, std::vector<DrawnArray>* out) {
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        const Surface& s = mesh->surfaces[i];
        const uint32_t* indices = surfaceIndices(s);
        if (!indices || s.triangleCount <= 0) continue;
        SurfaceArrays a = arraysFor(mesh, s);
        listArray(out, a.positions, a.positionCount, 3);
        listArray(out, a.normals, a.normalCount, 3);
        listArray(out, a.uvs, a.uvCount, 2);
        out->push_back({indices, size_t(s.triangleCount) * 3 * sizeof(uint32_t), 0, true});
    }
}

// The array's place in the mesh's buffers (bound as the array source), or the
// array itself with client memory bound.
const void* sourceOf(const float* array) {
    if (!g.buffers) return array;
    const BufferedArray* e = findBufferedArray(g.buffers, array);
    const VertexBuffer* buffer = e && e->changing ? &g.buffers->changing : &g.buffers->fixed;
    if (!e || e->indices || e->reach < g.reach || !vertexBufferCurrent(buffer)) {
        bindArraySource(nullptr);
        return array;
    }
    bindArraySource(buffer);
    return reinterpret_cast<const void*>(e->offset);
}

void vertexPointer(const float* positions) { glVertexPointer(3, GL_FLOAT, 0, sourceOf(positions)); }
void normalPointer(const float* normals) { glNormalPointer(GL_FLOAT, 0, sourceOf(normals)); }
void texCoordPointer(const float* uvs) { glTexCoordPointer(2, GL_FLOAT, 0, sourceOf(uvs)); }

void setVertexArray(const float* positions) {
    glEnableClientState(GL_VERTEX_ARRAY);
    vertexPointer(positions);
}

// Binds the normal array, or switches it off when the surface has none; the
// current normal then lights every vertex alike.
void enableNormals(const float* normals) {
    if (!normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
        return;
    }
    glEnableClientState(GL_NORMAL_ARRAY);
    normalPointer(normals);
}

void scrollTexture(int scrollMode, float p) {
    switch (scrollMode) {
        case 0:
            translate(0, 0, 0);
            break;
        case 1:
            translate(0, p, 0);
            break;
        case 2:
            translate(0, -p, 0);
            break;
        case 3:
            translate(-p, 0, 0);
            break;
        case 4:
            translate(p, 0, 0);
            break;
        default:
            break;
    }
}

bool takesReflectionBranch(const Surface& s, int pass) {
    // A reflective surface without an image has nothing to sphere-map: it is
    // drawn by the ordinary branch in its own colour.
    if (pass == 0) return s.reflection && !s.reflectionImage && s.image;
    return pass == 1 && s.reflectionImage;
}

// LightWave's glossiness 0..1 as a specular exponent: 2^(10 g + 2), 4 for a
// dull surface, 64 at LightWave's default 0.4, within fixed-function's 128.
float shininessOf(const SurfaceShading& shading) {
    float g = shading.glossinessGiven ? shading.glossiness : 0.4f;
    float e = std::exp2(10.0f * g + 2.0f);
    return std::isfinite(e) ? std::fmin(std::fmax(e, 0.0f), 128.0f) : 128.0f;
}

float unitShare(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

// An enveloped transparency fades the surface by what it leaves opaque
// where the surface is not mixed as a transparent one; a fixed
// transparency is drawn as the original look draws it.
float transparencyAlpha(const Surface& s) {
    if (!s.layers || !s.layers->envelopes.transparency) return 1.0f;
    float t = s.shading.transparency;
    return t > 0.0f ? (t < 1.0f ? 1.0f - t : 0.0f) : 1.0f;
}

// The drawn colours of a vertex-coloured surface: its colour times each
// vertex's map colour mixed with white by the intensity.
void fillVertexColors(const LitVertices& lit, const float* base, float intensity, float alpha) {
    for (int v = 0; v < lit.vertexCount; ++v) {
        const float* c = lit.vertexColors + size_t(v) * 3;
        float* out = lit.colors + size_t(v) * 4;
        for (int i = 0; i < 3; ++i) out[i] = base[i] * (1.0f + (c[i] - 1.0f) * intensity);
        out[3] = alpha;
    }
}

// The surface's terms in the LightWave look: colour (white under its colour
// texture, which replaces it) scaled by the diffuse level for the ambient and
// diffuse terms, luminosity as emission, a white highlight of the specular
// level. A dissolving object keeps its colour and fades by alpha. In the
// transparent pass a surface of transparency t shows (1 - t) of its colour,
// and what lies behind shows through by t, or wholly where the surface is
// additive: the colour is scaled by the coverage and blended as such, so that
// one blend serves both, dissolve and additive amounts included.
struct LitTerms {
    float base[3];
    float diffuse;
    float emission[3];
    float specular;
    float shininess;
    float scale;  // the colour's factor
    float alpha;
    bool premultiplied;
    float fogCover;
};

LitTerms litTerms(const Mesh* mesh, const Surface& s, int pass, bool colorFromTexture) {
    const SurfaceShading& shading = s.shading;
    LitTerms t{};
    // The colour at this frame (its envelopes evaluated by the scene pass).
    for (int i = 0; i < 3; ++i) t.base[i] = colorFromTexture ? 1.0f : s.frameColor[i];
    t.diffuse = shading.diffuseGiven ? shading.diffuse : 1.0f;
    // A picture of stacked layers holds the diffuse channel already.
    if (colorFromTexture && s.layers && s.layers->diffuseBaked && s.image == s.layers->composite)
        t.diffuse = 1.0f;
    for (int i = 0; i < 3; ++i) t.emission[i] = t.base[i] * shading.luminosity;
    t.specular = shading.specular;
    t.shininess = shininessOf(shading);
    t.scale = 1;
    t.alpha = mesh->opacity * transparencyAlpha(s);
    t.fogCover = 1;
    if (pass == 1 && g.render.mixedTransparency && transparentInLook(s)) {
        float additive = unitShare(shading.additive);
        // The transparency at this frame (its envelope evaluated by the scene pass).
        float coverage = mesh->opacity * (1.0f - unitShare(shading.transparency));
        t.scale = coverage;
        t.alpha = coverage * (1.0f - additive);
        t.premultiplied = true;
        t.fogCover = 1.0f - additive;
    }
    return t;
}

void setLitBlend(const LitTerms& t) {
    g.surfacePremultiplied = t.premultiplied;
    if (t.premultiplied) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else if (t.alpha != 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void setFixedLitMaterial(const LitTerms& t, const Surface& s) {
    float k = t.scale;
    const GLfloat emission[4] = {t.emission[0] * k, t.emission[1] * k, t.emission[2] * k, 1};
    const GLfloat specular[4] = {t.specular * k, t.specular * k, t.specular * k, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, t.shininess);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s.doubleSided ? GL_TRUE : GL_FALSE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    float d = t.diffuse * k;
    glColor4f(t.base[0] * d, t.base[1] * d, t.base[2] * d, t.alpha);
    const LitVertices* lit = litVertices(s);
    if (lit && lit->colors && lit->vertexColors) {
        float scaled[3] = {t.base[0] * d, t.base[1] * d, t.base[2] * d};
        fillVertexColors(*lit, scaled, s.layers->vertexColorIntensity, t.alpha);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, sourceOf(lit->colors));
    }
}

// Vertex colours reach the lighting through the colour array, which only
// the fixed-function material reads.
bool hasVertexColors(const Surface& s) {
    const LitVertices* lit = litVertices(s);
    return lit && lit->colors && lit->vertexColors;
}

// The surface's material: the look's programs within a frame drawn per
// pixel, fixed-function material otherwise. The fixed-function material is
// set either way, so that what is drawn after the scene (particles) finds the
// same state whichever way the scene was drawn.
void setLitMaterial(const Mesh* mesh, const Surface& s, int pass, bool colorFromTexture, int texture) {
    LitTerms t = litTerms(mesh, s, pass, colorFromTexture);
    setLitBlend(t);
    setFixedLitMaterial(t, s);
    g.surfaceShaded = false;
    if (g.shaded && hasVertexColors(s)) {
        shadingUseFixedFunction();
    } else if (g.shaded) {
        ShadedSurface shaded{};
        shaded.lit = true;
        for (int i = 0; i < 3; ++i) {
            shaded.base[i] = t.base[i] * t.diffuse;
            shaded.emission[i] = t.emission[i];
        }
        shaded.specular = t.specular;
        shaded.shininess = t.shininess;
        shaded.twoSided = s.doubleSided != 0;
        shaded.smooth = s.smoothing != 0 || s.shading.smoothingAngle > 0.0f;
        shaded.texture = texture;
        shaded.colorScale = t.scale;
        shaded.alpha = t.alpha;
        shaded.fogCover = t.fogCover;
        // The bump's height picture shares the texture's coordinates.
        const Image* bump = s.layers ? s.layers->bumpMap : nullptr;
        if (bump && texture == kShadedCoordinates) {
            shaded.bumpTexture = bump->texture;
            shaded.bumpStrength = s.layers->bumpStrength;
        }
        g.surfaceShaded = shadingUseSurface(shaded);
    }
}

// A surface drawn unlit by the original rules within a frame drawn per pixel.
void setUnlitSurface(const Mesh* mesh, bool sphereMap) {
    g.surfaceShaded = false;
    g.surfacePremultiplied = false;
    if (!g.shaded) return;
    if (!sphereMap) {
        shadingUseFixedFunction();
        return;
    }
    // The transparent pass's reflection image, added over the surface.
    ShadedSurface shaded{};
    shaded.base[0] = shaded.base[1] = shaded.base[2] = 1;
    shaded.texture = kShadedSphereMap;
    shaded.colorScale = 1;
    shaded.alpha = mesh->opacity;
    g.surfaceShaded = shadingUseSurface(shaded);
}

void setupReflection(const Mesh* mesh, const Surface& s, int pass) {
    SurfaceArrays a = arraysFor(mesh, s);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glDisable(GL_COLOR_MATERIAL);
    if (mesh->opacity != 1.0f) glColor4f(1, 1, 1, mesh->opacity);
    if (pass == 1) {
        setVertexArray(a.positions);
        enableNormals(a.normals);
        glBindTexture(GL_TEXTURE_2D, s.reflectionImage->texture);
        setUnlitSurface(mesh, true);
        return;
    }
    bool lit = litVertices(s) != nullptr;
    if (s.smoothing || lit)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    setVertexArray(a.positions);
    enableNormals(a.normals);
    glBindTexture(GL_TEXTURE_2D, s.image->texture);
    if (!lit) {
        setUnlitSurface(mesh, false);
        return;
    }
    // The look lights the reflection like a colour texture, which it is the
    // picture of.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    setLitMaterial(mesh, s, pass, true, kShadedSphereMap);
}

void setupOrdinary(const Mesh* mesh, const Surface& s, int pass) {
    SurfaceArrays a = arraysFor(mesh, s);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    bool lit = litVertices(s) != nullptr;
    if (lit) {
        glEnable(GL_LIGHTING);
        enableNormals(a.normals);
        glShadeModel(GL_SMOOTH);
        // Edge antialiasing would leave seams between the faces of a mesh.
        glDisable(GL_POLYGON_SMOOTH);
    } else if (s.smoothing) {
        glEnable(GL_LIGHTING);
        enableNormals(a.normals);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_POLYGON_SMOOTH);
    }
    vertexPointer(a.positions);
    if (a.uvs) texCoordPointer(a.uvs);
    int texture = kShadedUntextured;
    if (s.reflection && !s.reflectionImage) {
        if (s.image) {
            glEnable(GL_TEXTURE_2D);
            enableNormals(a.normals);
            glBindTexture(GL_TEXTURE_2D, s.image->texture);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            texture = kShadedSphereMap;
        }
    } else if (s.textured && s.image && a.uvs) {
        // Without coordinates (projection none, or a slot that was never
        // built) the surface is drawn untextured: enabling the coordinate
        // array would read the previous surface's pointer.
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, s.image->texture);
        scrollTexture(s.image->scrollMode, mesh->phase);
        if (s.smoothing || lit) glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        texture = kShadedCoordinates;
    }
    if (lit) {
        setLitMaterial(mesh, s, pass, texture == kShadedCoordinates, texture);
        return;
    }
    setUnlitSurface(mesh, false);
    if (s.projection == kProjectionNone || s.smoothing) {
        glEnable(GL_COLOR_MATERIAL);
        glColor3ub(s.color[0], s.color[1], s.color[2]);
    }
    if (mesh->opacity != 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, mesh->opacity);
    }
}

void setupSurface(const Mesh* mesh, int i, int pass) {
    const Surface& s = mesh->surfaces[i];
    if (s.projection != kProjectionNone) {
        setMatrixMode(GL_TEXTURE);
        pushMatrix();
    }
    if (takesReflectionBranch(s, pass))
        setupReflection(mesh, s, pass);
    else
        setupOrdinary(mesh, s, pass);
}

void finishSurface(const Mesh* mesh, int i) {
    glDisableClientState(GL_COLOR_ARRAY);
    if (mesh->surfaces[i].projection == kProjectionNone) return;
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    popMatrix();
    setMatrixMode(GL_MODELVIEW);
}

// Draws the triangles once for each batch of lights of a surface drawn per
// pixel: the later batches add their lights' share where the first one drew
// (on its own depth in the opaque pass, where depth is written).
void drawLit(int count, const uint32_t* indices, const VertexBuffer* indexBuffer, size_t offset, int pass) {
    drawTriangles(count, indices, indexBuffer, offset);
    int batches = g.surfaceShaded ? shadingBatchCount() : 1;
    if (batches <= 1) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    if (pass == 0) glDepthFunc(GL_EQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(g.surfacePremultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE);
    for (int b = 1; b < batches; ++b) {
        shadingUseBatch(b);
        drawTriangles(count, indices, indexBuffer, offset);
    }
    shadingUseBatch(0);
    glPopAttrib();
}

// The surface's whole list, from the index buffer when it holds it.
void drawAll(const Surface& s, int pass) {
    const uint32_t* indices = surfaceIndices(s);
    int count = 3 * s.triangleCount;
    const BufferedArray* e = findBufferedArray(g.buffers, indices);
    if (e && e->indices && int64_t(count) <= int64_t(e->count) && vertexBufferCurrent(&g.buffers->indices))
        drawLit(count, indices, &g.buffers->indices, e->offset, pass);
    else
        drawLit(count, indices, nullptr, 0, pass);
}

// Vertices the surface's indices reach, when its list is in the index buffer
// as it is now; otherwise nothing is known and every array comes from client
// memory.
uint32_t reachOf(const Surface& s) {
    const BufferedArray* e = findBufferedArray(g.buffers, surfaceIndices(s));
    if (!e || !e->indices || int64_t(3) * s.triangleCount > int64_t(e->count)) return UINT32_MAX;
    return e->reach;
}

// One flag per triangle, in list order; full buffers are drawn as they fill.
void drawVisible(const Surface& s) {
    const uint32_t* indices = surfaceIndices(s);
    int count = 0;
    for (int t = 0; t < s.triangleCount; ++t) {
        if (readBits(g.precalc, 1) == 0) continue;
        if (count == kVisibleTriangles) {
            drawLit(3 * count, g.visible, nullptr, 0, 0);
            count = 0;
        }
        uint32_t* out = g.visible + 3 * count++;
        out[0] = indices[3 * t];
        out[1] = indices[3 * t + 1];
        out[2] = indices[3 * t + 2];
    }
    drawLit(3 * count, g.visible, nullptr, 0, 0);
}

// A transparent surface that can overlap itself, mixed rather than added,
// draws its triangles farthest first.
void drawMixed(const Mesh* mesh, const Surface& s) {
    SurfaceArrays a = arraysFor(mesh, s);
    const uint32_t* sorted =
        trianglesBackToFront(a.positions, surfaceIndices(s), s.triangleCount, g.modelView);
    if (sorted)
        drawLit(3 * s.triangleCount, sorted, nullptr, 0, 1);
    else
        drawAll(s, 1);
}

void drawSurface(Mesh* mesh, int i, int pass) {
    const Surface& s = mesh->surfaces[i];
    g.reach = reachOf(s);
    g.surfaceShaded = false;
    g.surfacePremultiplied = false;
    if (pass == 1) {
        if (!transparentInLook(s) && !s.reflectionImage) return;
        setupSurface(mesh, i, 1);
        if (g.render.mixedTransparency && !takesReflectionBranch(s, 1))
            drawMixed(mesh, s);
        else
            drawAll(s, 1);
        finishSurface(mesh, i);
        return;
    }
    if (transparentInLook(s)) {
        // An additive surface that is not transparent is drawn opaque by the
        // original look, so a precalculation holds its triangle flags.
        if (g.precalc && !s.transparent)
            for (int t = 0; t < s.triangleCount; ++t) readBits(g.precalc, 1);
        return;
    }
    setupSurface(mesh, i, 0);
    if (g.precalc)
        drawVisible(s);
    else
        drawAll(s, 0);
    finishSurface(mesh, i);
}

bool drawable(const Surface& s) { return s.indices || s.triangleCount <= 0; }

// The transparent pass of the LightWave look: the mesh's surfaces of that
// pass farthest first, by the centres of what they draw.
void drawTransparentBackToFront(Mesh* mesh) {
    glGetFloatv(GL_MODELVIEW_MATRIX, g.modelView);
    g.order.clear();
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        const Surface& s = mesh->surfaces[i];
        if (!drawable(s) || (!transparentInLook(s) && !s.reflectionImage)) continue;
        SurfaceArrays a = arraysFor(mesh, s);
        float depth = centreDepth(a.positions, surfaceIndices(s), s.triangleCount, g.modelView);
        g.order.push_back({std::isfinite(depth) ? depth : 0.0f, i});
    }
    std::stable_sort(
        g.order.begin(), g.order.end(),
        [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    for (const auto& entry : g.order) drawSurface(mesh, entry.second, 1);
}

// The lights of a frame drawn per pixel narrowed to those that can reach
// the mesh: the sphere round the box of its points, in eye space.
void selectLightsFor(const Mesh* mesh) {
    if (!mesh->points || mesh->pointCount <= 0) return;
    float low[3], high[3];
    for (int k = 0; k < 3; ++k) low[k] = high[k] = mesh->points[k];
    for (int p = 1; p < mesh->pointCount; ++p)
        for (int k = 0; k < 3; ++k) {
            float v = mesh->points[3 * size_t(p) + k];
            low[k] = std::min(low[k], v);
            high[k] = std::max(high[k], v);
        }
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float centre[3], eye[3], half = 0, stretch = 0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (low[k] + high[k]) / 2;
        half += (high[k] - low[k]) * (high[k] - low[k]) / 4;
    }
    for (int r = 0; r < 3; ++r) {
        eye[r] = m[r] * centre[0] + m[4 + r] * centre[1] + m[8 + r] * centre[2] + m[12 + r];
        // The longest of the matrix's axes stretches the radius the most.
        stretch = std::max(stretch,
                           m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
    }
    shadingSelectLights(eye, std::sqrt(half) * std::sqrt(stretch));
}

}  // namespace

void uploadMeshBuffers(Mesh* mesh) {
    if (mesh && mesh->surfaces) meshBuffersFor(mesh, collectDrawnArrays);
}

void drawMesh(Mesh* mesh, int pass, const RenderSettings& render) {
    if (!mesh || !mesh->surfaces) return;
    g.litSurfaces = render.litSurfaces;
    g.render = render;
    g.shaded = render.shadedLighting && shadingFrameActive();
    if (g.shaded) selectLightsFor(mesh);
    g.buffers = meshBuffersFor(mesh, collectDrawnArrays);
    glNormalPointer(GL_FLOAT, 0, mesh->normals);
    if (pass == 1 && render.mixedTransparency) {
        drawTransparentBackToFront(mesh);
    } else {
        for (int i = 0; i < mesh->surfaceCount; ++i) {
            const Surface& s = mesh->surfaces[i];
            if (pass == 0 && g.precalc && !s.transparent) {
                if (readBits(g.precalc, 1) == 0) continue;
                readBits(g.precalc, 1);
            }
            if (!drawable(s)) {
                // Nothing to draw from, but the surface's triangle flags are
                // still consumed so later surfaces read their own.
                if (pass == 0 && g.precalc && !s.transparent)
                    for (int t = 0; t < s.triangleCount; ++t) readBits(g.precalc, 1);
                continue;
            }
            drawSurface(mesh, i, pass);
        }
    }
    if (g.buffers) unbindVertexBuffers();
    g.buffers = nullptr;
}

void beginLitDrawing() {
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

void finishLitDrawing() {
    const GLfloat black[4] = {0, 0, 0, 1};
    glFrontFace(GL_CCW);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
}

void setPrecalcStream(PrecalcStream* stream) { g.precalc = stream; }

void setSurfaceTime(float seconds) { g.time = seconds; }

PrecalcStream* precalcStreamOfFrame() { return g.precalc; }

void meshDrawSetup() {
    g.precalc = nullptr;
    g.litSurfaces = false;
    g.shaded = false;
    g.render = RenderSettings();
    g.time = 0;
    g.buffers = nullptr;
    vertexDataSetup(-1);
}

void meshDrawShutdown() { meshDrawSetup(); }
