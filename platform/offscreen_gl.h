// An OpenGL compatibility context without any display (Mesa through EGL's
// surfaceless platform), rendering into a pbuffer of a fixed size. Used by the
// headless render mode and by every test that draws.
#pragma once
#include <cstdint>
#include <vector>

bool offscreenCreate(int width, int height);
void offscreenDestroy();
bool offscreenActive();
// The whole frame as R, G, B bytes, bottom row first.
std::vector<uint8_t> offscreenReadRgb();
