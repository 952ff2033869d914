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

// The binary buffer, which reaches hundreds of megabytes for large objects,
// held as pieces of a few megabytes: each piece comes from the heap, where
// the working lists of the object's preparation left pages that it takes
// over instead of new ones the kernel would clear, and nothing is copied as
// it grows. Offsets run through the pieces as through one buffer; a view
// always lies within one piece, and the writers write the pieces in order.
class BinaryBuffer {
  public:
    BinaryBuffer() = default;
    BinaryBuffer(const BinaryBuffer&) = delete;
    BinaryBuffer& operator=(const BinaryBuffer&) = delete;
    ~BinaryBuffer() { clear(); }
    // Room for `bytes` at the next 4-byte aligned offset, left for the caller
    // to fill; that offset.
    size_t append(size_t bytes);
    uint8_t* at(size_t offset);
    // Every byte so far, padded with zeros to a multiple of 4.
    size_t size();
    bool empty() const { return pieces_.empty(); }
    void clear();
    template <class Write>
    bool forEachPiece(Write write) {
        size();
        for (const Piece& p : pieces_)
            if (!write(p.data, p.used)) return false;
        return true;
    }

  private:
    struct Piece {
        uint8_t* data;
        size_t capacity, used, start;
    };
    void padLast();
    std::vector<Piece> pieces_;
};

struct GltfPicture {
    std::string name;      // a file name stem made of safe characters
    std::string mimeType;  // image/png or image/jpeg
    std::vector<uint8_t> bytes;
};

struct GltfDocument {
    Json json = Json::object();
    BinaryBuffer bin;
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
// Appends room for `count` floats as a new buffer view, for the caller to fill
// in place at `*at` (an offset into doc.bin); its index.
int addFloatView(GltfDocument& doc, size_t count, int target, size_t* at);
// A float accessor over a whole view already filled (`count` elements of
// `type` from doc.bin at `at`), with min and max when `bounds`.
int addAccessorOver(GltfDocument& doc, int view, size_t at, size_t count, const char* type, bool bounds);
// An accessor of zeros: no view at all, as glTF allows (a morph target that
// leaves an attribute as it is).
int addZeroAccessor(GltfDocument& doc, size_t count, const char* type, bool bounds);
// `count` VEC3 values that are zero but at `indices` (increasing), which hold
// `values` (3 each): a sparse accessor over zeros.
int addSparseVec3Accessor(GltfDocument& doc, size_t count, const std::vector<uint32_t>& indices,
                          const std::vector<float>& values, bool bounds);
// A float accessor of `count` elements of `type` ("SCALAR", "VEC2", ...) over
// data already laid out; with `bounds` its min and max are written.
int addFloatAccessor(GltfDocument& doc, const float* data, size_t count, const char* type, bool bounds,
                     int target = 0);
// Triangle indices, as 16-bit values when every index fits.
int addIndexAccessor(GltfDocument& doc, const std::vector<uint32_t>& indices, uint32_t vertexCount);

// The whole binary glTF file: the pictures become buffer views of the one
// buffer, so nothing lies outside it. Both take the document's buffer.
std::vector<uint8_t> glbBytes(GltfDocument& doc);
bool writeGlbFile(GltfDocument& doc, const std::string& path, std::string* error);
// `path` (.gltf) with STEM.bin and the pictures (STEM_NAME.png, .jpg) beside
// it; false with `error` set when a file cannot be written.
bool writeGltfFiles(GltfDocument& doc, const std::string& path, std::string* error);
