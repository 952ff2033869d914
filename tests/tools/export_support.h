// What the export tests share: running the tool in-process, the glTF
// validator and headless Chromium through the project's npm folder, and
// reading an exported .glb back with tinygltf.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/zelvor-export/export_tool.h"

#ifndef ZELVOR_WEB_MODULES
// The npm folder the tests look in, under the source tree unless the build defines
// ZELVOR_WEB_MODULES before this header.
#define ZELVOR_WEB_MODULES ZELVOR_SOURCE_DIR "/web/node_modules"
#endif

namespace exportfx {

struct ToolRun {
    // Stays -1 unless the tool ran; the tool's own exit code replaces it.
    int status = -1;
    std::string errors;  // what it wrote on standard error
};

// Runs the tool like a main(): the program name goes first as argv[0], each argv entry points into
// the strings of `args`, and a null ends the array. Standard error is captured through gtest for
// the whole run.
inline ToolRun runExport(std::vector<std::string> args) {
    args.insert(args.begin(), "zelvor-export");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ToolRun run;
    testing::internal::CaptureStderr();
    run.status = exportToolRun(int(args.size()), argv.data());
    run.errors = testing::internal::GetCapturedStderr();
    return run;
}

// A command's standard output and exit status.
inline int runCommand(const std::string& command, std::string* output) {
    // Only standard output goes through the pipe, so callers append 2>&1 to gather error messages
    // as well.
    output->clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    // Gives -1 when popen fails or the child did not exit normally, for example when a signal
    // killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string nodeCommand(const std::string& script) {
    // The scripts find the npm packages through the ZELVOR_WEB_MODULES environment variable set in
    // front of node.
    return "ZELVOR_WEB_MODULES='" ZELVOR_WEB_MODULES "' node '" ZELVOR_SOURCE_DIR "/tests/tools/" + script + "'";
}

inline bool webModulesPresent(const char* package) {
    // A package counts as present when its package.json can be opened.
    std::ifstream in(std::string(ZELVOR_WEB_MODULES) + "/" + package + "/package.json");
    return bool(in);
}

// The Khronos validator's verdict; its report goes to the test log.
inline testing::AssertionResult validates(const std::string& file) {
    if (!webModulesPresent("gltf-validator"))
        return testing::AssertionFailure() << "npm package gltf-validator missing: run scripts/install-web-deps.sh";
    std::string report;
    int status = runCommand(nodeCommand("validate_gltf.mjs") + " '" + file + "' 2>&1", &report);
    std::cout << report;
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << file << " does not validate:\n" << report;
}

// An unreadable or missing file gives an empty vector, which callers treat as absent.
inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON and binary chunks of a .glb.
struct Glb {
    nlohmann::json json;
    std::vector<uint8_t> bin;
};

// Little-endian: bytes 01 02 03 04 read as 0x04030201.
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline bool splitGlb(const std::vector<uint8_t>& bytes, Glb* out) {
    *out = Glb();
    // Needs the 12-byte header plus at least one 8-byte chunk header, and the magic word first.
    if (bytes.size() < 20 || le32(bytes.data()) != 0x46546C67) return false;
    size_t at = 12;
    // Walks the chunks from just past the header, each a length, a type, then its data; a chunk
    // whose stated length runs past the end fails the whole split. A later chunk of the same type
    // replaces an earlier one.
    while (at + 8 <= bytes.size()) {
        uint32_t length = le32(&bytes[at]), type = le32(&bytes[at + 4]);
        if (at + 8 + length > bytes.size()) return false;
        const uint8_t* data = &bytes[at + 8];
        if (type == 0x4E4F534A) out->json = nlohmann::json::parse(data, data + length);
        if (type == 0x004E4942) out->bin.assign(data, data + length);
        at += 8 + length;
    }
    // Fails without a JSON chunk; the binary chunk may stay empty.
    return !out->json.is_null();
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The .glb again without its KHR_animation_pointer channels, which the
// Debian tinygltf (2.7) cannot parse: it wants a node in every channel.
inline std::vector<uint8_t> withoutPointerChannels(const Glb& glb) {
    nlohmann::json json = glb.json;
    for (auto& animation : json["animations"]) {
        nlohmann::json kept = nlohmann::json::array();
        for (auto& channel : animation["channels"])
            if (channel["target"].value("path", "") != "pointer") kept.push_back(channel);
        animation["channels"] = kept;
    }
    std::string text = json.dump();
    while (text.size() % 4) text += ' ';
    std::vector<uint8_t> out;
    put32(out, 0x46546C67);
    put32(out, 2);
    // Total length: 12 for the header, 8 for the JSON chunk header, the text, and 8 plus the
    // binary data only when a binary chunk follows.
    put32(out, uint32_t(12 + 8 + text.size() + (glb.bin.empty() ? 0 : 8 + glb.bin.size())));
    put32(out, uint32_t(text.size()));
    put32(out, 0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (glb.bin.empty()) return out;
    put32(out, uint32_t(glb.bin.size()));
    put32(out, 0x004E4942);
    out.insert(out.end(), glb.bin.begin(), glb.bin.end());
    return out;
}

// Where a view's bytes lie in the binary chunk.
inline const uint8_t* viewBytes(const Glb& glb, const nlohmann::json& ref, size_t bytes) {
    const nlohmann::json& view = glb.json["bufferViews"][ref["bufferView"].get<size_t>()];
    // The view's and the accessor's byte offsets add, each 0 when absent; the data is read as
    // tightly packed, and null comes back when the range runs past the binary chunk.
    size_t offset = view.value("byteOffset", size_t(0)) + ref.value("byteOffset", size_t(0));
    return offset + bytes <= glb.bin.size() ? glb.bin.data() + offset : nullptr;
}

// The floats an accessor of the document holds, tightly packed: zeros without
// a view, with its sparse values put in.
inline std::vector<float> accessorFloats(const Glb& glb, int index) {
    const nlohmann::json& a = glb.json["accessors"][size_t(index)];
    std::string type = a["type"];
    // Any type other than SCALAR, VEC2 or VEC3 is read as 4 components.
    size_t width = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
    // Counted in floats: 10 VEC3 elements give 30 floats, 120 bytes.
    size_t count = a["count"].get<size_t>() * width;
    std::vector<float> out(count, 0.0f);
    if (a.contains("bufferView"))
        if (const uint8_t* data = viewBytes(glb, a, count * 4)) memcpy(out.data(), data, count * 4);
    if (a.contains("sparse")) {
        const nlohmann::json& sparse = a["sparse"];
        size_t n = sparse["count"].get<size_t>();
        const uint8_t* indices = viewBytes(glb, sparse["indices"], n * 4);
        const uint8_t* values = viewBytes(glb, sparse["values"], n * width * 4);
        // The indices are read as 4-byte unsigned integers, so the test expects that component
        // type.
        EXPECT_EQ(sparse["indices"]["componentType"], 5125);
        for (size_t i = 0; indices && values && i < n; ++i) {
            uint32_t at;
            memcpy(&at, indices + 4 * i, 4);
            // An index past the accessor is skipped; for VEC3, index 2 fills floats 6 to 8.
            if (at * width + width <= count) memcpy(&out[at * width], values + 4 * width * i, 4 * width);
        }
    }
    return out;
}

}  // namespace exportfx
