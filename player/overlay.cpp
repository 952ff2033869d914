// The overlay font: DejaVu Sans Bold (found through fontconfig) rendered by
// FreeType at 16 pixels as 1-bit glyphs, packed into one alpha texture, and
// one display list per byte code 0..254 in the Windows-1252 character set the
// overlay texts use; code 255 and the control codes draw nothing. A list draws
// its glyph as a textured quad in window pixels (nearest texels, alpha-tested,
// so exactly the pixels a bitmap of the glyph would set, in the current
// colour), then moves on by the glyph's advance: the model-view matrix for
// the next quad and the raster position as a bitmap would. Software
// rasterisers draw a handful of small quads far faster than per-pixel
// bitmaps. A text starts at a raster position set through a 0 x 0 viewport,
// which lands exactly on the asked window pixel whatever the current matrices
// are; the quads are drawn in a window-pixel projection from the same pixel,
// and every state they need is saved and restored around them.
#include "player/overlay.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "player/window.h"
#include "render/gl_helpers.h"

namespace {
// A glyph's quad against the pen position, in window pixels, with its
// texture coordinates; `drawn` is false for a glyph without pixels.
struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    float advance = 0;
    bool drawn = false;
};

struct OverlayFont {
    GLuint listBase = 0;
    GLuint texture = 0;
    int lineHeight = 0;
    bool haveGlyphs = false;
    GlyphQuad quads[256];
    // The quads (four corners each) of one text, or of every text of a batch,
    // for one draw.
    std::vector<float> vertices;
    std::vector<float> texCoords;
    // Between overlayBeginBatch and overlayEndBatch: texts only add their
    // quads, and the last text's place is kept for the raster position.
    bool batching = false;
    int lastX = 0, lastY = 0;
    float lastAdvance = 0;
    bool haveLast = false;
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

// An empty bitmap only moves the raster position. Its bits are never read,
// but a list compiler may refuse a null pointer.
const GLubyte kNoBits = 0;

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

// One glyph as FreeType renders it: coverage bytes (0 or 255), top row first,
// and its placement against the pen position.
struct GlyphImage {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    float advance = 0;
    std::vector<GLubyte> coverage;
    int atlasX = 0;  // lower-left texel of the glyph in the font texture
    int atlasY = 0;
};

GlyphImage renderGlyph(FT_Face face, unsigned codePoint) {
    GlyphImage glyph;
    FT_UInt index = codePoint ? FT_Get_Char_Index(face, codePoint) : 0;
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return glyph;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = float(slot->advance.x) / 64.0f;
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
    for (int r = 0; r < glyph.rows; ++r) {
        const unsigned char* source = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[size_t(r) * size_t(glyph.width) + size_t(x)] =
                (source[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    }
    return glyph;
}

// Shelf packing into a texture `atlasWidth` texels wide, one texel of space between
// glyphs; the height is the next power of two. Returns the height.
int packGlyphs(std::vector<GlyphImage>& glyphs, int atlasWidth) {
    int x = 1, y = 1, shelf = 0;
    for (GlyphImage& glyph : glyphs) {
        if (glyph.width <= 0 || glyph.rows <= 0) continue;
        if (x + glyph.width + 1 > atlasWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + 1;
        shelf = std::max(shelf, glyph.rows);
    }
    int height = 1;
    while (height < y + shelf + 1) height *= 2;
    return height;
}

// Texture rows go bottom first, so the glyph's top row lands at the top of
// its place.
void uploadAtlas(const std::vector<GlyphImage>& glyphs, int width, int height) {
    std::vector<GLubyte> texels(size_t(width) * size_t(height), 0);
    for (const GlyphImage& glyph : glyphs)
        for (int r = 0; r < glyph.rows; ++r)
            memcpy(&texels[size_t(glyph.atlasY + glyph.rows - 1 - r) * size_t(width) + size_t(glyph.atlasX)],
                   &glyph.coverage[size_t(r) * size_t(glyph.width)], size_t(glyph.width));
    glGenTextures(1, &g.texture);
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
}

// The quad covers exactly the glyph's pixels: its corners sit on pixel
// edges, and the texture coordinates of a pixel's centre fall in the middle
// of its texel (the atlas sizes are powers of two, so they are exact).
GlyphQuad quadOf(const GlyphImage& glyph, int atlasWidth, int atlasHeight) {
    GlyphQuad q;
    q.advance = glyph.advance;
    if (glyph.width <= 0 || glyph.rows <= 0) return q;
    q.drawn = true;
    q.s0 = float(glyph.atlasX) / float(atlasWidth);
    q.s1 = float(glyph.atlasX + glyph.width) / float(atlasWidth);
    q.t0 = float(glyph.atlasY) / float(atlasHeight);
    q.t1 = float(glyph.atlasY + glyph.rows) / float(atlasHeight);
    q.x0 = float(glyph.left);
    q.x1 = float(glyph.left + glyph.width);
    q.y0 = float(glyph.top - glyph.rows);
    q.y1 = float(glyph.top);
    return q;
}

// The list of one code: its quad, then the pen moves on by the advance (the
// model-view matrix for the next quad, the raster position as a bitmap
// would move it).
void buildGlyphList(GLuint list, const GlyphQuad& q) {
    glNewList(list, GL_COMPILE);
    if (q.drawn) {
        glBegin(GL_QUADS);
        glTexCoord2f(q.s0, q.t0);
        glVertex2f(q.x0, q.y0);
        glTexCoord2f(q.s1, q.t0);
        glVertex2f(q.x1, q.y0);
        glTexCoord2f(q.s1, q.t1);
        glVertex2f(q.x1, q.y1);
        glTexCoord2f(q.s0, q.t1);
        glVertex2f(q.x0, q.y1);
        glEnd();
    }
    if (q.advance != 0) {
        glTranslatef(q.advance, 0, 0);
        glBitmap(0, 0, 0, 0, q.advance, 0, &kNoBits);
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
    std::vector<GlyphImage> glyphs(255);
    for (int code = 0; code < 255; ++code) glyphs[size_t(code)] = renderGlyph(face, codePointOf(code));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    const int atlasWidth = 256;
    const int atlasHeight = packGlyphs(glyphs, atlasWidth);
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    uploadAtlas(glyphs, atlasWidth, atlasHeight);
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, GLuint(binding));
    for (int code = 0; code < 255; ++code) {
        g.quads[code] = quadOf(glyphs[size_t(code)], atlasWidth, atlasHeight);
        buildGlyphList(g.listBase + GLuint(code), g.quads[code]);
    }
    g.haveGlyphs = true;
}

// State for the glyph quads: the font texture alone, replacing nothing of the
// colour, alpha-tested, filled, unlit and unculled, in a projection of window
// pixels (the quads carry their window positions). Everything changed here is
// restored by endGlyphs.
// The texture binding and environment mode are saved by hand: pushing the
// whole texture group copies every unit's texture state, which costs Mesa
// more than drawing the text.
struct SavedTextureState {
    GLint binding = 0;
    GLint envMode = GL_MODULATE;
};

SavedTextureState beginGlyphs() {
    const PlayerWindow& window = playerWindow();
    SavedTextureState saved;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved.binding);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &saved.envMode);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT |
                 GL_LIST_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glViewport(0, 0, window.width, window.height);
    setMatrixMode(GL_TEXTURE);
    pushMatrix();
    loadIdentity();
    setMatrixMode(GL_PROJECTION);
    pushMatrix();
    loadIdentity();
    glOrtho(0, window.width, 0, window.height, -1, 1);
    setMatrixMode(GL_MODELVIEW);
    pushMatrix();
    loadIdentity();
    return saved;
}

void endGlyphs(const SavedTextureState& saved) {
    setMatrixMode(GL_MODELVIEW);
    popMatrix();
    setMatrixMode(GL_PROJECTION);
    popMatrix();
    setMatrixMode(GL_TEXTURE);
    popMatrix();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, GLuint(saved.binding));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, saved.envMode);
}
// Adds a text's quads, pen starting at window pixel (x, y), to the pending
// draw. Returns the pen's advance over the text.
float appendText(const unsigned char* text, size_t length, float x, float y) {
    float pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const GlyphQuad& q = g.quads[text[i]];
        if (q.drawn) {
            const float x0 = x + pen + q.x0, x1 = x + pen + q.x1;
            const float y0 = y + q.y0, y1 = y + q.y1;
            g.vertices.insert(g.vertices.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
            g.texCoords.insert(g.texCoords.end(), {q.s0, q.t0, q.s1, q.t0, q.s1, q.t1, q.s0, q.t1});
        }
        pen += q.advance;
    }
    return pen;
}

// Every pending quad in one draw, from the same quads as the lists: on
// Mesa's software rasteriser every draw replayed from a display list costs a
// fraction of a millisecond, so a statistics frame drawn list by list took
// tens of milliseconds, and each further draw with its state changes still
// costs more than its pixels.
void drawPending() {
    if (g.vertices.empty()) return;
    // The quads set texture coordinates; the current ones are put back so
    // that nothing drawn later sees them.
    GLfloat textureCoords[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, textureCoords);
    SavedTextureState saved = beginGlyphs();
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, g.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, g.texCoords.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(g.vertices.size() / 2));
    glPopClientAttrib();
    endGlyphs(saved);
    glTexCoord4fv(textureCoords);
    g.vertices.clear();
    g.texCoords.clear();
}

// The raster position where a text's lists would leave it: set at the text's
// origin through a 0 x 0 viewport, then moved on by its advance.
void placeRasterAfter(int x, int y, float advance) {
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
    if (advance != 0) glBitmap(0, 0, 0, 0, advance, 0, &kNoBits);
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
    if (g.texture) glDeleteTextures(1, &g.texture);
    g = OverlayFont();
    return 0;
}

void overlayText(int x, int y, const char* text) {
    if (!text) return;
    // Texts are at most 191 bytes, like the formatted lines.
    size_t length = strnlen(text, kOverlayTextSize - 1);
    record(x, y, text, length);
    float advance = 0;
    if (g.listBase) {
        int windowHeight = playerWindow().height;
        advance = appendText(reinterpret_cast<const unsigned char*>(text), length, float(x - 1),
                             float(windowHeight - y - 16 - 1));
    }
    if (g.batching) {
        g.lastX = x;
        g.lastY = y;
        g.lastAdvance = advance;
        g.haveLast = true;
        return;
    }
    drawPending();
    placeRasterAfter(x, y, advance);
}

void overlayBeginBatch() {
    g.batching = true;
    g.haveLast = false;
}

void overlayEndBatch() {
    if (!g.batching) return;
    g.batching = false;
    drawPending();
    if (g.haveLast) placeRasterAfter(g.lastX, g.lastY, g.lastAdvance);
    g.haveLast = false;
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
