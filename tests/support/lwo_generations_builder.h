// Writers of the other LightWave object generations for test fixtures, on top
// of the LWO2 writer: LWOB (LightWave 5: U2 polygon counts and indices, an I2
// surface number, SURF sub-chunks with U2 lengths, chunks padded to even
// lengths) and LWO3 (surfaces and clips as nested forms whose chunks have U4
// lengths, a form's unnamed leading data in a chunk named with four spaces).
#pragma once
#include <string>
#include <vector>

#include "support/lwo2_builder.h"

namespace lwob {

using lwo2::Bytes;
using lwo2::Writer;

// A chunk padded to an even length, as LightWave 5 writes it.
inline Bytes padded(const char* id, const Bytes& body) {
    Bytes out = lwo2::chunk(id, body);
    if (body.size() % 2) out.push_back(0);
    return out;
}

inline Bytes form(const std::vector<Bytes>& chunks) { return lwo2::formOfType("LWOB", chunks); }

inline Bytes srfs(const std::vector<std::string>& names) {
    Writer w;
    for (const std::string& n : names) w.s0(n);
    return padded("SRFS", w);
}

inline Bytes pnts(const std::vector<lwo2::Point>& points) {
    Writer w;
    for (const lwo2::Point& p : points) w.f4(p.x).f4(p.y).f4(p.z);
    return padded("PNTS", w);
}

// One polygon: its points, its surface number (1 first), and the count of
// detail polygons that follow it (written with a negative surface number).
struct Polygon {
    std::vector<uint32_t> points;
    int surface = 1;
    int details = -1;  // -1: none
};

inline Bytes pols(const std::vector<Polygon>& polygons) {
    Writer w;
    for (const Polygon& p : polygons) {
        w.u2(uint32_t(p.points.size()));
        for (uint32_t i : p.points) w.u2(i);
        if (p.details < 0) {
            w.u2(uint32_t(p.surface));
        } else {
            w.u2(uint32_t(uint16_t(-p.surface))).u2(uint32_t(p.details));
        }
    }
    return padded("POLS", w);
}

inline Bytes surf(const std::string& name, const std::vector<Bytes>& subChunks) {
    return padded("SURF", Writer().s0(name).append(lwo2::join(subChunks)));
}

inline Bytes colr(uint8_t r, uint8_t g, uint8_t b) {
    return lwo2::subChunk("COLR", Writer().u1(r).u1(g).u1(b).u1(0));
}
inline Bytes flag(uint32_t bits) { return lwo2::subChunk("FLAG", Writer().u2(bits)); }
inline Bytes u2Chunk(const char* id, uint32_t value) { return lwo2::subChunk(id, Writer().u2(value)); }
inline Bytes f4Chunk(const char* id, float value) { return lwo2::subChunk(id, Writer().f4(value)); }
inline Bytes text(const char* id, const std::string& value) { return lwo2::subChunk(id, Writer().s0(value)); }
inline Bytes vector(const char* id, float x, float y, float z) {
    return lwo2::subChunk(id, Writer().f4(x).f4(y).f4(z));
}

}  // namespace lwob

namespace lwo3 {

using lwo2::Bytes;
using lwo2::Writer;

// A nested chunk: ID4, U4 length, body, a pad byte after an odd length.
inline Bytes item(const char* id, const Bytes& body) {
    Bytes out = lwo2::chunk(id, body);
    if (body.size() % 2) out.push_back(0);
    return out;
}

// FORM <length> <type> items.
inline Bytes form(const char* type, const std::vector<Bytes>& items) {
    return item("FORM", Writer().id(type).append(lwo2::join(items)));
}

inline Bytes leading(const Bytes& body) { return item("    ", body); }
inline Bytes text(const char* id, const std::string& value) { return item(id, Writer().s0(value)); }

inline Bytes file(const std::vector<Bytes>& chunks) { return lwo2::formOfType("LWO3", chunks); }

// A material input: NAME and a VALU of type vparam (one value) or vparam3.
inline Bytes entry(const std::string& name, const std::vector<double>& values) {
    Writer numbers;
    numbers.u4(uint32_t(values.size()));
    for (double v : values) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        numbers.u4(uint32_t(bits >> 32)).u4(uint32_t(bits));
    }
    Bytes valu = form("VALU", {leading(Writer().s0(values.size() == 3 ? "vparam3" : "vparam")),
                               form("VALU", {leading(numbers)})});
    return form("ENTR", {text("NAME", name), item("FLAG", Writer().u4(0)), valu});
}

// The same with an image block inside the entry's VALU (a texture on it).
inline Bytes texturedEntry(const std::string& name, const std::vector<double>& values, const Bytes& blok) {
    Writer numbers;
    numbers.u4(uint32_t(values.size()));
    for (double v : values) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        numbers.u4(uint32_t(bits >> 32)).u4(uint32_t(bits));
    }
    Bytes valu = form("VALU", {leading(Writer().s0(values.size() == 3 ? "vparam3" : "vparam")),
                               form("VALU", {leading(numbers)}), form("TXTR", {blok})});
    return form("ENTR", {text("NAME", name), item("FLAG", Writer().u4(0)), valu});
}

// A node: its server name, then NTAG with its name and its data.
inline Bytes node(const std::string& server, const std::string& name, const std::vector<Bytes>& data) {
    return lwo2::join(
        {text("NSRV", server), form("NTAG", {text("NRNM", server), text("NNME", name), form("NDTA", data)})});
}

// A material node whose inputs sit in ATTR (SATR for Standard) -> META -> ADAT.
inline Bytes material(const std::string& server, const std::string& name, const std::vector<Bytes>& entries) {
    const char* block = server == "Standard" ? "SATR" : "ATTR";
    return node(server, name, {form(block, {form("META", {form("ADAT", entries)})})});
}

struct Link {
    std::string to, input, from;
};

inline Bytes nods(const std::vector<Bytes>& nodes, const std::vector<Link>& links) {
    std::vector<Bytes> connections;
    for (const Link& l : links) {
        connections.push_back(text("INME", l.to));
        connections.push_back(text("IINM", l.input));
        connections.push_back(text("IINN", l.from));
        connections.push_back(text("IONM", l.input));
    }
    return form("NODS", {form("NNDS", nodes), form("NCON", connections)});
}

inline Bytes surf(const std::string& name, const std::vector<Bytes>& items) {
    std::vector<Bytes> all = {leading(Writer().s0(name).s0(""))};
    all.insert(all.end(), items.begin(), items.end());
    return form("SURF", all);
}

inline Bytes clip(uint32_t index, const std::string& path) {
    return form("CLIP", {leading(Writer().u4(index)), form("STIL", {leading(Writer().s0(path))})});
}

// An image block as LWO3 writes it: IMAP with its channel, PROJ, AXIS, IMAG, VMAP.
inline Bytes blok(const char* channel, uint32_t projection, uint32_t clipIndex,
                  const std::string& uvMap = "") {
    std::vector<Bytes> items = {
        form("IMAP", {leading(Writer().s0("\x80")), item("CHAN", Writer().id(channel))}),
        item("PROJ", Writer().u2(projection)), item("AXIS", Writer().u2(2)),
        item("IMAG", Writer().vx(clipIndex))};
    if (!uvMap.empty()) items.push_back(item("VMAP", Writer().s0(uvMap)));
    return form("BLOK", items);
}

// An Image node holding its picture inline, UV-mapped through `uvMap`.
inline Bytes imageNode(const std::string& name, const std::string& picture, const std::string& uvMap) {
    return node("Image", name,
                {form("IIMG", {form("CLIP", {form("STIL", {leading(Writer().s0(picture))})})}),
                 item("IMAP", Writer().u4(5)), item("IUVI", Writer().s0(uvMap))});
}

}  // namespace lwo3
