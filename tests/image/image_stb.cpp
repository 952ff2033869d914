// stb_image, used only by the tests and the benchmark as an independent
// decoder to compare pixels against.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#include "image_test_support.h"

namespace {
// Builds a Reference from stb's RGBA buffer, which is top row first, by filling output row y from
// source row height-1-y, then frees the buffer; a null buffer (a failed decode) gives an empty
// Reference whose ok() is false.
Reference fromStb(stbi_uc* data, int width, int height) {
    Reference ref;
    if (!data) return ref;
    ref.width = width;
    ref.height = height;
    ref.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const stbi_uc* p = data + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            ref.pixels[size_t(y) * size_t(width) + size_t(x)] = Rgba{p[0], p[1], p[2], p[3]};
        }
    stbi_image_free(data);
    return ref;
}
}  // namespace

Reference stbDecode(const Bytes& file) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb expand every kind of file to RGBA, so fromStb can step 4
    // bytes per pixel; n receives the file's own channel count and is not used.
    stbi_uc* data = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    return fromStb(data, w, h);
}

Reference stbDecodeFile(const std::string& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    return fromStb(data, w, h);
}
