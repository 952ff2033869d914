// A glTF 2.0 document being built: the JSON, one binary buffer (geometry and
// animation data) and the pictures, kept apart so that the writers can embed
// them (.glb, the page) or write them beside the JSON (.gltf).
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The allocator of the binary buffer, which reaches hundreds of megabytes for
// large objects: its bytes are not cleared before the writers fill them, and
// large blocks are mapped on their own, asking for huge pages, so that
// filling them does not take a page fault every 4 KB.
template <class T>
struct BufferAllocator {
    using value_type = T;
    BufferAllocator() = default;
    template <class U>
    BufferAllocator(const BufferAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;  // left as it is: the writers fill it
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const BufferAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const BufferAllocator<U>&) const { return false; }
};
using BinaryBuffer = std::vector<uint8_t, BufferAllocator<uint8_t>>;

void* allocateBufferBlock(size_t bytes);
void releaseBufferBlock(void* block, size_t bytes);

template <class T>
T* BufferAllocator<T>::allocate(size_t n) {
    void* p = allocateBufferBlock(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
}

template <class T>
void BufferAllocator<T>::deallocate(T* p, size_t n) {
    releaseBufferBlock(p, n * sizeof(T));
}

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
