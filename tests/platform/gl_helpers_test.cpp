// The OpenGL state helpers pass their arguments to one OpenGL call each:
// compared here with the same calls made directly, on a real context.
#include "base/status.h"
#include "render/gl_helpers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/offscreen_gl.h"
#include "scene/scene.h"

namespace {

// Each test gets its own 16x16 offscreen context; if it cannot be made, the test stops in SetUp.
class GlHelpers : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(offscreenCreate(16, 16)); }
    void TearDown() override { offscreenDestroy(); }

    // Reads the 16 floats of the named matrix in OpenGL's column-major order.
    static void matrix(GLenum which, GLfloat* out) { glGetFloatv(which, out); }
    static void expectSame(const GLfloat* a, const GLfloat* b) {
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
    }
};

// With l = -1, r = 1, b = -0.75, t = 0.75 and n = 1, element 0 is 2n / (r - l) = 1 and element 5
// is 2n / (t - b) = 1 / 0.75.
TEST_F(GlHelpers, FrustumMatchesGlFrustumWithDoubles) {
    GLfloat expected[16], got[16];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    matrix(GL_PROJECTION_MATRIX, expected);
    glLoadIdentity();
    frustum(-1, 1, -0.75f, 0.75f, 1, 10);
    matrix(GL_PROJECTION_MATRIX, got);
    expectSame(expected, got);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[5], 1.0f / 0.75f);
}

TEST_F(GlHelpers, TransformsMatchTheirOpenGlCalls) {
    GLfloat expected[16], got[16];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, -2, 3);
    glRotatef(-33.5f, 0, 1, 0);  // degrees, unconverted
    glScalef(2, 0.5f, -1);
    matrix(GL_MODELVIEW_MATRIX, expected);

    // The mode switch is read back first; the helper calls that follow then act on the modelview
    // matrix.
    setMatrixMode(GL_PROJECTION);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    setMatrixMode(GL_MODELVIEW);
    loadIdentity();
    translate(1, -2, 3);
    rotate(-33.5f, 0, 1, 0);
    scale(2, 0.5f, -1);
    matrix(GL_MODELVIEW_MATRIX, got);
    expectSame(expected, got);
}

// The stack depth goes 1, 2, 1, and the rotation made between push and pop leaves no trace on the
// matrix.
TEST_F(GlHelpers, PushAndPopKeepTheMatrix) {
    GLfloat before[16], after[16];
    setMatrixMode(GL_MODELVIEW);
    loadIdentity();
    translate(4, 5, 6);
    matrix(GL_MODELVIEW_MATRIX, before);
    GLint depth = 0;
    pushMatrix();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    rotate(90, 1, 0, 0);
    popMatrix();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    matrix(GL_MODELVIEW_MATRIX, after);
    expectSame(before, after);
}

// A null light gives kErrMissing. Values outside 0x4000 to 0x4007 return -1, leave enabled at 1
// and raise no OpenGL error. 0x4000 and 0x4007 switch off lights 0 and 7, and lights 1 to 6 stay
// on.
TEST_F(GlHelpers, DisableLightOnlyTouchesTheEightLights) {
    EXPECT_EQ(disableLight(nullptr), kErrMissing);
    for (int i = 0; i < 8; ++i) glEnable(GLenum(GL_LIGHT0 + i));
    Light light;
    // The light is zeroed so that fields the cases do not set hold no leftover values.
    memset(&light, 0, sizeof light);
    struct Case {
        int glLight;
        int result;
    };
    const Case cases[] = {
        {0x4008, -1}, {0x3FFF, -1}, {0, -1}, {-1, -1},  // outside GL_LIGHT0 .. GL_LIGHT7: nothing changes
        {0x4007, 0},  {0x4000, 0},
    };
    for (const Case& c : cases) {
        light.glLight = c.glLight;
        light.enabled = 1;
        EXPECT_EQ(disableLight(&light), c.result) << c.glLight;
        EXPECT_EQ(light.enabled, c.result == 0 ? 0 : 1) << c.glLight;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.glLight;
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(glIsEnabled(GLenum(GL_LIGHT0 + i))) << i;
}

}  // namespace
