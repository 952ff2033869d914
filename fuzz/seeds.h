// The seed corpus of every fuzz target: inputs made by the project's own
// writers (DAT1 builder, PAK1 packer, LWO2 fixture writer, the scene and
// picture writers of fuzz_content.h, libjpeg, the XM fixture) and, when the
// shared test data folder exists, the real files of the right kind. Used by
// the seed_corpus program and by the replay tests of tests/robustness.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/dat1.h"
#include "data/pak.h"
#include "fuzz_common.h"
#include "fuzz_content.h"
#include "music/xm_builder.h"
#include "support/ilbm_builder.h"
#include "support/jpeg_encode.h"
#include "support/lwo_generations_builder.h"

namespace fuzzseeds {

namespace fs = std::filesystem;
using fuzz::Bytes;

// Real files above this size slow every run down more than they add.
constexpr uintmax_t kMaxRealFile = 256 * 1024;

// Collects seeds for one folder. Each `add` writes "seed_" plus the name, so "grid" becomes
// seed_grid. `written` counts only the files that could be opened. An empty byte vector still
// leaves an empty file that counts. A repeated name overwrites the earlier file and is counted
// again.
struct Seeds {
    fs::path folder;
    int written = 0;
    void add(const std::string& name, const Bytes& bytes) {
        std::string path = (folder / ("seed_" + name)).string();
        FILE* f = fopen(path.c_str(), "wb");
        // A file that cannot be created is skipped without a message, so the final count can be
        // lower than the number of seeds offered.
        if (!f) return;
        // Empty input writes nothing but still creates the file, so the seed exists with zero
        // length.
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ++written;
    }
};

// Reads the whole file in 64 KiB pieces. A path that cannot be opened returns empty bytes, which
// looks the same as an empty file. A read error stops the loop just as the end of the file does.
inline Bytes readFile(const fs::path& path) {
    Bytes bytes;
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// Every file under `testdata/sub` whose extension is one of `extensions`
// (lower case, with the dot), small enough to be a useful seed.
inline std::vector<fs::path> realFiles(const fs::path& testdata, const char* sub,
                                       std::vector<std::string> extensions) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::path root = testdata / sub;
    // With no testdata folder, or a missing subfolder, nothing is found. The error_code forms make
    // errors skip entries instead of throwing.
    if (testdata.empty() || !fs::is_directory(root, error)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        // On error, file_size with an error_code returns uintmax_t(-1), which exceeds
        // kMaxRealFile, so unreadable entries are dropped along with large ones.
        if (!entry.is_regular_file(error) || entry.file_size(error) > kMaxRealFile) continue;
        std::string ext = entry.path().extension().string();
        // Lower-casing makes ".TIF" match ".tif". The cast to unsigned char keeps tolower defined
        // for bytes above 127.
        for (char& c : ext) c = char(tolower(static_cast<unsigned char>(c)));
        for (const std::string& e : extensions)
            if (ext == e) found.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so sorting fixes the order in which seeds are
    // written.
    std::sort(found.begin(), found.end());
    return found;
}

inline void addReal(Seeds& seeds, const fs::path& testdata, const char* sub,
                    std::vector<std::string> extensions) {
    for (const fs::path& p : realFiles(testdata, sub, extensions)) {
        // Seeds are named by their path relative to testdata with '/' turned into '_', e.g.
        // images/sub/a.tga becomes images_sub_a.tga. Files with the same name in different folders
        // therefore do not overwrite each other.
        std::string name = fs::relative(p, testdata).string();
        for (char& c : name)
            if (c == '/') c = '_';
        seeds.add(name, readFile(p));
    }
}

// Returns whatever pakPack appended to an empty vector. `archive` takes an empty result as a
// reason to store the file unpacked.
inline Bytes packed(const Bytes& data) {
    Bytes out;
    pakPack(data.data(), data.size(), out);
    return out;
}

// Builds a DAT1 archive of the given files, packing each one when asked. Each entry records its
// unpacked size.
inline Bytes archive(const std::vector<std::pair<std::string, Bytes>>& files, bool pack) {
    std::vector<Bytes> blocks;
    std::vector<Dat1Input> inputs;
    for (const auto& f : files) {
        Bytes block = pack ? packed(f.second) : Bytes();
        // A file whose packed form comes out empty falls back to being stored. One archive can
        // therefore mix packed and stored entries.
        bool usePack = pack && !block.empty();
        blocks.push_back(usePack ? block : f.second);
        inputs.push_back(Dat1Input{f.first.c_str(), usePack ? kDat1Packed : kDat1Stored, nullptr, 0,
                                   uint32_t(f.second.size())});
    }
    // Pointers are taken only in this second pass, once `blocks` has stopped growing. A push_back
    // in the first loop can reallocate and would invalidate pointers taken earlier. The name
    // pointers point into `files`, which outlives dat1Build.
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].bytes = blocks[i].data();
        inputs[i].size = blocks[i].size();
    }
    Bytes out;
    dat1Build(inputs, out);
    return out;
}

// A precalculation file of `records` records of the given flag runs.
inline Bytes precalcFile(const std::vector<std::vector<bool>>& records, uint32_t b = 4) {
    // The layout is written most significant bit first: three 32-bit words (a tag, n times b, and
    // b), then one 32-bit bit offset per record, then the records' flags back to back.
    uint32_t n = uint32_t(records.size());
    std::vector<bool> bits;
    auto put = [&bits](uint32_t v, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back((v >> i) & 1u);
    };
    put(0x50524B31, 32);
    put(n * b, 32);
    put(b, 32);
    // A record's offset is counted in bits from the start: 96 header bits plus 32 per table entry.
    // For two records of 200 flags, the offsets are 160 and 360.
    uint64_t start = 96 + 32ull * n;
    for (const auto& r : records) {
        put(uint32_t(start), 32);
        start += r.size();
    }
    for (const auto& r : records) bits.insert(bits.end(), r.begin(), r.end());
    // The output holds bits/8 + 1 bytes, so there is always at least one trailing byte. With the
    // two records above, 560 bits give 71 bytes, and zero records give 13.
    Bytes out(bits.size() / 8 + 1, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// Flag i is bit i%32 of the pattern, counted from the least significant bit. 0x3 gives two set
// flags followed by thirty clear ones, repeating.
inline std::vector<bool> flagRun(size_t count, uint32_t pattern) {
    std::vector<bool> run;
    for (size_t i = 0; i < count; ++i) run.push_back((pattern >> (i % 32)) & 1u);
    return run;
}

inline Bytes jpegPicture(int width, int height, int components, bool progressive) {
    // Interleaved samples, width × height × components bytes, filled with a fixed arithmetic
    // pattern so every run encodes the same picture at quality 75.
    Bytes samples(size_t(width) * height * components);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 + i / 13);
    return encodeJpeg(width, height, components, samples, 75, progressive, true);
}

// A 44-byte little-endian RIFF/WAVE header for 16-bit PCM, followed by the samples.
inline Bytes pcmWav(int channels, int rate, int frames) {
    Bytes out;
    auto u4 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u2 = [&out](uint32_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t dataSize = uint32_t(frames * channels * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size is the file length minus 8. For mono 22050 Hz with 400 frames, the data is 800
    // bytes, so this is 836, the byte rate is 44100 and the block align is 2.
    u4(36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u4(16);
    u2(1);
    u2(uint32_t(channels));
    u4(uint32_t(rate));
    u4(uint32_t(rate * channels * 2));
    u2(uint32_t(channels * 2));
    u2(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u4(dataSize);
    // A sine of amplitude 8000, stepping 0.05 radians per sample. Channels are interleaved, so
    // each channel gets every other phase step. The mask keeps the two's-complement low 16 bits of
    // negative samples.
    for (int i = 0; i < frames * channels; ++i) u2(uint32_t(int16_t(8000 * std::sin(i * 0.05))) & 0xFFFF);
    return out;
}

// One envelope input of fuzz_envelope: key count, behaviours, keys
// (shape byte, nine floats), then times.
inline Bytes envelopeInput(int pre, int post, const std::vector<std::vector<float>>& keys,
                           const std::vector<float>& times) {
    // The key count takes a single byte, so more than 255 keys would wrap.
    Bytes out = {uint8_t(keys.size()), uint8_t(pre), uint8_t(post)};
    auto f4 = [&out](float f) {
        uint8_t b[4];
        memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    };
    for (const auto& k : keys) {
        // Each key takes 37 bytes: a shape byte from k[0], then k[1] to k[9] as floats, padded
        // with zeros. For example, {0, 5, 0} gives shape 0, then 5, 0 and seven zeros. The floats
        // are copied in host byte order.
        out.push_back(uint8_t(int(k[0])));
        for (size_t i = 1; i < 10; ++i) f4(i < k.size() ? k[i] : 0.0f);
    }
    for (float t : times) f4(t);
    return out;
}

using Files = std::vector<std::pair<std::string, Bytes>>;

// The five files of a show. seedLws picks parts by position (1 grid, 2 plain, 3 tex.tga), so this
// order must be kept.
inline Files showFiles() {
    fuzz::GridOptions plain;
    plain.textured = false;
    fuzz::SceneOptions scene;
    scene.objects = {"Objects\\grid.lwo", "Objects\\plain.lwo"};
    return {{"DATAS\\1.lws", fuzz::textBytes(fuzz::sceneText(scene))},
            {"Objects\\grid.lwo", fuzz::gridObject(fuzz::GridOptions())},
            {"Objects\\plain.lwo", fuzz::gridObject(plain)},
            {"Images\\tex.tga", fuzz::targaPicture(8, 8, true)},
            {"C:\\Tamsilo\\LW\\particle.tga", fuzz::targaPicture(4, 4, false)}};
}

void seedDat1(Seeds& s, const fs::path&) {
    Files files = showFiles();
    s.add("stored", archive(files, false));
    s.add("packed", archive(files, true));
    s.add("small", archive({{"DATAS\\1.lws", fuzz::textBytes("LWSC\n3\n")},
                            {"\\a\\B.TXT", fuzz::textBytes("abcabcabd")}},
                           true));
    // An archive with no entries at all.
    s.add("empty", archive({}, false));
}

void seedPak1(Seeds& s, const fs::path&) {
    Files files = showFiles();
    // Each show file is packed on its own, named by its position in showFiles.
    for (size_t i = 0; i < files.size(); ++i) s.add("show_" + std::to_string(i), packed(files[i].second));
    s.add("two_values", packed(fuzz::textBytes("abababababbbbaaab")));
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    s.add("all_values", packed(all));
    Bytes skewed;
    // Value i%20 is appended 1 << (i%20/2) times, and each value comes up twice over the 40
    // rounds. For example, i = 7 and i = 27 each add 8 sevens. Counts double from one pair of
    // values to the next, up to 512 copies of 18 and of 19.
    for (int i = 0; i < 40; ++i) skewed.insert(skewed.end(), size_t(1) << (i % 20 / 2), uint8_t(i % 20));
    s.add("long_codes", packed(skewed));
}

// Texture layers of three channels in two orders, a procedural, enveloped
// values and opacity, and a vertex colour map: what the LightWave look stacks.
inline Bytes surfaceLayersObject() {
    using namespace lwo2;
    Header colour, over, alpha, diffuse, procedural;
    // Only `over` and `alpha` get ordinals, blend modes and opacity. `colour`, `diffuse` and
    // `procedural` keep the Header defaults, so explicit and default headers are mixed within one
    // surface.
    over.ordinal = "\x90";
    over.blend = 3;
    over.opacity = 0.5f;
    over.opacityEnvelope = 2;
    alpha.ordinal = "\x88";
    alpha.blend = 5;
    diffuse.channel = "DIFF";
    procedural.kind = "PROC";
    // Numbers cross-reference inside the form: envelope 1 feeds colrEnvelope(1, …), envelope 2
    // feeds valueEnvelope(…, 2) and over.opacityEnvelope, and clips 1 and 2 are the ones picked by
    // imag(1) and imag(2).
    return form(
        {tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
         vmapTxuv("UV", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}),
         vmapRgb("Paint", {{0, 1, 0, 0}, {2, 0, 0, 1}}), pols({Face{{0, 3, 2, 1}}}), ptagSurf({{0, 0}}),
         envl(1, {{0, 0}, {1, 1, "TCB "}, {2, 0.5f, "BEZ2"}}), envl(2, {{0, 1}, {3, 0, "STEP"}}, 0, 2, 3),
         clipStil(1, "a.tga"), clipStil(2, "bb.tga"),
         surf("Skin", {colrEnvelope(1, 0.5f, 0, 1), valueEnvelope("TRAN", 0.1f, 2), vcol(0.7f, "Paint"),
                       blok({header(over), tmap({1, 1, 1}, {0, 0, 0}), proj(5), imag(1), blokVmap("UV")}),
                       blok({header(colour), proj(0), axis(2), imag(1)}),
                       blok({header(alpha), proj(0), axis(1), imag(2)}),
                       blok({header(diffuse), proj(1), axis(0), imag(1)}), blok({header(procedural)})})});
}

inline void seedPictures(Seeds& s, const fs::path& testdata) {
    auto picture = [](int planes, int compression, uint32_t camg, int masking, bool chunky) {
        ilbm::Spec spec;
        // A width of 21 is not a multiple of 16, so planar rows carry padding: ilbm.cpp reads 4
        // bytes per plane row, and 22 bytes per chunky row.
        spec.width = 21;
        spec.height = 5;
        spec.planes = planes;
        spec.compression = compression;
        spec.camg = camg;
        spec.masking = masking;
        spec.chunky = chunky;
        // A palette of 2^planes RGB triples, e.g. 5 planes give 32 colours and 96 bytes. Deep
        // pictures of 24 or 32 planes get no colour map.
        for (int i = 0; i < (planes <= 8 ? 1 << planes : 0) * 3; ++i) spec.colours.push_back(uint8_t(i * 7));
        spec.value = [](int x, int y) { return uint32_t(x * 2654435761u + uint32_t(y) * 40503u); };
        spec.opaque = [](int x, int y) { return (x + y) % 2 == 0; };
        return ilbm::write(spec);
    };
    // The arguments follow ilbm.cpp's meanings: compression 1 is ByteRun1, masking 1 is a mask
    // plane and 2 a transparent colour, CAMG 0x80 is extra-half-brite and 0x800 is
    // hold-and-modify.
    s.add("planar.iff", picture(4, 0, 0, 0, false));
    s.add("byterun.iff", picture(5, 1, 0, 1, false));
    s.add("ehb.iff", picture(6, 1, 0x80, 0, false));
    s.add("ham6.iff", picture(6, 1, 0x800, 0, false));
    s.add("ham8.iff", picture(8, 0, 0x800, 2, false));
    s.add("deep24.iff", picture(24, 1, 0, 0, false));
    s.add("deep32.iff", picture(32, 0, 0, 0, false));
    s.add("chunky.lbm", picture(8, 1, 0, 0, true));
    addReal(s, testdata, "images", {".tif", ".tiff", ".bmp", ".pcx", ".iff", ".lbm", ".gif"});
}

void seedLwo2(Seeds& s, const fs::path& testdata) {
    fuzz::GridOptions o;
    s.add("grid", fuzz::gridObject(o));
    // The options carry over from one seed to the next: "plain" also lacks the UV map, and "quad"
    // is a single plain cell with none of the earlier features.
    o.uvMap = false;
    s.add("planar", fuzz::gridObject(o));
    o.textured = false;
    o.morph = false;
    s.add("plain", fuzz::gridObject(o));
    o.cells = 1;
    o.transparent = false;
    s.add("quad", fuzz::gridObject(o));
    s.add("layers", surfaceLayersObject());
    {
        using namespace lwo2;
        // An image-sequence clip with index 1, prefix "Images/fire" and suffix ".iff". The
        // surface's imag(1) refers to it.
        Bytes sequence = chunk(
            "CLIP", Writer().u4(1).append(subChunk(
                        "ISEQ", Writer().u1(3).u1(1).u2(2).u2(0).u2(1).u2(6).s0("Images/fire").s0(".iff"))));
        s.add("sequence", form({tags({"Skin"}), layr(), pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
                                pols({Face{{0, 2, 1}}}), ptagSurf({{0, 0}}), sequence,
                                surf("Skin", {colr(1, 1, 1), blok({imap(), proj(0), axis(2), imag(1)})})}));
    }
    addReal(s, testdata, "lwo", {".lwo"});
}

// The real objects of one generation (by the FORM type at byte 8).
inline void addRealOfForm(Seeds& seeds, const fs::path& testdata, const char* type) {
    // Whole files are read before their type is checked. Files shorter than 12 bytes, or with
    // another type at byte 8, are skipped. Names are flattened as in addReal.
    for (const fs::path& p : realFiles(testdata, "lwo", {".lwo"})) {
        Bytes bytes = readFile(p);
        if (bytes.size() < 12 || memcmp(&bytes[8], type, 4) != 0) continue;
        std::string name = fs::relative(p, testdata).string();
        for (char& c : name)
            if (c == '/') c = '_';
        seeds.add(name, bytes);
    }
}

inline void seedLwo3(Seeds& s, const fs::path& testdata) {
    using namespace lwo3;
    // One geometry, a quad and a triangle on surface 0 with a UV map, a morph and one per-polygon
    // UV, written under a chosen polygon type so FACE, SUBD and PTCH share it.
    auto quad = [](std::vector<Bytes> surfaceItems, const char* polygonType) {
        using namespace lwo2;
        return lwo3::file({tags({"Skin"}), lwo3::clip(1, "Images/a.tga"), layr(),
                           pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}}),
                           vmapTxuv("Main", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}),
                           vmapMorf("Push", {{2, 0, 0, 1}}),
                           polsOfType(polygonType, {{{0, 1, 2, 3}}, {{0, 3, 4}}}), ptagSurf({{0, 0}, {1, 0}}),
                           vmadTxuv("Main", {{0, 1, 0.5f, 0.5f}}), lwo3::surf("Skin", surfaceItems)});
    };
    // Connections join Surface/Material to Standard (1) and Standard (1)/Color to Image (1). The
    // Principled BSDF node appears in no connection.
    Bytes graph = nods({node("Surface", "Surface", {}),
                        material("Standard", "Standard (1)",
                                 {texturedEntry("Color", {0.2, 0.4, 0.6}, blok("txtr", 5, 1, "Main")),
                                  entry("Glossiness", {0.5}), entry("Sheen", {0.5})}),
                        material("Principled BSDF", "Principled BSDF (1)", {entry("Roughness", {0.3})}),
                        imageNode("Image (1)", "Images/b.png", "Main")},
                       {{"Surface", "Material", "Standard (1)"}, {"Standard (1)", "Color", "Image (1)"}});
    s.add("nodes", quad({graph}, "FACE"));
    s.add("subpatches", quad({graph, item("SMAN", Writer().f4(1.5f))}, "SUBD"));
    s.add("classic", quad({item("COLR", Writer().f4(1).f4(0).f4(0).vx(0)), blok("COLR", 2, 1)}, "PTCH"));
    addRealOfForm(s, testdata, "LWO3");
}

inline void seedLwob(Seeds& s, const fs::path& testdata) {
    using namespace lwob;
    // Two surfaces: Hull carries numeric chunks (colour, flags, diffuse, gloss, smoothing angle),
    // Glass carries texture chunks naming a planar image map and a bump texture.
    s.add("hull", form({srfs({"Hull", "Glass"}),
                        pnts({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}}),
                        pols({{{0, 1, 2, 3}, 1, 1}, {{1, 4, 5}, 2}, {{2, 5, 3}, 2}}),
                        surf("Hull", {colr(255, 128, 0), flag(4 | 256), u2Chunk("DIFF", 128),
                                      f4Chunk("VDIF", 0.75f), u2Chunk("GLOS", 64), f4Chunk("SMAN", 0.5f)}),
                        surf("Glass", {colr(0, 0, 255), flag(512), text("CTEX", "Planar Image Map"),
                                       u2Chunk("TFLG", 2), vector("TSIZ", 2, 3, 4), vector("TCTR", 1, 0, 0),
                                       text("TIMG", "images/glass.tga"), text("BTEX", "Fractal Noise")})}));
    addRealOfForm(s, testdata, "LWOB");
}

// A LightWave 5 scene (version 1 or 2) naming the show's objects: motions
// of linear and TCB keys, the old keywords, old-form envelopes, a parented
// light in 0-255 colours, a plug-in block and the camera (implicit in
// version 1, six channels in version 2).
inline std::string oldSceneText(int version) {
    auto motion = [version](const char* keyword, int channels, float z) {
        std::string text = std::string(keyword) + " (unnamed)\n  " + std::to_string(channels) + "\n";
        std::string far = std::to_string(z);
        if (version == 1) {
            // In version 1, a key is one line of values followed by a line of five numbers. With 9
            // channels each key holds nine values, otherwise six.
            std::string rest = channels == 9 ? " 0 0 0 1 1 1\n" : " 0 0 0\n";
            text += "  3\n  0 0 " + far + rest + "  0 0 0 0 0\n  5 2 " + far + " 90 45 10" +
                    (channels == 9 ? " 2 2 2\n" : "\n") + "  20 1 0.5 -0.5 0.2\n  -5 0 " + far + rest +
                    "  40 0 0 0 0\nEndBehavior 2\n";
            return text;
        }
        for (int c = 0; c < channels; ++c) {
            // In version 2, channel 0 gets three keys and every other channel one key: its value
            // is z for channel 2, 90 for channel 3, 1 for channels 6 and up, and 0 otherwise. With
            // z = 10 and 9 channels, that gives 0, 0, 10, 90, 0, 0, 1, 1, 1.
            float value = c == 2 ? z : c >= 6 ? 1.0f : 0.0f;
            if (c == 0)
                text += "  3\n  0 0 2 0 0 0\n  5 0.6666667 2 0.5 -0.5 0.2\n  -5 1.333333 2 0 0 0\n";
            else
                text += "  1\n  " + std::to_string(c == 3 ? 90.0f : value) + " 0 2 0 0 0\n";
        }
        text += "Pre/PostBehavior";
        // Channels alternate between " 0 2" and " 1 4". Six channels give " 0 2 1 4 0 2 1 4 0 2 1
        // 4".
        for (int c = 0; c < channels; ++c) text += c % 2 ? " 1 4" : " 0 2";
        return text + "\n";
    };
    auto envelope = [version](const char* keyword, const char* a, const char* b) {
        std::string text = std::string(keyword) + " (envelope)\n  1\n  2\n";
        if (version == 1)
            return text + "  " + a + "\n  0 1 0 0 0\n  " + b + "\n  30 0 0 0 0\nEndBehavior 1\n";
        return text + "  " + a + " 0 2 0 0 0\n  " + b + " 1 2 0 0 0\nPre/PostBehavior 1 1\n";
    };
    std::string text = "LWSC\n" + std::to_string(version) +
                       "\n\nFirstFrame 1\nLastFrame 60\nPreviewFirstFrame 0\nPreviewLastFrame 60\n"
                       "FramesPerSecond 30\n\n";
    text += "LoadObject Objects\\grid.lwo\nShowObject 8 7\n" + motion("ObjectMotion", 9, 10) +
            "PivotPoint 0.5 0 0\nShadowOptions 7\n\n";
    // Each ParentObject number matches an item's place in loading order: 1 is the grid, 2 the
    // plain object and 3 the null Holder.
    text += "LoadObject Objects\\plain.lwo\n" + motion("ObjectMotion", 9, 12) + "ParentObject 1\n" +
            envelope("ObjDissolve", "0", "0.5") + "TargetObject 1\n\n";
    text +=
        "AddNullObject Holder\nParentObject 2\nPlugin ObjectHandler 1 Something\nSetting 1\nEndPlugin\n\n";
    text += "AmbientColor 255 255 255\nAmbIntensity 0.25\n\nAddLight\nLightName Light\n" +
            motion("LightMotion", 9, -5) + "LightColor 255 230 200\n" + envelope("LgtIntensity", "1", "0.5") +
            "LightType 0\nParentObject 3\n\n";
    // Version 1 shows an implicit camera with nine motion channels. Version 2 adds a named camera
    // with six channels, and only version 2 gets CustomSize.
    text += version == 1 ? "ShowCamera 1 7\n" + motion("CameraMotion", 9, 0)
                         : "AddCamera\nCameraName Camera\n" + motion("CameraMotion", 6, 0);
    text += envelope("ZoomFactor", "3.2", "2") + (version == 2 ? "CustomSize 640 360\n" : "") +
            "BackdropColor 0 40 80\nViewZoomFactor 4\nGridSize 2\n";
    return text;
}

inline void seedLws(Seeds& s, const fs::path& testdata) {
    Files files = showFiles();
    s.add("show", fuzz::joinParts(files));
    Files withPrecalc = files;
    // The PRK part holds two records of 200 flags: one all set, one alternating in a fixed
    // pattern.
    withPrecalc.push_back(
        {"DATAS\\1.PRK", precalcFile({flagRun(200, 0xFFFFFFFF), flagRun(200, 0x5A5A5A5A)})});
    s.add("show_precalc", fuzz::joinParts(withPrecalc));
    fuzz::SceneOptions bare;
    bare.objects = {"Objects\\grid.lwo"};
    bare.particles = false;
    bare.morphForms = false;
    bare.version5 = true;
    // The part with an empty name is the scene. Only the grid and its texture follow, since the
    // bare scene loads nothing else.
    s.add("bare", fuzz::joinParts({{"", fuzz::textBytes(fuzz::sceneText(bare))}, files[1], files[3]}));
    for (int version : {1, 2})
        s.add("version" + std::to_string(version),
              fuzz::joinParts({{"", fuzz::textBytes(oldSceneText(version))}, files[1], files[2], files[3]}));
    // The real scenes with the one object they load; ballcone's LightWave 5
    // objects stand in as the show's.
    for (const fs::path& p : realFiles(testdata, "lwo/java3d", {".lws"}))
        s.add(p.filename().string(), fuzz::joinParts({{"", readFile(p)},
                                                      {"greenball.lwo", files[1].second},
                                                      {"redcone.lwo", files[2].second},
                                                      files[3]}));
    Bytes cube;
    // The loop keeps the last match in sorted order. With no such file, `cube` stays empty and
    // simple_cube.lwo goes in as an empty part.
    for (const fs::path& p : realFiles(testdata, "lws/assimp-LWS", {".lwo"})) cube = readFile(p);
    for (const fs::path& p : realFiles(testdata, "lws", {".lws"}))
        s.add(p.filename().string(), fuzz::joinParts({{"", readFile(p)}, {"simple_cube.lwo", cube}}));
}

inline void seedEnvelope(Seeds& s, const fs::path&) {
    // The times are negative, fractional, repeated (0.5 appears twice) and very large. They are
    // shared by every envelope seed.
    const std::vector<float> times = {-3, -0.5f, 0, 0.25f, 0.5f, 1, 1.5f, 2.75f, 4, 10, 0.5f, -10, 1e6f};
    // Pre and post behaviours are shape%6 and (shape+2)%6, e.g. shape 5 gives 5 and 1. The fourth
    // key always has shape 3 and only two floats, with the rest zero.
    for (int shape = 0; shape <= 5; ++shape)
        s.add("shape" + std::to_string(shape),
              envelopeInput(shape % 6, (shape + 2) % 6,
                            {{float(shape), 0, 0, 0.5f, -0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f},
                             {float(shape), 1, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
                             {float(shape), -1, 2.5f, 1, 1, 1, -0.2f, 0.2f, 0.1f, 0.3f},
                             {3, 2, 3}},
                            times));
    s.add("one_key", envelopeInput(1, 1, {{0, 5, 0}}, times));
    s.add("unordered", envelopeInput(2, 3, {{0, 1, 2}, {1, 0, 0.5f}, {2, 2, 1}, {5, 3, 0.5f}}, times));
    // Three keys that differ only in their first float and share the same second float.
    s.add("same_time", envelopeInput(4, 4, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, times));
}

inline void seedPrecalc(Seeds& s, const fs::path&) {
    // The b argument is varied (4, 7, 1). "mixed" ends with a record of three clear flags.
    // "nothing" has no records and is only the 13-byte header.
    s.add("all_drawn", precalcFile({flagRun(600, 0xFFFFFFFF)}));
    s.add("mixed",
          precalcFile({flagRun(600, 0xFFFFFFFF), flagRun(600, 0xF0F0FFFF), flagRun(600, 0x3), flagRun(3, 0)},
                      7));
    s.add("many", precalcFile(std::vector<std::vector<bool>>(40, flagRun(300, 0xDEADBEEF)), 1));
    s.add("nothing", precalcFile({}));
}

inline void seedTarga(Seeds& s, const fs::path& testdata) {
    s.add("raw32", fuzz::targaPicture(8, 8, false));
    s.add("rle32", fuzz::targaPicture(7, 5, true));
    // The names record the depth and whether the picture is run-length encoded. Odd sizes such as
    // 7 × 5 and 5 × 3 give rows that do not fill a round number of bytes or runs.
    s.add("raw24", fuzz::targaPicture(5, 3, false, 24));
    s.add("rle16", fuzz::targaPicture(6, 2, true, 16));
    addReal(s, testdata, "images", {".tga"});
}

inline void seedJpeg(Seeds& s, const fs::path& testdata) {
    s.add("baseline", jpegPicture(16, 8, 3, false));
    // 9 × 17 is not a multiple of 8, so the blocks at the right and bottom edges are partial.
    // "gray" has a single component.
    s.add("progressive", jpegPicture(9, 17, 3, true));
    s.add("gray", jpegPicture(8, 8, 1, false));
    addReal(s, testdata, "images", {".jpg", ".jpeg"});
}

inline void seedPng(Seeds& s, const fs::path& testdata) {
    // No PNG is generated, so without the test data folder this target gets no seeds and
    // writeSeeds returns 0.
    addReal(s, testdata, "images", {".png"});
    addReal(s, testdata, "lwo/blender-import-lwo/LWO2/box", {".png"});
}

inline void seedParticles(Seeds& s, const fs::path&) {
    // Each seed's content is just the name text. One name holds nan, one values near the float
    // limits, one carries a " (1)" suffix, and one has a field fewer than the others.
    const char* names[] = {"particle_40_30.0_0.01_0.2_0_1.5_4.0_1",
                           "particle_10_5.0_0.02_0.1_0_1.0_2.0_2 (1)",
                           "particle_100000_1_1_1_1_1_1_1",
                           "particle_3_1e38_-1e38_0_0_0_0_0",
                           "particle_1_1_1_1_1_1_1",
                           "particle_5_nan_1_1_1_1_1_1"};
    int i = 0;
    // Seeds are named name0 to name5 by their position in the list.
    for (const char* n : names) s.add("name" + std::to_string(i++), fuzz::textBytes(n));
}

inline void seedMusic(Seeds& s, const fs::path& testdata) {
    s.add("minimal.xm", xmtest::minimalXm());
    s.add("mono.wav", pcmWav(1, 22050, 400));
    s.add("stereo.wav", pcmWav(2, 44100, 300));
    addReal(s, testdata, "music", {".xm", ".wav", ".ogg", ".mp3", ".bit"});
}

// Writes the seeds of `target` into `folder` (created when missing); the
// number written, or -1 for a target without seeds.
inline int writeSeeds(const std::string& target, const fs::path& folder, const fs::path& testdata) {
    // Maps each fuzz target's name to its writer. A name not in the map gives -1 before any folder
    // is created.
    const std::map<std::string, std::function<void(Seeds&, const fs::path&)>> writers = {
        {"fuzz_dat1", seedDat1},         {"fuzz_pak1", seedPak1},           {"fuzz_lwo2", seedLwo2},
        {"fuzz_lwo3", seedLwo3},         {"fuzz_lwob", seedLwob},           {"fuzz_lws", seedLws},
        {"fuzz_envelope", seedEnvelope}, {"fuzz_precalc", seedPrecalc},     {"fuzz_targa", seedTarga},
        {"fuzz_jpeg", seedJpeg},         {"fuzz_particles", seedParticles}, {"fuzz_music", seedMusic},
        {"fuzz_png", seedPng},           {"fuzz_pictures", seedPictures},
    };
    auto writer = writers.find(target);
    if (writer == writers.end()) return -1;
    Seeds seeds{folder};
    std::error_code error;
    // Errors here are ignored. If the folder cannot be created, every fopen in Seeds::add fails
    // and the result is 0.
    fs::create_directories(folder, error);
    writer->second(seeds, testdata);
    return seeds.written;
}

}  // namespace fuzzseeds
