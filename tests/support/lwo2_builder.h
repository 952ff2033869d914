// A small writer of IFF/LWO2 object files for test fixtures: every fixture is
// spelled out chunk by chunk, so a test shows the bytes it feeds the reader.
// Chunks carry U4 lengths, sub-chunks (inside CLIP, SURF, BLOK) U2 lengths;
// all numbers are big-endian. Nothing here pads a chunk of odd length: a test
// that wants a pad byte writes it.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/files.h"

namespace lwo2 {

using Bytes = std::vector<uint8_t>;

// Appends primitive values; every call returns the writer so a fixture reads
// as one expression: Writer().id("FACE").u2(3).vx(0).vx(1).vx(2).data()
class Writer {
  public:
    Writer& u1(uint32_t v) {
        bytes_.push_back(uint8_t(v));
        return *this;
    }
    Writer& u2(uint32_t v) { return u1(v >> 8).u1(v); }
    Writer& u4(uint32_t v) { return u2(v >> 16).u2(v & 0xFFFF); }
    Writer& f4(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return u4(bits);
    }
    // Indices below 0xFF00 take two bytes; larger ones four, the first 0xFF.
    Writer& vx(uint32_t v) { return v < 0xFF00 ? u2(v) : u4(0xFF000000u | (v & 0xFFFFFF)); }
    Writer& id(const char* four) {
        for (int i = 0; i < 4; ++i) u1(uint8_t(four[i]));
        return *this;
    }
    // NUL-terminated, padded to an even length.
    Writer& s0(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        u1(0);
        if ((text.size() + 1) % 2) u1(0);
        return *this;
    }
    Writer& raw(std::initializer_list<uint8_t> list) {
        bytes_.insert(bytes_.end(), list.begin(), list.end());
        return *this;
    }
    Writer& append(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    const Bytes& data() const { return bytes_; }
    operator Bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A top-level chunk: ID4, U4 length, body.
inline Bytes chunk(const char* id, const Bytes& body) {
    return Writer().id(id).u4(uint32_t(body.size())).append(body);
}

// A sub-chunk of CLIP, SURF or BLOK: ID4, U2 length, body.
inline Bytes subChunk(const char* id, const Bytes& body) {
    return Writer().id(id).u2(uint32_t(body.size())).append(body);
}

// The whole file: "FORM", U4 length of what follows, the type, the chunks.
inline Bytes formOfType(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body = join(chunks);
    return Writer().id("FORM").u4(uint32_t(body.size() + 4)).id(type).append(body);
}

inline Bytes form(const std::vector<Bytes>& chunks) { return formOfType("LWO2", chunks); }

// ---- top-level chunks ----

inline Bytes tags(const std::vector<std::string>& names) {
    Writer w;
    for (const std::string& n : names) w.s0(n);
    return chunk("TAGS", w);
}

inline Bytes layr(uint32_t number = 0) {
    return chunk("LAYR", Writer().u2(number).u2(0).f4(0).f4(0).f4(0).s0(""));
}

struct Point {
    float x, y, z;
};

inline Bytes pnts(const std::vector<Point>& points) {
    Writer w;
    for (const Point& p : points) w.f4(p.x).f4(p.y).f4(p.z);
    return chunk("PNTS", w);
}

// One polygon: its point indices and the flag bits above the low 10 bits of
// the vertex-count word.
struct Face {
    std::vector<uint32_t> points;
    uint32_t flags = 0;
};

inline Bytes polsOfType(const char* type, const std::vector<Face>& faces) {
    Writer w;
    w.id(type);
    for (const Face& f : faces) {
        w.u2((f.flags << 10) | (uint32_t(f.points.size()) & 0x3FF));
        for (uint32_t p : f.points) w.vx(p);
    }
    return chunk("POLS", w);
}

inline Bytes pols(const std::vector<Face>& faces) { return polsOfType("FACE", faces); }

struct PolygonTag {
    uint32_t polygon;
    uint32_t tag;
};

inline Bytes ptagOfType(const char* type, const std::vector<PolygonTag>& pairs) {
    Writer w;
    w.id(type);
    for (const PolygonTag& t : pairs) w.vx(t.polygon).u2(t.tag);
    return chunk("PTAG", w);
}

inline Bytes ptagSurf(const std::vector<PolygonTag>& pairs) { return ptagOfType("SURF", pairs); }

struct UvPoint {
    uint32_t point;
    float u, v;
};

struct MorphPoint {
    uint32_t point;
    float dx, dy, dz;
};

struct UvCorner {
    uint32_t point;
    uint32_t polygon;
    float u, v;
};

inline Bytes vmapTxuv(const std::string& name, const std::vector<UvPoint>& entries) {
    Writer w;
    w.id("TXUV").u2(2).s0(name);
    for (const UvPoint& e : entries) w.vx(e.point).f4(e.u).f4(e.v);
    return chunk("VMAP", w);
}

inline Bytes vmapMorf(const std::string& name, const std::vector<MorphPoint>& entries) {
    Writer w;
    w.id("MORF").u2(3).s0(name);
    for (const MorphPoint& e : entries) w.vx(e.point).f4(e.dx).f4(e.dy).f4(e.dz);
    return chunk("VMAP", w);
}

inline Bytes vmadTxuv(const std::string& name, const std::vector<UvCorner>& entries) {
    Writer w;
    w.id("TXUV").u2(2).s0(name);
    for (const UvCorner& e : entries) w.vx(e.point).vx(e.polygon).f4(e.u).f4(e.v);
    return chunk("VMAD", w);
}

// A CLIP chunk of any sub-chunks; clipStil is the common still-image case.
inline Bytes clip(uint32_t index, const std::vector<Bytes>& subChunks) {
    return chunk("CLIP", Writer().u4(index).append(join(subChunks)));
}

inline Bytes stil(const std::string& fileName) { return subChunk("STIL", Writer().s0(fileName)); }

inline Bytes clipStil(uint32_t index, const std::string& fileName) { return clip(index, {stil(fileName)}); }

// A SURF chunk: name, empty source name, sub-chunks.
inline Bytes surf(const std::string& name, const std::vector<Bytes>& subChunks) {
    return chunk("SURF", Writer().s0(name).s0("").append(join(subChunks)));
}

// ---- SURF sub-chunks ----

inline Bytes colr(float r, float g, float b) { return subChunk("COLR", Writer().f4(r).f4(g).f4(b).vx(0)); }
inline Bytes side(uint32_t value) { return subChunk("SIDE", Writer().u2(value)); }
inline Bytes sman(float angle) { return subChunk("SMAN", Writer().f4(angle)); }
inline Bytes tran(float value) { return subChunk("TRAN", Writer().f4(value).vx(0)); }
inline Bytes blok(const std::vector<Bytes>& subChunks) { return subChunk("BLOK", join(subChunks)); }

// ---- BLOK sub-chunks ----

// An image-map header: ordinal, then a CHAN sub-chunk naming the channel
// ("COLR" for colour, "REFL" for reflection) and an ENAB sub-chunk.
inline Bytes imap(const char* channel = "COLR") {
    Bytes body = Writer()
                     .s0("\x80")
                     .append(subChunk("CHAN", Writer().id(channel)))
                     .append(subChunk("ENAB", Writer().u2(1)));
    return subChunk("IMAP", body);
}

// A texture-mapping sub-chunk with CNTR, SIZE, ROTA and CSYS, as LightWave
// writes it.
inline Bytes tmap(Point size, Point center) {
    Bytes body = join({subChunk("CNTR", Writer().f4(center.x).f4(center.y).f4(center.z).vx(0)),
                       subChunk("SIZE", Writer().f4(size.x).f4(size.y).f4(size.z).vx(0)),
                       subChunk("ROTA", Writer().f4(0).f4(0).f4(0).vx(0)), subChunk("CSYS", Writer().u2(0))});
    return subChunk("TMAP", body);
}

inline Bytes proj(uint32_t value) { return subChunk("PROJ", Writer().u2(value)); }
inline Bytes axis(uint32_t value) { return subChunk("AXIS", Writer().u2(value)); }
inline Bytes imag(uint32_t clipIndex) { return subChunk("IMAG", Writer().vx(clipIndex)); }
inline Bytes blokVmap(const std::string& name) { return subChunk("VMAP", Writer().s0(name)); }

// ---- texture layers, envelopes, vertex colours ----

// A block header of any kind ("IMAP", "PROC", "GRAD", "SHDR") with its
// ordinal, channel, enable flag, opacity (type, value, envelope) and
// negative flag, as LightWave writes them.
struct Header {
    std::string ordinal = "\x80";
    const char* channel = "COLR";
    uint32_t enabled = 1;
    uint32_t blend = 0;  // OPAC type
    float opacity = 1.0f;
    uint32_t opacityEnvelope = 0;
    uint32_t negative = 0;
    const char* kind = "IMAP";
};

inline Bytes header(const Header& h) {
    Bytes body = Writer()
                     .s0(h.ordinal)
                     .append(subChunk("CHAN", Writer().id(h.channel)))
                     .append(subChunk("ENAB", Writer().u2(h.enabled)))
                     .append(subChunk("OPAC", Writer().u2(h.blend).f4(h.opacity).vx(h.opacityEnvelope)))
                     .append(subChunk("NEGA", Writer().u2(h.negative)));
    return subChunk(h.kind, body);
}

// One key of an envelope and the shape of the span ending at it.
struct EnvelopeKey {
    float time, value;
    const char* span = "LINE";
};

// An ENVL chunk: index, TYPE (type, component), behaviours, keys.
inline Bytes envl(uint32_t index, const std::vector<EnvelopeKey>& keys, uint32_t component = 0,
                  uint32_t pre = 1, uint32_t post = 1) {
    Writer w;
    w.vx(index);
    w.append(subChunk("TYPE", Writer().u1(0x02).u1(component)));
    w.append(subChunk("PRE ", Writer().u2(pre)));
    for (const EnvelopeKey& k : keys) {
        w.append(subChunk("KEY ", Writer().f4(k.time).f4(k.value)));
        w.append(subChunk("SPAN", Writer().id(k.span)));
    }
    w.append(subChunk("POST", Writer().u2(post)));
    return chunk("ENVL", w);
}

// A colour or a value with the envelope index after it.
inline Bytes colrEnvelope(float r, float g, float b, uint32_t envelope) {
    return subChunk("COLR", Writer().f4(r).f4(g).f4(b).vx(envelope));
}
inline Bytes valueEnvelope(const char* id, float value, uint32_t envelope) {
    return subChunk(id, Writer().f4(value).vx(envelope));
}

inline Bytes vcol(float intensity, const std::string& map, const char* type = "RGB ") {
    return subChunk("VCOL", Writer().f4(intensity).vx(0).id(type).s0(map));
}

struct ColorPoint {
    uint32_t point;
    float r, g, b;
};

inline Bytes vmapRgb(const std::string& name, const std::vector<ColorPoint>& entries) {
    Writer w;
    w.id("RGB ").u2(3).s0(name);
    for (const ColorPoint& e : entries) w.vx(e.point).f4(e.r).f4(e.g).f4(e.b);
    return chunk("VMAP", w);
}

// A FileBuffer viewing `bytes` (not a tracked block: never free it).
inline FileBuffer asFileBuffer(Bytes& bytes, const char* path = "test.lwo") {
    FileBuffer file{};
    file.path.set(path);
    file.size = int(bytes.size());
    file.data = bytes.data();
    return file;
}

}  // namespace lwo2
