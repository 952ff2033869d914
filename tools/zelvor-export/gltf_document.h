// A glTF 2.0 document being built: the JSON, one binary buffer (geometry and
// animation data) and the pictures, kept apart so that the writers can embed
// them (.glb, the page) or write them beside the JSON (.gltf).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

struct GltfPicture {
    std::string name;      // a file name stem made of safe characters
    std::string mimeType;  // image/png or image/jpeg
    std::vector<uint8_t> bytes;
};

struct GltfDocument {
    Json json = Json::object();
    std::vector<uint8_t> bin;
    // json["images"][i] describes pictures[i]; the writers add where it lies.
    std::vector<GltfPicture> pictures;
};

// glTF component types and buffer targets.
constexpr int kComponentUnsignedShort = 5123;
constexpr int kComponentUnsignedInt = 5125;
constexpr int kComponentFloat = 5126;
constexpr int kTargetArrayBuffer = 34962;
constexpr int kTargetElementArrayBuffer = 34963;

// Appends `bytes` to the buffer, 4-byte aligned, as a new buffer view; its index.
int addBufferView(GltfDocument& doc, const void* data, size_t bytes, int target = 0);
// A float accessor of `count` elements of `type` ("SCALAR", "VEC2", ...) over
// data already laid out; with `bounds` its min and max are written.
int addFloatAccessor(GltfDocument& doc, const float* data, size_t count, const char* type, bool bounds,
                     int target = 0);
// Triangle indices, as 16-bit values when every index fits.
int addIndexAccessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertexCount);

// The whole binary glTF file: the pictures become buffer views of the one
// buffer, so nothing lies outside it.
std::vector<uint8_t> glbBytes(GltfDocument doc);
// `path` (.gltf) with STEM.bin and the pictures (STEM_NAME.png, .jpg) beside
// it; false with `error` set when a file cannot be written.
bool writeGltfFiles(GltfDocument doc, const std::string& path, std::string* error);
