// zelvor-show OUTDIR: writes every file of the default show under OUTDIR
// (DATAS/1.lws, its objects, pictures and precalculation, particle.tga and
// TORVELIN.XM), creating folders as needed. Exit status 1 on any failure.
// Each file lands where the player reads it from disk, so the folder plays
// as it is with `--archive none`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "show/show.h"

namespace {

// The player reads a drive such as "C:" as the folder it runs in, so the
// sprite C:/Tamsilo/LW/particle.tga is Tamsilo/LW/particle.tga there.
std::string diskPath(const std::string& name) {
    std::string path = name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
    while (!path.empty() && (path[0] == '/' || path[0] == '\\')) path.erase(0, 1);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: zelvor-show OUTDIR\n");
        return 1;
    }
    std::vector<show::ShowFile> files = show::buildShow();
    if (files.empty()) {
        fprintf(stderr, "zelvor-show: a content writer refused the show's data\n");
        return 1;
    }
    const std::filesystem::path root = argv[1];
    for (const show::ShowFile& f : files) {
        std::filesystem::path path = root / diskPath(f.path);
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        out.close();
        if (!out) {
            fprintf(stderr, "zelvor-show: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
