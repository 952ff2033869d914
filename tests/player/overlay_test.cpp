// The overlay font on real OpenGL: where lines start, what code 255 draws,
// the state left behind and the length limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player_fixture.h"

namespace {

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
    EXPECT_GE(leftmost, 7);
    EXPECT_LE(leftmost, 9);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    int inColour = 0;
    for (int x = 7; x < 40; ++x) inColour += pixelAt(rgb, kWidth, x, 15) == kOverlayColour;
    EXPECT_GT(inColour, 0);
}

TEST_F(OverlayTest, CodeTwoFiftyFiveDrawsNothing) {
    overlayPrint(8, 0, "\xff\xff\xff");
    glFinish();
    float x = 0, y = 0;
    rasterPosition(&x, &y);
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
    glMatrixMode(GL_TEXTURE);
    GLint viewportBefore[4], modeBefore = 0;
    GLfloat projectionBefore[16], modelviewBefore[16];
    glGetIntegerv(GL_VIEWPORT, viewportBefore);
    glGetIntegerv(GL_MATRIX_MODE, &modeBefore);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);

    overlayPrint(8, 3, "Frame %d/%d (%d %%)", 50, 110, 50);

    GLint viewportAfter[4], modeAfter = 0;
    GLfloat projectionAfter[16], modelviewAfter[16];
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewAfter);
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
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OverlayTest, LongTextsStopAfterOneHundredNinetyOneCharacters) {
    overlayText(8, kHeight - 32, ".");
    float x1 = 0, y = 0;
    rasterPosition(&x1, &y);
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
        EXPECT_FLOAT_EQ(x, 7.0f + 191.0f * advance) << c.name;
    }
}

TEST_F(OverlayTest, MissingTextDrawsNothing) {
    overlayText(8, 8, nullptr);
    overlayPrint(8, 0, nullptr);
    glFinish();
    int lowest = 0, leftmost = 0, count = 0;
    litBounds(&lowest, &leftmost, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
