// Records and GL set-up shared by the drawing tests: an offscreen context,
// quads built point by point, RGBA textures made directly with OpenGL, pixel
// access, and envelopes with keys for scenes written in the tests.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "data/memory.h"
#include "object/mesh.h"
#include "platform/offscreen_gl.h"
#include "render/render.h"
#include "scene/scene.h"
#include "support/loading.h"

namespace fixtures {

constexpr int kWidth = 64;
constexpr int kHeight = 64;

struct Rgb {
    int v[3];
    int operator[](int i) const { return v[i]; }
    bool operator==(const Rgb& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.v[0] << ", " << c.v[1] << ", " << c.v[2] << ")";
    }
};

// Sets up the modules drawing uses (mesh drawing, particles) and shuts them
// down again, then releases every tracked block.
inline void setUpDrawing() {
    meshDrawSetup();
    particlesSetup(ParticleConfig());
}
inline void shutDownDrawing() {
    particlesShutdown();
    meshDrawShutdown();
    freeAllTracked();
}

class GlTest : public ::testing::Test {
  protected:
    // A context for loads that need no file: no codecs, pictures listed in
    // the fixture's list without pixels (the particle sprite).
    LoadContext pictureList() {
        LoadContext c;
        c.images = &images_;
        return c;
    }
    ImageList images_;
    void SetUp() override {
        setUpDrawing();
        ASSERT_TRUE(offscreenCreate(kWidth, kHeight));
        clear();
        viewFromOrigin();
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        offscreenDestroy();
        shutDownDrawing();
    }
    static void clear() {
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // 90-degree square frustum, camera at the origin looking down -z.
    static void viewFromOrigin() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    Rgb pixel(int x, int y) {
        if (frame_.empty()) frame_ = offscreenReadRgb();
        size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
        return Rgb{{frame_[at], frame_[at + 1], frame_[at + 2]}};
    }
    void reread() { frame_.clear(); }
    std::vector<uint8_t> frame_;
};

// Two triangles covering (-h..h, -h..h) at depth z, normals +z (towards the
// camera at the origin), one untextured surface of the given colour.
inline Mesh* makeQuad(float h, float z, uint8_t r, uint8_t g, uint8_t b) {
    Mesh* m = trackedArray<Mesh>(1);
    m->pointCount = 4;
    m->normalCount = 4;
    m->needsNormals = 1;
    const float p[12] = {-h, -h, z, h, -h, z, h, h, z, -h, h, z};
    m->points = trackedArray<float>(12);
    m->basePoints = trackedArray<float>(12);
    m->normals = trackedArray<float>(12);
    m->baseNormals = trackedArray<float>(12);
    for (int i = 0; i < 12; ++i) m->points[i] = m->basePoints[i] = p[i];
    for (int i = 0; i < 4; ++i) m->normals[3 * i + 2] = m->baseNormals[3 * i + 2] = 1;
    m->surfaceCount = 1;
    m->surfaces = trackedArray<Surface>(1);
    Surface& s = m->surfaces[0];
    s.color[0] = r;
    s.color[1] = g;
    s.color[2] = b;
    s.triangleCount = 2;
    s.indices = trackedArray<uint32_t>(6);
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) s.indices[i] = idx[i];
    m->transform.scale[0] = m->transform.scale[1] = m->transform.scale[2] = 1;
    m->opacity = 1;
    return m;
}

// Planar coordinates (0..1 across the quad) for surface 0.
inline void givePlanarUvs(Mesh* m, int surface) {
    Surface& s = m->surfaces[surface];
    s.projection = kProjectionPlanar;
    s.planarUvs = trackedArray<float>(8);
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i) s.planarUvs[i] = uv[i];
}

// A texture whose left half is `left` and right half `right`, nearest
// filtering so the halves stay exact.
inline Image* makeImage(Rgb left, Rgb right, int size = 16) {
    Image* image = trackedArray<Image>(1);
    std::vector<uint8_t> texels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgb& c = x < size / 2 ? left : right;
            uint8_t* t = &texels[(size_t(y) * size + x) * 4];
            t[0] = uint8_t(c[0]);
            t[1] = uint8_t(c[1]);
            t[2] = uint8_t(c[2]);
            t[3] = 255;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, 0);
    image->texture = name;
    image->width = image->height = size;
    return image;
}

// An envelope holding one key: evaluates to `value` at every time.
inline Envelope* constantEnvelope(float value) {
    Envelope* e = trackedArray<Envelope>(1);
    Key* k = trackedArray<Key>(1);
    k->value = value;
    k->shape = 3;
    e->firstKey = k;
    e->keyCount = 1;
    return e;
}

// Linear keys (0 s, a) and (1 s, b).
inline Envelope* rampEnvelope(float a, float b) {
    Envelope* e = constantEnvelope(a);
    Key* k = trackedArray<Key>(1);
    k->value = b;
    k->time = 1;
    k->shape = 3;
    k->prev = e->firstKey;
    e->firstKey->next = k;
    e->keyCount = 2;
    return e;
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (a[i] - b[i] > tolerance || b[i] - a[i] > tolerance) return false;
    return true;
}

}  // namespace fixtures

namespace fixtures {

// A scene as the loader would leave it: 640 x 480 frame, zoom 3.2, unit scale
// 1, drawn into the test's viewport.
inline Scene* makeScene() {
    Scene* s = trackedArray<Scene>(1);
    s->zoomFactor = 3.2f;
    s->frameWidth = 640;
    s->frameHeight = 480;
    s->viewportWidth = kWidth;
    s->viewportHeight = kHeight;
    s->unitScale = 1;
    s->framesPerSecond = 30;
    s->previewLastFrame = 30;
    return s;
}

// Appends an item of `kind` with nine channels of constant value (position
// x, y, z in file axes; heading, pitch, bank in radians; scale 1).
inline SceneItem* addSceneItem(Scene* s, int kind, float x = 0, float y = 0, float z = 0) {
    SceneItem* item = trackedArray<SceneItem>(1);
    item->kind = kind;
    s->items[s->itemCount++] = item;
    SceneItem** list = kind == kItemObject  ? &s->objectList
                       : kind == kItemLight ? &s->lightList
                                            : &s->cameraList;
    while (*list) list = &(*list)->next;
    *list = item;
    item->channelCount = 9;
    item->channels = trackedArray<Envelope>(9);
    const float values[9] = {x, y, z, 0, 0, 0, 1, 1, 1};
    for (int c = 0; c < 9; ++c) item->channels[c] = *constantEnvelope(values[c]);
    if (kind == kItemCamera) item->camera = trackedArray<Camera>(1);
    if (kind == kItemLight) item->light = trackedArray<Light>(1);
    return item;
}

inline SceneItem* addObject(Scene* s, Mesh* m, float x = 0, float y = 0, float z = 0) {
    SceneItem* item = addSceneItem(s, kItemObject, x, y, z);
    item->mesh = m;
    s->meshes[s->meshCount++] = m;
    return item;
}

inline Mesh* makeNull(const char* name) {
    Mesh* m = trackedArray<Mesh>(1);
    m->path.set(name);
    m->isNull = 1;
    m->opacity = 1;
    return m;
}

}  // namespace fixtures
