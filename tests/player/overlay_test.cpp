// The overlay font on real OpenGL: where lines start, what code 255 draws,
// the state left behind, the length limit, and that the textured glyphs set
// exactly the pixels of the font's 1-bit bitmaps drawn with glBitmap.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "player_fixture.h"

namespace {

// Each test starts from a frame cleared to black, with a colour whose 0.9 blue gives 229.5, read
// back as the 230 of kOverlayColour.
class OverlayTest : public PlayerGlTest {
  protected:
    void SetUp() override {
        PlayerGlTest::SetUp();
        ASSERT_TRUE(overlayHasGlyphs()) << "DejaVu Sans Bold (fonts-dejavu-core) is needed";
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1.0f, 1.0f, 0.9f, 1.0f);
    }
    static void rasterPosition(float* x, float* y) {
        float position[4];
        // The raster position is in window coordinates, so after a print it is where the next
        // glyph would start.
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        *x = position[0];
        *y = position[1];
    }
    // Lowest and leftmost lit pixel of the frame.
    static void litBounds(int* lowestRow, int* leftmostColumn, int* count) {
        std::vector<uint8_t> rgb = offscreenReadRgb();
        *lowestRow = kHeight;
        *leftmostColumn = kWidth;
        *count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (pixelAt(rgb, kWidth, x, y) == kBlack) continue;
                ++*count;
                if (y < *lowestRow) *lowestRow = y;
                if (x < *leftmostColumn) *leftmostColumn = x;
            }
    }
};

TEST_F(OverlayTest, LineStartsAtColumnSevenAndSixteenRowsApart) {
    struct Case {
        int line;
        int row;
    };
    const Case cases[] = {{0, 15}, {1, 31}, {5, 95}, {28, 463}};
    for (const Case& c : cases) {
        // The empty text moves nothing, so the raster position is the line's start; an x argument
        // of 8 starts it at column 7.
        overlayPrint(8, c.line, "%s", "");
        float x = 0, y = 0;
        rasterPosition(&x, &y);
        EXPECT_EQ(x, 7.0f) << "line " << c.line;
        EXPECT_EQ(y, float(c.row)) << "line " << c.line;
    }
}

TEST_F(OverlayTest, GlyphsSitOnTheBaselineInTheCurrentColour) {
    overlayPrint(8, 0, "iiii");  // no descender: the lowest lit row is the baseline
    glFinish();
    int lowest = 0, leftmost = 0, count = 0;
    litBounds(&lowest, &leftmost, &count);
    EXPECT_GT(count, 20);
    EXPECT_EQ(lowest, 15);
    // Columns 7 to 9 leave room for the first glyph's left bearing.
    EXPECT_GE(leftmost, 7);
    EXPECT_LE(leftmost, 9);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    int inColour = 0;
    // Columns 7 to 39 of the baseline row cover the four glyphs; one pixel exactly in the overlay
    // colour shows the current colour is used.
    for (int x = 7; x < 40; ++x) inColour += pixelAt(rgb, kWidth, x, 15) == kOverlayColour;
    EXPECT_GT(inColour, 0);
}

TEST_F(OverlayTest, CodeTwoFiftyFiveDrawsNothing) {
    overlayPrint(8, 0, "\xff\xff\xff");
    glFinish();
    float x = 0, y = 0;
    rasterPosition(&x, &y);
    // Code 255 neither lights pixels nor moves the raster position.
    EXPECT_EQ(x, 7.0f);
    int lowest = 0, leftmost = 0, count = 0;
    litBounds(&lowest, &leftmost, &count);
    EXPECT_EQ(count, 0);

    overlayPrint(8, 0, "\xfe");  // thorn, the last drawn code
    glFinish();
    rasterPosition(&x, &y);
    EXPECT_GT(x, 7.0f);
    litBounds(&lowest, &leftmost, &count);
    EXPECT_GT(count, 0);
}

TEST_F(OverlayTest, ViewportMatricesAndMatrixModeAreKept) {
    glViewport(10, 20, 300, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, -3);
    glRotatef(30, 0, 1, 0);
    // The texture matrix mode is left current, so an overlay that ends in projection or modelview
    // mode fails the mode check.
    glMatrixMode(GL_TEXTURE);
    GLint viewportBefore[4], modeBefore = 0;
    GLfloat projectionBefore[16], modelviewBefore[16];
    glGetIntegerv(GL_VIEWPORT, viewportBefore);
    glGetIntegerv(GL_MATRIX_MODE, &modeBefore);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);

    // "%%" prints a single percent sign; the formatted text is not empty, so the glyph path runs
    // before the state is read back.
    overlayPrint(8, 3, "Frame %d/%d (%d %%)", 50, 110, 50);

    GLint viewportAfter[4], modeAfter = 0;
    GLfloat projectionAfter[16], modelviewAfter[16];
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewAfter);
    // memcmp compares the values bit for bit, so any rounding left by a push and pop shows.
    EXPECT_EQ(memcmp(viewportBefore, viewportAfter, sizeof viewportBefore), 0);
    EXPECT_EQ(modeAfter, modeBefore);
    EXPECT_EQ(memcmp(projectionBefore, projectionAfter, sizeof projectionBefore), 0);
    EXPECT_EQ(memcmp(modelviewBefore, modelviewAfter, sizeof modelviewBefore), 0);
    // Drawn at its window pixel although the viewport was elsewhere.
    float x = 0, y = 0;
    glRasterPos4f(0, 0, 0, 1);  // reading back needs a valid position: set one, then print again
    overlayPrint(8, 3, "%s", "");
    rasterPosition(&x, &y);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 63.0f);
    // None of the overlay calls raised an OpenGL error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The statistics lines are gathered and drawn in one go: the frame and the
// raster position left behind must be those of drawing them one by one.
TEST_F(OverlayTest, BatchDrawsWhatSeparateTextsDraw) {
    auto draw = [](bool batched) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (batched) overlayBeginBatch();
        overlayPrint(8, 0, "Keys: <L>ines mode, <S>napshot, <T>ext");
        overlayPrint(30, 2, "Frame %d/%d (%d %%)", 12, 250, 4);
        // \xe9 and \xfe are Latin-1 codes, drawn through the same path as ASCII.
        overlayText(100, 200, "gjpqy \xe9\xfe");
        if (batched) {
            // Nothing is drawn until the batch ends.
            glFinish();
            int lowest = 0, leftmost = 0, count = 0;
            litBounds(&lowest, &leftmost, &count);
            EXPECT_EQ(count, 0);
            overlayEndBatch();
        }
        glFinish();
    };
    draw(false);
    std::vector<uint8_t> separate = offscreenReadRgb();
    float separateX = 0, separateY = 0;
    rasterPosition(&separateX, &separateY);
    // Resetting the raster position stops the batched pass from inheriting the separate pass's end
    // position.
    glRasterPos4f(0, 0, 0, 1);
    draw(true);
    std::vector<uint8_t> batched = offscreenReadRgb();
    float batchedX = 0, batchedY = 0;
    rasterPosition(&batchedX, &batchedY);
    // Vector equality compares every byte of the two frames.
    EXPECT_TRUE(separate == batched);
    EXPECT_EQ(batchedX, separateX);
    EXPECT_EQ(batchedY, separateY);
    // The last text, started at x 100, sets the final position, so an end past 99 shows the texts
    // were drawn in call order.
    EXPECT_GT(separateX, 99.0f);
    // After the batch, texts draw at once again.
    glClear(GL_COLOR_BUFFER_BIT);
    overlayPrint(8, 0, "iiii");
    glFinish();
    int lowest = 0, leftmost = 0, count = 0;
    litBounds(&lowest, &leftmost, &count);
    EXPECT_GT(count, 20);
}

TEST_F(OverlayTest, LongTextsStopAfterOneHundredNinetyOneCharacters) {
    overlayText(8, kHeight - 32, ".");
    float x1 = 0, y = 0;
    rasterPosition(&x1, &y);
    // The advance of one dot is measured, not assumed: the text starts at column 7.
    const float advance = x1 - 7.0f;
    ASSERT_GT(advance, 0.0f);
    const std::string dots(400, '.');
    struct Case {
        const char* name;
        bool formatted;
    };
    for (const Case& c : {Case{"overlayPrint", true}, Case{"overlayText", false}}) {
        if (c.formatted)
            overlayPrint(8, 0, "%s", dots.c_str());
        else
            overlayText(8, kHeight - 32, dots.c_str());
        float x = 0;
        rasterPosition(&x, &y);
        // 400 dots stop after 191 characters; with an advance of 5 the end would be 7 + 955 = 962.
        EXPECT_FLOAT_EQ(x, 7.0f + 191.0f * advance) << c.name;
    }
}

TEST_F(OverlayTest, MissingTextDrawsNothing) {
    // A null text, formatted or plain, draws nothing and does not fail.
    overlayText(8, 8, nullptr);
    overlayPrint(8, 0, nullptr);
    glFinish();
    int lowest = 0, leftmost = 0, count = 0;
    litBounds(&lowest, &leftmost, &count);
    EXPECT_EQ(count, 0);
}

// The reference: FreeType's 1-bit glyphs of the same font drawn with
// glBitmap from the same raster position, one code after the other.
class BitmapReference {
  public:
    // Fontconfig picks a file for DejaVu Sans bold, and FreeType opens it at 16 pixels; ok_ is
    // true only when every step succeeded.
    BitmapReference() {
        FcInit();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file_ = reinterpret_cast<const char*>(path);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        FcFini();
        ok_ = !file_.empty() && FT_Init_FreeType(&library_) == 0 &&
              FT_New_Face(library_, file_.c_str(), 0, &face_) == 0 && FT_Set_Pixel_Sizes(face_, 0, 16) == 0;
    }
    // Only what was created is freed; members still null are skipped.
    ~BitmapReference() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool ok() const { return ok_; }
    // Latin-1 codes only (the test text avoids 0x80..0x9F).
    void draw(const std::string& text) {
        // Rows are packed at (width + 7) / 8 bytes, not padded to 4, so the unpack alignment must
        // be 1.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (unsigned char c : text) {
            // Control codes, 0x7F and 0xFF get index 0 and are skipped, drawing and advancing
            // nothing, as code 255 does in the overlay.
            FT_UInt index = c >= 0x20 && c != 0x7F && c != 0xFF ? FT_Get_Char_Index(face_, c) : 0;
            if (!index || FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
            const FT_GlyphSlot slot = face_->glyph;
            int width = int(slot->bitmap.width), rows = int(slot->bitmap.rows);
            // A glyph 10 pixels wide needs 2 bytes per row.
            int rowBytes = (width + 7) / 8;
            // At least one row is allocated, so bits.data() is valid for a glyph with no rows,
            // such as a space.
            std::vector<GLubyte> bits(size_t(rowBytes) * size_t(rows > 0 ? rows : 1));
            // FreeType gives rows top first, each pitch bytes apart; glBitmap wants bottom first,
            // so row r goes to rows - 1 - r.
            for (int r = 0; r < rows; ++r)
                memcpy(&bits[size_t(rows - 1 - r) * size_t(rowBytes)],
                       slot->bitmap.buffer + ptrdiff_t(r) * slot->bitmap.pitch, size_t(rowBytes));
            // The origin -bitmap_left, rows - bitmap_top puts the glyph's top bitmap_top pixels
            // above the baseline; the advance is in 1/64 pixel, so 640 moves 10 pixels.
            glBitmap(width, rows, float(-slot->bitmap_left), float(rows - slot->bitmap_top),
                     float(slot->advance.x) / 64.0f, 0, bits.data());
        }
    }

  private:
    std::string file_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

TEST_F(OverlayTest, GlyphsSetExactlyTheBitmapPixels) {
    BitmapReference reference;
    ASSERT_TRUE(reference.ok());
    std::vector<std::string> lines;
    // Lines of 48 codes start at 0x20, 0x50, 0x80, 0xB0 and 0xE0; 0x7F to 0x9F are left out, so
    // the 0x80 line keeps only 0xA0 to 0xAF.
    for (int first = 0x20; first < 0x100; first += 48) {
        std::string line;
        for (int c = first; c < first + 48 && c < 0x100; ++c)
            if (c < 0x7F || c >= 0xA0) line += char(c);
        lines.push_back(line);
    }
    lines.push_back("Frame 50/110 (45 %) - 1005362 triangles in 4 objects");
    // State the frame may leave behind: lines mode, texturing, a viewport
    // and matrices of the scene pass.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_TEXTURE_2D);
    glViewport(10, 20, 300, 200);
    std::vector<float> endOfLine(lines.size(), 0.0f);
    std::vector<uint8_t> textured;
    for (int pass = 0; pass < 2; ++pass) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Each text is three lines below the last, so lines do not overlap, and x 8 + i moves
            // each start one column further.
            const int line = int(i) * 3;
            if (pass == 0) {
                overlayPrint(8 + int(i), line, "%s", lines[i].c_str());
                float y = 0;
                rasterPosition(&endOfLine[i], &y);
                continue;
            }
            // The bitmaps start where overlayText sets the raster position.
            overlayText(8 + int(i), kHeight - 16 * (line + 2), "");
            reference.draw(lines[i]);
            float x = 0, y = 0;
            rasterPosition(&x, &y);
            // Equal end positions show each glyph advanced as far as FreeType's advance.
            EXPECT_EQ(x, endOfLine[i]) << "line " << i;
        }
        glFinish();
        std::vector<uint8_t> rgb = offscreenReadRgb();
        if (pass == 0) {
            textured = rgb;
            int lit = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) lit += pixelAt(rgb, kWidth, x, y) != kBlack;
            // More than 3000 lit pixels keeps an empty frame from matching an empty reference.
            EXPECT_GT(lit, 3000);
            continue;
        }
        int differing = 0;
        for (size_t k = 0; k < rgb.size(); ++k) differing += rgb[k] != textured[k];
        EXPECT_EQ(differing, 0) << "bytes differing from the glBitmap reference";
    }
    // Fill mode and texturing are set back after both passes.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace
