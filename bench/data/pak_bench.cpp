// PAK1 unpacking speed against zlib's inflate and memcpy over one 64 MiB
// corpus (scene text, an LWO2-like binary, pixels), each third packed as its
// own block the way an archive packs files. The bit-by-bit tree walk is kept
// as the reference the table decoder replaces. After the runs the ratios to
// inflate are printed from the same run's figures.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/pak.h"
#include "ratio_line.h"

namespace {

// One third of 64 MiB, rounded down, is 22,369,621 bytes for each of the first two parts. The
// pixel part takes the remaining 22,369,622, so the corpus totals exactly 64 MiB.
constexpr size_t kPartSize = (size_t(64) << 20) / 3;

// Appends whole lines picked at random until the size is reached. The last line usually
// overshoots, and the resize at the end cuts it back to exactly size bytes.
std::vector<uint8_t> sceneText(size_t size, std::mt19937& rng) {
    const char* lines[] = {"LoadObjectLayer 1 Objects\\Ship.lwo\n",
                           "ShowObject 6 3\n",
                           "ObjectMotion\n",
                           "NumChannels 9\n",
                           "Channel 0\n",
                           "{ Envelope\n",
                           "  Key ",
                           "  Behaviors 1 1\n",
                           "}\n"};
    std::vector<uint8_t> out;
    out.reserve(size);
    std::uniform_real_distribution<float> value(-50, 50);
    while (out.size() < size) {
        std::string line = lines[rng() % 9];
        if (line == "  Key ")
            line +=
                std::to_string(value(rng)) + " " + std::to_string(rng() % 300 / 30.0) + " 0 0 0 0 0 0 0\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

// Writes the most significant byte first: 3072 (0x00000C00) becomes 00 00 0C 00.
void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Chunk headers, then big-endian float points on a smooth surface and
// polygon records with small vertex indices: the mix an LWO2 file carries.
std::vector<uint8_t> objectBinary(size_t size, std::mt19937& rng) {
    std::vector<uint8_t> out;
    out.reserve(size + 64);
    uint32_t index = 0;
    while (out.size() < size) {
        out.insert(out.end(), {'P', 'N', 'T', 'S'});
        // The chunk length counts 12 bytes per point, three floats, for each of the 256 points
        // written next.
        putBe32(out, 12 * 256);
        for (int i = 0; i < 256; ++i, ++index) {
            float angle = float(index % 4096) * 0.0015f;
            float p[3] = {std::cos(angle) * 2.5f, float(index % 64) * 0.125f, std::sin(angle) * 2.5f};
            for (float f : p) {
                uint32_t bits;
                memcpy(&bits, &f, 4);
                putBe32(out, bits & 0xFFFFFF00u);  // modelling precision: low bits are zero
            }
        }
        out.insert(out.end(), {'P', 'O', 'L', 'S'});
        // The length is 4 bytes for the FACE type plus 10 per polygon, a two-byte vertex count of
        // 4 and four two-byte indices, times 128 polygons.
        putBe32(out, 4 + 10 * 128);
        out.insert(out.end(), {'F', 'A', 'C', 'E'});
        for (int i = 0; i < 128; ++i) {
            out.push_back(0);
            out.push_back(4);
            for (int k = 0; k < 4; ++k) {
                // Indices stay near the running point counter and are masked to 16 bits, because
                // each is written in two bytes.
                uint32_t v = (index + rng() % 8) & 0xFFFF;
                out.push_back(uint8_t(v >> 8));
                out.push_back(uint8_t(v));
            }
        }
    }
    out.resize(size);
    return out;
}

// RGBA pixels of a lit gradient with a little grain.
std::vector<uint8_t> pixels(size_t size, std::mt19937& rng) {
    std::vector<uint8_t> out(size);
    // Only whole 4-byte pixels are filled. The third part's 22,369,622 bytes leave 2 trailing
    // bytes at zero from the vector's initial fill.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        // x and y wrap at 512, so the gradient repeats every 512 by 512 pixels and x / 2 stays
        // within 0 to 255.
        size_t px = i / 4, x = px % 512, y = px / 512 % 512;
        int grain = int(rng() % 5) - 2;
        out[i] = uint8_t(std::min(255, int(x / 2) + grain + 0));
        out[i + 1] = uint8_t(std::min(255, int(y / 2) + grain + 0));
        out[i + 2] = uint8_t((x + y) / 4);
        out[i + 3] = 255;
    }
    return out;
}

// Holds the source parts, their PAK1 blocks and their deflate streams, index for index. It also
// holds one output buffer of total bytes that every decoder writes into.
struct Corpus {
    std::vector<std::vector<uint8_t>> parts;
    std::vector<std::vector<uint8_t>> pak;
    std::vector<std::vector<uint8_t>> deflated;
    size_t total = 0;
    std::vector<uint8_t> output;
};

const Corpus& corpus() {
    // A function-local static, built once on the first call; every benchmark then shares the same
    // parts and the same output buffer.
    static Corpus c = [] {
        Corpus c;
        // A fixed seed gives the same corpus, and so the same packed sizes, on every run.
        std::mt19937 rng(2026);
        c.parts.push_back(sceneText(kPartSize, rng));
        c.parts.push_back(objectBinary(kPartSize, rng));
        c.parts.push_back(pixels((size_t(64) << 20) - 2 * kPartSize, rng));
        for (const std::vector<uint8_t>& part : c.parts) {
            c.total += part.size();
            std::vector<uint8_t> block;
            // Any packing or compression failure aborts, since no benchmark could run without its
            // block.
            if (!pakPack(part.data(), part.size(), block)) abort();
            c.pak.push_back(std::move(block));
            // compressBound gives the largest deflate size for this input. compress2 then writes
            // the length it used into bound, and the resize drops the rest.
            uLongf bound = compressBound(uLong(part.size()));
            std::vector<uint8_t> z(bound);
            if (compress2(z.data(), &bound, part.data(), uLong(part.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
                abort();
            z.resize(bound);
            c.deflated.push_back(std::move(z));
        }
        c.output.resize(c.total);
        return c;
    }();
    return c;
}

template <class Decode>
void runDecoder(benchmark::State& state, Decode decode) {
    const Corpus& c = corpus();
    uint8_t* out = const_cast<uint8_t*>(c.output.data());
    // Each iteration decodes every part into its own consecutive slice of the output, so one
    // iteration covers all total bytes. A failed part ends the run with an error.
    for (auto _ : state) {
        size_t at = 0;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            if (!decode(i, out + at, c.parts[i].size())) {
                state.SkipWithError("decode failed");
                return;
            }
            at += c.parts[i].size();
        }
        // Reading the last written byte keeps the compiler from discarding the decodes as unused.
        benchmark::DoNotOptimize(out[at - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    if (memcmp(out, c.parts[0].data(), c.parts[0].size()) != 0) state.SkipWithError("wrong output");
}

void BM_Memcpy(benchmark::State& state) {
    const Corpus& c = corpus();
    runDecoder(state, [&](size_t i, uint8_t* out, size_t n) {
        memcpy(out, c.parts[i].data(), n);
        return true;
    });
}

void BM_Pak1Tables(benchmark::State& state) {
    const Corpus& c = corpus();
    runDecoder(state, [&](size_t i, uint8_t* out, size_t n) {
        return pakUnpack(c.pak[i].data(), c.pak[i].size(), out, n) == kPakOk;
    });
}

void BM_Pak1TreeWalk(benchmark::State& state) {
    const Corpus& c = corpus();
    runDecoder(state, [&](size_t i, uint8_t* out, size_t n) {
        return pakUnpackTreeWalk(c.pak[i].data(), c.pak[i].size(), out, n) == kPakOk;
    });
}

void BM_ZlibInflate(benchmark::State& state) {
    const Corpus& c = corpus();
    runDecoder(state, [&](size_t i, uint8_t* out, size_t n) {
        // uncompress takes the output capacity in length and returns the produced length there, so
        // success needs both Z_OK and exactly n bytes.
        uLongf length = uLongf(n);
        return uncompress(out, &length, c.deflated[i].data(), uLong(c.deflated[i].size())) == Z_OK &&
               length == n;
    });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pak1Tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pak1TreeWalk)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps each benchmark's throughput so the ratios come from this very run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> bytesPerSecond;
    // Keeps bytes_per_second by function name, such as BM_ZlibInflate, leaving out runs that
    // reported an error. It then prints the usual console table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                bytesPerSecond[run.run_name.function_name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built here, before any run, so the packing cost stays out of the timings and the packed
    // sizes can print first.
    const Corpus& c = corpus();
    printf("corpus %.1f MiB; packed sizes (PAK1 / deflate):", double(c.total) / (1 << 20));
    for (size_t i = 0; i < c.parts.size(); ++i)
        printf(" %.1f%% / %.1f%%", 100.0 * double(c.pak[i].size()) / double(c.parts[i].size()),
               100.0 * double(c.deflated[i].size()) / double(c.parts[i].size()));
    printf("\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double>& mbs = reporter.bytesPerSecond;
    // Converts a kept rate to MB/s by dividing by 1e6; a benchmark with no kept rate reads as 0.
    auto rate = [&](const char* name) {
        auto it = mbs.find(name);
        return it == mbs.end() ? 0.0 : it->second / 1e6;
    };
    double inflate = rate("BM_ZlibInflate");
    printf("\nthroughput (MB/s) and ratio to zlib inflate measured in this run:\n");
    for (const char* name : {"BM_Memcpy", "BM_ZlibInflate", "BM_Pak1Tables", "BM_Pak1TreeWalk"})
        printf("  %-18s %9.1f MB/s  x%.2f\n", name, rate(name), inflate > 0 ? rate(name) / inflate : 0.0);
    // Passes the table decoder's ratio to inflate to printRatio, with the comparison >= and the
    // bound 1.5.
    printRatio("pak1_vs_inflate", inflate > 0 ? rate("BM_Pak1Tables") / inflate : 0.0, ">=", 1.5);
    return 0;
}
