// The text overlay: a 16-pixel bold bitmap font as 256 display lists (codes
// 0..254 drawn, 255 empty), drawn at window-pixel positions. Created after the
// context and freed before shutdown by the window layer; drawing in between
// leaves the viewport and the matrices as they were.
#pragma once
#include <cstddef>

constexpr int kOverlayLineHeight = 16;
constexpr size_t kOverlayTextSize = 192;  // a line holds at most 191 characters

int overlayFontCreate();
int overlayFontFree();
// First character's origin at window pixel (x - 1, height - y - 17) from the
// bottom-left corner.
void overlayText(int x, int y, const char* text);
// Line n at y = height - 16 * (n + 2): pixel row 16 n + 15 from the bottom.
void overlayPrint(int x, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Texts drawn between these two calls are gathered and drawn in one go by
// overlayEndBatch, in the colour current then, with the pixels and the final
// raster position that drawing them one by one would give.
void overlayBeginBatch();
void overlayEndBatch();

int overlayLineHeight();
// While recording is on, every text that overlayText draws is also kept with
// its position (tests read what the controller printed).
struct OverlayRecord {
    int x;
    int y;
    char text[kOverlayTextSize];
};
void overlayRecord(bool on);
int overlayRecordCount();
const OverlayRecord* overlayRecordAt(int index);
bool overlayHasGlyphs();  // the font was found and its glyphs built
