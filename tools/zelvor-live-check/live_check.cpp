// zelvor-live-check: plays the default show live in an X server (run it under
// xvfb-run) while a second thread, on its own connection, sends the player
// random key presses (the playback keys among them), takes the focus away and
// gives it back, and resizes the window, for --seconds seconds (default 20),
// then presses Escape. The player must neither crash nor hang, and its
// tracked memory must end where it stood at its first frame.
// Exit status 0 when that holds, 1 otherwise, 2 for a usage mistake.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "base/log.h"
#include "data/memory.h"
#include "platform/sdl_window.h"
#include "player/command_line.h"
#include "player/controller.h"
#include "player/launcher.h"
#include "player/window.h"

namespace {
using Clock = std::chrono::steady_clock;

// Every key the player knows but Escape (it quits) and S and F4 (both take
// snapshots: F4 arrives as 0x73, the code of 's').
const KeySym kKeys[] = {
    XK_space,  XK_space,    XK_Left,  XK_Left,    XK_Right,       XK_Right,   XK_Home,      XK_f,
    XK_f,      XK_l,        XK_t,     XK_a,       XK_z,           XK_q,       XK_1,         XK_0,
    XK_F1,     XK_F5,       XK_F12,   XK_Up,      XK_Down,        XK_Return,  XK_Tab,       XK_BackSpace,
    XK_Insert, XK_Delete,   XK_End,   XK_Page_Up, XK_Page_Down,   XK_Shift_L, XK_Control_L, XK_Alt_L,
    XK_KP_6,   XK_KP_Enter, XK_comma, XK_minus,   XK_bracketleft, XK_grave,
};

struct CheckState {
    double seconds = 20;
    std::atomic<unsigned long> window{0};  // the player's X window, once it has drawn
    std::atomic<bool> playing{false};
    std::atomic<bool> driverDone{false};
    Clock::time_point started;
    int frames = 0;
    size_t trackedAtFirst = 0;
    size_t trackedAtLast = 0;
    size_t externalAtFirst = 0;
    size_t externalAtLast = 0;
    int keys = 0, focusChanges = 0, resizes = 0;
    int lastState = -1;
    int stateChanges = 0;  // what the keys did, seen from the frames
    bool driverFailed = false;
};
CheckState g;

void observeFrame(int frame) {
    size_t tracked = trackedByteCount();
    if (frame == 0) {
        g.trackedAtFirst = tracked;
        g.externalAtFirst = trackedExternalByteCount();
        g.started = Clock::now();
        g.window = sdlWindowX11Id();
        g.playing = true;
    }
    g.trackedAtLast = tracked;
    g.externalAtLast = trackedExternalByteCount();
    g.frames = frame + 1;
    int state = (playerPaused() ? 1 : 0) | playerTextHidden() << 1 | playerLinesMode() << 2 |
                playerWindow().fullScreen << 3;
    if (g.lastState >= 0 && state != g.lastState) ++g.stateChanges;
    g.lastState = state;
    // A player that no longer takes keys is stopped from here, and fails.
    double elapsed = std::chrono::duration<double>(Clock::now() - g.started).count();
    if (elapsed > g.seconds + 30) windowRequestQuit();
}

void pressKey(Display* display, KeySym symbol) {
    KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// The driver's own window, which takes the focus away from the player.
Window makeDecoy(Display* display) {
    Window decoy = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(display, decoy);
    XSync(display, False);
    return decoy;
}

void drive() {
    while (!g.playing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Display* display = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "live check: no X display with the XTEST extension\n");
        g.driverFailed = true;
        if (display) XCloseDisplay(display);
        g.driverDone = true;
        return;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a resize of a window in change is no error
    const Window player = g.window;
    const Window decoy = makeDecoy(display);
    std::mt19937 random(20260526u);
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g.seconds));
    while (Clock::now() < end) {
        unsigned roll = random() % 100;
        if (roll < 90) {
            pressKey(display, kKeys[random() % (sizeof kKeys / sizeof kKeys[0])]);
            ++g.keys;
        } else if (roll < 95) {
            bool away = random() % 2 == 0;
            XSetInputFocus(display, away ? decoy : player, RevertToPointerRoot, CurrentTime);
            ++g.focusChanges;
        } else if (player) {
            XResizeWindow(display, player, 200 + random() % 900, 150 + random() % 700);
            ++g.resizes;
        }
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    XSetInputFocus(display, player, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pressKey(display, XK_Escape);
    XDestroyWindow(display, decoy);
    XCloseDisplay(display);
    g.driverDone = true;
}

bool parseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc || strcmp(argv[i], "--seconds") != 0) return false;
        g.seconds = atof(argv[i + 1]);
    }
    return g.seconds > 0 && g.seconds < 3600;
}
}  // namespace

int main(int argc, char** argv) {
    if (!parseArguments(argc, argv)) {
        fprintf(stderr,
                "usage: zelvor-live-check [--seconds S]\n"
                "plays QUENDAR.ZLV live (run it under xvfb-run) with random keys, focus\n"
                "changes and resizes\n");
        return 2;
    }
    logSetEcho(false);
    std::thread driver(drive);
    LaunchOptions options;
    RunHooks hooks;
    hooks.observer = observeFrame;
    int status = launcherRun(options, hooks);
    g.playing = true;  // a player that never drew lets the driver end at once
    driver.join();
    printf("live check: %d frames, %d keys, %d focus changes, %d resizes in %.0f s\n", g.frames, g.keys,
           g.focusChanges, g.resizes, g.seconds);
    printf("live check: %d changes of pause, text, lines mode or full-screen seen\n", g.stateChanges);
    printf("live check: tracked bytes %zu at the first frame, %zu at the last\n", g.trackedAtFirst,
           g.trackedAtLast);
    printf("live check: of them on the graphics side %zu at the first frame, %zu at the last\n", g.externalAtFirst,
           g.externalAtLast);
    bool ok = status == 0 && !g.driverFailed && g.frames > 0 && g.stateChanges > 0 &&
              g.trackedAtLast == g.trackedAtFirst;
    if (status != 0) {
        for (size_t i = 0; i < logLineCount(); ++i) fprintf(stderr, "%s\n", logLine(i));
    }
    printf("live check: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
