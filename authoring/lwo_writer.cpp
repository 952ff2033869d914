// LWO2 and LWO3 object writer: one layer, FACE polygons, surface tags,
// still-image clips, TXUV/MORF vertex maps and per-polygon UVs. LWO3 has the
// same geometry chunks; its clips and surfaces are nested forms, a surface's
// look a node graph (a Standard material wired into the Surface node, its
// colour image block inside the Color input). Chunks come in the order LightWave
// writes them (TAGS, LAYR, PNTS, BBOX, VMAP, POLS, PTAG, VMAD, CLIP, SURF), since
// readers size maps from PNTS and match surfaces against TAGS. Every chunk and
// sub-chunk has an even length, so no pad byte is ever needed after one.
#include <cmath>
#include <cstring>
#include <limits>

#include "authoring/authoring.h"

namespace authoring {
namespace {

// Big-endian, high byte first: 0x1234 is written as 0x12, 0x34. Every multi-byte number in both
// formats goes through this or putU4.
void putU2(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void putU4(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
// Writes the float's IEEE bit pattern unchanged, as a big-endian U4.
void putF4(Bytes& b, float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    putU4(b, bits);
}
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
void putVec(Bytes& b, const Vec3& v) {
    putF4(b, v.x);
    putF4(b, v.y);
    putF4(b, v.z);
}
// Indices below 0xFF00 take two bytes; larger ones four, with 0xFF first.
void putVx(Bytes& b, uint32_t index) {
    // An index under 0xFF00 fits two bytes, so a reader can tell the two forms apart by the first
    // byte.
    if (index < 0xFF00) {
        putU2(b, uint16_t(index));
        return;
    }
    // objectIsSound keeps every point and polygon index below 0xFFFFFF, so the index never reaches
    // the top byte that 0xFF takes. Example: 0x12345 becomes FF 01 23 45.
    putU4(b, 0xFF000000u | index);
}
// Zero-terminated, padded to an even length.
void putS0(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    // The string plus its terminator has odd length only when the string has even length. For
    // example, "ab" takes 3 bytes and gets a pad, while "abc" takes 4 bytes and gets none. This
    // keeps every chunk even.
    if ((s.size() + 1) % 2) b.push_back(0);
}

bool putChunk(Bytes& out, const char* id, const Bytes& body) {
    // Keeps room for the eight header bytes, so that the chunk's full size still fits a U4 when it
    // is nested in FORM.
    if (body.size() > std::numeric_limits<uint32_t>::max() - 8) return false;
    putId(out, id);
    putU4(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

bool putSubChunk(Bytes& out, const char* id, const Bytes& body) {
    // Sub-chunk lengths are a U2, so any body over 65535 bytes is refused and nothing is appended.
    if (body.size() > 0xFFFF) return false;
    putId(out, id);
    putU2(out, uint16_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

Bytes tagsChunk(const LwoObject& o) {
    Bytes b;
    for (const std::string& tag : o.tags) putS0(b, tag);
    return b;
}

Bytes layerChunk() {
    Bytes b;
    putU2(b, 0);  // layer number
    putU2(b, 0);  // flags
    putVec(b, Vec3{0, 0, 0});
    putS0(b, "");
    return b;
}

Bytes pointsChunk(const LwoObject& o) {
    Bytes b;
    for (const Vec3& p : o.points) putVec(b, p);
    return b;
}

Bytes boundsChunk(const LwoObject& o) {
    // An object with no points gets a zero box.
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    for (size_t i = 0; i < o.points.size(); ++i) {
        const Vec3& p = o.points[i];
        // The first point seeds both corners. Without this, the origin would always be inside the
        // box; for example, points at x 5..7 would give lo.x 0 instead of 5.
        if (i == 0) lo = hi = p;
        lo = Vec3{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = Vec3{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    Bytes b;
    putVec(b, lo);
    putVec(b, hi);
    return b;
}

Bytes vertexMapChunk(const LwoVertexMap& m) {
    Bytes b;
    putId(b, m.type.c_str());
    // Only "TXUV" or "MORF" reach here. objectIsSound refuses other types and checks that values
    // holds points × dimension floats, so the index i * dimension + d stays in range.
    uint16_t dimension = m.type == "TXUV" ? 2 : 3;
    putU2(b, dimension);
    putS0(b, m.name);
    for (size_t i = 0; i < m.points.size(); ++i) {
        putVx(b, m.points[i]);
        for (int d = 0; d < dimension; ++d) putF4(b, m.values[i * dimension + d]);
    }
    return b;
}

Bytes polygonsChunk(const LwoObject& o) {
    Bytes b;
    putId(b, "FACE");
    for (const LwoPolygon& p : o.polygons) {
        // objectIsSound caps a polygon at 1023 points, so the count fits the U2 and leaves its
        // upper six bits zero.
        putU2(b, uint16_t(p.points.size()));
        for (uint32_t index : p.points) putVx(b, index);
    }
    return b;
}

Bytes polygonTagsChunk(const LwoObject& o) {
    Bytes b;
    putId(b, "SURF");
    for (size_t i = 0; i < o.polygons.size(); ++i) {
        // One entry per polygon, in polygon order, pairing polygon i with its tag index. Each
        // polygon therefore gets exactly one surface.
        putVx(b, uint32_t(i));
        putU2(b, o.polygons[i].tag);
    }
    return b;
}

Bytes polygonUvChunk(const LwoPolygonUvMap& m) {
    Bytes b;
    putId(b, "TXUV");
    putU2(b, 2);
    putS0(b, m.name);
    for (const LwoUvCorner& c : m.corners) {
        // Each VMAD entry names both the point and the polygon, so a point shared by several
        // polygons can have a different UV in each.
        putVx(b, c.point);
        putVx(b, c.polygon);
        putF4(b, c.u);
        putF4(b, c.v);
    }
    return b;
}

Bytes clipChunk(uint32_t index, const std::string& path) {
    Bytes b, still;
    // The 1-based clip number that a block's IMAG refers to. The still image path follows in one
    // STIL sub-chunk.
    putU4(b, index);
    putS0(still, path);
    putSubChunk(b, "STIL", still);
    return b;
}

// IMAP header: ordinal, channel, enable, opacity (normal, 100%).
Bytes imageHeader(const LwoImageBlock& block) {
    Bytes b, sub;
    putS0(b, "\x80");
    putId(sub, block.reflection ? "REFL" : "COLR");
    // The channel is REFL for a reflection block and COLR otherwise. ENAB 1 then switches the
    // layer on.
    putSubChunk(b, "CHAN", sub);
    sub.clear();
    putU2(sub, 1);
    putSubChunk(b, "ENAB", sub);
    sub.clear();
    putU2(sub, 0);
    putF4(sub, 1.0f);
    putVx(sub, 0);
    putSubChunk(b, "OPAC", sub);
    return b;
}

Bytes textureMapping(const LwoImageBlock& block) {
    Bytes b, sub;
    putVec(sub, block.center);
    // Each of CNTR, SIZE and ROTA carries its vector followed by envelope index 0, meaning no
    // envelope. Rotation is always zero.
    putVx(sub, 0);
    putSubChunk(b, "CNTR", sub);
    sub.clear();
    putVec(sub, block.size);
    putVx(sub, 0);
    putSubChunk(b, "SIZE", sub);
    sub.clear();
    putVec(sub, Vec3{0, 0, 0});
    putVx(sub, 0);
    putSubChunk(b, "ROTA", sub);
    sub.clear();
    putU2(sub, 0);  // object coordinates
    putSubChunk(b, "CSYS", sub);
    return b;
}

Bytes imageBlock(const LwoImageBlock& block) {
    Bytes b, sub;
    putSubChunk(b, "IMAP", imageHeader(block));
    putSubChunk(b, "TMAP", textureMapping(block));
    // The enum values are written as their U2 numbers, so the enum order must stay as declared.
    putU2(sub, uint16_t(block.projection));
    putSubChunk(b, "PROJ", sub);
    sub.clear();
    putU2(sub, uint16_t(block.axis));
    putSubChunk(b, "AXIS", sub);
    sub.clear();
    putVx(sub, block.clip);
    putSubChunk(b, "IMAG", sub);
    sub.clear();
    putU2(sub, 1);  // repeat in width and height
    putU2(sub, 1);
    putSubChunk(b, "WRAP", sub);
    // Only a UV-projected block names a vertex map. objectIsSound has checked that a TXUV map of
    // that name exists.
    if (block.projection == Projection::kUv) {
        sub.clear();
        putS0(sub, block.uvMapName);
        putSubChunk(b, "VMAP", sub);
    }
    return b;
}

Bytes surfaceChunk(const LwoSurface& s) {
    Bytes b, sub;
    // The surface name must equal a TAGS string (checked in objectIsSound); that is how PTAG
    // polygons find this surface.
    putS0(b, s.name);
    putS0(b, "");  // no source surface
    putVec(sub, s.color);
    putVx(sub, 0);
    putSubChunk(b, "COLR", sub);
    sub.clear();
    putF4(sub, s.diffuse);
    putVx(sub, 0);
    putSubChunk(b, "DIFF", sub);
    // Luminosity, transparency and smoothing sub-chunks are written only when the value is above
    // zero, so a zero or negative value leaves the chunk out.
    if (s.luminosity > 0) {
        sub.clear();
        putF4(sub, s.luminosity);
        putVx(sub, 0);
        putSubChunk(b, "LUMI", sub);
    }
    if (s.transparency > 0) {
        sub.clear();
        putF4(sub, s.transparency);
        putVx(sub, 0);
        putSubChunk(b, "TRAN", sub);
    }
    if (s.smoothingAngle > 0) {
        sub.clear();
        putF4(sub, s.smoothingAngle);
        putSubChunk(b, "SMAN", sub);
    }
    if (s.doubleSided) {
        sub.clear();
        // 3 marks the surface as visible from both sides.
        putU2(sub, 3);
        putSubChunk(b, "SIDE", sub);
    }
    // Every block is written, colour and reflection alike, in record order.
    for (const LwoImageBlock& block : s.blocks) putSubChunk(b, "BLOK", imageBlock(block));
    return b;
}

bool findTag(const LwoObject& o, const std::string& name) {
    for (const std::string& tag : o.tags)
        if (tag == name) return true;
    return false;
}

bool findMap(const LwoObject& o, const std::string& name) {
    for (const LwoVertexMap& m : o.vertexMaps)
        if (m.type == "TXUV" && m.name == name) return true;
    return false;
}

// The rules a reader relies on; a record that breaks one gives no file.
bool objectIsSound(const LwoObject& o) {
    const uint32_t points = uint32_t(o.points.size());
    // The 0xFFFFFF limits keep every index that putVx writes within 24 bits. The tag limit keeps
    // each tag index a U2.
    if (o.points.size() >= 0xFFFFFF || o.polygons.size() >= 0xFFFFFF || o.tags.size() > 0xFFFF) return false;
    for (const LwoPolygon& p : o.polygons) {
        // A polygon with no points is refused. A polygon of one or two points passes.
        if (p.points.empty() || p.points.size() > 1023 || p.tag >= o.tags.size()) return false;
        for (uint32_t index : p.points)
            if (index >= points) return false;
    }
    for (const LwoVertexMap& m : o.vertexMaps) {
        // Any type other than TXUV and MORF gives dimension 0 and is refused. A MORF map with 2
        // points needs exactly 6 values.
        size_t dimension = m.type == "TXUV" ? 2 : m.type == "MORF" ? 3 : 0;
        if (!dimension || m.values.size() != m.points.size() * dimension) return false;
        for (uint32_t index : m.points)
            if (index >= points) return false;
    }
    for (const LwoPolygonUvMap& m : o.polygonUvMaps) {
        if (!findMap(o, m.name)) return false;
        for (const LwoUvCorner& c : m.corners)
            if (c.point >= points || c.polygon >= o.polygons.size()) return false;
    }
    for (const LwoSurface& s : o.surfaces) {
        if (!findTag(o, s.name)) return false;
        for (const LwoImageBlock& block : s.blocks) {
            // Clip numbers are 1-based. With 3 clips, only 1..3 pass, and 0 is refused.
            if (block.clip < 1 || block.clip > o.clips.size()) return false;
            // A UV block whose map is missing is refused. Blocks with other projections ignore
            // uvMapName.
            if (block.projection == Projection::kUv && !findMap(o, block.uvMapName)) return false;
        }
    }
    return true;
}

// ---- LWO3 ----

void putF8(Bytes& b, double d) {
    // A double as its big-endian 64-bit pattern: the high word first, then the low word.
    uint64_t bits;
    memcpy(&bits, &d, 8);
    putU4(b, uint32_t(bits >> 32));
    putU4(b, uint32_t(bits));
}

// FORM <length> <type> <items>; every item has an even length.
bool putForm(Bytes& out, const char* type, const Bytes& items) {
    Bytes body;
    // The FORM length covers the four-byte type as well as the items.
    putId(body, type);
    body.insert(body.end(), items.begin(), items.end());
    return putChunk(out, "FORM", body);
}

// A form's unnamed leading data.
void putLeading(Bytes& out, const Bytes& data) { putChunk(out, "    ", data); }

Bytes textChunk(const std::string& text) {
    Bytes b;
    putS0(b, text);
    return b;
}

Bytes clipForm(uint32_t index, const std::string& path) {
    // Returns only the clip's contents: the index as leading data, then a STIL form holding the
    // path. The caller wraps these in the CLIP form.
    Bytes index4, still, items;
    putU4(index4, index);
    putLeading(items, index4);
    Bytes name;
    putLeading(name, textChunk(path));
    putForm(items, "STIL", name);
    return items;
}

// A nested vector form (TMAP's CNTR and SIZE): three floats and an envelope.
Bytes vectorForm(const Vec3& v) {
    // Vector, then envelope index 0, as the form's leading data: 12 + 2 = 14 bytes.
    Bytes data, items;
    putVec(data, v);
    putVx(data, 0);
    putLeading(items, data);
    return items;
}

Bytes imageBlock3(const LwoImageBlock& block) {
    Bytes b, header, mapping, sub;
    // Unlike the LWO2 block, the header holds only the ordinal and CHAN. There is no ENAB, OPAC,
    // CSYS or WRAP here, and every chunk carries a U4 length.
    putLeading(header, textChunk("\x80"));
    putId(sub, block.reflection ? "REFL" : "COLR");
    putChunk(header, "CHAN", sub);
    putForm(b, "IMAP", header);
    putForm(mapping, "CNTR", vectorForm(block.center));
    putForm(mapping, "SIZE", vectorForm(block.size));
    putForm(mapping, "ROTA", vectorForm(Vec3{0, 0, 0}));
    putForm(b, "TMAP", mapping);
    sub.clear();
    putU2(sub, uint16_t(block.projection));
    putChunk(b, "PROJ", sub);
    sub.clear();
    putU2(sub, uint16_t(block.axis));
    putChunk(b, "AXIS", sub);
    sub.clear();
    putVx(sub, block.clip);
    putChunk(b, "IMAG", sub);
    if (block.projection == Projection::kUv) putChunk(b, "VMAP", textChunk(block.uvMapName));
    return b;
}

// A material input: its name and a vparam (vparam3) value, and the image
// block texturing it, if any.
Bytes inputEntry(const std::string& name, const std::vector<double>& values, const LwoImageBlock* texture) {
    Bytes numbers, inner, valu, entry;
    // The count is followed by each value as an F8. Colour gives 4 + 3 × 8 = 28 bytes, and a
    // single value gives 12.
    putU4(numbers, uint32_t(values.size()));
    for (double v : values) putF8(numbers, v);
    putLeading(inner, numbers);
    // The value's type name follows the count: three values are "vparam3", and any other count is
    // "vparam".
    putLeading(valu, textChunk(values.size() == 3 ? "vparam3" : "vparam"));
    putForm(valu, "VALU", inner);
    if (texture) {
        Bytes txtr;
        putForm(txtr, "BLOK", imageBlock3(*texture));
        putForm(valu, "TXTR", txtr);
    }
    putChunk(entry, "NAME", textChunk(name));
    Bytes flag;
    putU4(flag, 0);
    putChunk(entry, "FLAG", flag);
    putForm(entry, "VALU", valu);
    return entry;
}

Bytes nodeGraph(const LwoSurface& s) {
    const LwoImageBlock* colour = nullptr;
    // Only the first non-reflection block textures the Color input. Any later colour blocks are
    // not written in LWO3, and reflection blocks go into surfaceForm instead.
    for (const LwoImageBlock& block : s.blocks)
        if (!block.reflection && !colour) colour = &block;
    Bytes entries;
    putForm(entries, "ENTR", inputEntry("Color", {s.color.x, s.color.y, s.color.z}, colour));
    putForm(entries, "ENTR", inputEntry("Diffuse", {s.diffuse}, nullptr));
    putForm(entries, "ENTR", inputEntry("Luminosity", {s.luminosity}, nullptr));
    putForm(entries, "ENTR", inputEntry("Transparency", {s.transparency}, nullptr));
    Bytes adat, meta, satr, data, tag, nodes;
    // The material inputs nest as ENTR inside ADAT, META, SATR and NDTA. Only the Standard node's
    // NTAG carries this data.
    putForm(adat, "ADAT", entries);
    putForm(meta, "META", adat);
    putForm(satr, "SATR", meta);
    putForm(data, "NDTA", satr);
    const std::pair<const char*, const char*> named[] = {{"Surface", "Surface"},
                                                         {"Standard", "Standard (1)"}};
    for (const auto& [server, name] : named) {
        putChunk(nodes, "NSRV", textChunk(server));
        tag.clear();
        putChunk(tag, "NRNM", textChunk(server));
        putChunk(tag, "NNME", textChunk(name));
        if (std::string(server) == "Standard") tag.insert(tag.end(), data.begin(), data.end());
        putForm(nodes, "NTAG", tag);
    }
    Bytes connection, graph;
    // The connection refers to the nodes by the NNME names written above, so "Surface" and
    // "Standard (1)" here must stay equal to those entries.
    putChunk(connection, "INME", textChunk("Surface"));
    putChunk(connection, "IINM", textChunk("Material"));
    putChunk(connection, "IINN", textChunk("Standard (1)"));
    putChunk(connection, "IONM", textChunk("Material"));
    putForm(graph, "NNDS", nodes);
    putForm(graph, "NCON", connection);
    return graph;
}

Bytes surfaceForm(const LwoSurface& s) {
    Bytes b, names, sub;
    putS0(names, s.name);
    putS0(names, "");  // no source surface
    putLeading(b, names);
    // Smoothing and sidedness stay plain chunks as in LWO2. Colour, diffuse, luminosity and
    // transparency appear only as node inputs.
    if (s.smoothingAngle > 0) {
        putF4(sub, s.smoothingAngle);
        putChunk(b, "SMAN", sub);
    }
    if (s.doubleSided) {
        sub.clear();
        putU2(sub, 3);
        putChunk(b, "SIDE", sub);
    }
    for (const LwoImageBlock& block : s.blocks)
        if (block.reflection) putForm(b, "BLOK", imageBlock3(block));
    putForm(b, "NODS", nodeGraph(s));
    return b;
}

// The chunks LWO2 and LWO3 share, in LightWave's order.
bool putGeometry(Bytes& body, const LwoObject& o) {
    // && stops at the first chunk that does not fit. The body may then hold part of the data, but
    // every writer discards it when this returns false.
    bool fits = putChunk(body, "TAGS", tagsChunk(o)) && putChunk(body, "LAYR", layerChunk()) &&
                putChunk(body, "PNTS", pointsChunk(o)) && putChunk(body, "BBOX", boundsChunk(o));
    for (const LwoVertexMap& m : o.vertexMaps) fits = fits && putChunk(body, "VMAP", vertexMapChunk(m));
    fits = fits && putChunk(body, "POLS", polygonsChunk(o)) && putChunk(body, "PTAG", polygonTagsChunk(o));
    for (const LwoPolygonUvMap& m : o.polygonUvMaps) fits = fits && putChunk(body, "VMAD", polygonUvChunk(m));
    return fits;
}

}  // namespace

int polygonTriangleCount(const LwoPolygon& polygon) {
    // A fan: 5 points give 3 triangles, and 2 points give 1.
    return polygon.points.size() >= 3 ? int(polygon.points.size()) - 2 : 1;
}

std::vector<int> trianglesPerTag(const LwoObject& object) {
    std::vector<int> counts(object.tags.size(), 0);
    for (const LwoPolygon& p : object.polygons)
        if (p.tag < counts.size()) counts[p.tag] += polygonTriangleCount(p);
    return counts;
}

bool tagIsTransparent(const LwoObject& object, int tag) {
    if (tag < 0 || size_t(tag) >= object.tags.size()) return false;
    // The first surface with the tag's name decides. A tag with no surface, or an index out of
    // range, counts as opaque.
    for (const LwoSurface& s : object.surfaces)
        if (s.name == object.tags[tag]) return s.transparency > 0;
    return false;
}

Bytes writeLwo2(const LwoObject& o) {
    // Validation comes first, so the chunk builders index points, maps and clips without further
    // checks.
    if (!objectIsSound(o)) return {};
    Bytes body;
    putId(body, "LWO2");
    bool fits = putGeometry(body, o);
    for (size_t i = 0; i < o.clips.size(); ++i)
        fits = fits && putChunk(body, "CLIP", clipChunk(uint32_t(i + 1), o.clips[i]));
    for (const LwoSurface& s : o.surfaces) {
        fits = fits && putChunk(body, "SURF", surfaceChunk(s));
    }
    if (!fits) return {};
    Bytes file;
    if (!putChunk(file, "FORM", body)) return {};
    return file;
}

Bytes writeLwo3(const LwoObject& o) {
    if (!objectIsSound(o)) return {};
    Bytes body;
    putId(body, "LWO3");
    bool fits = putGeometry(body, o);
    for (size_t i = 0; i < o.clips.size(); ++i)
        fits = fits && putForm(body, "CLIP", clipForm(uint32_t(i + 1), o.clips[i]));
    for (const LwoSurface& s : o.surfaces) fits = fits && putForm(body, "SURF", surfaceForm(s));
    if (!fits) return {};
    Bytes file;
    if (!putChunk(file, "FORM", body)) return {};
    return file;
}

}  // namespace authoring
