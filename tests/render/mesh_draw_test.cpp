// Mesh drawing on real OpenGL: surfaces built here are drawn through
// drawObject and checked at chosen pixels and in the state they leave.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/status.h"
#include "render/render.h"
#include "render_fixtures.h"

using fixtures::GlTest;
using fixtures::makeImage;
using fixtures::makeQuad;
using fixtures::near;
using fixtures::Rgb;

namespace {

// Reference colours for the pixel checks, one 0 to 255 value per channel; the textures from
// makeImage use pairs of them as their left and right halves.
const Rgb kRed{{255, 0, 0}};
const Rgb kBlue{{0, 0, 255}};
const Rgb kGreen{{0, 255, 0}};
const Rgb kBlack{{0, 0, 0}};

// Pixels inside the quad's left and right halves, and its centre.
constexpr int kLeftX = 26, kRightX = 38, kMidY = 32;

// Shared helpers for the tests below: they give the quad's first surface texture coordinates or
// light the scene, taking their arrays from trackedArray.
class MeshDraw : public GlTest {
  protected:
    // Whole-quad coordinates at one (u, 0.5).
    static void uniformPlanarUvs(Surface& s, float u) {
        // Four (u, v) pairs, one per quad point. The planar projection makes drawObject read
        // planarUvs rather than a UV map, as the projection test below confirms.
        s.projection = kProjectionPlanar;
        s.planarUvs = trackedArray<float>(8);
        for (int i = 0; i < 4; ++i) {
            s.planarUvs[2 * i] = u;
            s.planarUvs[2 * i + 1] = 0.5f;
        }
    }
    // An expanded vertex set of six vertices: the four points and copies of
    // points 0 and 2 for the second triangle, every vertex at (u, 0.5), the
    // whole set moved by `shiftX` from the mesh points.
    static UvMap* giveExpandedSet(Mesh* m, int projection, float u, float shiftX) {
        // Writes into slot 0 of m->uvMaps and into six entries of the first surface's indices, so
        // the mesh must already own both.
        Surface& s = m->surfaces[0];
        UvMap* map = &m->uvMaps[0];
        m->uvMapCount = 1;
        map->pointCount = 4;
        map->vertexCount = map->uvCount = 6;
        map->positions = trackedArray<float>(18);
        map->uvs = trackedArray<float>(12);
        map->normals = trackedArray<float>(18);
        // Vertices 4 and 5 repeat points 0 and 2, as a per-triangle expanded set would.
        const int from[6] = {0, 1, 2, 3, 0, 2};
        for (int v = 0; v < 6; ++v) {
            for (int a = 0; a < 3; ++a) map->positions[3 * v + a] = m->basePoints[3 * from[v] + a];
            // Only x moves, so a nonzero shift shows whether the draw takes positions from the set
            // or from the mesh.
            map->positions[3 * v] += shiftX;
            map->uvs[2 * v] = u;
            map->uvs[2 * v + 1] = 0.5f;
            // Only z of each normal is written. The lit test relies on these normals facing the
            // light while the mesh normals face away.
            map->normals[3 * v + 2] = 1;
        }
        // The second triangle goes through 4 and 5, the copies, so a draw that fell back to the
        // mesh points would show up at the second-triangle pixel.
        const uint32_t idx[6] = {0, 1, 2, 4, 5, 3};
        for (int i = 0; i < 6; ++i) s.indices[i] = idx[i];
        s.projection = projection;
        s.uvMap = map;
        return map;
    }
    // The light is static, so the pointer passed to setupLight outlives this call. It is reset on
    // each call, so no field carries over from an earlier test. A zero ambient level leaves the
    // light as the only source of brightness.
    static void pointLightAtOrigin() {
        static Light light;
        light = Light();
        light.type = kLightPoint;
        light.glLight = GL_LIGHT0;
        light.intensity = 1;
        light.color[0] = light.color[1] = light.color[2] = 1;
        setAmbientLight(0, 0, 0, 0);
        // Under gtest a failed ASSERT_EQ here only returns from this helper; the calling test
        // keeps running.
        ASSERT_EQ(setupLight(&light), 0);
    }
};

TEST_F(MeshDraw, FlatSurfaceDrawsItsColourUnlit) {
    Mesh* m = makeQuad(2, -5, 200, 100, 50);
    ASSERT_EQ(drawObject(m, 0), 0);
    EXPECT_EQ(pixel(32, 32), (Rgb{{200, 100, 50}}));
    // A corner pixel outside the quad stays at the cleared black.
    EXPECT_EQ(pixel(2, 2), kBlack);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The red left half and blue right half land on kLeftX and kRightX, so the coordinates span the
// quad from left to right.
TEST_F(MeshDraw, PlanarTextureMapsAcrossTheQuad) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    fixtures::givePlanarUvs(m, 0);
    m->surfaces[0].textured = 1;
    m->surfaces[0].image = makeImage(kRed, kBlue);
    drawObject(m, 0);
    EXPECT_EQ(pixel(kLeftX, kMidY), kRed);
    EXPECT_EQ(pixel(kRightX, kMidY), kBlue);
    GLint depth = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    // A stack depth of 1 means whatever drawObject pushed on the texture matrix stack is gone
    // again.
    EXPECT_EQ(depth, 1) << "the texture matrix is popped after the surface";
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

struct ProjectionCase {
    int projection;
    bool expanded;
};

// planarUvs sit at u = 0.75 (blue) and the expanded set at u = 0.25 (red), so the colour alone
// tells which coordinates were read. Each case starts from a fresh quad; only the image is shared.
TEST_F(MeshDraw, EachProjectionDrawsFromItsOwnCoordinates) {
    // Planar and front surfaces read planarUvs (blue half); the others read
    // their expanded set (red half), including the duplicated vertices.
    const ProjectionCase cases[] = {{kProjectionPlanar, false},   {kProjectionCylindrical, true},
                                    {kProjectionSpherical, true}, {kProjectionCubic, true},
                                    {kProjectionFront, false},    {kProjectionUv, true}};
    Image* image = makeImage(kRed, kBlue);
    for (const ProjectionCase& c : cases) {
        clear();
        reread();
        Mesh* m = makeQuad(2, -5, 0, 0, 0);
        uniformPlanarUvs(m->surfaces[0], 0.75f);
        if (c.expanded) giveExpandedSet(m, c.projection, 0.25f, 0);
        m->surfaces[0].projection = c.projection;
        m->surfaces[0].textured = 1;
        m->surfaces[0].image = image;
        drawObject(m, 0);
        Rgb expect = c.expanded ? kRed : kBlue;
        EXPECT_EQ(pixel(kLeftX, kMidY), expect) << "projection " << c.projection;
        // y = 36 with kRightX lies in the second triangle, the one drawn through the duplicated
        // vertices.
        EXPECT_EQ(pixel(kRightX, 36), expect) << "projection " << c.projection << " (second triangle)";
    }
}

TEST_F(MeshDraw, ExpandedSurfacesDrawFromTheSetsPositions) {
    // The mesh points lie far off screen; the set's positions are centred.
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    giveExpandedSet(m, kProjectionCylindrical, 0.25f, 0);
    // This steps through the x of all four points. giveExpandedSet copied basePoints beforehand,
    // so only m->points moves away, and a red centre proves the set's positions were drawn.
    for (int i = 0; i < 12; i += 3) m->points[i] -= 100;
    m->surfaces[0].textured = 1;
    m->surfaces[0].image = makeImage(kRed, kBlue);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), kRed);
}

TEST_F(MeshDraw, SmoothExpandedSurfaceIsLitThroughTheSetsNormals) {
    // Mesh normals face away from the light: lit pixels prove that every
    // vertex of the set, duplicates included, took the set's normals.
    Mesh* m = makeQuad(2, -5, 255, 255, 255);
    // Mesh normals point to -z, away from a light at the origin, with the quad at z = -5.
    for (int i = 0; i < 4; ++i) m->normals[3 * i + 2] = -1;
    giveExpandedSet(m, kProjectionUv, 0.25f, 0);
    Surface& s = m->surfaces[0];
    s.smoothing = 1;
    s.textured = 1;
    s.image = makeImage(kRed, kBlue);
    pointLightAtOrigin();
    drawObject(m, 0);
    Rgb left = pixel(kLeftX, kMidY);
    Rgb right = pixel(kRightX, 36);
    // Red above 200 and blue below 10 mean the left texel came through lit, with no blue from the
    // right half mixed in.
    EXPECT_GT(left[0], 200) << left;
    EXPECT_GT(right[0], 200) << right;
    EXPECT_LT(left[2], 10);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_DECAL) << "finishSurface leaves the decal mode";
}

struct ScrollCase {
    int mode;
    Rgb expect;
};

// Phase 0.5 means half a period. Modes 3 and 4 move u from 0.25 to 0.75 (blue); modes 1 and 2
// change v only, and mode 7 is expected to stay red as well.
TEST_F(MeshDraw, ScrollModesShiftTheTextureByThePhase) {
    // Every vertex at u = 0.25 (red); half a period left or right lands on
    // u = 0.75 (blue); up and down move v only.
    const ScrollCase cases[] = {{0, kRed}, {1, kRed}, {2, kRed}, {3, kBlue}, {4, kBlue}, {7, kRed}};
    Image* image = makeImage(kRed, kBlue);
    for (const ScrollCase& c : cases) {
        clear();
        reread();
        Mesh* m = makeQuad(2, -5, 0, 0, 0);
        uniformPlanarUvs(m->surfaces[0], 0.25f);
        m->surfaces[0].textured = 1;
        m->surfaces[0].image = image;
        image->scrollMode = c.mode;
        m->phase = 0.5f;
        drawObject(m, 0);
        EXPECT_EQ(pixel(32, 32), c.expect) << "scroll mode " << c.mode;
        GLfloat t[16];
        glGetFloatv(GL_TEXTURE_MATRIX, t);
        // A zero translation in the texture matrix shows the scroll was undone once the surface
        // was drawn.
        EXPECT_EQ(t[12], 0.0f) << "the scroll is undone after the surface";
        EXPECT_EQ(t[13], 0.0f);
    }
}

// A texture of four quadrants: red at u, v below 0.5, blue right of it,
// green above it, white in the upper right. Nearest filtering keeps them exact.
Image* makeQuadrantImage() {
    // 16 x 16 RGBA texels; the row with y = 0 is uploaded first and so corresponds to v = 0.
    constexpr int kSize = 16;
    Image* image = trackedArray<Image>(1);
    std::vector<uint8_t> texels(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool right = x >= kSize / 2, up = y >= kSize / 2;  // row 0 is v = 0
            const Rgb c = up ? (right ? Rgb{{255, 255, 255}} : kGreen) : (right ? kBlue : kRed);
            uint8_t* t = &texels[(size_t(y) * kSize + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) t[i] = uint8_t(c[i]);
            t[3] = 255;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Byte alignment makes GL read the texel rows exactly as they are packed here.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The texture is unbound again, so drawObject has to bind it through image->texture.
    glBindTexture(GL_TEXTURE_2D, 0);
    image->texture = name;
    image->width = image->height = kSize;
    return image;
}

TEST_F(MeshDraw, ScrollModesMoveTheCoordinatesTheirOwnWay) {
    // Every vertex at (0.375, 0.375), in the red quadrant; a phase of 0.25
    // moves up to v 0.625 (green), down to v 0.125, left to u 0.125 (both
    // still red) and right to u 0.625 (blue).
    const ScrollCase cases[] = {{0, kRed}, {1, kGreen}, {2, kRed}, {3, kRed}, {4, kBlue}};
    Image* image = makeQuadrantImage();
    for (const ScrollCase& c : cases) {
        clear();
        reread();
        Mesh* m = makeQuad(2, -5, 0, 0, 0);
        Surface& s = m->surfaces[0];
        s.projection = kProjectionPlanar;
        s.planarUvs = trackedArray<float>(8);
        for (int i = 0; i < 8; ++i) s.planarUvs[i] = 0.375f;
        s.textured = 1;
        s.image = image;
        image->scrollMode = c.mode;
        m->phase = 0.25f;
        drawObject(m, 0);
        EXPECT_EQ(pixel(32, 32), c.expect) << "scroll mode " << c.mode;
    }
}

// The texture flag, scroll mode and phase are set without any projection. The flat colour and the
// disabled texture state show that none of them take effect.
TEST_F(MeshDraw, TexturedSurfaceWithoutProjectionDrawsItsColour) {
    Mesh* m = makeQuad(2, -5, 10, 200, 30);
    Surface& s = m->surfaces[0];
    s.textured = 1;
    s.image = makeImage(kRed, kBlue);
    s.image->scrollMode = 3;
    m->phase = 0.5f;
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), (Rgb{{10, 200, 30}}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // mv[12] is the x translation; a scroll leaking into the model-view matrix would make it
    // nonzero.
    EXPECT_EQ(mv[12], 0.0f) << "no scroll lands on the model-view matrix";
}

TEST_F(MeshDraw, ReflectiveSurfaceIsSphereMappedInTheOpaquePass) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    fixtures::givePlanarUvs(m, 0);
    Surface& s = m->surfaces[0];
    s.textured = 1;
    s.reflection = 1;
    s.image = makeImage(kGreen, kGreen);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), kGreen);
    // Texture coordinate generation is expected to be left on after the draw.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint gen = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &gen);
    EXPECT_EQ(gen, GL_SPHERE_MAP);
}

// The points are moved off screen and a blue texture is left bound. A green centre shows the draw
// used the set's positions and bound the surface's own image.
TEST_F(MeshDraw, ReflectiveUvSurfaceUsesItsOwnArraysAndImage) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    giveExpandedSet(m, kProjectionUv, 0.25f, 0);
    for (int i = 0; i < 12; i += 3) m->points[i] -= 100;
    Surface& s = m->surfaces[0];
    s.textured = 1;
    s.reflection = 1;
    s.image = makeImage(kGreen, kGreen);
    // A previous surface leaves its blue texture bound.
    glBindTexture(GL_TEXTURE_2D, makeImage(kBlue, kBlue)->texture);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), kGreen);
}

// With no image the surface draws its colour, even though a blue texture is still bound.
TEST_F(MeshDraw, ReflectiveSurfaceWithoutImageDrawsItsColour) {
    Mesh* m = makeQuad(2, -5, 90, 80, 70);
    m->surfaces[0].reflection = 1;
    glBindTexture(GL_TEXTURE_2D, makeImage(kBlue, kBlue)->texture);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), (Rgb{{90, 80, 70}}));
}

// Pass 0 draws only the red base. Pass 1 adds the green reflection on top: (255, 0, 0) + (0, 255,
// 0) = (255, 255, 0). Blending is on afterwards while depth writes stay enabled.
TEST_F(MeshDraw, ReflectionImageIsAddedInTheAdditivePass) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    fixtures::givePlanarUvs(m, 0);
    Surface& s = m->surfaces[0];
    s.textured = 1;
    s.image = makeImage(kRed, kRed);
    s.reflectionImage = makeImage(kGreen, kGreen);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), kRed);
    reread();
    drawObject(m, 1);
    EXPECT_EQ(pixel(32, 32), (Rgb{{255, 255, 0}}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

// Pass 0 leaves the clear colour (0, 0, 100) untouched. Pass 1 adds the surface colour onto it:
// (100, 50, 25) + (0, 0, 100) = (100, 50, 125), within 1 per channel.
TEST_F(MeshDraw, TransparentSurfaceDrawsOnlyInTheAdditivePass) {
    Mesh* m = makeQuad(2, -5, 100, 50, 25);
    m->surfaces[0].transparent = 1;
    glClearColor(0, 0, 100 / 255.0f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), (Rgb{{0, 0, 100}}));
    reread();
    drawObject(m, 1);
    EXPECT_TRUE(near(pixel(32, 32), Rgb{{100, 50, 125}}, 1)) << pixel(32, 32);
}

// The red base is absent from both passes; only the green reflection shows.
TEST_F(MeshDraw, TransparentReflectiveSurfaceShowsOnlyTheReflection) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    fixtures::givePlanarUvs(m, 0);
    Surface& s = m->surfaces[0];
    s.transparent = 1;
    s.textured = 1;
    s.image = makeImage(kRed, kRed);
    s.reflectionImage = makeImage(kGreen, kGreen);
    drawObject(m, 0);
    drawObject(m, 1);
    EXPECT_EQ(pixel(32, 32), kGreen);
}

// Over a background of (0, 0, 200), white at alpha 0.5 gives 127.5 for red and green and 227.5 for
// blue, about (128, 128, 228). The red surface colour would have left green at 0.
TEST_F(MeshDraw, HalfOpacityDrawsWhiteAtHalfWhateverTheColour) {
    glClearColor(0, 0, 200 / 255.0f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    Mesh* m = makeQuad(2, -5, 255, 0, 0);
    m->opacity = 0.5f;
    drawObject(m, 0);
    EXPECT_TRUE(near(pixel(32, 32), Rgb{{128, 128, 228}}, 2)) << pixel(32, 32);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// The opaque pass writes the clamped opacity back into the mesh; NaN clamps to 0.
TEST_F(MeshDraw, OpacityIsClampedBeforeTheOpaquePass) {
    const float given[] = {1.5f, -0.25f, std::nanf("")};
    const float clamped[] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        Mesh* m = makeQuad(2, -5, 255, 0, 0);
        m->opacity = given[i];
        drawObject(m, 0);
        EXPECT_EQ(m->opacity, clamped[i]);
    }
    Mesh* m = makeQuad(2, -5, 255, 0, 0);
    m->opacity = 1.5f;
    drawObject(m, 1);
    EXPECT_EQ(m->opacity, 1.5f) << "only the opaque pass clamps";
}

TEST_F(MeshDraw, NormalizeFollowsScaleAndMorphMaps) {
    struct Case {
        float z;
        int morphs;
        bool on;
    } cases[] = {{1.0f, 0, false}, {1.0001f, 0, true}, {1.0f, 1, true}};
    for (const Case& c : cases) {
        Mesh* m = makeQuad(2, -5, 255, 0, 0);
        m->transform.scale[2] = c.z;
        m->morphCount = c.morphs;
        drawObject(m, 0);
        EXPECT_EQ(bool(glIsEnabled(GL_NORMALIZE)), c.on) << "scale z " << c.z << " maps " << c.morphs;
    }
}

TEST_F(MeshDraw, UnsmoothedTexturedSurfaceKeepsTheDecalModeOfTheLastProjectedOne) {
    Mesh* m = makeQuad(2, -5, 0, 0, 0);
    m->surfaceCount = 2;
    Surface* two = trackedArray<Surface>(2);
    two[0] = m->surfaces[0];
    two[1] = m->surfaces[0];
    m->surfaces = two;
    // The second surface lies one unit nearer, over the first.
    float* points = trackedArray<float>(24);
    // Points 4 to 7 repeat points 0 to 3. The next loop sets their z, at offsets 14, 17, 20 and
    // 23, to -4.
    for (int i = 0; i < 12; ++i) points[i] = points[12 + i] = m->points[i];
    for (int i = 14; i < 24; i += 3) points[i] = -4;
    m->points = points;
    m->pointCount = 8;
    two[1].indices = trackedArray<uint32_t>(6);
    // The second surface draws the same triangles through the copied points.
    for (int i = 0; i < 6; ++i) two[1].indices[i] = two[0].indices[i] + 4;
    Image* image = makeImage(kRed, kBlue);
    for (int i = 0; i < 2; ++i) {
        uniformPlanarUvs(two[i], 0.25f);
        // Eight points need sixteen floats, which replaces the four-pair array uniformPlanarUvs
        // just made. Every point sits at (0.25, 0.5), in the red half.
        two[i].planarUvs = trackedArray<float>(16);
        for (int k = 0; k < 8; ++k) {
            two[i].planarUvs[2 * k] = 0.25f;
            two[i].planarUvs[2 * k + 1] = 0.5f;
        }
        two[i].textured = 1;
        two[i].image = image;
    }
    // Modulate with a black current colour makes any texel drawn in that mode come out black.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(0, 0, 0, 1);
    drawObject(m, 0);
    // The first surface drew under the black current colour in modulate mode
    // (black), the second under GL_DECAL (texel) on top of it.
    EXPECT_EQ(pixel(32, 32), kRed);
    // Only the first surface draws now. Black shows it was drawn in the modulate mode set here and
    // not in decal.
    two[1].triangleCount = 0;
    clear();
    reread();
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawObject(m, 0);
    EXPECT_EQ(pixel(32, 32), kBlack);
}

// drawObject refuses a morph target with kErrMorphTarget and a null mesh with kErrMissing, and
// neither call draws anything.
TEST_F(MeshDraw, MorphTargetMeshIsNeverDrawn) {
    Mesh* m = makeQuad(2, -5, 255, 0, 0);
    m->isMorphTarget = 1;
    EXPECT_EQ(drawObject(m, 0), kErrMorphTarget);
    EXPECT_EQ(drawObject(nullptr, 0), kErrMissing);
    EXPECT_EQ(pixel(32, 32), kBlack);
}

}  // namespace
