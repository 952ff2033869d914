// What every fuzz target shares: a quiet start in an empty working folder (so
// a path in an input can reach no file of the checkout), one load session with
// the player's codecs started through their one start-up, the shut-down of
// every module after each input, temporary files for readers that only take a
// path, and the multi-file input format of the whole-loader targets.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/dat1.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "music/sound.h"
#include "object/mesh.h"
#include "base/log.h"
#include "render/render.h"
#include "object/load_context.h"
#include "scene/scene.h"

namespace fuzz {

// The folder the target runs in; temporary files go here too.
inline std::string& workFolder() {
    static std::string folder;
    return folder;
}

inline void quietStart() {
    if (!workFolder().empty()) return;
    // ZELVOR_FUZZ_LOG=1 shows the player's log while an input is replayed.
    logSetEcho(getenv("ZELVOR_FUZZ_LOG") != nullptr);
    soundSetup(SoundConfig{false});
#ifndef ZELVOR_FUZZ_REPLAY
    // The particle set-up reports on standard output; libFuzzer talks on
    // standard error, which stays. The replay tests keep it for GoogleTest.
    if (!freopen("/dev/null", "w", stdout)) abort();
#endif
    // Several targets write a file per input: memory-backed /dev/shm keeps
    // that from waiting on the disk.
    char pattern[] = "/dev/shm/zelvor_fuzz_XXXXXX";
    char fallback[] = "/tmp/zelvor_fuzz_XXXXXX";
    char* folder = mkdtemp(pattern);
    if (!folder) folder = mkdtemp(fallback);
    if (!folder || chdir(folder) != 0) {
        perror("fuzz work folder");
        abort();
    }
    workFolder() = folder;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder(), ignored);
    });
}

// What every input loads through: the archive (closed between inputs), the
// image list (emptied between inputs) and the player's codecs, started once
// for the whole run as the player starts them.
inline LoadSession& session() {
    static LoadSession* loading = [] {
        LoadSession* l = new LoadSession();
        startImageCodecs(&l->codecs);
        return l;
    }();
    return *loading;
}

// Shuts every module down and releases every tracked block: each input
// starts where the previous one did.
inline void finishInput() {
    particlesShutdown();
    meshDrawShutdown();
    musicShutdown();
    soundSetup(SoundConfig{false});
    LoadSession& s = session();
    closeArchive(&s.archive);
    s.images = ImageList();
    s.files = FileSource();
    s.files.archive = &s.archive;
    freeAllTracked();
    logShutdown();
}

// Writes `size` bytes to `name` in the work folder and returns its path.
inline std::string writeTemp(const char* name, const uint8_t* data, size_t size) {
    std::string path = workFolder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror("fuzz temporary file");
        abort();
    }
    return path;
}

// Multi-file inputs: the first part is the main file (a scene); every further
// part starts with kPartMarker, a name ended by '\n', then its bytes up to the
// next marker. The marker holds a NUL and a control byte, so it is rare in
// scene text and in the objects and pictures a seed carries.
constexpr char kPartMarker[] =
    "\0\x01"
    "file:";
constexpr size_t kPartMarkerSize = sizeof kPartMarker - 1;

struct Part {
    std::string name;
    const uint8_t* data;
    size_t size;
};

inline const uint8_t* findMarker(const uint8_t* from, const uint8_t* end) {
    // Compared as remaining lengths: an empty input comes as a null pointer,
    // and null plus an offset is undefined.
    while (size_t(end - from) >= kPartMarkerSize) {
        const void* hit = memchr(from, 0, size_t(end - from));
        if (!hit) return end;
        const uint8_t* at = static_cast<const uint8_t*>(hit);
        if (size_t(end - at) >= kPartMarkerSize && memcmp(at, kPartMarker, kPartMarkerSize) == 0) return at;
        from = at + 1;
    }
    return end;
}

inline std::vector<Part> splitParts(const uint8_t* data, size_t size, const char* mainName) {
    std::vector<Part> parts;
    const uint8_t* end = data + size;
    const uint8_t* at = findMarker(data, end);
    parts.push_back(Part{mainName, data, size_t(at - data)});
    while (at < end) {
        const uint8_t* nameStart = at + kPartMarkerSize;
        const uint8_t* newline =
            static_cast<const uint8_t*>(memchr(nameStart, '\n', size_t(end - nameStart)));
        if (!newline) break;
        const uint8_t* next = findMarker(newline + 1, end);
        parts.push_back(Part{std::string(nameStart, newline), newline + 1, size_t(next - newline - 1)});
        at = next;
    }
    return parts;
}

// The inverse of splitParts, for the seed writer.
inline std::vector<uint8_t> joinParts(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            out.insert(out.end(), kPartMarker, kPartMarker + kPartMarkerSize);
            out.insert(out.end(), files[i].first.begin(), files[i].first.end());
            out.push_back('\n');
        }
        out.insert(out.end(), files[i].second.begin(), files[i].second.end());
    }
    return out;
}

// A stored DAT1 archive of the parts, written to `name` in the work folder
// and opened: the data module opens archives from a path only.
inline bool openPartsArchive(const std::vector<Part>& parts, const char* name) {
    std::vector<Dat1Input> inputs;
    for (const Part& p : parts)
        inputs.push_back(Dat1Input{p.name.c_str(), kDat1Stored, p.data, p.size, uint32_t(p.size)});
    std::vector<uint8_t> image;
    if (!dat1Build(inputs, image)) return false;
    std::string path = writeTemp(name, image.data(), image.size());
    return openArchive(&session().archive, path.c_str()) == kOk;
}

// Reads every byte of a block, so a size that overstates the block shows up
// under AddressSanitizer where the block was handed out.
inline uint32_t touch(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

// Floats taken from the input, four bytes at a time, 0 past its end.
struct FloatSource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    float next() {
        uint8_t b[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && at < size; ++i) b[i] = data[at++];
        float f;
        memcpy(&f, b, 4);
        return f;
    }
    uint32_t nextU32() {
        float f = next();
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
};

}  // namespace fuzz
