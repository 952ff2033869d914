// Each helper is one OpenGL 1.1 call with its arguments unchanged (degrees stay
// degrees); disableLight alone checks its record and touches only GL_LIGHT0..7.
#include "render/gl_helpers.h"

#include <GL/gl.h>

#include "base/status.h"
#include "scene/scene.h"

void rotate(float angle, float x, float y, float z) { glRotatef(angle, x, y, z); }
void translate(float x, float y, float z) { glTranslatef(x, y, z); }
void scale(float x, float y, float z) { glScalef(x, y, z); }
void frustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    glFrustum(double(left), double(right), double(bottom), double(top), double(zNear), double(zFar));
}
void setMatrixMode(unsigned mode) { glMatrixMode(mode); }
void loadIdentity() { glLoadIdentity(); }
void pushMatrix() { glPushMatrix(); }
void popMatrix() { glPopMatrix(); }

int disableLight(Light* light) {
    if (!light) return kErrMissing;
    if (light->glLight < GL_LIGHT0 || light->glLight > GL_LIGHT7) return kErrGeneral;
    glDisable(static_cast<GLenum>(light->glLight));
    light->enabled = 0;
    return 0;
}
