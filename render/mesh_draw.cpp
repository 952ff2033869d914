// Draws one prepared mesh surface by surface, turning each Surface into
// OpenGL state. Every array handed to OpenGL belongs to the surface drawn and
// covers every index it draws (a surface with an expanded vertex set draws
// from that set); a missing array switches its client state off. Arrays come
// from the mesh's buffers where it has them (an array is taken from its buffer
// only when the buffer holds every vertex the surface's indices reach), from
// client memory otherwise: the same values either way, so the same pixels.
// Precalculation filters triangles through a fixed buffer, drawn in batches
// when full: nothing is allocated per frame.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gl_vertex_data.h"
#include "render/gl_helpers.h"
#include "render/mesh_buffers.h"
#include "render/render.h"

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
    uint32_t visible[3 * kVisibleTriangles];
};
MeshDrawState g;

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
        return;
    }
    if (s.smoothing || litVertices(s))
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    setVertexArray(a.positions);
    enableNormals(a.normals);
    glBindTexture(GL_TEXTURE_2D, s.image->texture);
}

// An enveloped transparency fades the surface by what it leaves opaque; a
// fixed transparency is drawn as the original look draws it.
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

// LightWave's glossiness 0..1 as a specular exponent: 2^(10 g + 2), 4 for a
// dull surface, 64 at LightWave's default 0.4, within fixed-function's 128.
float shininessOf(const SurfaceShading& shading) {
    float g = shading.glossinessGiven ? shading.glossiness : 0.4f;
    float e = std::exp2(10.0f * g + 2.0f);
    return std::isfinite(e) ? std::fmin(std::fmax(e, 0.0f), 128.0f) : 128.0f;
}

// The surface's material in the LightWave look: colour (white under its
// colour texture, which replaces it) scaled by the diffuse level for the
// ambient and diffuse terms, luminosity as emission, a white highlight of the
// specular level. A dissolving object keeps its colour and fades by alpha.
void setLitMaterial(const Mesh* mesh, const Surface& s, bool colorFromTexture) {
    const SurfaceShading& shading = s.shading;
    float base[3] = {1, 1, 1};
    if (!colorFromTexture)
        for (int i = 0; i < 3; ++i) base[i] = s.frameColor[i];
    float diffuse = shading.diffuseGiven ? shading.diffuse : 1.0f;
    // A picture of stacked layers holds the diffuse channel already.
    if (colorFromTexture && s.layers && s.layers->diffuseBaked && s.image == s.layers->composite)
        diffuse = 1.0f;
    float lumi = shading.luminosity;
    float spec = shading.specular;
    const GLfloat emission[4] = {base[0] * lumi, base[1] * lumi, base[2] * lumi, 1};
    const GLfloat specular[4] = {spec, spec, spec, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininessOf(shading));
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s.doubleSided ? GL_TRUE : GL_FALSE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    float opacity = mesh->opacity * transparencyAlpha(s);
    glColor4f(base[0] * diffuse, base[1] * diffuse, base[2] * diffuse, opacity);
    const LitVertices* lit = litVertices(s);
    if (lit && lit->colors && lit->vertexColors) {
        float scaled[3] = {base[0] * diffuse, base[1] * diffuse, base[2] * diffuse};
        fillVertexColors(*lit, scaled, s.layers->vertexColorIntensity, opacity);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, sourceOf(lit->colors));
    }
    if (opacity != 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void setupOrdinary(const Mesh* mesh, const Surface& s) {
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
    if (s.reflection && !s.reflectionImage) {
        if (s.image) {
            glEnable(GL_TEXTURE_2D);
            enableNormals(a.normals);
            glBindTexture(GL_TEXTURE_2D, s.image->texture);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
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
    }
    if (lit) {
        setLitMaterial(mesh, s, s.textured && s.image && a.uvs);
        return;
    }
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
        setupOrdinary(mesh, s);
}

void finishSurface(const Mesh* mesh, int i) {
    glDisableClientState(GL_COLOR_ARRAY);
    if (mesh->surfaces[i].projection == kProjectionNone) return;
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    popMatrix();
    setMatrixMode(GL_MODELVIEW);
}

// The surface's whole list, from the index buffer when it holds it.
void drawAll(const Surface& s) {
    const uint32_t* indices = surfaceIndices(s);
    int count = 3 * s.triangleCount;
    const BufferedArray* e = findBufferedArray(g.buffers, indices);
    if (e && e->indices && int64_t(count) <= int64_t(e->count) && vertexBufferCurrent(&g.buffers->indices))
        drawTriangles(count, indices, &g.buffers->indices, e->offset);
    else
        drawTriangles(count, indices, nullptr, 0);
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
            drawTriangles(3 * count, g.visible, nullptr, 0);
            count = 0;
        }
        uint32_t* out = g.visible + 3 * count++;
        out[0] = indices[3 * t];
        out[1] = indices[3 * t + 1];
        out[2] = indices[3 * t + 2];
    }
    drawTriangles(3 * count, g.visible, nullptr, 0);
}

void drawSurface(Mesh* mesh, int i, int pass) {
    const Surface& s = mesh->surfaces[i];
    g.reach = reachOf(s);
    if (pass == 1) {
        if (!s.transparent && !s.reflectionImage) return;
        setupSurface(mesh, i, 1);
        drawAll(s);
        finishSurface(mesh, i);
        return;
    }
    if (s.transparent) return;
    setupSurface(mesh, i, 0);
    if (g.precalc)
        drawVisible(s);
    else
        drawAll(s);
    finishSurface(mesh, i);
}

}  // namespace

void uploadMeshBuffers(Mesh* mesh) {
    if (mesh && mesh->surfaces) meshBuffersFor(mesh, collectDrawnArrays);
}

void drawMesh(Mesh* mesh, int pass, const RenderSettings& render) {
    if (!mesh || !mesh->surfaces) return;
    g.litSurfaces = render.litSurfaces;
    g.buffers = meshBuffersFor(mesh, collectDrawnArrays);
    glNormalPointer(GL_FLOAT, 0, mesh->normals);
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        const Surface& s = mesh->surfaces[i];
        if (pass == 0 && g.precalc && !s.transparent) {
            if (readBits(g.precalc, 1) == 0) continue;
            readBits(g.precalc, 1);
        }
        if (!s.indices && s.triangleCount > 0) {
            // Nothing to draw from, but the surface's triangle flags are
            // still consumed so later surfaces read their own.
            if (pass == 0 && g.precalc && !s.transparent)
                for (int t = 0; t < s.triangleCount; ++t) readBits(g.precalc, 1);
            continue;
        }
        drawSurface(mesh, i, pass);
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

PrecalcStream* precalcStreamOfFrame() { return g.precalc; }

void meshDrawSetup() {
    g.precalc = nullptr;
    g.litSurfaces = false;
    g.buffers = nullptr;
    vertexDataSetup(-1);
}

void meshDrawShutdown() { meshDrawSetup(); }
