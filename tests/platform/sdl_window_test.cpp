// The SDL side of the window: the virtual-key table and where the scaled
// picture lands on a drawable of another size.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Letters map to 'A' to 'Z' and digits to '0' to '9' by offset from SDLK_a and SDLK_0. F1 to F12
// are listed one by one and map to 0x70 upward.
TEST(VirtualKeys, LettersDigitsAndFunctionKeysAreRanges) {
    for (int i = 0; i < 26; ++i) EXPECT_EQ(virtualKeyFromSdl(SDLK_a + i), 'A' + i);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(virtualKeyFromSdl(SDLK_0 + i), '0' + i);
    const SDL_Keycode functionKeys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                        SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(virtualKeyFromSdl(functionKeys[i]), 0x70 + i);
}

// Keys without an entry, here F13, SDLK_UNKNOWN and a media key, map to 0.
TEST(VirtualKeys, OtherKeysFollowTheTable) {
    struct Case {
        SDL_Keycode sdl;
        int virtualKey;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 0x1B},    {SDLK_RETURN, 0x0D},  {SDLK_SPACE, 0x20},    {SDLK_TAB, 0x09},
        {SDLK_BACKSPACE, 0x08}, {SDLK_LEFT, 0x25},    {SDLK_UP, 0x26},       {SDLK_RIGHT, 0x27},
        {SDLK_DOWN, 0x28},      {SDLK_PAGEUP, 0x21},  {SDLK_PAGEDOWN, 0x22}, {SDLK_HOME, 0x24},
        {SDLK_END, 0x23},       {SDLK_INSERT, 0x2D},  {SDLK_DELETE, 0x2E},   {SDLK_LSHIFT, 0x10},
        {SDLK_RCTRL, 0x11},     {SDLK_LALT, 0x12},    {SDLK_KP_0, 0x60},     {SDLK_KP_5, 0x65},
        {SDLK_KP_9, 0x69},      {SDLK_KP_PLUS, 0x6B}, {SDLK_COMMA, 0xBC},    {SDLK_SLASH, 0xBF},
        {SDLK_F13, 0},          {SDLK_UNKNOWN, 0},    {SDLK_AUDIOPLAY, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(virtualKeyFromSdl(c.sdl), c.virtualKey) << SDL_GetKeyName(c.sdl);
}

// The 640x480 picture is scaled by the smaller of width / 640 and height / 480, then centred.
// 1920x1080 scales by 2.25 to 1440x1080 with x = 240. 100x1000 scales to 100x75 with y = (1000 -
// 75) / 2 = 462.5, kept as 462. A zero width gives an empty rectangle.
TEST(FitPicture, KeepsTheAspectRatioCentred) {
    struct Case {
        int drawableWidth, drawableHeight;
        ScaledRect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},        // the player's own size
        {1280, 1024, {0, 32, 1280, 960}},    // Xvfb's default screen: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}},  // a wide screen: bars left and right
        {1280, 960, {0, 0, 1280, 960}},      // twice the size
        {100, 1000, {0, 462, 100, 75}},     {0, 480, {0, 0, 0, 0}},  // nothing to draw on
    };
    for (const Case& c : cases) {
        ScaledRect r = fitPicture(640, 480, c.drawableWidth, c.drawableHeight);
        // The drawable size goes into every message so that a failure names its case.
        EXPECT_EQ(r.x, c.expected.x) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.y, c.expected.y) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.width, c.expected.width) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.height, c.expected.height) << c.drawableWidth << "x" << c.drawableHeight;
    }
}

}  // namespace
