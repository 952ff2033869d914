// Buffer views, accessors and the two file layouts of a glTF document.
#include "tools/zelvor-export/gltf_document.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <fstream>

namespace {

void pad(std::vector<uint8_t>& bytes, uint8_t with) {
    while (bytes.size() % 4 != 0) bytes.push_back(with);
}

Json& arrayAt(Json& json, const char* key) {
    if (!json.contains(key)) json[key] = Json::array();
    return json[key];
}

const char* extensionOf(const std::string& mimeType) { return mimeType == "image/jpeg" ? ".jpg" : ".png"; }

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (out) return true;
    *error = "cannot write " + path;
    return false;
}

// A file name as a URI: characters outside the unreserved set are escaped.
std::string uriOf(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

int addBufferView(GltfDocument& doc, const void* data, size_t bytes, int target) {
    pad(doc.bin, 0);
    size_t offset = doc.bin.size();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    doc.bin.insert(doc.bin.end(), p, p + bytes);
    Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (target) view["target"] = target;
    Json& views = arrayAt(doc.json, "bufferViews");
    views.push_back(view);
    return int(views.size() - 1);
}

int addFloatAccessor(GltfDocument& doc, const float* data, size_t count, const char* type, bool bounds,
                     int target) {
    size_t components = strcmp(type, "SCALAR") == 0 ? 1 : strcmp(type, "VEC2") == 0 ? 2
                        : strcmp(type, "VEC3") == 0 ? 3
                                                    : 4;
    int view = addBufferView(doc, data, count * components * sizeof(float), target);
    Json accessor = {{"bufferView", view}, {"componentType", kComponentFloat}, {"count", count}, {"type", type}};
    if (bounds && count > 0) {
        std::vector<float> lo(components, FLT_MAX), hi(components, -FLT_MAX);
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < components; ++c) {
                lo[c] = std::min(lo[c], data[i * components + c]);
                hi[c] = std::max(hi[c], data[i * components + c]);
            }
        accessor["min"] = lo;
        accessor["max"] = hi;
    }
    Json& accessors = arrayAt(doc.json, "accessors");
    accessors.push_back(accessor);
    return int(accessors.size() - 1);
}

int addIndexAccessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    int view;
    int component;
    if (vertexCount <= 65535) {
        std::vector<uint16_t> small(indices.begin(), indices.end());
        view = addBufferView(doc, small.data(), small.size() * 2, kTargetElementArrayBuffer);
        component = kComponentUnsignedShort;
    } else {
        view = addBufferView(doc, indices.data(), indices.size() * 4, kTargetElementArrayBuffer);
        component = kComponentUnsignedInt;
    }
    Json accessor = {
        {"bufferView", view}, {"componentType", component}, {"count", indices.size()}, {"type", "SCALAR"}};
    Json& accessors = arrayAt(doc.json, "accessors");
    accessors.push_back(accessor);
    return int(accessors.size() - 1);
}

std::vector<uint8_t> glbBytes(GltfDocument doc) {
    for (size_t i = 0; i < doc.pictures.size(); ++i) {
        const GltfPicture& picture = doc.pictures[i];
        int view = addBufferView(doc, picture.bytes.data(), picture.bytes.size());
        doc.json["images"][i]["bufferView"] = view;
        doc.json["images"][i]["mimeType"] = picture.mimeType;
    }
    pad(doc.bin, 0);
    if (!doc.bin.empty()) doc.json["buffers"] = Json::array({{{"byteLength", doc.bin.size()}}});
    std::string text = doc.json.dump();
    std::vector<uint8_t> json(text.begin(), text.end());
    pad(json, ' ');
    std::vector<uint8_t> out;
    size_t total = 12 + 8 + json.size() + (doc.bin.empty() ? 0 : 8 + doc.bin.size());
    out.reserve(total);
    put32(out, 0x46546C67);  // "glTF"
    put32(out, 2);
    put32(out, uint32_t(total));
    put32(out, uint32_t(json.size()));
    put32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    if (!doc.bin.empty()) {
        put32(out, uint32_t(doc.bin.size()));
        put32(out, 0x004E4942);  // "BIN\0"
        out.insert(out.end(), doc.bin.begin(), doc.bin.end());
    }
    return out;
}

bool writeGltfFiles(GltfDocument doc, const std::string& path, std::string* error) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string stem = file.substr(0, file.find_last_of('.'));
    for (size_t i = 0; i < doc.pictures.size(); ++i) {
        const GltfPicture& picture = doc.pictures[i];
        std::string name = stem + "_" + picture.name + extensionOf(picture.mimeType);
        if (!writeFile(folder + name, picture.bytes, error)) return false;
        doc.json["images"][i]["uri"] = uriOf(name);
    }
    if (!doc.bin.empty()) {
        pad(doc.bin, 0);
        std::string name = stem + ".bin";
        if (!writeFile(folder + name, doc.bin, error)) return false;
        doc.json["buffers"] = Json::array({{{"byteLength", doc.bin.size()}, {"uri", uriOf(name)}}});
    }
    std::string text = doc.json.dump(1);
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}
