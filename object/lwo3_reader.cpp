// LWO3 surfaces and clips. LightWave 2015 and later keep a surface's look in
// a node graph: the material node wired into the Surface node's Material
// input holds the colour, diffuse, luminosity, specular, glossiness (or
// roughness) and transparency the two looks draw with; its colour texture is
// an image block inside its Color input or an Image node wired into it. A
// graph may hold several material nodes; only the wired one counts. Classic
// sub-chunks (COLR, SMAN, SIDE, BLOK ...) are read as in LWO2. What neither
// look shows is skipped without a word; outlines list it.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "object/lwo_reading.h"

namespace lwo {

namespace {

constexpr uint32_t kSurf = id4("SURF");
constexpr uint32_t kClip = id4("CLIP");
constexpr uint32_t kStil = id4("STIL");
constexpr uint32_t kBlok = id4("BLOK");
constexpr uint32_t kNods = id4("NODS");
constexpr uint32_t kValu = id4("VALU");
constexpr uint32_t kTxtr = id4("TXTR");
constexpr uint32_t kIimg = id4("IIMG");
// Forms nest a few levels deep in real files; a damaged file cannot make the
// walks below recurse further than this.
constexpr int kMaxDepth = 16;

// Inputs of a material node that neither look draws, listed when the file
// gives them a value other than zero.
const char* const kUnshownInputs[] = {"Sheen",       "Subsurface",   "Clearcoat", "Metallic",
                                      "Anisotropic", "Translucency", "Reflection"};

struct Node {
    std::string server, name;
    ByteReader data;
};

struct Connection {
    std::string toNode, input, fromNode;
};

struct Graph {
    std::vector<Node> nodes;
    std::vector<Connection> connections;

    const Node* named(const std::string& name) const {
        for (const Node& n : nodes)
            if (n.name == name) return &n;
        return nullptr;
    }
    const Connection* into(const std::string& node, const std::string& input) const {
        for (const Connection& c : connections)
            if (c.toNode == node && c.input == input) return &c;
        return nullptr;
    }
};

// The text of a chunk holding one string.
std::string textOf(ByteReader body) { return readText(body); }

// The three floats at the head of a form's leading data (TMAP's SIZE and
// CNTR, an Image node's scale and position).
bool leadingVector(ByteReader form, float* out) {
    ByteReader leading;
    if (!findNested(form, kLeadingData, &leading)) return false;
    float v[3] = {readF4be(leading), readF4be(leading), readF4be(leading)};
    if (leading.failed) return false;
    for (float f : v)
        if (!std::isfinite(f)) return false;
    memcpy(out, v, sizeof v);
    return true;
}

// ---- inline pictures ----

// The clip record for a picture an Image node holds inline: a clip of the
// same picture if the file has one, else a free record (the pre-scan counted
// one for each inline picture).
Image* inlineClip(ObjectReader& o, const Text192& name) {
    Mesh* mesh = o.mesh;
    Text192 wanted = name;
    rewriteStillName(&wanted);
    for (int i = 0; i < mesh->clipCount; ++i)
        if (!mesh->clips[i].path.empty() && strcasecmp(mesh->clips[i].path.c_str(), wanted.c_str()) == 0)
            return &mesh->clips[i];
    for (int i = mesh->clipCount; i-- > mesh->clipChunkCount;) {
        if (!o.clipUsed[size_t(i)]) {
            o.clipUsed[size_t(i)] = 1;
            return &mesh->clips[i];
        }
    }
    return nullptr;
}

// IIMG -> FORM CLIP -> FORM STIL -> the path.
bool inlinePictureName(ObjectReader& o, ByteReader data, Text192* name) {
    ByteReader iimg, clip, stil, leading;
    if (!findNested(data, kIimg, &iimg) || !findNested(iimg, kClip, &clip) ||
        !findNested(clip, kStil, &stil) || !findNested(stil, kLeadingData, &leading))
        return false;
    readS0(o, leading, name);
    return !name->empty();
}

// ---- image blocks ----

// An image block as LWO3 writes it (IMAP, TMAP and the wrap settings as
// forms). `colour` says the block sits in a material's Color input, whatever
// channel its header names.
void readBlock(ObjectReader& o, Surface& surface, ByteReader blok, bool colour) {
    int projection = kProjectionNone;
    bool image = false, reflection = false, header = false;
    std::string channel = colour ? "COLR" : "";
    uint32_t id;
    ByteReader item;
    // First the header: it says which channel the block textures.
    for (ByteReader scan = blok; nextNested(scan, &id, &item);) {
        if (id != id4("IMAP")) continue;
        header = true;
        ByteReader chan;
        if (!colour && findNested(item, id4("CHAN"), &chan) && remaining(chan) >= 4)
            channel.assign(reinterpret_cast<const char*>(chan.cur), 4);
    }
    reflection = channel == "REFL";
    if (!header || (channel != "COLR" && !reflection)) {
        noteSkipped(o, surface, (channel.empty() ? std::string("procedural") : channel) + " texture");
        return;
    }
    uint32_t clipIndex = 0;
    while (nextNested(blok, &id, &item)) {
        if (id == id4("TMAP")) {
            ByteReader vector;
            if (findNested(item, id4("SIZE"), &vector)) leadingVector(vector, surface.textureSize);
            if (findNested(item, id4("CNTR"), &vector)) leadingVector(vector, surface.textureCenter);
        } else if (id == id4("PROJ")) {
            uint16_t value = readU2be(item);
            projection = value <= 5 ? int(value) + 1 : kProjectionNone;
        } else if (id == id4("AXIS")) {
            surface.axis = readU2be(item);
        } else if (id == id4("IMAG")) {
            clipIndex = readVx(item);
            image = !item.failed;
        } else if (id == id4("VMAP")) {
            readS0(o, item, &surface.uvMapName);
        }
    }
    if (!image || o.outlineOnly) return;
    if (reflection) surface.reflection = 1;
    if (clipIndex >= 1 && clipIndex <= uint32_t(o.mesh->clipChunkCount))
        assignImage(o, surface, &o.mesh->clips[clipIndex - 1], projection);
}

// ---- node graphs ----

void readNodeList(Graph& graph, ByteReader nnds) {
    uint32_t id;
    ByteReader item;
    std::string server;
    while (nextNested(nnds, &id, &item)) {
        if (id == id4("NSRV")) {
            server = textOf(item);
        } else if (id == id4("NTAG")) {
            Node node{server, "", ByteReader{}};
            ByteReader part;
            if (findNested(item, id4("NNME"), &part)) node.name = textOf(part);
            findNested(item, id4("NDTA"), &node.data);
            graph.nodes.push_back(node);
        }
    }
}

// NCON lists connections one after another, each starting with INME (the
// node fed), then IINM (its input), IINN (the node feeding it) and IONM.
void readConnections(Graph& graph, ByteReader ncon) {
    uint32_t id;
    ByteReader part;
    while (nextNested(ncon, &id, &part)) {
        if (id == id4("INME")) graph.connections.push_back(Connection{textOf(part), "", ""});
        if (graph.connections.empty()) continue;
        if (id == id4("IINM")) graph.connections.back().input = textOf(part);
        if (id == id4("IINN")) graph.connections.back().fromNode = textOf(part);
    }
}

Graph readGraph(ByteReader nods) {
    Graph graph;
    uint32_t id;
    ByteReader item;
    while (nextNested(nods, &id, &item)) {
        if (id == id4("NNDS")) readNodeList(graph, item);
        if (id == id4("NCON")) readConnections(graph, item);
    }
    return graph;
}

// An input's value: VALU's leading data names the type; vparam and vparam3
// hold a nested VALU with a count and that many F8, int and double follow the
// type in the same chunk. False for other types (clip ids, gradients ...).
bool readValue(ByteReader valu, std::vector<double>* values) {
    ByteReader leading;
    if (!findNested(valu, kLeadingData, &leading)) return false;
    std::string type = readText(leading);
    values->clear();
    if (type == "int") {
        uint32_t v = readU4be(leading);
        if (!leading.failed) values->push_back(double(int32_t(v)));
    } else if (type == "double") {
        uint64_t bits = uint64_t(readU4be(leading)) << 32;
        bits |= readU4be(leading);
        double v;
        memcpy(&v, &bits, sizeof v);
        if (!leading.failed) values->push_back(v);
    } else if (type == "vparam" || type == "vparam3") {
        ByteReader inner, data;
        if (!findNested(valu, kValu, &inner) || !findNested(inner, kLeadingData, &data)) return false;
        uint32_t count = readU4be(data);
        for (uint32_t i = 0; i < count && i < 4 && !data.failed; ++i) {
            uint64_t bits = uint64_t(readU4be(data)) << 32;
            bits |= readU4be(data);
            double v;
            memcpy(&v, &bits, sizeof v);
            if (!data.failed) values->push_back(v);
        }
    }
    for (double v : *values)
        if (!std::isfinite(v)) return false;
    return !values->empty();
}

// A TXTR form anywhere inside an input entry (LightWave writes it inside the
// entry's VALU).
bool findTexture(ByteReader entry, ByteReader* blok, int depth = 0) {
    uint32_t id;
    ByteReader item;
    bool form;
    while (depth < kMaxDepth && nextNested(entry, &id, &item, &form)) {
        if (!form) continue;
        if (id == kTxtr) return findNested(item, kBlok, blok);
        if (findTexture(item, blok, depth + 1)) return true;
    }
    return false;
}

// The channel a material input's texture feeds, -1 for none the look draws.
int inputChannel(const std::string& name) {
    if (name == "Color") return kChannelColor;
    if (name == "Diffuse") return kChannelDiffuse;
    if (name == "Luminosity" || name == "Luminous") return kChannelLuminosity;
    if (name == "Specular") return kChannelSpecular;
    if (name == "Glossiness") return kChannelGlossiness;
    if (name == "Transparency") return kChannelTransparency;
    if (name == "Bump") return kChannelBump;
    return -1;
}

void applyInput(ObjectReader& o, Surface& surface, const std::string& name, const std::vector<double>& v) {
    SurfaceShading& shading = surface.shading;
    float first = float(v[0]);
    if (name == "Color" && v.size() >= 3) {
        for (int i = 0; i < 3; ++i) surface.color[i] = colorByte(float(v[size_t(i)]));
    } else if (name == "Diffuse") {
        shading.diffuse = first;
        shading.diffuseGiven = 1;
    } else if (name == "Luminosity" || name == "Luminous") {
        shading.luminosity = first;
    } else if (name == "Specular") {
        shading.specular = first;
    } else if (name == "Glossiness") {
        shading.glossiness = first;
        shading.glossinessGiven = 1;
    } else if (name == "Roughness") {
        shading.glossiness = 1.0f - first;
        shading.glossinessGiven = 1;
    } else if (name == "Transparency") {
        if (first > 0.0f) surface.transparent = 1;
        if (std::isfinite(first)) shading.transparency = first;
    } else {
        for (const char* unshown : kUnshownInputs)
            if (name == unshown && first != 0.0f) noteSkipped(o, surface, name);
    }
}

// The input entries of a material node: ATTR (or SATR for Standard) -> META
// -> ADAT -> one ENTR per input.
void readMaterialInputs(ObjectReader& o, Surface& surface, const Node& material) {
    ByteReader attributes, meta, adat;
    if (!findNested(material.data, id4("ATTR"), &attributes) &&
        !findNested(material.data, id4("SATR"), &attributes))
        return;
    if (!findNested(attributes, id4("META"), &meta) || !findNested(meta, id4("ADAT"), &adat)) return;
    uint32_t id;
    ByteReader entry;
    std::vector<double> values;
    while (nextNested(adat, &id, &entry)) {
        if (id != id4("ENTR")) continue;
        ByteReader part, blok;
        if (!findNested(entry, id4("NAME"), &part)) continue;
        std::string name = textOf(part);
        if (findNested(entry, kValu, &part) && readValue(part, &values)) applyInput(o, surface, name, values);
        if (!findTexture(entry, &blok)) continue;
        int channel = inputChannel(name);
        if (channel >= 0) readLayerBlock(o, surface, blok, true, false, channel);
        if (name == "Color")
            readBlock(o, surface, blok, true);
        else if (channel < 0 || channel == kChannelBump)
            noteSkipped(o, surface, name + " texture");
    }
}

// An Image node wired into the Color input is the colour's one layer.
void addImageNodeLayer(ObjectReader& o, Surface& surface, Image* clip, int projection) {
    if (o.outlineOnly) return;
    TextureLayer layer{};
    layer.enabled = 1;
    layer.opacity = 1.0f;
    layer.channel = kChannelColor;
    layer.projection = projection;
    layer.axis = surface.axis;
    layer.image = clip->path.empty() ? nullptr : clip;
    layer.clip = uint32_t(clip - o.mesh->clips) + 1;
    layer.uvMapName = surface.uvMapName;
    memcpy(layer.center, surface.textureCenter, sizeof layer.center);
    memcpy(layer.size, surface.textureSize, sizeof layer.size);
    layer.wrap[0] = layer.wrap[1] = 1;
    layer.wrapCount[0] = layer.wrapCount[1] = 1.0f;
    layer.server.set("Image");
    size_t index = size_t(&surface - o.mesh->surfaces);
    if (index >= size_t(o.mesh->surfaceCount)) return;
    if (o.extras.size() <= index) o.extras.resize(index + 1);
    o.extras[index].layers.push_back(layer);
}

// An Image node wired into the material's Color: its picture inline, its
// projection (as PROJ), axis, UV map, scale and position.
void readImageNode(ObjectReader& o, Surface& surface, const Node& node) {
    ByteReader part;
    int projection = kProjectionUv;
    if (findNested(node.data, id4("IMAP"), &part)) {
        uint32_t value = readU4be(part);
        projection = value <= 5 ? int(value) + 1 : kProjectionNone;
    }
    if (findNested(node.data, id4("IAXS"), &part)) surface.axis = int(readU4be(part) & 3);
    if (findNested(node.data, id4("IUVI"), &part)) readS0(o, part, &surface.uvMapName);
    ByteReader vprm, vpvl;
    if (findNested(node.data, id4("ISCL"), &part) && findNested(part, id4("VPRM"), &vprm) &&
        findNested(vprm, id4("VPVL"), &vpvl))
        leadingVector(vpvl, surface.textureSize);
    if (findNested(node.data, id4("IPOS"), &part) && findNested(part, id4("VPRM"), &vprm) &&
        findNested(vprm, id4("VPVL"), &vpvl))
        leadingVector(vpvl, surface.textureCenter);
    Text192 name{};
    if (o.outlineOnly || !inlinePictureName(o, node.data, &name)) return;
    Image* clip = inlineClip(o, name);
    if (!clip) return;
    if (clip->path.empty() && loadStill(o, clip, name) != kOk) {
        o.failed = kErrImage;
        return;
    }
    assignImage(o, surface, clip, projection);
    addImageNodeLayer(o, surface, clip, projection);
}

void readNodes(ObjectReader& o, Surface& surface, ByteReader nods) {
    Graph graph = readGraph(nods);
    for (const Connection& c : graph.connections)
        if (c.toNode == "Surface" && c.input != "Material") noteSkipped(o, surface, c.input);
    const Connection* wired = graph.into("Surface", "Material");
    const Node* material = wired ? graph.named(wired->fromNode) : nullptr;
    if (!material) return;
    readMaterialInputs(o, surface, *material);
    for (const Connection& c : graph.connections) {
        if (c.toNode != material->name) continue;
        const Node* from = graph.named(c.fromNode);
        if (c.input == "Color" && from && from->server == "Image")
            readImageNode(o, surface, *from);
        else
            noteSkipped(o, surface, c.input + " node");
    }
}

// Image nodes hold their pictures inline: each needs a clip record.
int countInlinePictures(ByteReader body, int depth) {
    int count = 0;
    uint32_t id;
    ByteReader item;
    bool form;
    while (depth < kMaxDepth && nextNested(body, &id, &item, &form)) {
        if (!form) continue;
        if (id == kIimg)
            ++count;
        else
            count += countInlinePictures(item, depth + 1);
    }
    return count;
}

}  // namespace

int countLwo3Clips(ByteReader surfaceForm) {
    skip(surfaceForm, 4);  // the form type
    return countInlinePictures(surfaceForm, 0);
}

void readSurfaceFormInto(ObjectReader& o, Surface& surface, ByteReader body) {
    skip(body, 4);  // the form type
    uint32_t id;
    ByteReader item;
    bool form;
    while (nextNested(body, &id, &item, &form) && o.failed == kOk) {
        if (id == kLeadingData) continue;
        if (form && id == kBlok) {
            readBlock(o, surface, item, false);
            readLayerBlock(o, surface, item, true, false);
        } else if (form && id == kNods) {
            readNodes(o, surface, item);
        } else if (!form) {
            readClassicSurfaceChunk(surface, id, item);
            readSurfaceExtra(o, surface, id, item);
        }
    }
}

void readSurfaceForm(ObjectReader& o, ByteReader body) {
    ++o.surfacesReached;
    reportProgress(o, false);
    ByteReader scan = body, leading;
    skip(scan, 4);
    Text192 name{};
    if (!findNested(scan, kLeadingData, &leading)) return;
    readS0(o, leading, &name);
    Surface* surface = surfaceNamed(o.mesh, name);
    if (surface) readSurfaceFormInto(o, *surface, body);
}

int readClipForm(ObjectReader& o, ByteReader body) {
    Mesh* mesh = o.mesh;
    ++o.clipsReached;
    reportProgress(o, true);
    skip(body, 4);  // the form type
    ByteReader leading, stil, still;
    if (!findNested(body, kLeadingData, &leading)) return kOk;
    uint32_t index = readU4be(leading);
    if (leading.failed || index < 1 || index > uint32_t(mesh->clipChunkCount)) return kOk;
    if (o.clipUsed[index - 1]) {
        reportWarning(o.report, "Warning : %s has clip %u twice, the second is ignored !", path(o),
                      index);
        return kOk;
    }
    o.clipUsed[index - 1] = 1;
    ByteReader sequence, fields;
    if (findNested(body, id4("ISEQ"), &sequence) && findNested(sequence, kLeadingData, &fields))
        return readSequenceChunk(o, &mesh->clips[index - 1], fields);
    if (!findNested(body, kStil, &stil) || !findNested(stil, kLeadingData, &still)) return kOk;
    Text192 name{};
    readS0(o, still, &name);
    return loadStill(o, &mesh->clips[index - 1], name);
}

}  // namespace lwo
