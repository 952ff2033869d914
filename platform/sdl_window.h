// The SDL2 side of the player window: a compatibility-profile OpenGL context,
// key events as Windows virtual-key codes, and full-screen at the player's size.
// When the drawable has another size (the mode switch was refused, as under
// Xvfb), frames are drawn into a player-sized framebuffer object and scaled onto
// it with the aspect ratio kept: viewport, overlay rows and snapshots stay put.
#pragma once

enum PlatformEventType : int { kPlatformEventNone = 0, kPlatformEventQuit = 1, kPlatformEventKey = 2 };

struct PlatformEvent {
    int type;
    int key;  // virtual-key code for kPlatformEventKey
};

// Creates the window hidden, with its context current and the picture target
// bound. Returns 0, or -1 with the reason in sdlWindowError().
int sdlWindowOpen(const char* title, int width, int height, bool fullScreen);
const char* sdlWindowError();
// The SDL_Window while one exists, else nullptr.
void* sdlWindowHandle();
// The X11 window behind it, or 0 (no window, or another video driver).
unsigned long sdlWindowX11Id();
// True when SDL found no display at all (as opposed to a display that refused
// a window or a context).
bool sdlWindowNoDisplay();
// Switches to full-screen (display mode of the player's size when the desktop
// allows it) and hides the cursor, then shows the window.
void sdlWindowShow();
// Switches a shown window to full-screen (as sdlWindowShow does) or back to a
// window of the player's size with the cursor shown.
void sdlWindowSetFullScreen(bool fullScreen);
// Takes one waiting event; false when none waits. Events of no interest come
// back as kPlatformEventNone.
bool sdlWindowPoll(PlatformEvent* event);
// Binds the target of the next frame: the window itself, or the player-sized
// framebuffer object when the drawable has another size.
void sdlWindowBeginFrame();
// Puts the frame on screen (scaling it when needed) and swaps buffers.
void sdlWindowPresent();
// Leaves full-screen, shows the cursor and hides the window.
void sdlWindowHide();
// Destroys the framebuffer object, the context and the window.
void sdlWindowClose();
// Size of the drawable as SDL reports it (0 x 0 without a window).
void sdlWindowDrawableSize(int* width, int* height);
// True while frames are drawn into the player-sized framebuffer object.
bool sdlWindowScaling();

// The virtual-key code of an SDL key, 0 for keys the player has no code for.
int virtualKeyFromSdl(int sdlKeycode);

// Where the player-sized picture lands in a drawable: the largest rectangle of
// the picture's aspect ratio, centred.
struct ScaledRect {
    int x, y, width, height;
};
ScaledRect fitPicture(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight);
