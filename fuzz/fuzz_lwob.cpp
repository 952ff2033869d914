// LWOB objects: read in both looks, prepared, deformed and outlined (see
// fuzz_object.h); seeded with the shared LWOB files and ones written by the
// test builders.
#include "fuzz_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readObjectInBothLooks(data, size);
    return 0;
}
