// Buffer views, accessors and the two file layouts of a glTF document.
#include "tools/zelvor-export/gltf_document.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Each piece holds 8 MiB (8 << 20 bytes), unless a single append asks for more; then that piece is
// sized to the request alone.
constexpr size_t kPieceBytes = size_t(8) << 20;

// Grows `bytes` with `with` until its length is a multiple of 4. glbHead pads the JSON chunk with
// spaces.
template <class Bytes>
void pad(Bytes& bytes, uint8_t with) {
    while (bytes.size() % 4 != 0) bytes.push_back(with);
}

// The array under `key`, created empty on first use, so indices computed after push_back start at
// 0.
Json& arrayAt(Json& json, const char* key) {
    if (!json.contains(key)) json[key] = Json::array();
    return json[key];
}

// Any MIME type other than image/jpeg gets .png.
const char* extensionOf(const std::string& mimeType) { return mimeType == "image/jpeg" ? ".jpg" : ".png"; }

template <class Bytes>
bool writeFile(const std::string& path, const Bytes& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // The stream's state after close reflects a failed open, write or flush; `error` is set only
    // on failure.
    if (out) return true;
    *error = "cannot write " + path;
    return false;
}

// A file name as a URI: characters outside the unreserved set are escaped.
std::string uriOf(const std::string& name) {
    // Example: "my pic.png" becomes "my%20pic.png". The space (0x20) is written as '%' followed by
    // its high and low hex digits.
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

// Writes the value least significant byte first: 0x01020304 goes out as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

// Zero-fills the last piece up to a multiple of 4. `used` may then exceed `capacity` by up to 3,
// using the bytes append reserved past it.
void BinaryBuffer::padLast() {
    if (pieces_.empty()) return;
    Piece& p = pieces_.back();
    while (p.used % 4 != 0) p.data[p.used++] = 0;
}

size_t BinaryBuffer::append(size_t bytes) {
    padLast();
    // A new piece is taken when there is none or the request does not fit in what is left. The old
    // piece's unused tail never gets an offset.
    if (pieces_.empty() || pieces_.back().used + bytes > pieces_.back().capacity) {
        // The new piece starts where the padded previous one ends, so offsets stay contiguous and
        // pieces stay sorted by start, which at() relies on.
        size_t start = pieces_.empty() ? 0 : pieces_.back().start + pieces_.back().used;
        // Three bytes of room beyond the piece for its final padding.
        size_t capacity = std::max(kPieceBytes, bytes) + 4;
        uint8_t* data = static_cast<uint8_t*>(malloc(capacity));
        if (!data) throw std::bad_alloc();
        pieces_.push_back({data, capacity - 4, 0, start});
    }
    Piece& p = pieces_.back();
    // Example: a piece with start 0 and used 10 is padded to 12, so append(8) returns 12 and sets
    // used to 20.
    size_t offset = p.start + p.used;
    p.used += bytes;
    return offset;
}

uint8_t* BinaryBuffer::at(size_t offset) {
    // Finds the last piece whose start is at most `offset`. `offset` must lie within a range
    // returned by append, so such a piece exists.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                               [](size_t o, const Piece& p) { return o < p.start; });
    Piece& p = *(it - 1);
    return p.data + (offset - p.start);
}

size_t BinaryBuffer::size() {
    if (pieces_.empty()) return 0;
    // Padding changes the piece, so size() is not const. forEachPiece calls it first so the last
    // piece goes out padded as well.
    padLast();  // into the room kept beyond the piece's capacity
    return pieces_.back().start + pieces_.back().used;
}

void BinaryBuffer::clear() {
    // Each piece came from malloc and is released with free. Afterwards the buffer is empty and
    // can be reused.
    for (Piece& p : pieces_) free(p.data);
    pieces_.clear();
}

int addBufferView(GltfDocument& doc, const void* data, size_t bytes, int target) {
    size_t offset = doc.bin.append(bytes);
    // Zero-byte views skip the copy, since an empty vector's data() may be null; they still
    // receive an aligned offset.
    if (bytes) memcpy(doc.bin.at(offset), data, bytes);
    // Every view refers to buffer 0, the document's only buffer. The target is omitted when it is
    // 0.
    Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (target) view["target"] = target;
    Json& views = arrayAt(doc.json, "bufferViews");
    views.push_back(view);
    return int(views.size() - 1);
}

size_t widthOf(const char* type) {
    // Any type other than SCALAR, VEC2 or VEC3 counts as 4 components, as for VEC4.
    return strcmp(type, "SCALAR") == 0 ? 1 : strcmp(type, "VEC2") == 0 ? 2 : strcmp(type, "VEC3") == 0 ? 3 : 4;
}

int pushAccessor(GltfDocument& doc, Json accessor) {
    Json& accessors = arrayAt(doc.json, "accessors");
    accessors.push_back(std::move(accessor));
    return int(accessors.size() - 1);
}

// Unlike addBufferView, this leaves the room unfilled. The caller must write the floats at `*at`
// before addAccessorOver reads them for bounds.
int addFloatView(GltfDocument& doc, size_t count, int target, size_t* at) {
    *at = doc.bin.append(count * sizeof(float));
    Json view = {{"buffer", 0}, {"byteOffset", *at}, {"byteLength", count * sizeof(float)}};
    if (target) view["target"] = target;
    Json& views = arrayAt(doc.json, "bufferViews");
    views.push_back(view);
    return int(views.size() - 1);
}

int addAccessorOver(GltfDocument& doc, int view, size_t at, size_t count, const char* type, bool bounds) {
    size_t components = widthOf(type);
    Json accessor = {{"bufferView", view}, {"componentType", kComponentFloat}, {"count", count}, {"type", type}};
    if (bounds && count > 0) {
        // The values are replaced in place in the buffer, so the zeros substituted here are also
        // what the file holds.
        float* data = reinterpret_cast<float*>(doc.bin.at(at));
        // glTF holds finite values only.
        for (size_t i = 0; i < count * components; ++i)
            if (!std::isfinite(data[i])) data[i] = 0;
        // lo and hi start at the float extremes so the first element replaces them; count > 0
        // guarantees at least one element.
        std::vector<float> lo(components, FLT_MAX), hi(components, -FLT_MAX);
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < components; ++c) {
                lo[c] = std::min(lo[c], data[i * components + c]);
                hi[c] = std::max(hi[c], data[i * components + c]);
            }
        accessor["min"] = lo;
        accessor["max"] = hi;
    }
    return pushAccessor(doc, std::move(accessor));
}

int addZeroAccessor(GltfDocument& doc, size_t count, const char* type, bool bounds) {
    // No bufferView key: the accessor's values are all zeros, so min and max are all zeros too.
    Json accessor = {{"componentType", kComponentFloat}, {"count", count}, {"type", type}};
    if (bounds) {
        accessor["min"] = std::vector<float>(widthOf(type), 0.0f);
        accessor["max"] = std::vector<float>(widthOf(type), 0.0f);
    }
    return pushAccessor(doc, std::move(accessor));
}

int addSparseVec3Accessor(GltfDocument& doc, size_t count, const std::vector<uint32_t>& indices,
                          const std::vector<float>& values, bool bounds) {
    // The indices are written as 32-bit values and the values as raw floats, each in a view of its
    // own with no target.
    int indexView = addBufferView(doc, indices.data(), indices.size() * 4);
    int valueView = addBufferView(doc, values.data(), values.size() * 4);
    Json accessor = {{"componentType", kComponentFloat},
                     {"count", count},
                     {"type", "VEC3"},
                     {"sparse",
                      {{"count", indices.size()},
                       {"indices", {{"bufferView", indexView}, {"componentType", kComponentUnsignedInt}}},
                       {"values", {{"bufferView", valueView}}}}}};
    if (bounds) {
        // The zeros of the other elements count too.
        std::vector<float> lo(3, 0.0f), hi(3, 0.0f);
        // Values are packed x, y, z per entry, so i % 3 picks the component. Example: values {2,
        // -1, 5} give min (0, -1, 0) and max (2, 0, 5).
        for (size_t i = 0; i < values.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], values[i]);
            hi[i % 3] = std::max(hi[i % 3], values[i]);
        }
        accessor["min"] = lo;
        accessor["max"] = hi;
    }
    return pushAccessor(doc, std::move(accessor));
}

int addFloatAccessor(GltfDocument& doc, const float* data, size_t count, const char* type, bool bounds,
                     int target) {
    size_t at;
    // The view holds count × width floats: 10 VEC3 elements make 30 floats, 120 bytes.
    int view = addFloatView(doc, count * widthOf(type), target, &at);
    if (count) memcpy(doc.bin.at(at), data, count * widthOf(type) * sizeof(float));
    return addAccessorOver(doc, view, at, count, type, bounds);
}

int addIndexAccessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    int view;
    int component;
    // Example: 300 vertices get 2-byte indices, narrowed into `small`; 70000 vertices keep 4-byte
    // indices.
    if (vertexCount <= 65535) {
        std::vector<uint16_t> small(indices.begin(), indices.end());
        view = addBufferView(doc, small.data(), small.size() * 2, kTargetElementArrayBuffer);
        component = kComponentUnsignedShort;
    } else {
        view = addBufferView(doc, indices.data(), indices.size() * 4, kTargetElementArrayBuffer);
        component = kComponentUnsignedInt;
    }
    return pushAccessor(doc, {{"bufferView", view}, {"componentType", component}, {"count", indices.size()}, {"type", "SCALAR"}});
}

namespace {

// The pictures moved into the buffer and the headers of the two chunks: the
// whole file is `head` then doc.bin.
std::vector<uint8_t> glbHead(GltfDocument& doc) {
    // Each picture's bytes become a new view after the geometry data. Image i is given that view
    // and its MIME type instead of a URI.
    for (size_t i = 0; i < doc.pictures.size(); ++i) {
        const GltfPicture& picture = doc.pictures[i];
        int view = addBufferView(doc, picture.bytes.data(), picture.bytes.size());
        doc.json["images"][i]["bufferView"] = view;
        doc.json["images"][i]["mimeType"] = picture.mimeType;
    }
    // Clearing the pictures stops a later call from appending them a second time.
    doc.pictures.clear();
    // byteLength is the padded size, which matches what forEachPiece writes. No buffers entry is
    // written when nothing was appended.
    if (!doc.bin.empty()) doc.json["buffers"] = Json::array({{{"byteLength", doc.bin.size()}}});
    std::string text = doc.json.dump();
    std::vector<uint8_t> json(text.begin(), text.end());
    pad(json, ' ');
    std::vector<uint8_t> out;
    // Example: 101 bytes of JSON padded to 104 plus a 40-byte buffer give 12 + 8 + 104 + 8 + 40 =
    // 172.
    size_t total = 12 + 8 + json.size() + (doc.bin.empty() ? 0 : 8 + doc.bin.size());
    put32(out, 0x46546C67);  // "glTF"
    put32(out, 2);
    put32(out, uint32_t(total));
    put32(out, uint32_t(json.size()));
    put32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    if (!doc.bin.empty()) {
        put32(out, uint32_t(doc.bin.size()));
        put32(out, 0x004E4942);  // "BIN\0"
    }
    return out;
}

}  // namespace

std::vector<uint8_t> glbBytes(GltfDocument& doc) {
    std::vector<uint8_t> out = glbHead(doc);
    out.reserve(out.size() + doc.bin.size());
    // Copies the pieces in order after the head. The callback always returns true, so every piece
    // is copied.
    doc.bin.forEachPiece([&](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
    return out;
}

bool writeGlbFile(GltfDocument& doc, const std::string& path, std::string* error) {
    std::vector<uint8_t> head = glbHead(doc);
    FILE* f = fopen(path.c_str(), "wb");
    // Short-circuiting stops at the first failed fwrite. The pieces are streamed to the file
    // without first building the whole file in memory.
    bool ok = f && fwrite(head.data(), 1, head.size(), f) == head.size() &&
              doc.bin.forEachPiece([&](const uint8_t* data, size_t size) { return fwrite(data, 1, size, f) == size; });
    // fclose can fail while flushing buffered data, so its result also decides success.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

bool writeGltfFiles(GltfDocument& doc, const std::string& path, std::string* error) {
    // Only '/' separates folders here. Example: "out/show.gltf" gives folder "out/" and stem
    // "show", so the files are "out/show_NAME.png" and "out/show.bin".
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // With no '.', find_last_of gives npos, so the stem is the whole file name.
    std::string stem = file.substr(0, file.find_last_of('.'));
    for (size_t i = 0; i < doc.pictures.size(); ++i) {
        const GltfPicture& picture = doc.pictures[i];
        std::string name = stem + "_" + picture.name + extensionOf(picture.mimeType);
        if (!writeFile(folder + name, picture.bytes, error)) return false;
        // URIs are relative to the .gltf file, which sits in the same folder.
        doc.json["images"][i]["uri"] = uriOf(name);
    }
    if (!doc.bin.empty()) {
        std::string name = stem + ".bin";
        FILE* f = fopen((folder + name).c_str(), "wb");
        bool ok = f && doc.bin.forEachPiece([&](const uint8_t* data, size_t size) { return fwrite(data, 1, size, f) == size; });
        if (f && fclose(f) != 0) ok = false;
        if (!ok) {
            *error = "cannot write " + folder + name;
            return false;
        }
        doc.json["buffers"] = Json::array({{{"byteLength", doc.bin.size()}, {"uri", uriOf(name)}}});
    }
    // Output is indented one space per level. The image URIs and the buffers entry set above must
    // exist before this dump.
    std::string text = doc.json.dump(1);
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}
