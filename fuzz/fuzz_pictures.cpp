// The pictures of the library codecs decoded from memory: IFF ILBM and PBM
// by our own reader, TIFF, BMP, PCX and the rest through SDL2_image. A
// decoded picture's pixels are read whole, since width x height x 4 bytes is
// what every user of them assumes.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    fuzz::session();  // the player's codecs, the library's start-up with them
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    Image* image = trackedArray<Image>(1);
    image->path.set("fuzz.iff");
    if (decodeLibraryPicture(image, bytes.data(), bytes.size()) == kOk && image->pixels)
        fuzz::touch(image->pixels, size_t(image->width) * size_t(image->height) * 4);
    fuzz::finishInput();
    return 0;
}
