// The overlay font: DejaVu Sans Bold (found through fontconfig) rendered by
// FreeType at 16 pixels as 1-bit glyphs, one glBitmap display list per byte
// code 0..254 in the Windows-1252 character set the overlay texts use; code
// 255 and the control codes stay empty lists. A text is drawn from a raster
// position set through a 0 x 0 viewport, which lands exactly on the asked
// window pixel whatever the current matrices are; nothing else is changed.
#include "player/overlay.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "player/window.h"
#include "render/gl_helpers.h"

namespace {
struct OverlayFont {
    GLuint listBase = 0;
    int lineHeight = 0;
    bool haveGlyphs = false;
};
OverlayFont g;

struct OverlayRecorder {
    bool on = false;
    std::vector<OverlayRecord> records;
};
OverlayRecorder recorder;

void record(int x, int y, const char* text, size_t length) {
    if (!recorder.on) return;
    OverlayRecord r;
    r.x = x;
    r.y = y;
    memcpy(r.text, text, length);
    r.text[length] = 0;
    recorder.records.push_back(r);
}

// Unicode code points of the bytes 0x80..0x9F in Windows-1252 (0 where the
// code page has no character); 0xA0..0xFF are the same as Latin-1.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

unsigned codePointOf(int byte) {
    if (byte < 0x20 || byte == 0x7F || byte > 0xFE) return 0;
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return unsigned(byte);
}

std::string findFontFile() {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
    if (!pattern) {
        FcFini();
        return file;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    // Nothing of fontconfig is kept: its configuration goes too, or a
    // leak checker counts it against every run.
    FcFini();
    return file;
}

// FreeType's mono rows are top row first with a padded pitch; glBitmap wants
// bottom row first, (width + 7) / 8 bytes a row at an unpack alignment of 1.
void buildGlyphList(FT_Face face, GLuint list, unsigned codePoint) {
    glNewList(list, GL_COMPILE);
    FT_UInt index = codePoint ? FT_Get_Char_Index(face, codePoint) : 0;
    if (index && FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        int width = int(bitmap.width);
        int rows = int(bitmap.rows);
        int rowBytes = (width + 7) / 8;
        std::vector<GLubyte> bits(size_t(rowBytes) * size_t(rows > 0 ? rows : 1));
        for (int r = 0; r < rows; ++r) {
            const unsigned char* source = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            memcpy(&bits[size_t(rows - 1 - r) * size_t(rowBytes)], source, size_t(rowBytes));
        }
        float advance = float(slot->advance.x) / 64.0f;
        glBitmap(width, rows, float(-slot->bitmap_left), float(rows - slot->bitmap_top), advance, 0,
                 rows > 0 ? bits.data() : nullptr);
    }
    glEndList();
}

void buildGlyphs() {
    std::string file = findFontFile();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (file.empty() || FT_Init_FreeType(&library) != 0) {
        logPrint("Font DejaVu Sans Bold not found: the overlay stays empty");
        return;
    }
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, 16) != 0) {
        logPrint("Font DejaVu Sans Bold not found: the overlay stays empty");
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return;
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    for (int code = 0; code < 255; ++code) buildGlyphList(face, g.listBase + GLuint(code), codePointOf(code));
    glPopClientAttrib();
    g.haveGlyphs = true;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
}  // namespace

int overlayFontCreate() {
    logPrint("Initializing font");
    if (g.listBase) overlayFontFree();
    g.listBase = glGenLists(256);
    g.lineHeight = kOverlayLineHeight;
    if (!g.listBase) return 0;
    glNewList(g.listBase + 255, GL_COMPILE);  // code 255 draws nothing
    glEndList();
    buildGlyphs();
    return 0;
}

int overlayFontFree() {
    if (g.listBase) glDeleteLists(g.listBase, 256);
    g = OverlayFont();
    return 0;
}

void overlayText(int x, int y, const char* text) {
    if (!text) return;
    int windowHeight = playerWindow().height;
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    setMatrixMode(GL_PROJECTION);
    pushMatrix();
    loadIdentity();
    setMatrixMode(GL_MODELVIEW);
    pushMatrix();
    loadIdentity();
    glViewport(x - 1, windowHeight - y - 16 - 1, 0, 0);
    glRasterPos4f(0, 0, 0, 1);
    popMatrix();
    setMatrixMode(GL_PROJECTION);
    popMatrix();
    glPopAttrib();
    // Texts are at most 191 bytes, like the formatted lines.
    size_t length = strnlen(text, kOverlayTextSize - 1);
    record(x, y, text, length);
    if (!g.listBase) return;
    glPushAttrib(GL_LIST_BIT);
    glListBase(g.listBase);
    glCallLists(GLsizei(length), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void overlayPrint(int x, int line, const char* format, ...) {
    if (!format) return;
    char text[kOverlayTextSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    overlayText(x, playerWindow().height - g.lineHeight * (line + 2), text);
}

int overlayLineHeight() { return g.lineHeight; }
bool overlayHasGlyphs() { return g.haveGlyphs; }

void overlayRecord(bool on) {
    recorder.on = on;
    recorder.records.clear();
}
int overlayRecordCount() { return int(recorder.records.size()); }
const OverlayRecord* overlayRecordAt(int index) {
    if (index < 0 || index >= int(recorder.records.size())) return nullptr;
    return &recorder.records[size_t(index)];
}
