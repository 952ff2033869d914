// Reading of what LightWave 6 and later keep on a surface beyond the original
// reader's fields: every texture block as a layer (header with ordinal,
// channel, enable, opacity and its type, negative; placement; projection,
// clip, wraps, UV map), the envelopes named after surface values (ENVL), and
// the vertex colour map of VCOL. LWO2 gives sub-chunks of U2 length; LWO3
// the same items as chunks of U4 length or as forms whose values sit in
// their leading data. Envelope indices are resolved against the ENVL chunks
// the pre-scan read, so a surface never holds an index it cannot use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/status.h"
#include "data/memory.h"
#include "object/lwo_reading.h"

namespace lwo {

namespace {

// One item of a block, whatever the generation: the body of an LWO2
// sub-chunk, or of an LWO3 chunk, or the leading data of an LWO3 form that
// holds a value; containers (headers, TMAP) give their whole content.
struct Items {
    ByteReader r;
    bool lwo3;
};

bool isContainer(uint32_t id) {
    return id == id4("IMAP") || id == id4("PROC") || id == id4("GRAD") || id == id4("SHDR") ||
           id == id4("TMAP");
}

// Returns the next item and its body, or false once the reader has no more. LWO2 reads plain
// sub-chunks. LWO3 walks nested chunks and forms and skips any bare leading-data item. A form that
// holds a value gives its leading data as the body, so callers read LWO2 and LWO3 values the same
// way.
bool nextItem(Items& items, uint32_t* id, ByteReader* body) {
    if (!items.lwo3) return nextSubChunk(items.r, id, body);
    bool form = false;
    while (nextNested(items.r, id, body, &form)) {
        // Leading data is read as the value of the form that holds it, not as an item of its own.
        if (*id == kLeadingData) continue;
        // Containers keep their whole content because their items are walked again by readHeader
        // or readPlacement. If a value form has no leading data, its body stays the form's full
        // content.
        if (form && !isContainer(*id)) {
            ByteReader leading;
            if (findNested(*body, kLeadingData, &leading)) *body = leading;
        }
        return true;
    }
    return false;
}

// Maps a CHAN identifier to a channel constant; any identifier not listed becomes kChannelOther.
int channelOf(uint32_t id) {
    switch (id) {
        case id4("COLR"):
            return kChannelColor;
        case id4("DIFF"):
            return kChannelDiffuse;
        case id4("LUMI"):
            return kChannelLuminosity;
        case id4("SPEC"):
            return kChannelSpecular;
        case id4("GLOS"):
            return kChannelGlossiness;
        case id4("TRAN"):
            return kChannelTransparency;
        case id4("BUMP"):
            return kChannelBump;
        default:
            return kChannelOther;
    }
}

// NaN and both infinities give the fallback, so a damaged float never reaches a layer or key.
float finiteOr(float value, float otherwise) { return std::isfinite(value) ? value : otherwise; }

// VEC12 + VX: three floats and an envelope.
void readVector(ObjectReader& o, ByteReader body, float* out, const Envelope** envelope) {
    // Elements of a braced list are evaluated left to right, so the three reads take X, Y and Z in
    // file order.
    float v[3] = {readF4be(body), readF4be(body), readF4be(body)};
    // On a short body nothing is written, and the vector keeps its previous values.
    if (body.failed) return;
    // Each component falls back separately to its old value, so a NaN in Y alone leaves X and Z as
    // read.
    for (int i = 0; i < 3; ++i) out[i] = finiteOr(v[i], out[i]);
    // The envelope index is optional; envelopeNamed gives null for index 0 or for an index no ENVL
    // chunk used.
    if (envelope && !atEnd(body)) *envelope = envelopeNamed(o, readVx(body));
}

void readPlacement(ObjectReader& o, TextureLayer& layer, ByteReader tmap, bool lwo3) {
    Items items{tmap, lwo3};
    uint32_t id;
    ByteReader body;
    // Only CNTR, SIZE and ROTA are taken; every other placement item is passed over.
    while (nextItem(items, &id, &body)) {
        if (id == id4("CNTR"))
            readVector(o, body, layer.center, &layer.centerEnvelope);
        else if (id == id4("SIZE"))
            readVector(o, body, layer.size, &layer.sizeEnvelope);
        else if (id == id4("ROTA"))
            readVector(o, body, layer.rotation, &layer.rotationEnvelope);
    }
}

void readHeader(ObjectReader& o, TextureLayer& layer, ByteReader header, bool lwo3) {
    // The ordinal sits in the header's leading data for LWO3 and at the start of the sub-chunk for
    // LWO2. A LWO3 header without leading data keeps the default ordinal.
    if (lwo3) {
        ByteReader leading;
        if (findNested(header, kLeadingData, &leading)) readS0(o, leading, &layer.ordinal);
    } else {
        readS0(o, header, &layer.ordinal);
    }
    Items items{header, lwo3};
    uint32_t id;
    ByteReader body;
    while (nextItem(items, &id, &body)) {
        if (id == id4("CHAN")) {
            // Any unknown channel identifier becomes kChannelOther rather than failing the block.
            layer.channel = channelOf(readU4be(body));
        } else if (id == id4("ENAB")) {
            uint16_t on = readU2be(body);
            // A short ENAB leaves the layer enabled, which is its default.
            if (!body.failed) layer.enabled = on != 0;
        } else if (id == id4("OPAC")) {
            uint16_t type = readU2be(body);
            float opacity = readF4be(body);
            // A short OPAC changes neither blend nor opacity.
            if (body.failed) continue;
            // Blend types past kBlendAdditive fall back to normal blending.
            layer.blend = type <= kBlendAdditive ? int(type) : kBlendNormal;
            layer.opacity = finiteOr(opacity, 1.0f);
            // The envelope index after the opacity is optional.
            if (!atEnd(body)) layer.opacityEnvelope = envelopeNamed(o, readVx(body));
        } else if (id == id4("NEGA")) {
            layer.negative = readU2be(body) != 0;
        } else if (id == id4("FUNC")) {
            // A FUNC inside the header is read first, and readLayerItem's FUNC only fills an empty
            // server, so the header's name wins.
            readS0(o, body, &layer.server);
        }
    }
}

void readLayerItem(ObjectReader& o, TextureLayer& layer, uint32_t id, ByteReader body, bool lwo3) {
    switch (id) {
        case id4("IMAP"):
        case id4("PROC"):
        case id4("GRAD"):
        case id4("SHDR"):
            // The four container identifiers each select the layer kind; the same header reader
            // handles all of them.
            layer.kind = id == id4("IMAP")   ? kLayerImage
                         : id == id4("PROC") ? kLayerProcedural
                         : id == id4("GRAD") ? kLayerGradient
                                             : kLayerShader;
            readHeader(o, layer, body, lwo3);
            break;
        case id4("TMAP"):
            readPlacement(o, layer, body, lwo3);
            break;
        case id4("PROJ"): {
            uint16_t value = readU2be(body);
            // File values 0 to 5 are stored one higher, so 0 becomes 1 and 5 becomes 6; anything
            // larger gives kProjectionNone. A short PROJ leaves the projection unchanged.
            if (!body.failed) layer.projection = value <= 5 ? int(value) + 1 : kProjectionNone;
            break;
        }
        case id4("AXIS"):
            // The modulo keeps the axis in 0 to 2 whatever the file holds, so 4 becomes 1.
            layer.axis = readU2be(body) % 3;
            break;
        case id4("IMAG"):
            // The 1-based clip index is kept here and resolved to an image only after the whole
            // block is read.
            layer.clip = readVx(body);
            break;
        case id4("WRAP"):
            // Width wrap first, height wrap second.
            layer.wrap[0] = readU2be(body);
            layer.wrap[1] = readU2be(body);
            break;
        case id4("WRPW"):
            // A non-finite wrap count becomes one repeat.
            layer.wrapCount[0] = finiteOr(readF4be(body), 1.0f);
            break;
        case id4("WRPH"):
            layer.wrapCount[1] = finiteOr(readF4be(body), 1.0f);
            break;
        case id4("VMAP"):
            readS0(o, body, &layer.uvMapName);
            break;
        case id4("AAST"):
            layer.antialiasing = readU2be(body);
            layer.antialiasStrength = finiteOr(readF4be(body), 0.0f);
            break;
        case id4("PIXB"):
            layer.pixelBlending = readU2be(body);
            break;
        case id4("FUNC"):
            // Only used when no header FUNC named a server.
            if (layer.server.empty()) readS0(o, body, &layer.server);
            break;
        default:
            break;
    }
}

// Defaults for items a block may leave out: enabled, fully opaque, normal blend, colour channel,
// unit size, and a wrap mode and count of 1 in both directions.
TextureLayer newLayer() {
    TextureLayer layer{};
    layer.enabled = 1;
    layer.opacity = 1.0f;
    layer.blend = kBlendNormal;
    layer.channel = kChannelColor;
    layer.size[0] = layer.size[1] = layer.size[2] = 1.0f;
    layer.wrap[0] = layer.wrap[1] = 1;
    layer.wrapCount[0] = layer.wrapCount[1] = 1.0f;
    return layer;
}

// The surface must be an element of o.mesh->surfaces, because its index comes from pointer
// subtraction. The extras vector grows on demand, so a reference taken earlier may no longer be
// valid after another call.
SurfaceExtras& extrasOf(ObjectReader& o, const Surface& surface) {
    size_t index = size_t(&surface - o.mesh->surfaces);
    if (o.extras.size() <= index) o.extras.resize(index + 1);
    return o.extras[index];
}

// The clip a layer names, once its picture was read (a clip that failed, or
// that names a sequence or nothing, has no path).
Image* clipImage(ObjectReader& o, uint32_t clip) {
    Mesh* mesh = o.mesh;
    // Clip indices count from 1. Index 0, an index past clipCount, or a missing clip array gives
    // null.
    if (clip < 1 || clip > uint32_t(mesh->clipCount) || !mesh->clips) return nullptr;
    Image* image = &mesh->clips[clip - 1];
    return image->path.empty() ? nullptr : image;
}

// An envelope's keys: KEY (time, value) pairs in file order, each SPAN
// giving the shape of the key before it (the span ending there).
int readEnvelopeChunk(ByteReader body, bool form, MeshEnvelope* out) {
    // The form flag doubles as the LWO3 switch for walking the envelope's items.
    Items items{body, form};
    if (form) {
        ByteReader leading;
        // A LWO3 envelope form without leading data has no index and is rejected.
        if (!findNested(body, kLeadingData, &leading)) return kErrGeneral;
        out->index = readVx(leading);
        if (leading.failed) return kErrGeneral;
    } else {
        // In LWO2 the index is read from the item reader itself, so the item walk starts just
        // after it.
        out->index = readVx(items.r);
        if (items.r.failed) return kErrGeneral;
    }
    // Both behaviours default to 1 until PRE or POST gives another value.
    out->envelope.preBehavior = out->envelope.postBehavior = 1;
    // Count the keys first: each takes 8 bytes of the chunk at least.
    size_t keys = 0;
    uint32_t id;
    ByteReader sub;
    // The count walks a copy of the reader, so items still starts at the first item for the real
    // pass. The key array is sized exactly from this count.
    for (Items scan = items; nextItem(scan, &id, &sub);) keys += id == id4("KEY ");
    // An envelope without any KEY is rejected.
    if (keys == 0) return kErrGeneral;
    Key* list = trackedArray<Key>(keys);
    if (!list) return kErrMemory;
    size_t n = 0;
    while (nextItem(items, &id, &sub)) {
        if (id == id4("TYPE")) {
            out->type = readU1(sub);
            out->component = readU1(sub);
        } else if (id == id4("PRE ")) {
            // Behaviour values above 5 are clamped to 5.
            out->envelope.preBehavior = std::min<int>(readU2be(sub), 5);
        } else if (id == id4("POST")) {
            out->envelope.postBehavior = std::min<int>(readU2be(sub), 5);
        } else if (id == id4("KEY ") && n < keys) {
            Key& key = list[n++];
            key.time = finiteOr(readF4be(sub), 0.0f);
            key.value = finiteOr(readF4be(sub), 0.0f);
            key.shape = 0;
        } else if (id == id4("SPAN") && n > 0) {
            Key& key = list[n - 1];
            uint32_t shape = readU4be(sub);
            float p[4] = {};
            // Missing parameters read as 0, so a SPAN with only a shape is still accepted.
            for (float& v : p) v = atEnd(sub) ? 0.0f : finiteOr(readF4be(sub), 0.0f);
            if (shape == id4("TCB ")) {
                key.shape = 0;
                key.tension = p[0];
                key.continuity = p[1];
                key.bias = p[2];
            } else if (shape == id4("HERM") || shape == id4("BEZI")) {
                key.shape = shape == id4("HERM") ? 1 : 2;
                key.param[0] = p[0];
                key.param[1] = p[1];
            } else if (shape == id4("LINE") || shape == id4("STEP") || shape == id4("BEZ2")) {
                key.shape = shape == id4("LINE") ? 3 : shape == id4("STEP") ? 4 : 5;
                memcpy(key.param, p, sizeof p);
            }
        }
    }
    // Keys are linked into a doubly linked list in file order; the first has no prev and the last
    // has no next.
    for (size_t i = 0; i < n; ++i) {
        list[i].prev = i > 0 ? &list[i - 1] : nullptr;
        list[i].next = i + 1 < n ? &list[i + 1] : nullptr;
    }
    out->envelope.firstKey = list;
    out->envelope.keyCount = int(n);
    return kOk;
}

// Layers are ordered by channel, then by ordinal string; std::stable_sort keeps file order for
// equal ordinals.
bool byOrdinal(const TextureLayer& a, const TextureLayer& b) {
    if (a.channel != b.channel) return a.channel < b.channel;
    return strcmp(a.ordinal.s, b.ordinal.s) < 0;  // byte by byte, as unsigned characters
}

}  // namespace

// A linear search over the kept envelopes in read order, where the first match wins. Index 0 never
// names an envelope.
const Envelope* envelopeNamed(const ObjectReader& o, uint32_t index) {
    const Mesh* mesh = o.mesh;
    if (index == 0) return nullptr;
    for (int i = 0; i < mesh->envelopeCount; ++i)
        if (mesh->envelopes[i].index == index) return &mesh->envelopes[i].envelope;
    return nullptr;
}

// The array has one slot per chunk. envelopeCount counts only the kept entries, so a rejected
// chunk's slot is reset and reused by the next chunk.
int readEnvelopes(ObjectReader& o, const std::vector<std::pair<ByteReader, bool>>& chunks) {
    Mesh* mesh = o.mesh;
    if (chunks.empty()) return kOk;
    mesh->envelopes = trackedArray<MeshEnvelope>(chunks.size());
    if (!mesh->envelopes) return kErrMemory;
    for (const auto& chunk : chunks) {
        MeshEnvelope& e = mesh->envelopes[mesh->envelopeCount];
        int status = readEnvelopeChunk(chunk.first, chunk.second, &e);
        // Only a memory failure ends the read; a malformed envelope is dropped and the rest are
        // still read.
        if (status == kErrMemory) return status;
        if (status != kOk) {
            e = MeshEnvelope{};
            continue;
        }
        // A second envelope of the same index is never the one an index finds.
        if (envelopeNamed(o, e.index)) {
            // The dropped envelope's key array is freed before its slot is reset.
            trackedFree(e.envelope.firstKey);
            e = MeshEnvelope{};
            continue;
        }
        ++mesh->envelopeCount;
    }
    return kOk;
}

void readLayerBlock(ObjectReader& o, Surface& surface, ByteReader blok, bool lwo3, bool colourInput,
                    int channel) {
    if (o.outlineOnly) return;
    TextureLayer layer = newLayer();
    Items items{blok, lwo3};
    uint32_t id;
    ByteReader body;
    while (nextItem(items, &id, &body)) readLayerItem(o, layer, id, body, lwo3);
    // A block in an LWO3 material's Color input textures the colour.
    if (colourInput) layer.channel = kChannelColor;
    // An explicit channel of 0 or more overrides both the block's CHAN and the colour-input rule.
    if (channel >= 0) layer.channel = channel;
    // Only image layers get an image, and only when their clip has a path.
    layer.image = layer.kind == kLayerImage ? clipImage(o, layer.clip) : nullptr;
    // Layers collect per surface here; finishSurfaceLayers sorts them and copies them onto the
    // mesh.
    extrasOf(o, surface).layers.push_back(layer);
}

// VCOL, and the envelope index after each value the LightWave look draws.
void readSurfaceExtra(ObjectReader& o, Surface& surface, uint32_t id, ByteReader sub) {
    if (o.outlineOnly) return;
    SurfaceExtras& x = extrasOf(o, surface);
    SurfaceEnvelopes& e = x.envelopes;
    if (id == id4("VCOL")) {
        float intensity = readF4be(sub);
        uint32_t envelope = readVx(sub);
        // Read only to move past it.
        readU4be(sub);  // RGB or RGBA: the map itself tells
        Text192 name{};
        readS0(o, sub, &name);
        // It returns only when the read failed and no name was read; a short VCOL that still gave
        // a name is recorded.
        if (sub.failed && name.empty()) return;
        x.vertexColorMap = name;
        x.vertexColorIntensity = finiteOr(intensity, 1.0f);
        x.vertexColorEnvelope = envelopeNamed(o, envelope);
        x.hasVertexColors = true;
        return;
    }
    if (id == id4("COLR")) {
        // Skips the three colour floats to reach the optional envelope index.
        skip(sub, 12);
        if (atEnd(sub)) return;
        uint32_t index = readVx(sub);
        // A colour's envelope names the one of its first component; LightWave
        // writes the others as the envelopes after it, their TYPE naming the
        // component. Where they are missing the one envelope moves all three.
        for (int c = 0; c < 3; ++c) {
            // For example, with index 7 the components use envelopes 7, 8 and 9 where each one's
            // TYPE component is 0, 1 or 2 in turn. Otherwise a component falls back to envelope 7.
            const Envelope* own = index ? envelopeNamed(o, index + uint32_t(c)) : nullptr;
            e.color[c] =
                own && envelopeComponent(o, index + uint32_t(c)) == c ? own : envelopeNamed(o, index);
        }
        return;
    }
    // Values that are not listed are ignored.
    const Envelope** slot = id == id4("DIFF")   ? &e.diffuse
                            : id == id4("LUMI") ? &e.luminosity
                            : id == id4("SPEC") ? &e.specular
                            : id == id4("GLOS") ? &e.glossiness
                            : id == id4("TRAN") ? &e.transparency
                                                : nullptr;
    if (!slot) return;
    float value = readF4be(sub);
    // The TRAN value is also written straight onto the surface's shading.
    if (id == id4("TRAN") && !sub.failed) surface.shading.transparency = finiteOr(value, 0.0f);
    if (!atEnd(sub)) *slot = envelopeNamed(o, readVx(sub));
}

// Gives the component of the first envelope with this index, or -1 when none has it.
int envelopeComponent(const ObjectReader& o, uint32_t index) {
    const Mesh* mesh = o.mesh;
    for (int i = 0; i < mesh->envelopeCount; ++i)
        if (mesh->envelopes[i].index == index) return mesh->envelopes[i].component;
    return -1;
}

int finishSurfaceLayers(ObjectReader& o) {
    Mesh* mesh = o.mesh;
    // Extras past the surface count are ignored.
    for (size_t i = 0; i < o.extras.size() && i < size_t(mesh->surfaceCount); ++i) {
        SurfaceExtras& x = o.extras[i];
        // The transparency envelope is copied even for surfaces that get no layer record.
        mesh->surfaces[i].shading.transparencyEnvelope = x.envelopes.transparency;
        bool enveloped = false;
        for (const Envelope* c : x.envelopes.color) enveloped = enveloped || c;
        enveloped = enveloped || x.envelopes.diffuse || x.envelopes.luminosity || x.envelopes.specular ||
                    x.envelopes.glossiness || x.envelopes.transparency;
        // A surface with no layers, no envelope and no vertex colours keeps a null layer record.
        if (x.layers.empty() && !enveloped && !x.hasVertexColors) continue;
        SurfaceLayers* record = trackedArray<SurfaceLayers>(1);
        if (!record) return kErrMemory;
        mesh->surfaces[i].layers = record;
        std::stable_sort(x.layers.begin(), x.layers.end(), byOrdinal);
        if (!x.layers.empty()) {
            record->layers = trackedArray<TextureLayer>(x.layers.size());
            if (!record->layers) return kErrMemory;
            // Layers are copied byte for byte into the tracked array.
            memcpy(record->layers, x.layers.data(), x.layers.size() * sizeof(TextureLayer));
            record->count = int(x.layers.size());
        }
        record->envelopes = x.envelopes;
        record->vertexColorMap = x.vertexColorMap;
        record->vertexColorIntensity = x.vertexColorIntensity;
        record->vertexColorEnvelope = x.vertexColorEnvelope;
    }
    // Cleared so extras from this object never reach the next one.
    o.extras.clear();
    return kOk;
}

int readColorMap(ObjectReader& o, ByteReader body, int components) {
    Mesh* mesh = o.mesh;
    // Maps past the limit are ignored without an error.
    if (mesh->vertexColorMapCount >= kMaxVertexColorMaps) return kOk;
    VertexColorMap& map = mesh->vertexColorMaps[mesh->vertexColorMapCount];
    readS0(o, body, &map.name);
    size_t points = size_t(mesh->pointCount);
    map.colors = trackedArray<float>(points * 4);
    // With zero points a null array is allowed.
    if (!map.colors && points) return kErrMemory;
    // Every point starts white and opaque, so points the map leaves out draw unchanged.
    for (size_t i = 0; i < points * 4; ++i) map.colors[i] = 1.0f;
    map.components = components;
    // The map is counted before its entries are read, so it is kept even if its entries stop
    // early.
    ++mesh->vertexColorMapCount;
    while (!atEnd(body)) {
        uint32_t point = readVx(body);
        float c[4] = {1, 1, 1, 1};
        for (int k = 0; k < components; ++k) c[k] = readF4be(body);
        // A short entry ends the map.
        if (body.failed) break;
        // Points past the mesh's point count are skipped.
        if (point >= points) continue;
        // Non-finite components become 1, and unread components keep 1.
        for (int k = 0; k < 4; ++k) map.colors[point * 4 + size_t(k)] = finiteOr(c[k], 1.0f);
    }
    return kOk;
}

}  // namespace lwo
