// The text overlay: a 16-pixel bold bitmap font as 256 display lists, drawn at
// window-pixel positions.
#pragma once

int overlayFontCreate();
int overlayFontFree();
void overlayText(int x, int y, const char* text);
void overlayPrint(int x, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
