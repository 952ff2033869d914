// Thin wrappers over the fixed-function matrix stack and light switching; each
// passes its arguments to one OpenGL call unchanged.
#pragma once

struct Light;

void rotate(float angle, float x, float y, float z);
void translate(float x, float y, float z);
void scale(float x, float y, float z);
void frustum(float left, float right, float bottom, float top, float zNear, float zFar);
void setMatrixMode(unsigned mode);
void loadIdentity();
void pushMatrix();
void popMatrix();
int disableLight(Light* light);
