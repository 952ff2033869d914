// zelvor-soak: plays a show headless for many simulated frames, starting the
// tick counter just below its 32-bit wrap-around, and checks what a long show
// must keep: memory flat, scenes restarting on time, progress always finite.
// Exit status 0 when all hold, 1 otherwise, 2 for a usage mistake.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/memory.h"
#include "player/command_line.h"
#include "player/controller.h"
#include "player/launcher.h"
#include "base/log.h"
#include "player/window.h"

namespace {
// Settings and running measurements shared by parseArguments, observeFrame and report;
// observeFrame fills them while launcherRun plays the show.
struct SoakState {
    int frames = 100000;
    int fps = 25;
    uint32_t startTick = 0xFFFFFFFFu - 60000u;  // the wrap comes one minute in
    int checkpoint = 1000;                        // memory is measured from here on
    long rssAtCheckpoint = 0;
    size_t trackedAtCheckpoint = 0;
    long rssPeak = 0;
    long rssEnd = 0;
    size_t trackedEnd = 0;
    int restarts = 0;
    int nonFinite = 0;
    // Progress seen on the previous sampled frame; a value below it counts as one scene restart.
    float lastProgress = 0;
    // Scene length in ticks, taken from the last sampled frame whose end and start ticks differ;
    // zero until such a frame is seen.
    uint32_t sceneMs = 0;
};
SoakState g;

long residentKiB() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    // An unreadable statm line gives 0 KiB, which reads as a drop rather than growth.
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
    // statm counts pages, so the page count is scaled to KiB; for example 3000 pages of 4096 bytes
    // give 12000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void observeFrame(int frame) {
    Scene* scene = currentScene();
    // Only a loaded current scene is sampled, so frames spent loading add no restarts or progress
    // readings.
    if (scene && sceneListCurrent() && sceneListCurrent()->loaded) {
        if (!std::isfinite(scene->progress)) ++g.nonFinite;
        if (scene->progress < g.lastProgress) ++g.restarts;
        g.lastProgress = scene->progress;
        // Unsigned subtraction keeps the length right even when endTick has wrapped past zero and
        // startTick has not.
        if (scene->endTick != scene->startTick) g.sceneMs = scene->endTick - scene->startTick;
    }
    long rss = residentKiB();
    // These checkpoint readings are the baseline, so memory taken during the first frames is not
    // counted as growth.
    if (frame == g.checkpoint) {
        g.rssAtCheckpoint = rss;
        g.trackedAtCheckpoint = trackedByteCount();
    }
    if (frame >= g.checkpoint && rss > g.rssPeak) g.rssPeak = rss;
    g.rssEnd = rss;
    g.trackedEnd = trackedByteCount();
    if (frame % 10000 == 0) fprintf(stderr, "soak: frame %d, resident %ld KiB, restarts %d\n", frame, rss, g.restarts);
}

bool parseArguments(int argc, char** argv) {
    // Options come as name/value pairs; any unknown name rejects the whole command line.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--frames")) g.frames = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--fps")) g.fps = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--start-tick")) g.startTick = uint32_t(strtoul(argv[i + 1], nullptr, 10));
        else return false;
    }
    // An odd argc means no option name is left without its value; frames must exceed the
    // checkpoint so a baseline is recorded.
    return argc % 2 == 1 && g.frames > g.checkpoint && g.fps > 0;
}

int report() {
    double simulatedMs = double(g.frames) * 1000.0 / g.fps;
    // Whole scenes that fit in the simulated time, minus one; for example 100000 frames at 25 fps
    // is 4000000 ms, and a 60000 ms scene gives 66 - 1 = 65. With no scene length seen, one
    // restart is required.
    int expected = g.sceneMs ? int(simulatedMs / g.sceneMs) - 1 : 1;
    long growth = g.rssPeak - g.rssAtCheckpoint;
    printf("soak: %d frames (%.0f s simulated), start tick %u\n", g.frames, simulatedMs / 1000, g.startTick);
    printf("soak: scene restarts %d (at least %d expected), non-finite progress %d\n", g.restarts, expected,
           g.nonFinite);
    printf("soak: resident %ld KiB at frame %d, peak %ld KiB after it, %ld KiB at the end\n", g.rssAtCheckpoint,
           g.checkpoint, g.rssPeak, g.rssEnd);
    printf("soak: tracked bytes %zu at frame %d, %zu at the end\n", g.trackedAtCheckpoint, g.checkpoint,
           g.trackedEnd);
    // Passing needs no non-finite progress, enough restarts, tracked bytes exactly back at the
    // checkpoint count, and a resident peak under 4096 KiB above the baseline.
    bool ok = g.nonFinite == 0 && g.restarts >= expected && g.trackedEnd == g.trackedAtCheckpoint &&
              growth < 4096;
    printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (!parseArguments(argc, argv)) {
        fprintf(stderr, "usage: zelvor-soak [--frames N (> 1000)] [--fps F] [--start-tick T]\n"
                        "plays QUENDAR.ZLV of the current folder headless at 320x240\n");
        return 2;
    }
    logSetEcho(false);
    LaunchOptions options;
    options.renderFolder = "unused";  // frames are rendered, not written
    options.frames = g.frames;
    options.fps = g.fps;
    options.sizeIndex = 0;
    options.musicGiven = true;  // silence: the sound layer is not what runs for hours here
    RunHooks hooks;
    hooks.writeFrames = false;
    // The player clock starts at startTick, so the 32-bit tick wrap falls inside the run.
    hooks.clockStart = g.startTick;
    // observeFrame is called on every frame with that frame's number.
    hooks.observer = observeFrame;
    if (launcherRun(options, hooks) != 0) {
        fprintf(stderr, "soak: the player could not run\n");
        return 1;
    }
    return report();
}
