// The main loop and the call order of the four player callbacks: init once
// after the context and the overlay font exist, frame whenever no event waits
// (then glFlush and a swap), key for every key press but Escape, shutdown once
// after the loop while the context still exists. Nothing is called when the
// window or its context cannot be made, and frame never runs after a quit.
#include "player/window.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/status.h"
#include "music/music.h"
#include "music/wav_writer.h"
#include "platform/offscreen_gl.h"
#include "platform/sdl_window.h"
#include "player/encoder.h"
#include "player/frame_writer.h"
#include "player/overlay.h"
#include "player/video_writer.h"

namespace {
struct HeadlessSettings : HeadlessConfig {
    bool enabled = false;
    int frameIndex = 0;
};

// Where a headless run's frames and sound go while it runs.
struct HeadlessOutputs {
    VideoStream video;
    EncoderProcess encoder;
    WavWriter wav;
    std::string soundFile;        // the WAV being written: --audio's, or ffmpeg's own
    bool temporarySound = false;  // made for ffmpeg alone, removed at the end
    bool recording = false;
    uint64_t soundFrames = 0;  // stereo frames written so far
    std::vector<int16_t> samples;
};

struct WindowState {
    PlayerWindow window = {};
    PlayerCallback init = nullptr;
    PlayerCallback frame = nullptr;
    PlayerCallback shutdown = nullptr;
    PlayerKeyCallback key = nullptr;
    int quit = 0;
    TickSource tickSource = nullptr;
    HeadlessSettings headless;
    HeadlessOutputs outputs;
    FrameObserver observer = nullptr;
};

WindowState& state() {
    static WindowState s;
    return s;
}

uint32_t systemTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since boot, cut to 32 bits like the counter the show was
    // made for: every use of it compares times by difference.
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

// Frame i of a headless run is shown at start + i * 1000 / fps, computed whole
// each time so that rounding never accumulates.
uint32_t headlessTicks() {
    const HeadlessSettings& h = state().headless;
    uint64_t ms = uint64_t(h.frameIndex) * 1000u / uint64_t(h.fps);
    return h.clockStart + uint32_t(ms);  // wraps like the real counter
}

void callInit() {
    if (state().init) state().init();
}
void callFrame() {
    if (state().frame) state().frame();
}
void callShutdown() {
    if (state().shutdown) state().shutdown();
}

void startContext() {
    PlayerWindow& w = state().window;
    setViewport(w.width, w.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

void reportNoWindow() {
    if (sdlWindowNoDisplay()) {
        logPrint(
            "No display: cannot open the player window (%.60s). Run it under xvfb-run, or use "
            "--render DIR --frames N.",
            sdlWindowError());
        return;
    }
    logPrint("Cannot create the player window or its OpenGL context (%.100s)", sdlWindowError());
}

int runLive() {
    WindowState& s = state();
    PlayerWindow& w = s.window;
    if (sdlWindowOpen(w.title.c_str(), w.width, w.height, w.fullScreen != 0) != 0) {
        reportNoWindow();
        return kErrGeneral;
    }
    w.handle = sdlWindowHandle();
    if (!viewportHolds(w.width, w.height)) {
        sdlWindowClose();
        w.handle = nullptr;
        return kErrGeneral;
    }
    startContext();
    sdlWindowPresent();
    overlayFontCreate();
    callInit();
    sdlWindowShow();
    s.quit = 0;
    int frame = 0;
    while (!s.quit) {
        PlatformEvent event;
        if (sdlWindowPoll(&event)) {
            if (event.type == kPlatformEventQuit) s.quit = 1;
            if (event.type == kPlatformEventKey && s.key) s.key(event.key);
            continue;
        }
        sdlWindowBeginFrame();
        callFrame();
        glFlush();
        sdlWindowPresent();
        if (s.observer) s.observer(frame++);
    }
    sdlWindowHide();
    overlayFontFree();
    callShutdown();
    sdlWindowClose();
    w.handle = nullptr;
    return 0;
}

// Sound frames due once `frames` video frames are out: frames / fps seconds,
// rounded to the nearest sample, so the total is exact for any rate.
uint64_t soundFramesFor(int frames, int fps) {
    return (uint64_t(frames) * uint64_t(kMusicOutputRate) * 2 + uint64_t(fps)) / (2 * uint64_t(fps));
}

// The sound ffmpeg encodes when the user named no WAV file: a temporary one.
bool makeTemporarySound(HeadlessOutputs& out) {
    const char* folder = getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/zelvor-sound-XXXXXX.wav";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        logPrint("Cannot write the sound file %.150s", pattern.c_str());
        return false;
    }
    close(fd);
    out.soundFile = name.data();
    out.temporarySound = true;
    return true;
}

bool openVideoTarget(const HeadlessSettings& h) {
    if (!h.encoded.empty()) {
        // ffmpeg makes the file itself once the sound is ready; only its folder is made here.
        if (makeParentFolders(h.encoded.c_str()) == 0) return true;
        logPrint("Cannot write the video %.160s", h.encoded.c_str());
        return false;
    }
    if (!h.video.empty()) {
        // The stream itself starts once the sound is complete (startVideo).
        if (h.video == "-" || makeParentFolders(h.video.c_str()) == 0) return true;
        logPrint("Cannot write the video %.160s", h.video.c_str());
        return false;
    }
    if (makeFrameFolder(h.folder.c_str()) == 0) return true;
    logPrint("Cannot create the frame folder %.140s", h.folder.c_str());
    return false;
}

bool openHeadlessOutputs() {
    WindowState& s = state();
    HeadlessSettings& h = s.headless;
    HeadlessOutputs& out = s.outputs;
    if (!h.writeFrames) return true;
    if (!openVideoTarget(h)) return false;
    if (!h.audio.empty()) {
        out.soundFile = h.audio;
        makeParentFolders(h.audio.c_str());  // a failure shows as the file's own
    } else if (!h.encoded.empty() && containerHasSound(containerOf(h.encoded.c_str()))) {
        if (!makeTemporarySound(out)) return false;
    } else {
        return true;
    }
    if (wavOpen(&out.wav, out.soundFile.c_str(), kMusicOutputRate, soundFramesFor(h.frames, h.fps)) != 0) {
        logPrint("Cannot write the sound file %.150s", out.soundFile.c_str());
        return false;
    }
    out.recording = true;
    out.soundFrames = 0;
    return true;
}

// Closes what is open; false when the last bytes could not be written.
bool closeHeadlessOutputs() {
    WindowState& s = state();
    HeadlessOutputs& out = s.outputs;
    const HeadlessSettings& h = s.headless;
    bool ok = true;
    if (out.video.file && videoClose(&out.video) != 0) {
        logPrint("Cannot write the video %.160s", h.encoded.empty() ? h.video.c_str() : h.encoded.c_str());
        ok = false;
    }
    if (out.encoder.pid > 0 && encoderFinish(&out.encoder) != 0) {
        logPrint("ffmpeg could not write %.160s", h.encoded.c_str());
        ok = false;
    }
    if (out.recording && wavClose(&out.wav) != 0) {
        logPrint("Cannot write the sound file %.150s", out.soundFile.c_str());
        ok = false;
    }
    if (out.temporarySound) unlink(out.soundFile.c_str());
    out = HeadlessOutputs();
    return ok;
}

// The music of frame `frameIndex`: the sound frames from the end of the
// previous frame's share up to the end of this one.
bool recordFrameSound(int frameIndex) {
    WindowState& s = state();
    HeadlessOutputs& out = s.outputs;
    uint64_t due = soundFramesFor(frameIndex + 1, s.headless.fps);
    int count = int(due - out.soundFrames);
    out.samples.assign(size_t(count) * 2, 0);
    musicRender(out.samples.data(), count);
    out.soundFrames = due;
    if (wavWrite(&out.wav, out.samples.data(), count) == 0) return true;
    logPrint("Cannot write the sound file %.150s", out.soundFile.c_str());
    return false;
}

// The music does not depend on the pictures, so the whole span is mixed and
// the file completed before the first frame: a reader that opens it while
// the frames still come (ffmpeg, reading a piped stream beside it) finds it
// whole. Each frame's share is mixed as its own call, as when the sound went
// out frame by frame.
bool recordWholeSound() {
    WindowState& s = state();
    HeadlessOutputs& out = s.outputs;
    if (!out.recording) return true;
    bool ok = true;
    for (int i = 0; i < s.headless.frames && ok; ++i) ok = recordFrameSound(i);
    out.recording = false;
    if (wavClose(&out.wav) != 0 && ok) {
        logPrint("Cannot write the sound file %.150s", out.soundFile.c_str());
        ok = false;
    }
    return ok;
}

// The video stream starts after the sound is complete: its header is the
// first thing a reader of the stream sees, and the WAV beside it is whole by
// then. A finished video starts ffmpeg on a pipe for the stream.
bool startVideo() {
    WindowState& s = state();
    const HeadlessSettings& h = s.headless;
    HeadlessOutputs& out = s.outputs;
    if (!h.writeFrames) return true;
    if (!h.video.empty()) {
        if (videoOpen(&out.video, h.video.c_str(), s.window.width, s.window.height, h.fps) == 0) return true;
        logPrint("Cannot write the video %.160s", h.video.c_str());
        return false;
    }
    if (h.encoded.empty()) return true;
    std::vector<std::string> arguments =
        encoderArguments(containerOf(h.encoded.c_str()), out.soundFile, h.encoded);
    if (encoderStart(&out.encoder, h.ffmpeg, arguments) == 0 &&
        videoAttach(&out.video, out.encoder.input, s.window.width, s.window.height, h.fps) == 0)
        return true;
    logPrint("Cannot start %.100s to write %.80s", h.ffmpeg.c_str(), h.encoded.c_str());
    return false;
}

// Reads the finished frame and writes it; false when the file cannot be made.
bool writeHeadlessFrame(std::vector<uint8_t>& pixels) {
    WindowState& s = state();
    const PlayerWindow& w = s.window;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (s.outputs.video.file) {
        glReadPixels(0, 0, w.width, w.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        if (videoWriteFrame(&s.outputs.video, pixels.data()) == 0) return true;
        logPrint("Cannot write frame %d to %.150s", s.headless.frameIndex, s.headless.video.c_str());
        return false;
    }
    const bool png = s.headless.png;
    glReadPixels(0, 0, w.width, w.height, png ? GL_RGB : GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    std::string name = frameFileName(s.headless.folder.c_str(), s.headless.frameIndex, png ? "png" : "tga");
    int written = png ? writeFramePng(name.c_str(), pixels.data(), w.width, w.height)
                      : writeFrameTarga(name.c_str(), pixels.data(), w.width, w.height);
    if (written == 0) return true;
    logPrint("Cannot write frame %.160s", name.c_str());
    return false;
}

int runHeadless() {
    WindowState& s = state();
    PlayerWindow& w = s.window;
    HeadlessSettings& h = s.headless;
    if (h.frames < 1) h.frames = 1;  // no show length was given
    if (h.fps < 1) h.fps = kFallbackFps;
    if (!offscreenCreate(w.width, w.height)) {
        logPrint("Cannot create an offscreen OpenGL context of %dx%d", w.width, w.height);
        return kErrGeneral;
    }
    if (!viewportHolds(w.width, w.height) || !openHeadlessOutputs()) {
        closeHeadlessOutputs();
        offscreenDestroy();
        return kErrGeneral;
    }
    TickSource previous = s.tickSource;
    h.frameIndex = 0;
    s.tickSource = headlessTicks;
    w.handle = &s.headless;  // no window: any non-null value while the context exists
    startContext();
    overlayFontCreate();
    callInit();
    std::vector<uint8_t> pixels(size_t(w.width) * size_t(w.height) * 3);
    int status = recordWholeSound() && startVideo() ? kOk : kErrWrite;
    s.quit = status != 0;
    for (h.frameIndex = 0; h.frameIndex < h.frames && !s.quit; ++h.frameIndex) {
        callFrame();
        glFlush();
        // Without a read-back nothing waits for the rasteriser, which would
        // queue frames the way a live run's buffer swap never lets it.
        if (!h.writeFrames) glFinish();
        if (h.writeFrames && !writeHeadlessFrame(pixels)) {
            status = kErrWrite;
            break;
        }
        if (s.observer) s.observer(h.frameIndex);
    }
    overlayFontFree();
    callShutdown();
    if (!closeHeadlessOutputs() && status == 0) status = kErrWrite;
    offscreenDestroy();
    s.tickSource = previous;
    w.handle = nullptr;
    return status;
}
}  // namespace

PlayerWindow& playerWindow() { return state().window; }

int setInitCallback(PlayerCallback callback) {
    if (!callback) return kErrMissing;
    state().init = callback;
    return 0;
}
int setFrameCallback(PlayerCallback callback) {
    if (!callback) return kErrMissing;
    state().frame = callback;
    return 0;
}
int setShutdownCallback(PlayerCallback callback) {
    if (!callback) return kErrMissing;
    state().shutdown = callback;
    return 0;
}
int setKeyCallback(PlayerKeyCallback callback) {
    if (!callback) return kErrMissing;
    state().key = callback;
    return 0;
}

int windowRun() {
    PlayerWindow& w = state().window;
    if (w.width < 1 || w.height < 1) return kErrGeneral;
    return state().headless.enabled ? runHeadless() : runLive();
}

void setViewport(int width, int height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    PlayerWindow& w = state().window;
    w.width = width;
    w.height = height;
}

void windowRequestQuit() { state().quit = 1; }

void windowToggleFullScreen() {
    PlayerWindow& w = state().window;
    if (state().headless.enabled || !sdlWindowHandle()) return;
    w.fullScreen = w.fullScreen ? 0 : 1;
    sdlWindowSetFullScreen(w.fullScreen != 0);
}

uint32_t getTickCount() {
    TickSource source = state().tickSource;
    return source ? source() : systemTicks();
}

void setTickSource(TickSource source) { state().tickSource = source; }

void setHeadlessShowLength(uint32_t showMs, int sceneFps) {
    HeadlessSettings& h = state().headless;
    if (h.fps < 1) h.fps = sceneFps >= 1 && sceneFps <= kMaxHeadlessFps ? sceneFps : kFallbackFps;
    if (h.frames >= 1) return;
    uint64_t frames = (uint64_t(showMs) * uint64_t(h.fps) + 999) / 1000;
    if (frames < 1) frames = 1;
    if (frames > uint64_t(kMaxHeadlessFrames)) frames = kMaxHeadlessFrames;
    h.frames = int(frames);
    logPrint("Rendering the whole show: %d frames at %d frames per second", h.frames, h.fps);
}

int headlessFrameCount() { return state().headless.frames; }
int headlessFps() { return state().headless.fps; }

bool viewportHolds(int width, int height) {
    GLint most[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, most);
    if (width <= most[0] && height <= most[1]) return true;
    logPrint("Cannot draw at %dx%d: the OpenGL viewport holds at most %dx%d", width, height, int(most[0]),
             int(most[1]));
    return false;
}

bool windowIsHeadless() { return state().headless.enabled; }

int windowSetup(const WindowConfig& config) {
    windowShutdown();
    WindowState& s = state();
    s.window.title.set(config.title);
    s.window.width = config.width;
    s.window.height = config.height;
    s.window.fullScreen = config.fullScreen ? 1 : 0;
    s.observer = config.observer;
    if (!config.headless) return kOk;
    const HeadlessConfig& h = config.render;
    if (h.folder.empty() || h.frames < 0 || h.frames > kMaxHeadlessFrames || h.fps < 0 ||
        h.fps > kMaxHeadlessFps)
        return kErrBadValue;
    static_cast<HeadlessConfig&>(s.headless) = h;
    s.headless.enabled = true;
    s.headless.frameIndex = 0;
    return kOk;
}

void windowShutdown() { state() = WindowState(); }
