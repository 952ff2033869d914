// The scene pass on real OpenGL: projection extents, the camera and its
// ancestors, lights by type, lines mode, morphs and dissolve through the
// pass, precalculation flags and frames without allocation.
#include "base/status.h"
#include "render/render.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/gl_helpers.h"
#include "render_fixtures.h"

using namespace fixtures;

namespace {

// Every fixture clears to zero colour, so any pixel that nothing was drawn on reads back as this
// value.
const Rgb kBlack{{0, 0, 0}};

// GlTest gives each test a fresh 64 x 64 offscreen context with the 90-degree view already loaded,
// and fails the test in TearDown if any OpenGL error is left pending.
class ScenePass : public GlTest {};

// One window shape and the near-plane half-extents the projection should give for it, both frames
// being 640 x 480 at zoom 3.2.
struct FrustumCase {
    int viewportWidth, viewportHeight;
    float horizontal, vertical;
};

// Worked numbers: 640 / 480 / 3.2 = 0.41667 for both extents of the first case; the 800 x 450
// window keeps the horizontal one and multiplies the vertical one by (800 / 450) / (640 / 480) = 4
// / 3, giving 0.55556.
TEST_F(ScenePass, FrustumFollowsFrameWidthAndWindowShape) {
    const FrustumCase cases[] = {{640, 480, 0.41667f, 0.41667f}, {800, 450, 0.41667f, 0.55556f}};
    for (const FrustumCase& c : cases) {
        Scene* s = makeScene();
        s->viewportWidth = c.viewportWidth;
        s->viewportHeight = c.viewportHeight;
        setupProjection(s, 0);
        GLfloat p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        // glFrustum with near 1 puts 1 / extent on the diagonal.
        EXPECT_NEAR(1 / p[0], c.horizontal, 1e-5) << c.viewportWidth << "x" << c.viewportHeight;
        EXPECT_NEAR(1 / p[5], c.vertical, 1e-5);
        // For glFrustum, p[10] is -(far + near) / (far - near) and p[14] is -2 far near / (far -
        // near), so a very distant far plane drives them to -1 and to -2 times the near distance
        // of 1.
        EXPECT_NEAR(p[10], -1.0f, 1e-6) << "far plane about 1e14";
        EXPECT_FLOAT_EQ(p[14], -2.0f);
    }
}

// SetUp's glFrustum leaves p[15] at 0, so reading 1 there shows the projection was reset to
// identity and no frustum was multiplied on; a zero zoom must also raise no OpenGL error.
TEST_F(ScenePass, ZeroZoomLeavesTheProjectionUnset) {
    Scene* s = makeScene();
    s->zoomFactor = 0;
    setupProjection(s, 0);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[15], 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The linear ramp from 2 at 0 s to 4 at 1 s gives zoom 3 at 0.5 s, so the horizontal extent
// becomes (640 / 480) / 3 = 0.4444 rather than the static 3.2 value.
TEST_F(ScenePass, ZoomEnvelopeIsEvaluatedAtTheFramesTime) {
    Scene* s = makeScene();
    s->zoomEnvelope = rampEnvelope(2, 4);
    s->viewportWidth = 640;
    s->viewportHeight = 480;
    setupProjection(s, 0.5f);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(1 / p[0], (640.0f / 480.0f) / 3.0f, 1e-5);
}

// Where the model-view matrix takes a point.
void transformPoint(const float in[3], float out[3]) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // OpenGL stores matrices column-major, so m[4 * column + row]; w is left out because every
    // matrix read here is affine.
    for (int r = 0; r < 3; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
}

// The camera sits at drawing (1, 2, -3); a point one unit east of it must map to the origin plus
// one unit straight ahead, i.e. (0, y, -1).
TEST_F(ScenePass, CameraViewMovesTheCameraToTheOrigin) {
    // Value-initialised, so pitch and bank stay 0 and only heading turns the view.
    Camera k{};
    k.position[0] = 1;
    k.position[1] = 2;
    k.position[2] = 3;  // camera z keeps the file's sign: drawing z is -3
    k.heading = 90;
    applyCameraView(&k);
    float at[3], ahead[3];
    const float camera[3] = {1, 2, -3};
    const float east[3] = {2, 2, -3};
    transformPoint(camera, at);
    transformPoint(east, ahead);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], 0, 1e-5);
    // Heading 90 turns the view towards +x.
    EXPECT_NEAR(ahead[0], 0, 1e-5);
    EXPECT_NEAR(ahead[2], -1, 1e-5);
}

// One camera pose, a point, and where the view must put that point; chosen so a wrong sign or a
// swapped pair of turns lands it elsewhere.
struct ViewCase {
    const char* name;
    float heading, pitch, bank;
    float position[3];  // file axes
    float point[3];     // drawing axes
    float seen[3];      // where the view puts it
};

TEST_F(ScenePass, CameraPitchAndBankTurnTheViewInTheirOrder) {
    // The view is bank about -z, then pitch about x, then heading about y,
    // then the move: each case would land elsewhere with one sign or the
    // order of two turns changed.
    const ViewCase cases[] = {
        {"pitch 90 looks down", 0, 90, 0, {0, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {"pitch -90 looks up", 0, -90, 0, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"bank 90 puts the right below", 0, 0, 90, {0, 0, 0}, {1, 0, -1}, {0, -1, -1}},
        {"heading then pitch", 90, 90, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"pitch then bank", 0, 90, 90, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}},
        {"heading then bank", 90, 0, 90, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {"moved, then pitched", 0, 90, 0, {1, 2, 3}, {1, 1, -3}, {0, 0, -1}},
    };
    for (const ViewCase& c : cases) {
        // Reset before each case so nothing left from an earlier case's view can enter the result.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Camera k{};
        k.heading = c.heading;
        k.pitch = c.pitch;
        k.bank = c.bank;
        for (int i = 0; i < 3; ++i) k.position[i] = c.position[i];
        applyCameraView(&k);
        float seen[3];
        transformPoint(c.point, seen);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], c.seen[i], 1e-5) << c.name << ", axis " << i;
    }
}

// Heading is 90 degrees and the pivot offset is one unit along -x; the call's 0.5 factor enters
// the scale, as the checks below rely on.
TEST_F(ScenePass, ItemTransformComposesInItsOrder) {
    ItemTransform t{};
    t.position[2] = -10;
    t.heading = 90;
    t.pivotOffset[0] = -1;
    t.scale[0] = t.scale[1] = t.scale[2] = 2;
    ASSERT_EQ(applyItemTransform(&t, 0.5f), 0);
    // The point (1, 0, 0) sits on the pivot: scale leaves it, the pivot
    // moves it to 0, rotation keeps 0, translation puts it at (0, 0, -10).
    const float onPivot[3] = {1, 0, 0};
    const float beside[3] = {2, 0, 0};
    float a[3], b[3];
    transformPoint(onPivot, a);
    transformPoint(beside, b);
    EXPECT_NEAR(a[0], -1 + 1, 1e-5);  // scale 1 (k 0.5 x 2), pivot -1
    EXPECT_NEAR(a[2], -10, 1e-5);
    // (2,0,0) -> scale 1 -> (2) -> pivot (1,0,0) -> rotate -90 about y -> (0,0,1).
    EXPECT_NEAR(b[0], 0, 1e-5);
    // The (0, 0, 1) from the turn plus the translation of -10 gives z = -9.
    EXPECT_NEAR(b[2], -9, 1e-5);
    // A null transform is refused with kErrMissing.
    EXPECT_EQ(applyItemTransform(nullptr, 1), kErrMissing);
}

// Parent indices in these scenes count items from 1, with 0 meaning no parent.
struct ChainCase {
    const char* name;
    int parentSetup;  // 0 none, 1 null at file z 10, 2 self-parented null, 3 loop
    bool near;        // the quad fills the edge of the frame
};

TEST_F(ScenePass, CameraAncestorsPlaceTheView) {
    const ChainCase cases[] = {{"no parent", 0, false},
                               {"parent 10 units ahead", 1, true},
                               {"self-parented null", 2, false},
                               {"parents in a loop", 3, false}};
    for (const ChainCase& c : cases) {
        clear();
        reread();
        Scene* s = makeScene();
        SceneItem* null = addObject(s, makeNull("Mover"), 0, 0, 10);
        SceneItem* other = addObject(s, makeNull("Other"));
        SceneItem* camera = addSceneItem(s, kItemCamera);
        addObject(s, makeQuad(2, 0, 255, 255, 255), 0, 0, 15);
        if (c.parentSetup >= 1) camera->parentIndex = 1;
        if (c.parentSetup == 2) null->parentIndex = 1;
        if (c.parentSetup == 3) {
            null->parentIndex = 2;
            other->parentIndex = 1;
            // With the null's z at 0 and the other null at the origin, neither can move the camera
            // ahead, so the loop case checks only that the pass finishes and the quad still sits
            // in the middle.
            null->channels[2] = *constantEnvelope(0);
        }
        ASSERT_EQ(renderScene(s), 0);
        EXPECT_EQ(pixel(32, 32), (Rgb{{255, 255, 255}})) << c.name;
        EXPECT_EQ(pixel(60, 32) == kBlack, !c.near) << c.name;
    }
}

// Items are camera 1, carrier 2, quad 3, so parent index 2 is the carrier. Its 3 units give 3 / 15
// / 0.41667 = 0.48 in NDC, 32 + 0.48 x 32 = about pixel 47, while the half-unit quad spans only
// about 2.5 pixels either side.
TEST_F(ScenePass, ObjectAncestorsCarryTheObject) {
    Scene* s = makeScene();
    addSceneItem(s, kItemCamera);
    addObject(s, makeNull("Carrier"), 3, 0, 0);
    SceneItem* quad = addObject(s, makeQuad(0.5f, 0, 255, 0, 0), 0, 0, 15);
    quad->parentIndex = 2;
    renderScene(s);
    // The carrier moves the quad 3 units right: x = 3 / 15 / 0.41667 in NDC.
    EXPECT_EQ(pixel(32, 32), kBlack);
    EXPECT_EQ(pixel(47, 32), (Rgb{{255, 0, 0}}));
}

TEST_F(ScenePass, ObjectAncestorsApplyFromTheFarthestDown) {
    // Grandparent scales by 2, parent moves 1 right, quad 7.5 ahead: applied
    // farthest first, the scale takes the parent's move too (centre x 2,
    // depth 15, 10 pixels right of the middle); nearest first would leave
    // the centre at x 1.
    Scene* s = makeScene();
    addSceneItem(s, kItemCamera);
    SceneItem* grand = addObject(s, makeNull("Grand"));
    // Channels 6 to 8 are the three scale channels, set by addSceneItem to 1.
    for (int c = 6; c < 9; ++c) grand->channels[c] = *constantEnvelope(2);
    SceneItem* parent = addObject(s, makeNull("Parent"), 1, 0, 0);
    parent->parentIndex = 2;
    SceneItem* quad = addObject(s, makeQuad(0.5f, 0, 255, 0, 0), 0, 0, 7.5f);
    quad->parentIndex = 3;
    ASSERT_EQ(renderScene(s), 0);
    // 64 pixels span 2 x 15 x 0.41667 units: the quad covers x 37 to 47.
    EXPECT_EQ(pixel(34, 32), kBlack);
    EXPECT_EQ(pixel(42, 32), (Rgb{{255, 0, 0}}));
    EXPECT_EQ(pixel(46, 32), (Rgb{{255, 0, 0}}));
}

// Without a camera the pass returns kErrNoCamera before drawing anything; a null scene is refused
// with kErrMissing.
TEST_F(ScenePass, SceneWithoutCameraIsNotDrawn) {
    Scene* s = makeScene();
    addObject(s, makeQuad(2, 0, 0, 255, 0), 0, 0, 15);
    EXPECT_EQ(renderScene(s), kErrNoCamera);
    EXPECT_EQ(pixel(32, 32), kBlack);
    EXPECT_EQ(renderScene(nullptr), kErrMissing);
}

// Lights on a smooth white quad at drawing z -5 facing +z, no ambient.
struct LightCase {
    const char* name;
    int type;
    float x, y, z;  // record position (z already negated as the pass stores it)
    float heading;
    float intensity;
    int status;
    bool lit;
};

class Lights : public GlTest {
  protected:
    // Ambient is zeroed so only the light under test can brighten the quad; the quad is rebuilt
    // each call so no state carries over between cases.
    Rgb drawLit(Light* light) {
        clear();
        reread();
        setAmbientLight(0, 0, 0, 0);
        int status = setupLight(light);
        lastStatus = status;
        Mesh* m = makeQuad(2, -5, 255, 255, 255);
        m->surfaces[0].smoothing = 1;
        drawObject(m, 0);
        // Switching light 0 off again keeps it from lighting the next case or the next drawLit
        // call.
        glDisable(GL_LIGHT0);
        return pixel(32, 32);
    }
    int lastStatus = 0;
};

// The quad faces +z at z -5, so a light is seen only from z greater than -5: point lights keep the
// given z, spot lights flip it, and a distant light shines from behind until turned by heading
// 180.
TEST_F(Lights, EachTypeLightsBySignAndDirection) {
    const LightCase cases[] = {
        {"point in front", kLightPoint, 0, 0, 10, 0, 1, 0, true},
        {"point behind (z kept)", kLightPoint, 0, 0, -10, 0, 1, 0, false},
        {"spot with record z +10 lands behind", kLightSpot, 0, 0, 10, 0, 1, 0, false},
        {"spot with record z -10 lands in front", kLightSpot, 0, 0, -10, 0, 1, 0, true},
        {"distant heading 0 shines from behind", kLightDistant, 0, 0, 0, 0, 1, 0, false},
        {"distant turned round", kLightDistant, 0, 0, 0, 180, 1, 0, true},
        {"type 0 is skipped", kLightNone, 0, 0, 10, 0, 1, -1, false},
    };
    for (const LightCase& c : cases) {
        Light l{};
        l.type = c.type;
        l.glLight = GL_LIGHT0;
        l.position[0] = c.x;
        l.position[1] = c.y;
        l.position[2] = c.z;
        l.heading = c.heading;
        l.intensity = c.intensity;
        l.color[0] = l.color[1] = l.color[2] = 1;
        Rgb centre = drawLit(&l);
        EXPECT_EQ(lastStatus, c.status) << c.name;
        // The enabled flag must be set exactly when setupLight succeeds.
        EXPECT_EQ(l.enabled, c.status == 0 ? 1 : 0) << c.name;
        if (c.lit)
            EXPECT_GT(centre[1], 200) << c.name << " " << centre;
        else
            EXPECT_EQ(centre, kBlack) << c.name;
    }
}

TEST_F(Lights, PointLightNegatesY) {
    Light l{};
    l.type = kLightPoint;
    l.glLight = GL_LIGHT0;
    l.position[1] = 3;  // placed at drawing y -3: the quad's bottom is nearer
    l.position[2] = -4;
    l.intensity = 1;
    l.color[0] = l.color[1] = l.color[2] = 1;
    drawLit(&l);
    // The light sits at (0, -3, -4), one unit off the quad's plane; rows nearer its y must come
    // out clearly brighter than rows the same distance the other side of the centre.
    EXPECT_GT(pixel(32, 22)[0], pixel(32, 42)[0] + 20);
}

TEST_F(Lights, IntensityScalesEveryType) {
    const int types[] = {kLightPoint, kLightSpot, kLightDistant};
    for (int type : types) {
        Light l{};
        l.type = type;
        l.glLight = GL_LIGHT0;
        // Spot lights are placed at -10 because their z is flipped, and heading 180 turns the
        // distant light towards the quad; all three then face it.
        l.position[2] = type == kLightSpot ? -10 : 10;
        l.heading = 180;
        l.color[0] = l.color[1] = l.color[2] = 1;
        l.intensity = 1;
        int full = drawLit(&l)[0];
        l.intensity = 0.5f;
        int half = drawLit(&l)[0];
        EXPECT_NEAR(half, full / 2, 3) << "type " << type;
        GLfloat diffuse[4];
        setupLight(&l);
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
        // The stored diffuse alpha must follow the type: 1 for point, 0 for spot and the intensity
        // for distant.
        EXPECT_FLOAT_EQ(diffuse[3], type == kLightPoint ? 1.0f : type == kLightSpot ? 0.0f : 0.5f);
    }
}

TEST_F(Lights, DistantLightTurnsByHeadingThenPitch) {
    // The stored direction (towards the light) under an identity view.
    struct Case {
        const char* name;
        float heading, pitch, bank;
        float direction[3];
    } cases[] = {
        {"unturned", 0, 0, 0, {0, 0, -1}},
        {"pitch 90", 0, 90, 0, {0, -1, 0}},
        {"pitch -90", 0, -90, 0, {0, 1, 0}},
        {"heading 90", 90, 0, 0, {1, 0, 0}},
        {"heading 90, pitch 45", 90, 45, 0, {0.70710677f, -0.70710677f, 0}},
        {"bank alone leaves the axis", 0, 0, 60, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        Light l{};
        l.type = kLightDistant;
        l.glLight = GL_LIGHT0;
        l.heading = c.heading;
        l.pitch = c.pitch;
        l.bank = c.bank;
        l.intensity = 1;
        ASSERT_EQ(setupLight(&l), 0);
        GLfloat stored[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, stored);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(stored[i], c.direction[i], 1e-5) << c.name << ", axis " << i;
        // A w of 0 marks the stored position as a direction rather than a point.
        EXPECT_EQ(stored[3], 0.0f) << c.name;
        glDisable(GL_LIGHT0);
    }
}

// Worked numbers: (1, 2, 3) at scale 2 becomes (2, 4, -6) and (-1, -2, -3) becomes (-2, -4, 6);
// the ramp from 0 to 1 gives intensity 0.5 at 0.5 s.
TEST_F(Lights, LightRecordsComeFromTheirChannels) {
    // Channels (x, y, z, heading, pitch, bank) at unit scale 2: positions
    // scaled with z negated, angles turned to degrees, intensity from its
    // envelope at the frame's time.
    Scene* s = makeScene();
    s->unitScale = 2;
    addSceneItem(s, kItemCamera);
    SceneItem* point = addSceneItem(s, kItemLight, 1, 2, 3);
    SceneItem* distant = addSceneItem(s, kItemLight, -1, -2, -3);
    const float angles[3] = {0.5f, 0.25f, -0.125f};
    for (int a = 0; a < 3; ++a) distant->channels[3 + a] = *constantEnvelope(angles[a]);
    point->light->type = kLightPoint;
    point->light->intensityEnvelope = rampEnvelope(0, 1);
    point->light->color[0] = 1;
    distant->light->type = kLightDistant;
    s->progress = 0.5f;  // 30 frames at 30 per second: 0.5 s
    ASSERT_EQ(renderScene(s), 0);

    const Light& p = *point->light;
    EXPECT_FLOAT_EQ(p.position[0], 2);
    EXPECT_FLOAT_EQ(p.position[1], 4);
    EXPECT_FLOAT_EQ(p.position[2], -6);
    EXPECT_FLOAT_EQ(p.intensity, 0.5f);
    EXPECT_EQ(p.glLight, GL_LIGHT0);
    // The point light lands at (x, -y, z) under the camera's identity view.
    GLfloat stored[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, stored);
    EXPECT_FLOAT_EQ(stored[0], 2);
    EXPECT_FLOAT_EQ(stored[1], -4);
    EXPECT_FLOAT_EQ(stored[2], -6);

    const Light& d = *distant->light;
    EXPECT_FLOAT_EQ(d.position[0], -2);
    EXPECT_FLOAT_EQ(d.position[1], -4);
    EXPECT_FLOAT_EQ(d.position[2], 6);
    // The float of 180 / pi that the conversion to degrees is checked against.
    const float r = 57.2957763671875f;
    EXPECT_FLOAT_EQ(d.heading, 0.5f * r);
    EXPECT_FLOAT_EQ(d.pitch, 0.25f * r);
    EXPECT_FLOAT_EQ(d.bank, -0.125f * r);
    // OpenGL light numbers are handed out in item order, so the second light gets GL_LIGHT1.
    EXPECT_EQ(d.glLight, GL_LIGHT1);
}

TEST_F(Lights, AmbientAloneLightsASceneWithoutLights) {
    setAmbientLight(1, 1, 1, 0.5f);
    Mesh* m = makeQuad(2, -5, 200, 200, 200);
    m->surfaces[0].smoothing = 1;
    drawObject(m, 0);
    // A 0.5 ambient on the 200 grey surface gives about 100 in each channel.
    EXPECT_TRUE(near(pixel(32, 32), Rgb{{100, 100, 100}}, 2)) << pixel(32, 32);
}

TEST_F(Lights, LightNumberOutsideTheEightIsRefused) {
    Light l{};
    l.type = kLightPoint;
    l.glLight = GL_LIGHT0 + 8;
    // Only GL_LIGHT0 to GL_LIGHT7 are accepted; the refused light stays disabled, and a null light
    // returns kErrMissing.
    EXPECT_EQ(setupLight(&l), kErrGeneral);
    EXPECT_EQ(l.enabled, 0);
    EXPECT_EQ(setupLight(nullptr), kErrMissing);
}

TEST_F(Lights, NinthLightOfASceneGetsNoOpenGlLight) {
    Scene* s = makeScene();
    addSceneItem(s, kItemCamera);
    std::vector<Light*> lights;
    for (int n = 0; n < 9; ++n) {
        Light* l = addSceneItem(s, kItemLight)->light;
        l->type = kLightPoint;
        l->intensity = 1;
        l->color[0] = float(n + 1) / 16;
        lights.push_back(l);
    }
    // Light 3 is typed none yet must still hold its number, which is why light 7 gets GL_LIGHT7
    // and the ninth is left with GL_LIGHT0 + 8.
    lights[3]->type = kLightNone;
    ASSERT_EQ(renderScene(s), 0);
    EXPECT_EQ(lights[7]->glLight, GL_LIGHT7);
    EXPECT_EQ(lights[8]->glLight, GL_LIGHT0 + 8);
    for (int n = 0; n < 8; ++n) {
        GLfloat diffuse[4];
        glGetLightfv(GLenum(GL_LIGHT0 + n), GL_DIFFUSE, diffuse);
        // Light 3 has type 0: its OpenGL light keeps the default diffuse.
        float expect = n == 3 ? (n == 0 ? 1.0f : 0.0f) : float(n + 1) / 16;
        EXPECT_FLOAT_EQ(diffuse[0], expect) << "light " << n;
        EXPECT_FALSE(glIsEnabled(GLenum(GL_LIGHT0 + n))) << "lights are switched off after the frame";
        EXPECT_EQ(lights[n]->enabled, 0);
    }
}

TEST_F(ScenePass, LinesModeDrawsPolygonOutlines) {
    for (int lines = 0; lines < 2; ++lines) {
        clear();
        reread();
        Scene* s = makeScene();
        s->linesMode = lines;
        addSceneItem(s, kItemCamera);
        ASSERT_EQ(renderScene(s), 0);
        GLint mode[2];
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], lines ? GL_LINE : GL_FILL);
        EXPECT_EQ(mode[1], lines ? GL_LINE : GL_FILL);
        // The pass replaced the projection, so the fixture's view is restored before the quad is
        // drawn directly.
        viewFromOrigin();
        drawObject(makeQuad(2, -5, 255, 255, 255), 0);
        EXPECT_EQ(pixel(27, 37) == kBlack, bool(lines)) << "inside the quad, off its edges and diagonal";
    }
}

TEST_F(ScenePass, MorphAndDissolveGoThroughThePass) {
    Scene* s = makeScene();
    addSceneItem(s, kItemCamera);
    Mesh* m = makeQuad(2, 0, 255, 255, 255);
    Mesh* target = makeQuad(3, 0, 255, 255, 255);
    target->isMorphTarget = 1;
    SceneItem* item = addObject(s, m);
    addObject(s, target);
    // Morph target 2 is the second item (the target quad); with amount 1 the points must equal the
    // target's base points, and dissolve 0.25 must give opacity 0.75.
    item->morphTarget = 2;
    item->morphAmount = 1;
    item->hasDissolve = 1;
    item->dissolve = 0.25f;
    ASSERT_EQ(renderScene(s), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->points[i], target->basePoints[i]);
    EXPECT_EQ(m->opacity, 0.75f);
    item->dissolve = -1;  // opacity 2 is clamped by the opaque pass
    // Dissolve -1 gives opacity 2, which the opaque pass must bring back to 1.
    drawObjectPass(s, 0, 0);
    EXPECT_EQ(m->opacity, 1.0f);
}

TEST_F(ScenePass, MorphFormsSetWeightsByQualifiedName) {
    Scene* s = makeScene();
    addSceneItem(s, kItemCamera);
    Mesh* m = makeQuad(2, 0, 255, 255, 255);
    m->morphCount = 2;
    m->morphs[0].name.set("Smile");
    m->morphs[0].deltas = trackedArray<float>(12);
    m->morphs[0].deltas[2] = -1;
    m->morphs[1].name.set("Face.Blink");
    m->morphs[1].deltas = trackedArray<float>(12);
    SceneItem* item = addObject(s, m);
    item->morphFormCount = 2;
    item->morphForms[0].name.set("Face.Smile");
    item->morphForms[0].weightEnvelope = constantEnvelope(0.5f);
    item->morphForms[1].name.set("Face.Blink");
    item->morphForms[1].weightEnvelope = constantEnvelope(0.25f);
    // The form "Face.Smile" must reach the morph named only "Smile", and "Face.Blink" the morph
    // with the full name. Point 0's z then becomes 0 + 0.5 x -1 = -0.5, as Blink's deltas are all
    // zero.
    renderScene(s);
    EXPECT_EQ(m->morphs[0].weight, 0.5f);
    EXPECT_EQ(m->morphs[1].weight, 0.25f);
    EXPECT_FLOAT_EQ(m->points[2], -0.5f);
}

}  // namespace
