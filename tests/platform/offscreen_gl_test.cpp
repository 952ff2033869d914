// The offscreen context clears and reads back real pixels, bottom row first.
#include "platform/offscreen_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

TEST(OffscreenGl, ClearsToTheAskedColour) {
    ASSERT_TRUE(offscreenCreate(64, 48));
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[rgb.size() - 3], 255);
    offscreenDestroy();
}
