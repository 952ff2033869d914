// EGL's config list sorts deeper colour first, so several configs are asked
// for and the first with 8-bit channels and a depth buffer is taken.
#include "platform/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstddef>

#include "platform/gl_vertex_data.h"

namespace {
// The handles of the one surfaceless context. Each one is its EGL_NO_* value when it is not held.
struct OffscreenState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
};
OffscreenState g;

// Opens Mesa's surfaceless platform, so no window system is needed. Without the EXT entry point,
// no display is opened.
EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

bool pickConfig(EGLDisplay display, EGLConfig* out) {
    // Asks for pbuffer-capable desktop OpenGL configs with at least 8 bits for each of red, green
    // and blue and at least 24 depth bits.
    const EGLint attribs[] = {EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_DEPTH_SIZE,
                              24,
                              EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, 64, &count)) return false;
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        // Only exactly 8 bits per channel is taken, so readback as 8-bit RGB matches what was
        // rendered.
        if (red == 8 && green == 8 && blue == 8) {
            *out = configs[i];
            return true;
        }
    }
    return false;
}

void* lookUpFunction(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

}  // namespace

bool offscreenCreate(int width, int height) {
    // A second create first tears down the existing context.
    if (g.context != EGL_NO_CONTEXT) offscreenDestroy();
    g.display = openDisplay();
    if (g.display == EGL_NO_DISPLAY || !eglInitialize(g.display, nullptr, nullptr)) return false;
    EGLConfig config;
    if (!eglBindAPI(EGL_OPENGL_API) || !pickConfig(g.display, &config)) {
        // offscreenDestroy checks each handle, so it can clean up whatever part was made before
        // the failure.
        offscreenDestroy();
        return false;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    g.surface = eglCreatePbufferSurface(g.display, config, surfaceAttribs);
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    g.context = eglCreateContext(g.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (g.surface == EGL_NO_SURFACE || g.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(g.display, g.surface, g.surface, g.context)) {
        offscreenDestroy();
        return false;
    }
    g.width = width;
    g.height = height;
    // Done only after the context is current, so the next buffer or shader query reads this
    // context's strings and its calls.
    vertexDataContextChanged(lookUpFunction);
    glViewport(0, 0, width, height);
    return true;
}

void offscreenDestroy() {
    if (g.display == EGL_NO_DISPLAY) return;
    // The context is released from the thread before it is destroyed.
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // A null lookup keeps buffer and shader code from making calls until a new context is created.
    vertexDataContextChanged(nullptr);
    if (g.context != EGL_NO_CONTEXT) eglDestroyContext(g.display, g.context);
    if (g.surface != EGL_NO_SURFACE) eglDestroySurface(g.display, g.surface);
    eglTerminate(g.display);
    g = OffscreenState();
}

bool offscreenActive() { return g.context != EGL_NO_CONTEXT; }

std::vector<uint8_t> offscreenReadRgb() {
    // A zero width or height gives an empty vector and no read.
    std::vector<uint8_t> rgb(size_t(g.width) * size_t(g.height) * 3);
    if (rgb.empty()) return rgb;
    // A pack alignment of 1 keeps rows tightly packed. For example, a width of 3 gives 9-byte rows
    // instead of rows padded to 12. The rows come out bottom row first, as glReadPixels returns
    // them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g.width, g.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}
