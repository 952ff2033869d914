// An IFF ILBM (or PBM) writer for test fixtures: a picture given as one
// value per pixel (a colour index, a HAM code, or a deep pixel's planes as
// bits 0..31: red, green, blue, alpha), written plane by plane, rows
// uncompressed or ByteRun1, with a mask plane, a colour map and CAMG.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ilbm {

using Bytes = std::vector<uint8_t>;

struct Spec {
    int width = 1, height = 1;
    int planes = 1;
    int masking = 0;      // 0 none, 1 mask plane, 2 transparent colour
    int compression = 0;  // 0 none, 1 ByteRun1
    int transparent = 0;
    uint32_t camg = 0;             // 0: no CAMG chunk
    bool chunky = false;           // PBM
    std::vector<uint8_t> colours;  // CMAP triples
    std::function<uint32_t(int x, int y)> value;
    std::function<bool(int x, int y)> opaque;  // the mask plane's bit
};

inline void put2(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put4(Bytes& b, uint32_t v) {
    put2(b, v >> 16);
    put2(b, v & 0xFFFF);
}

inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    put4(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
    return out;
}

// ByteRun1: runs of 3 or more equal bytes as repeats, the rest as literals.
inline Bytes byteRun1(const Bytes& row) {
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && row[i + run] == row[i] && run < 128) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, n = 0;
        while (i < row.size() && n < 128) {
            size_t same = 1;
            while (i + same < row.size() && row[i + same] == row[i] && same < 3) ++same;
            if (same >= 3) break;
            ++i;
            ++n;
        }
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), row.begin() + std::ptrdiff_t(start), row.begin() + std::ptrdiff_t(start + n));
    }
    return out;
}

inline Bytes write(const Spec& s) {
    Bytes bmhd;
    put2(bmhd, uint32_t(s.width));
    put2(bmhd, uint32_t(s.height));
    put4(bmhd, 0);
    bmhd.push_back(uint8_t(s.planes));
    bmhd.push_back(uint8_t(s.masking));
    bmhd.push_back(uint8_t(s.compression));
    bmhd.push_back(0);
    put2(bmhd, uint32_t(s.transparent));
    bmhd.push_back(10);
    bmhd.push_back(11);
    put2(bmhd, uint32_t(s.width));
    put2(bmhd, uint32_t(s.height));
    Bytes body;
    const size_t rowBytes = s.chunky ? size_t((s.width + 1) & ~1) : size_t((s.width + 15) / 16 * 2);
    for (int y = 0; y < s.height; ++y) {
        std::vector<Bytes> planes;
        if (s.chunky) {
            Bytes row(rowBytes, 0);
            for (int x = 0; x < s.width; ++x) row[size_t(x)] = uint8_t(s.value(x, y));
            planes.push_back(row);
        } else {
            int count = s.planes + (s.masking == 1 ? 1 : 0);
            for (int p = 0; p < count; ++p) {
                Bytes row(rowBytes, 0);
                for (int x = 0; x < s.width; ++x) {
                    bool bit = p < s.planes ? (s.value(x, y) >> p) & 1 : s.opaque(x, y);
                    if (bit) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                }
                planes.push_back(row);
            }
        }
        for (const Bytes& row : planes) {
            Bytes packed = s.compression ? byteRun1(row) : row;
            body.insert(body.end(), packed.begin(), packed.end());
        }
    }
    Bytes content(s.chunky ? "PBM " : "ILBM", (s.chunky ? "PBM " : "ILBM") + 4);
    for (const Bytes& c : {chunk("BMHD", bmhd), s.colours.empty() ? Bytes() : chunk("CMAP", s.colours)})
        content.insert(content.end(), c.begin(), c.end());
    if (s.camg) {
        Bytes camg;
        put4(camg, s.camg);
        Bytes c = chunk("CAMG", camg);
        content.insert(content.end(), c.begin(), c.end());
    }
    Bytes b = chunk("BODY", body);
    content.insert(content.end(), b.begin(), b.end());
    Bytes file = {'F', 'O', 'R', 'M'};
    put4(file, uint32_t(content.size()));
    file.insert(file.end(), content.begin(), content.end());
    return file;
}

}  // namespace ilbm
