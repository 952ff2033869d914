// ffmpeg runs as a child process through posix_spawn; the player writes the
// stream into its standard input and waits for it at the end. Writing into a
// pipe whose reader has died must fail the write, not kill the player, so
// SIGPIPE is ignored while an encoder runs.
#include "player/encoder.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/status.h"

extern char** environ;

namespace {
struct ContainerName {
    const char* extension;
    Container container;
};
const ContainerName kContainers[] = {
    {".mp4", Container::kMp4}, {".mkv", Container::kMkv}, {".webm", Container::kWebm},
    {".mov", Container::kMov}, {".gif", Container::kGif},
};

void append(std::vector<std::string>& list, std::initializer_list<const char*> items) {
    for (const char* item : items) list.emplace_back(item);
}
}  // namespace

Container containerOf(const char* path) {
    if (!path) return Container::kNone;
    size_t n = strlen(path);
    for (const ContainerName& c : kContainers) {
        size_t e = strlen(c.extension);
        if (n > e && path[n - e - 1] != '/' && strcasecmp(path + n - e, c.extension) == 0) return c.container;
    }
    return Container::kNone;
}

bool containerHasSound(Container container) {
    return container != Container::kNone && container != Container::kGif;
}

std::string findOnPath(const char* program) {
    const char* path = getenv("PATH");
    if (!program || !*program || !path) return "";
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";  // an empty entry is the current folder
        std::string candidate = folder + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> encoderArguments(Container container, const std::string& wav,
                                          const std::string& output) {
    std::vector<std::string> a;
    append(a, {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "yuv4mpegpipe", "-i", "pipe:0"});
    bool sound = !wav.empty() && containerHasSound(container);
    if (sound) append(a, {"-i", wav.c_str(), "-map", "0:v", "-map", "1:a"});
    switch (container) {
        case Container::kGif:
            // One palette made from the whole video, then used for every frame:
            // far closer colours than GIF's fixed default palette.
            append(a, {"-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"});
            break;
        case Container::kWebm:
            append(a, {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "32", "-b:v", "0", "-row-mt", "1",
                       "-deadline", "good", "-cpu-used", "4"});
            if (sound) append(a, {"-c:a", "libopus", "-b:a", "128k"});
            break;
        default:  // mp4, mov, mkv
            append(a, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-preset", "medium"});
            if (sound) append(a, {"-c:a", "aac", "-b:a", "192k"});
            if (container != Container::kMkv) append(a, {"-movflags", "+faststart"});
            break;
    }
    // The frames were converted with the BT.601 matrix; saying so keeps
    // players from assuming another one for large pictures.
    if (container != Container::kGif) append(a, {"-colorspace", "smpte170m", "-color_range", "tv"});
    a.push_back(output);
    return a;
}

int encoderStart(EncoderProcess* encoder, const std::string& ffmpeg,
                 const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0) return kErrWrite;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // ffmpeg's own messages belong with the log, not with a stream on
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpeg.c_str()));
    for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        return kErrWrite;
    }
    signal(SIGPIPE, SIG_IGN);
    encoder->pid = pid;
    encoder->input = fdopen(fds[1], "wb");
    if (!encoder->input) {
        close(fds[1]);
        encoderFinish(encoder);
        return kErrWrite;
    }
    return 0;
}

int encoderFinish(EncoderProcess* encoder) {
    if (encoder->input) fclose(encoder->input);
    encoder->input = nullptr;
    if (encoder->pid <= 0) return kErrWrite;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(encoder->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    encoder->pid = -1;
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOk : kErrWrite;
}
