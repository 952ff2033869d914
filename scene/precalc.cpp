// Precalculation files: the PRK name of a scene, loading and checking the
// file, positioning the bit stream at the record of a moment, and the
// most-significant-bit-first reader. A file whose header or record table does
// not fit its bytes is treated as absent; flags read past the end are 0.
#include <cassert>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/byte_reader.h"
#include "scene/scene.h"

namespace {

constexpr uint64_t kHeaderBits = 96;  // magic, A, B
constexpr uint64_t kTableEntryBits = 32;

uint32_t readU32At(const uint8_t* bytes, int size, size_t offset) {
    ByteReader r = makeReader(bytes, static_cast<size_t>(size));
    skip(r, offset);
    return readU4be(r);
}

// Checks what seekPrecalcFrame relies on: the header, B and N not 0, the
// whole table and every entry inside the file.
bool precalcIsSound(const FileBuffer& file) {
    if (!file.data || file.size < 12) return false;
    uint32_t a = readU32At(file.data, file.size, 4);
    uint32_t b = readU32At(file.data, file.size, 8);
    if (b == 0 || a / b == 0) return false;
    uint64_t n = a / b;
    uint64_t bits = uint64_t(file.size) * 8;
    if (kHeaderBits + kTableEntryBits * n > bits) return false;
    for (uint64_t k = 0; k < n; ++k)
        if (readU32At(file.data, file.size, static_cast<size_t>(12 + 4 * k)) >= bits) return false;
    return true;
}

}  // namespace

// The scene path with its last three characters replaced by PRK. A path
// shorter than three characters, or one that does not fit 191 characters,
// has no such name: the result is empty, which findPrecalc skips.
Text192 precalcFileName(const char* scenePath) {
    Text192 name{};
    if (!scenePath || !textFits(scenePath, sizeof name.s)) return name;
    size_t n = strlen(scenePath);
    if (n < 3) return name;
    name.set(scenePath);
    memcpy(name.s + n - 3, "PRK", 3);
    return name;
}

int findPrecalc(Scene* scene, const char* name, FileSource* files, Report* report) {
    if (!scene || !name) return kErrMissing;
    if (!name[0] || !textFits(name, 192)) return kOk;
    if (scene->hasPrecalc) freeFileBuffer(&scene->precalcFile);
    scene->hasPrecalc = 0;
    if (loadFile(&scene->precalcFile, name, files, LoadHint{kContentOther, scene->foundAt.c_str(), nullptr},
                 report) != kOk)
        return kOk;
    if (!precalcIsSound(scene->precalcFile)) {
        reportError(report, "Error : %s is a damaged precaching file, it is not used !", name);
        freeFileBuffer(&scene->precalcFile);
        return kOk;
    }
    scene->hasPrecalc = 1;
    reportNote(report, "Precaching file found");
    return kOk;
}

// Positions the stream at record k = N x progress of the table, k kept in
// 0..N-1. A file without a usable table leaves the stream at its end, where
// every flag reads 0.
PrecalcStream precalcStream(const FileBuffer* file, float progress) {
    PrecalcStream stream;
    stream.bytes = file ? file->data : nullptr;
    stream.bitCount = file && file->data && file->size > 0 ? uint64_t(file->size) * 8 : 0;
    stream.position = 32;
    uint32_t a = readBits(&stream, 32);
    uint32_t b = readBits(&stream, 32);
    uint32_t n = b ? a / b : 0;
    if (n == 0) {
        stream.position = stream.bitCount;
        return stream;
    }
    double k = std::trunc(static_cast<double>(n) * static_cast<double>(progress));
    if (!(k >= 0)) k = 0;
    if (k > n - 1) k = n - 1;
    stream.position = kHeaderBits + kTableEntryBits * static_cast<uint64_t>(k);
    stream.position = readBits(&stream, 32);
    return stream;
}

uint32_t readBits(PrecalcStream* stream, int n) {
    assert(n <= 32 && "readBits reads at most 32 bits at a time");
    if (!stream || n < 1) return 0;
    if (n > 32) n = 32;
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) {
        uint64_t at = stream->position++;
        if (!stream->bytes || at >= stream->bitCount) continue;
        uint32_t bit = (stream->bytes[at / 8] >> (7 - at % 8)) & 1u;
        value |= bit << i;
    }
    return value;
}
