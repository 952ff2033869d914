// zelvor-export writing the large object of the object benchmark (over
// 1,000,000 triangles, written as LWO2 with its picture) to .glb, against
// `assimp export` of the same file to .glb in the same run. Both run as
// programs, one after the other in pairs; each is measured by the processor
// time its process used (user and system), which a busy shared machine moves
// far less than wall time. The goal is the ratio of their medians; the wall
// times are printed beside them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/object/large_object.h"
#include "ratio_line.h"

extern char** environ;

namespace {

struct Files {
    std::string folder;
    bool ready = false;
};
Files gFiles;

void writeBytes(const std::string& path, const authoring::Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool prepareFiles() {
    if (gFiles.ready) return true;
    char pattern[] = "/tmp/zelvor-export-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    gFiles.folder = pattern;
    std::filesystem::create_directories(gFiles.folder + "/images");
    writeBytes(gFiles.folder + "/large.lwo", authoring::writeLwo2(largeObjectRecord()));
    authoring::Picture skin;
    skin.width = skin.height = 64;
    for (int i = 0; i < 64 * 64; ++i) skin.rgba.insert(skin.rgba.end(), {uint8_t(i), uint8_t(i / 64 * 4), 128, 255});
    writeBytes(gFiles.folder + "/images/skin.tga", authoring::writeTarga(skin, 24));
    gFiles.ready = true;
    return true;
}

struct Times {
    double cpu = -1, wall = -1;
};

std::vector<Times> gOurs, gTheirs;

// The program's processor and wall times in seconds; negative when it failed.
Times timed(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = -1;
    struct rusage usage {};
    bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
               wait4(pid, &status, 0, &usage) == pid;
    Times t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return Times();
    t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return t;
}

void BM_ExportPairs(benchmark::State& state) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the object");
        return;
    }
    const std::string in = gFiles.folder + "/large.lwo";
    for (auto _ : state) {
        Times ours = timed({ZELVOR_EXPORT_PROGRAM, "-q", "--archive", "none", in, "-o", gFiles.folder + "/ours.glb"});
        Times theirs = timed({ASSIMP_PROGRAM, "export", in, gFiles.folder + "/theirs.glb", "-fglb2"});
        if (ours.cpu < 0 || theirs.cpu < 0) {
            state.SkipWithError(ours.cpu < 0 ? "zelvor-export failed" : "assimp export failed");
            break;
        }
        gOurs.push_back(ours);
        gTheirs.push_back(theirs);
        state.SetIterationTime(ours.cpu);
    }
    state.counters["assimp_cpu_s"] = gTheirs.empty() ? 0 : gTheirs.back().cpu;
}

BENCHMARK(BM_ExportPairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::vector<double> oursCpu, theirsCpu, oursWall, theirsWall;
    for (size_t i = 0; i < gOurs.size(); ++i) {
        printf("pair %zu: zelvor-export %.3f s processor (%.3f s wall), assimp export %.3f s processor (%.3f s wall)\n",
               i + 1, gOurs[i].cpu, gOurs[i].wall, gTheirs[i].cpu, gTheirs[i].wall);
        oursCpu.push_back(gOurs[i].cpu);
        theirsCpu.push_back(gTheirs[i].cpu);
        oursWall.push_back(gOurs[i].wall);
        theirsWall.push_back(gTheirs[i].wall);
    }
    double ours = median(oursCpu), theirs = median(theirsCpu);
    char note[128];
    snprintf(note, sizeof note, "processor medians %.3f s against %.3f s; wall %.3f s against %.3f s", ours, theirs,
             median(oursWall), median(theirsWall));
    printRatio("export_vs_assimp", ours > 0 ? theirs / ours : 0, ">=", 5, false, note);
    if (!gFiles.folder.empty()) std::filesystem::remove_all(gFiles.folder);
    return 0;
}
