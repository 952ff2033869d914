// A shell command run to its end for a test: its status as pclose gives it
// and everything it wrote, standard error included. The render tests run
// their probes this way, in processes of their own, because Mesa reads its
// overrides once per process.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct CommandRun {
    int status = -1;
    std::string output;
};

inline CommandRun runCommand(const std::string& command) {
    CommandRun r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char line[512];
    while (fgets(line, sizeof line, pipe)) r.output += line;
    r.status = pclose(pipe);
    return r;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
