// Decoding throughput in megapixels per second: our Targa and JPEG readers
// against stb_image on the same bytes, and the JPEG reader against
// libjpeg-turbo used directly from memory (RGB out, one scanline per call).
// After the runs the ratios of median CPU time against those baselines are
// printed (CPU time: the machine is shared, so wall time is noise).
#include <benchmark/benchmark.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t undeclared
// clang-format on

#include "data/memory.h"
#include "image/image.h"
#include "base/log.h"
#include "ratio_line.h"
#include "support/jpeg_encode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// megapixels is read from the file's own header through stb_image. It is the work counted per
// iteration by every Mpx/s counter.
struct Sample {
    std::string name;
    Bytes bytes;
    bool jpeg;
    double megapixels;
};

// Benchmarks are registered with pointers into this vector, so every sample must be added before
// registration; a later push_back could move the elements.
std::vector<Sample>& samples() {
    static std::vector<Sample> s;
    return s;
}

// Returns an empty vector when the file cannot be opened, its size reads as zero or less, or the
// read comes up short. addSample then drops that sample.
Bytes readFile(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    out.resize(n > 0 ? size_t(n) : 0);
    if (!out.empty() && fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
    fclose(f);
    return out;
}

// A picture with smooth areas and detail, top row first, RGBA.
std::vector<uint8_t> syntheticPicture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step per pixel from a fixed seed, so every run decodes the
            // same picture. Bits 24 to 26 add 0 to 7 of grain to red.
            seed = seed * 1664525u + 1013904223u;
            uint8_t* d = &p[(size_t(y) * w + x) * 4];
            // Red stays between 28 and 235, a sine plus grain. Blue alternates in 32-pixel
            // squares, and alpha repeats every 256 rows.
            d[0] = uint8_t(128 + 100 * std::sin(x * 0.02) + ((seed >> 24) & 7));
            d[1] = uint8_t((x + y) / 8);
            d[2] = uint8_t(((x / 32 + y / 32) & 1) ? 200 : 40);
            d[3] = uint8_t(255 - y % 256);
        }
    return p;
}

void put2(Bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Builds the 18-byte Targa header: no image ID, a colour map flag and the type, then 256 map
// entries of 24 bits when mapped, a zero origin, width, height, depth and a zero descriptor.
Bytes targaHeader(int type, int w, int h, int depth, bool mapped) {
    Bytes b = {0, uint8_t(mapped ? 1 : 0), uint8_t(type)};
    put2(b, 0);
    put2(b, mapped ? 256 : 0);
    b.push_back(mapped ? 24 : 0);
    put2(b, 0);
    put2(b, 0);
    put2(b, w);
    put2(b, h);
    b.push_back(uint8_t(depth));
    b.push_back(0);
    return b;
}

// Stored pixel values of the synthetic picture for one depth (bottom row first).
std::vector<Bytes> storedValues(const std::vector<uint8_t>& rgba, int w, int h, int depth) {
    std::vector<Bytes> values;
    // Rows run from the bottom up to match that zero descriptor. True-colour values are stored
    // blue, green, red, then alpha for 32 bits.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &rgba[(size_t(y) * w + x) * 4];
            // The mapped picture takes green's top four bits, so at most 16 indices occur and runs
            // grow long.
            if (depth == 8)
                values.push_back({uint8_t(s[1] & 0xF0)});  // few distinct indices
            else if (depth == 24)
                values.push_back({s[2], s[1], s[0]});
            else
                values.push_back({s[2], s[1], s[0], s[3]});
        }
    return values;
}

Bytes targaFile(const std::vector<uint8_t>& rgba, int w, int h, int depth, bool runLength) {
    bool mapped = depth == 8;
    // Type 1 is colour-mapped and type 2 is true-colour. Adding 8 marks run-length packets, giving
    // 9 or 10 here.
    int type = (mapped ? 1 : 2) | (runLength ? 8 : 0);
    Bytes file = targaHeader(type, w, h, depth, mapped);
    if (mapped)
        for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    std::vector<Bytes> values = storedValues(rgba, w, h, depth);
    if (!runLength) {
        for (const Bytes& v : values) file.insert(file.end(), v.begin(), v.end());
        return file;
    }
    size_t i = 0;
    while (i < values.size()) {
        // A repeat packet covers 2 to 128 equal values. For example, five equal pixels give the
        // header 0x84 followed by one stored value.
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            file.push_back(uint8_t(0x80 | (run - 1)));
            file.insert(file.end(), values[i].begin(), values[i].end());
            i += run;
            continue;
        }
        // A raw packet grows until it holds 128 values or the next two values are equal, which
        // leaves them to a repeat packet. Its header is the count less one, with the high bit
        // clear.
        size_t start = i++;
        while (i < values.size() && i - start < 128 && !(i + 1 < values.size() && values[i + 1] == values[i]))
            ++i;
        file.push_back(uint8_t(i - start - 1));
        for (size_t k = start; k < i; ++k) file.insert(file.end(), values[k].begin(), values[k].end());
    }
    return file;
}

Bytes jpegFile(const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return encodeJpeg(w, h, 3, rgb, 90, false, true);
}

// Decodes with the project's own readers and frees the pixels with trackedFree inside the loop, so
// memory does not build up across iterations.
void ours(benchmark::State& state, const Sample* s) {
    for (auto _ : state) {
        Image image{};
        int status = s->jpeg ? decodeJpeg(&image, s->bytes.data(), s->bytes.size())
                             : decodeTarga(&image, s->bytes.data(), s->bytes.size());
        if (status != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        trackedFree(image.pixels);
    }
    // kIsIterationInvariantRate multiplies megapixels by the iteration count and divides by the
    // time, giving megapixels per second.
    state.counters["Mpx/s"] =
        benchmark::Counter(s->megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void stb(benchmark::State& state, const Sample* s) {
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* p = stbi_load_from_memory(s->bytes.data(), int(s->bytes.size()), &w, &h, &n, 4);
        if (!p) state.SkipWithError("stb failed");
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(s->megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs the full libjpeg-turbo setup and teardown inside each iteration, so the per-picture cost
// counts in the library's time.
void libjpegDirect(benchmark::State& state, const Sample* s) {
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, s->bytes.data(), static_cast<unsigned long>(s->bytes.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        size_t stride = size_t(info.output_width) * info.output_components;
        uint8_t* pixels = static_cast<uint8_t*>(malloc(stride * info.output_height));
        // Decodes one scanline per call into the row at output_scanline, which libjpeg advances
        // after each call.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(s->megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Drops empty inputs and any whose header stb_image cannot read. A 1024 by 768 picture gives
// 0.786432 megapixels.
void addSample(const std::string& name, Bytes bytes, bool jpeg) {
    if (bytes.empty()) return;
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n)) return;
    samples().push_back(Sample{name, std::move(bytes), jpeg, double(w) * h / 1e6});
}

void collectSamples() {
    const int w = 1024, h = 768;
    std::vector<uint8_t> picture = syntheticPicture(w, h);
    addSample("tga_24_raw_1024x768", targaFile(picture, w, h, 24, false), false);
    addSample("tga_32_raw_1024x768", targaFile(picture, w, h, 32, false), false);
    addSample("tga_24_rle_1024x768", targaFile(picture, w, h, 24, true), false);
    addSample("tga_8_mapped_rle_1024x768", targaFile(picture, w, h, 8, true), false);
    std::string data = ZELVOR_TESTDATA;
    addSample("tga_real_rgb32rle", readFile(data + "/images/pillow/rgb32rle.tga"), false);
    addSample("tga_real_200x32_rgb_rle", readFile(data + "/images/pillow/tga/common/200x32_rgb_bl_rle.tga"),
              false);
    addSample("jpg_synthetic_1024x768", jpegFile(picture, w, h), true);
    addSample("jpg_real_flower", readFile(data + "/images/pillow/flower.jpg"), true);
    addSample("jpg_real_progressive_3", readFile(data + "/images/image-rs/jpg/progressive/3.jpg"), true);
}

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Keeps only the median aggregate of each benchmark, its CPU time in the benchmark's time
    // unit. It is keyed by run name, which main looks up as a prefix, a slash and the sample name.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[r.run_name.str()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    logSetEcho(false);
    collectSamples();
    for (const Sample& s : samples()) {
        // Each registration keeps &s, a pointer into samples(), which no longer changes after
        // collectSamples.
        benchmark::RegisterBenchmark(("ours/" + s.name).c_str(), ours, &s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stb/" + s.name).c_str(), stb, &s)->Unit(benchmark::kMillisecond);
        if (s.jpeg)
            benchmark::RegisterBenchmark(("libjpeg/" + s.name).c_str(), libjpegDirect, &s)
                ->Unit(benchmark::kMillisecond);
    }
    // The machine is shared: five repetitions, interleaved in random order so
    // a busy moment does not fall on one side only, and the medians compared.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Inserted right after the program name, so any copy of these flags given on the command line
    // is parsed after them. The strings live until main returns, as the pointers need.
    args.insert(args.begin() + 1, {&interleave[0], &repetitions[0], &aggregates[0]});
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nThroughput ratios, medians of CPU time (above 1: ours is faster)\n");
    // Both start at infinity so the first ratio becomes the minimum. A kind with no timed sample
    // stays at infinity when passed to printRatio.
    double smallestTarga = INFINITY, smallestJpeg = INFINITY;
    for (const Sample& s : samples()) {
        auto get = [&](const std::string& who) {
            auto it = reporter.seconds.find(who + "/" + s.name);
            return it == reporter.seconds.end() ? 0.0 : it->second;
        };
        double mine = get("ours");
        // A sample without a median for ours is skipped, which also keeps the divisions below off
        // zero.
        if (mine <= 0) continue;
        // This is a ratio of times, so stb at 12 ms and ours at 8 ms print 1.50, meaning ours is
        // faster.
        printf("%-28s ours/stb %.2f", s.name.c_str(), get("stb") / mine);
        if (s.jpeg) printf("   ours/libjpeg %.2f", get("libjpeg") / mine);
        printf("\n");
        // The worst ratio per kind is kept: JPEG against libjpeg, Targa against stb. JPEG against
        // stb is printed but not checked.
        if (s.jpeg)
            smallestJpeg = std::min(smallestJpeg, get("libjpeg") / mine);
        else
            smallestTarga = std::min(smallestTarga, get("stb") / mine);
    }
    printRatio("targa_vs_stb", smallestTarga, ">=", 1);
    printRatio("jpeg_vs_libjpeg", smallestJpeg, ">=", 0.9);
    benchmark::Shutdown();
    return 0;
}
