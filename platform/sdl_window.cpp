// SDL2 window, context and events for the live player. The framebuffer-object
// functions are looked up at run time (they are not OpenGL 1.1); without them
// the picture is drawn straight into the window at its lower-left corner.
#include "platform/sdl_window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/status.h"
#include "platform/gl_vertex_data.h"

namespace {
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

struct SdlWindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool videoStarted = false;
    bool noDisplay = false;
    bool fullScreen = false;
    bool cursorHidden = false;
    int width = 0;
    int height = 0;
    std::string error;
    FramebufferCalls fb;
    bool fbLoaded = false;
    bool fbFailed = false;  // creation failed once: draw straight to the window
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    bool scaling = false;
};
SdlWindowState g;

template <class T>
void lookUp(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

bool loadFramebufferCalls() {
    if (g.fbLoaded) return g.fb.blitFramebuffer != nullptr;
    g.fbLoaded = true;
    FramebufferCalls& f = g.fb;
    lookUp(&f.genFramebuffers, "glGenFramebuffers");
    lookUp(&f.deleteFramebuffers, "glDeleteFramebuffers");
    lookUp(&f.bindFramebuffer, "glBindFramebuffer");
    lookUp(&f.genRenderbuffers, "glGenRenderbuffers");
    lookUp(&f.deleteRenderbuffers, "glDeleteRenderbuffers");
    lookUp(&f.bindRenderbuffer, "glBindRenderbuffer");
    lookUp(&f.renderbufferStorage, "glRenderbufferStorage");
    lookUp(&f.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    lookUp(&f.checkFramebufferStatus, "glCheckFramebufferStatus");
    lookUp(&f.blitFramebuffer, "glBlitFramebuffer");
    bool all = f.genFramebuffers && f.deleteFramebuffers && f.bindFramebuffer && f.genRenderbuffers &&
               f.deleteRenderbuffers && f.bindRenderbuffer && f.renderbufferStorage &&
               f.framebufferRenderbuffer && f.checkFramebufferStatus && f.blitFramebuffer;
    if (!all) f.blitFramebuffer = nullptr;
    return all;
}

void destroyFramebuffer() {
    if (!g.fbLoaded || !g.fb.bindFramebuffer) return;
    g.fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (g.framebuffer) g.fb.deleteFramebuffers(1, &g.framebuffer);
    if (g.colorBuffer) g.fb.deleteRenderbuffers(1, &g.colorBuffer);
    if (g.depthBuffer) g.fb.deleteRenderbuffers(1, &g.depthBuffer);
    g.framebuffer = g.colorBuffer = g.depthBuffer = 0;
    g.scaling = false;
}

bool createFramebuffer() {
    if (g.framebuffer) return true;
    if (g.fbFailed || !loadFramebufferCalls()) return false;
    FramebufferCalls& f = g.fb;
    f.genRenderbuffers(1, &g.colorBuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, g.colorBuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, g.width, g.height);
    f.genRenderbuffers(1, &g.depthBuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, g.depthBuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, g.width, g.height);
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.genFramebuffers(1, &g.framebuffer);
    f.bindFramebuffer(GL_FRAMEBUFFER, g.framebuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.colorBuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g.depthBuffer);
    bool complete = f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        destroyFramebuffer();
        g.fbFailed = true;
    }
    return complete;
}

// Without a window manager (Xvfb, a bare X server) SDL's full-screen request
// is a message nobody answers: the X window keeps its first size and place
// while SDL reports the screen's, and the scaled picture would be cut. The
// window is then put over the screen directly, through the X library that SDL
// has already loaded (RTLD_NOLOAD: nothing is loaded that was not there).
void coverScreenWithoutWindowManager() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using SyncCall = int (*)(Display*, Bool);
    using AttributesCall = Status (*)(Display*, Window, XWindowAttributes*);
    using MoveResizeCall = int (*)(Display*, Window, int, int, unsigned, unsigned);
    auto sync = reinterpret_cast<SyncCall>(dlsym(x11, "XSync"));
    auto attributes = reinterpret_cast<AttributesCall>(dlsym(x11, "XGetWindowAttributes"));
    auto moveResize = reinterpret_cast<MoveResizeCall>(dlsym(x11, "XMoveResizeWindow"));
    SDL_Rect bounds;
    Display* display = info.info.x11.display;
    Window window = info.info.x11.window;
    XWindowAttributes current;
    if (sync && attributes && moveResize &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(g.window), &bounds) == 0) {
        sync(display, False);
        if (attributes(display, window, &current) &&
            (current.width != bounds.w || current.height != bounds.h)) {
            moveResize(display, window, bounds.x, bounds.y, unsigned(bounds.w), unsigned(bounds.h));
            sync(display, False);
        }
    }
    dlclose(x11);
#endif
}

struct KeyMapping {
    SDL_Keycode sdl;
    int virtualKey;
};

// Windows virtual-key codes of the keys that have no simple rule (letters,
// digits and function keys are ranges, handled before this table).
const KeyMapping kKeyTable[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},          {SDLK_RETURN, 0x0D},      {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},       {SDLK_LCTRL, 0x11},       {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12},         {SDLK_RALT, 0x12},         {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},         {SDLK_LEFT, 0x25},        {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},         {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_LGUI, 0x5B},         {SDLK_RGUI, 0x5C},        {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_MULTIPLY, 0x6A},  {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},    {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F},    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},        {SDLK_MINUS, 0xBD},       {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF},        {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};
}  // namespace

int virtualKeyFromSdl(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    if (key == SDLK_KP_0) return 0x60;
    for (const KeyMapping& entry : kKeyTable)
        if (entry.sdl == key) return entry.virtualKey;
    return 0;
}

ScaledRect fitPicture(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0)
        return {0, 0, 0, 0};
    // Compare the two aspect ratios in 64-bit integers: the wider side decides.
    long long byWidth = (long long)drawableWidth * pictureHeight;
    long long byHeight = (long long)drawableHeight * pictureWidth;
    ScaledRect r;
    if (byWidth >= byHeight) {  // drawable is wider: bars left and right
        r.height = drawableHeight;
        r.width = int(byHeight / pictureHeight);
    } else {
        r.width = drawableWidth;
        r.height = int(byWidth / pictureWidth);
    }
    r.x = (drawableWidth - r.width) / 2;
    r.y = (drawableHeight - r.height) / 2;
    return r;
}

int sdlWindowOpen(const char* title, int width, int height, bool fullScreen) {
    g = SdlWindowState();
    g.width = width;
    g.height = height;
    g.fullScreen = fullScreen;
    // Without X11 or Wayland the only screen left is the console: asking SDL
    // for it alone keeps the Wayland client library from printing its own
    // complaint before ours.
    const char* chosen = getenv("SDL_VIDEODRIVER");
    bool anyChosen = chosen && *chosen;
    bool consoleOnly = !anyChosen && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY");
    if (consoleOnly) SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g.error = consoleOnly ? "no X11, Wayland or console display" : SDL_GetError();
        g.noDisplay = true;
        return kErrGeneral;
    }
    g.videoStarted = true;
    // SDL falls back on its invisible drivers when it finds no display; they
    // are only taken when asked for by name (the tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
    if ((invisible && !anyChosen) || SDL_GetNumVideoDisplays() < 1) {
        g.error = "no display found";
        g.noDisplay = true;
        sdlWindowClose();
        return kErrGeneral;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    g.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g.window) {
        g.error = SDL_GetError();
        sdlWindowClose();
        return kErrGeneral;
    }
    g.context = SDL_GL_CreateContext(g.window);
    if (!g.context || SDL_GL_MakeCurrent(g.window, g.context) != 0) {
        g.error = SDL_GetError();
        sdlWindowClose();
        return kErrGeneral;
    }
    vertexDataContextChanged(SDL_GL_GetProcAddress);
    sdlWindowBeginFrame();
    return 0;
}

const char* sdlWindowError() { return g.error.c_str(); }
void* sdlWindowHandle() { return g.window; }

unsigned long sdlWindowX11Id() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (g.window && SDL_GetWindowWMInfo(g.window, &info) && info.subsystem == SDL_SYSWM_X11)
        return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}
bool sdlWindowNoDisplay() { return g.noDisplay; }

namespace {
// The display's mode of exactly width x height with the desktop's colour
// depth and refresh rate where it has one, any of that size otherwise.
bool displayOffers(int display, int width, int height, SDL_DisplayMode* found) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
    bool any = false;
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w != width || mode.h != height) continue;
        bool same = mode.format == desktop.format && mode.refresh_rate == desktop.refresh_rate;
        if (!any || same) *found = mode;
        any = true;
        if (same) break;
    }
    return any;
}
}  // namespace

namespace {
void enterFullScreen() {
    // Only a mode the display lists at exactly the player's size is used:
    // asked for any other size, SDL would pick the nearest larger mode and
    // switch the screen for nothing. The desktop's own mode then stays
    // and sdlWindowBeginFrame scales the picture onto it.
    int display = SDL_GetWindowDisplayIndex(g.window);
    SDL_DisplayMode mode;
    bool offered = displayOffers(display, g.width, g.height, &mode);
    if (offered) SDL_SetWindowDisplayMode(g.window, &mode);
    // Refused switches are not errors: the drawable then keeps the screen's
    // size and sdlWindowBeginFrame scales the picture onto it.
    SDL_SetWindowFullscreen(g.window, offered ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowWindow(g.window);
    coverScreenWithoutWindowManager();
    SDL_ShowCursor(SDL_DISABLE);
    g.cursorHidden = true;
}

// Back to a window of the player's size. Without a window manager the X
// window keeps the screen's size that was forced on it; it is sized again.
void leaveFullScreen() {
    SDL_SetWindowFullscreen(g.window, 0);
    SDL_SetWindowSize(g.window, g.width, g.height);
    SDL_SetWindowPosition(g.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (g.cursorHidden) SDL_ShowCursor(SDL_ENABLE);
    g.cursorHidden = false;
}
}  // namespace

void sdlWindowSetFullScreen(bool fullScreen) {
    if (!g.window || fullScreen == g.fullScreen) return;
    g.fullScreen = fullScreen;
    if (fullScreen)
        enterFullScreen();
    else
        leaveFullScreen();
}

void sdlWindowShow() {
    if (!g.window) return;
    if (g.fullScreen) {
        enterFullScreen();
        return;
    }
    SDL_ShowWindow(g.window);
}

bool sdlWindowPoll(PlatformEvent* event) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    event->type = kPlatformEventNone;
    event->key = 0;
    if (e.type == SDL_QUIT) {
        event->type = kPlatformEventQuit;
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        event->type = kPlatformEventQuit;
    } else if (e.type == SDL_KEYDOWN) {
        int key = virtualKeyFromSdl(e.key.keysym.sym);
        if (key == 0x1B) {
            event->type = kPlatformEventQuit;
        } else if (key != 0) {
            event->type = kPlatformEventKey;
            event->key = key;
        }
    }
    return true;
}

void sdlWindowDrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (g.window) SDL_GL_GetDrawableSize(g.window, width, height);
}

bool sdlWindowScaling() { return g.scaling; }

void sdlWindowBeginFrame() {
    if (!g.window) return;
    int w = 0, h = 0;
    sdlWindowDrawableSize(&w, &h);
    bool wantScaling = (w != g.width || h != g.height) && createFramebuffer();
    if (wantScaling == g.scaling) return;
    g.scaling = wantScaling;
    g.fb.bindFramebuffer(GL_FRAMEBUFFER, wantScaling ? g.framebuffer : 0);
}

void sdlWindowPresent() {
    if (!g.window) return;
    if (g.scaling) {
        int w = 0, h = 0;
        sdlWindowDrawableSize(&w, &h);
        ScaledRect r = fitPicture(g.width, g.height, w, h);
        // The blit and the clear of the bars obey the scissor test, the colour
        // mask and the clear colour: the frame's own state is put back after.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g.fb.bindFramebuffer(GL_READ_FRAMEBUFFER, g.framebuffer);
        g.fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        g.fb.blitFramebuffer(0, 0, g.width, g.height, r.x, r.y, r.x + r.width, r.y + r.height,
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);

        glPopAttrib();
        SDL_GL_SwapWindow(g.window);
        g.fb.bindFramebuffer(GL_FRAMEBUFFER, g.framebuffer);
        return;
    }
    SDL_GL_SwapWindow(g.window);
}

void sdlWindowHide() {
    if (!g.window) return;
    if (g.fullScreen) SDL_SetWindowFullscreen(g.window, 0);
    if (g.cursorHidden) SDL_ShowCursor(SDL_ENABLE);
    g.cursorHidden = false;
    SDL_HideWindow(g.window);
}

void sdlWindowClose() {
    if (g.context) {
        destroyFramebuffer();
        SDL_GL_MakeCurrent(g.window, nullptr);
        SDL_GL_DeleteContext(g.context);
        vertexDataContextChanged(nullptr);
    }
    if (g.window) SDL_DestroyWindow(g.window);
    if (g.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::string error = g.error;
    bool noDisplay = g.noDisplay;
    g = SdlWindowState();
    g.error = error;
    g.noDisplay = noDisplay;
}
