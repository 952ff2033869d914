// Meshes, materials and pictures. A mesh is drawn in the LightWave look from
// each surface's lit vertices (smoothing and split corners done, texture
// coordinates of every projection baked), so those vertices are what is
// written; morph targets are the same vertices rebuilt by the look's own
// preparation from the fully deformed shape.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/zelvor-export/gltf_parts.h"

namespace {

float clamp01(float v) { return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f; }

// File names of pictures: letters, digits, '-' and '_' only.
std::string safeStem(const std::string& path) {
    size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find_last_of('.'));
    std::string out;
    for (unsigned char c : name) out += (isalnum(c) || c == '-' || c == '_') ? char(c) : '_';
    return out.empty() ? "picture" : out;
}

const Image* originOf(const Image* image) {
    for (int hops = 0; image && image->sharedFrom && hops < 64; ++hops) image = image->sharedFrom;
    return image;
}

// The codec the registry picks goes by the name: "tga" anywhere first, then
// "jpg", then "png". Files of the last two are kept as they are.
const char* keptMimeType(const std::string& path) {
    if (path.find("tga") != std::string::npos) return nullptr;
    if (path.find("jpg") != std::string::npos) return "image/jpeg";
    if (path.find("png") != std::string::npos) return "image/png";
    return nullptr;
}

void writeToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The look's specular exponent from glossiness (2^(10 g + 2), at most 128,
// glossiness 0.4 when the file gives none), then the GGX roughness whose
// highlight matches a Blinn-Phong lobe of that exponent: alpha^2 = 2 / (n + 2).
float roughnessOf(const SurfaceShading& shading) {
    float g = shading.glossinessGiven ? shading.glossiness : 0.4f;
    float n = std::exp2(10.0f * g + 2.0f);
    n = std::isfinite(n) ? std::fmin(std::fmax(n, 0.0f), 128.0f) : 128.0f;
    return std::pow(2.0f / (n + 2.0f), 0.25f);
}

Json colorFactor(const float rgb[3]) { return Json::array({rgb[0], rgb[1], rgb[2]}); }

MaterialUse addMaterial(GltfDocument& doc, const Mesh& mesh, const Surface& s, int texture, bool dissolves) {
    const SurfaceShading& shading = s.shading;
    float diffuse = shading.diffuseGiven ? shading.diffuse : 1.0f;
    float color[3], base[3];
    for (int i = 0; i < 3; ++i) {
        color[i] = texture >= 0 ? 1.0f : s.color[i] / 255.0f;
        // The look scales the colour by the diffuse level in display values.
        base[i] = linearFromSrgb(clamp01(color[i] * diffuse));
    }
    float alpha = s.transparent ? clamp01(1.0f - shading.transparency) : 1.0f;
    MaterialUse use;
    for (int i = 0; i < 3; ++i) use.baseColor[i] = base[i];
    use.baseColor[3] = alpha;
    Json pbr = {{"baseColorFactor", {base[0], base[1], base[2], alpha}},
                {"metallicFactor", 0.0},
                {"roughnessFactor", roughnessOf(shading)}};
    if (texture >= 0) pbr["baseColorTexture"] = {{"index", texture}};
    Json material = {{"name", s.name.c_str()}, {"pbrMetallicRoughness", pbr}};
    float lumi = std::isfinite(shading.luminosity) ? std::fmax(shading.luminosity, 0.0f) : 0.0f;
    Json extensions = Json::object();
    if (lumi > 0.0f) {
        float emissive[3];
        for (int i = 0; i < 3; ++i) emissive[i] = linearFromSrgb(color[i]);
        material["emissiveFactor"] = colorFactor(emissive);
        if (texture >= 0) material["emissiveTexture"] = {{"index", texture}};
        // The look adds luminosity x colour in display values.
        extensions["KHR_materials_emissive_strength"] = {{"emissiveStrength", linearFromSrgb(lumi)}};
    }
    extensions["KHR_materials_specular"] = {{"specularFactor", clamp01(shading.specular)},
                                            {"specularColorFactor", {1.0, 1.0, 1.0}}};
    material["extensions"] = extensions;
    if (alpha < 1.0f || dissolves) material["alphaMode"] = "BLEND";
    // An object shows the back of every surface once any surface of it is
    // double-sided or transparent, or it morphs.
    if (s.doubleSided || !mesh.cullBackFaces) material["doubleSided"] = true;
    Json& materials = doc.json["materials"];
    if (materials.is_null()) materials = Json::array();
    materials.push_back(material);
    use.index = int(materials.size() - 1);
    return use;
}

// Unit normals throughout: a degenerate face's zero normal points along z.
void unitNormals(float* normals, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        float* n = normals + 3 * i;
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 1e-20f) || !std::isfinite(length)) {
            n[0] = n[1] = 0;
            n[2] = 1;
            continue;
        }
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
}

struct DrawnSurface {
    int surface;
    const LitVertices* lit;
    int texture;
    size_t positionsAt = 0, normalsAt = 0;  // the rest shape's, in doc.bin
    Json attributes = Json::object();
    Json targets = Json::array();
};

// The vertex data of one surface at rest, written in place into the buffer.
void addRestShape(GltfDocument& doc, DrawnSurface& d) {
    const LitVertices* lit = d.lit;
    size_t vertices = size_t(lit->vertexCount);
    int view = addFloatView(doc, vertices * 3, kTargetArrayBuffer, &d.positionsAt);
    memcpy(doc.bin.at(d.positionsAt), lit->positions, vertices * 3 * sizeof(float));
    d.attributes["POSITION"] = addAccessorOver(doc, view, d.positionsAt, vertices, "VEC3", true);
    view = addFloatView(doc, vertices * 3, kTargetArrayBuffer, &d.normalsAt);
    float* normals = reinterpret_cast<float*>(doc.bin.at(d.normalsAt));
    memcpy(normals, lit->normals, vertices * 3 * sizeof(float));
    unitNormals(normals, vertices);
    d.attributes["NORMAL"] = addAccessorOver(doc, view, d.normalsAt, vertices, "VEC3", false);
    if (d.texture >= 0) {
        // Texture rows run bottom first in the look, top first in glTF.
        size_t at;
        view = addFloatView(doc, vertices * 2, kTargetArrayBuffer, &at);
        float* uvs = reinterpret_cast<float*>(doc.bin.at(at));
        for (size_t i = 0; i < vertices; ++i) {
            uvs[2 * i] = lit->uvs[2 * i];
            uvs[2 * i + 1] = 1.0f - lit->uvs[2 * i + 1];
        }
        d.attributes["TEXCOORD_0"] = addAccessorOver(doc, view, at, vertices, "VEC2", false);
    }
}

// One attribute of a morph target: `now` less the rest values at `restAt`;
// an accessor of zeros when nothing moves, a sparse one (the moving vertices
// alone) when that is smaller, as for a morph of a face's mouth.
int addDelta(GltfDocument& doc, const float* now, size_t restAt, size_t vertices, bool unit, bool bounds,
             std::vector<float>& scratch) {
    scratch.assign(now, now + vertices * 3);
    if (unit) unitNormals(scratch.data(), vertices);
    const float* rest = reinterpret_cast<const float*>(doc.bin.at(restAt));
    // Normals rebuilt from moved polygons that kept their directions differ
    // from the rest ones by rounding alone: they do not move.
    const float still = unit ? 1e-5f : 0.0f;
    size_t moving = 0;
    for (size_t v = 0; v < vertices; ++v) {
        bool moves = false;
        for (size_t c = 3 * v; c < 3 * v + 3; ++c) {
            scratch[c] -= rest[c];
            moves = moves || std::fabs(scratch[c]) > still;
        }
        moving += moves;
    }
    if (moving == 0) return addZeroAccessor(doc, vertices, "VEC3", bounds);
    // An index and a value (16 bytes) against a value (12 bytes) a vertex.
    if (moving * 16 >= vertices * 12)
        return addFloatAccessor(doc, scratch.data(), vertices, "VEC3", bounds, kTargetArrayBuffer);
    std::vector<uint32_t> indices;
    std::vector<float> values;
    indices.reserve(moving);
    values.reserve(moving * 3);
    for (size_t v = 0; v < vertices; ++v) {
        const float* d = &scratch[3 * v];
        if (std::fabs(d[0]) <= still && std::fabs(d[1]) <= still && std::fabs(d[2]) <= still) continue;
        indices.push_back(uint32_t(v));
        values.insert(values.end(), d, d + 3);
    }
    return addSparseVec3Accessor(doc, vertices, indices, values, bounds);
}

// The morph targets of every surface, one shape after the other: the mesh's
// points deformed as the look deforms them, its lit vertices rebuilt by the
// look's own preparation, then the points put back.
int addTargets(GltfDocument& doc, Mesh* mesh, std::vector<DrawnSurface>& drawn, const Mesh* target) {
    if (!mesh->points || !mesh->basePoints) return 0;
    size_t n = size_t(mesh->pointCount) * 3;
    int maps = std::min(mesh->morphCount, kMaxMorphMaps);
    std::vector<float> scratch;
    for (int k = 0; k < maps + (target ? 1 : 0); ++k) {
        if (k < maps) {
            const float* deltas = mesh->morphs[k].deltas;
            for (size_t i = 0; i < n; ++i) mesh->points[i] = mesh->basePoints[i] + (deltas ? deltas[i] : 0.0f);
        } else {
            memcpy(mesh->points, target->basePoints, sizeof(float) * n);
        }
        refreshLitSurfaces(mesh);
        for (DrawnSurface& d : drawn) {
            size_t vertices = size_t(d.lit->vertexCount);
            int position = addDelta(doc, d.lit->positions, d.positionsAt, vertices, false, true, scratch);
            int normal = addDelta(doc, d.lit->normals, d.normalsAt, vertices, true, false, scratch);
            d.targets.push_back({{"POSITION", position}, {"NORMAL", normal}});
        }
    }
    // The lit vertices stay those of the last shape until the next refresh,
    // which the points put back now call for.
    memcpy(mesh->points, mesh->basePoints, sizeof(float) * n);
    return maps + (target ? 1 : 0);
}

}  // namespace

float linearFromSrgb(float value) {
    if (!std::isfinite(value) || value <= 0.0f) return 0.0f;
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> out;
    if (!pixels || width <= 0 || height <= 0) return out;
    bool opaque = true;
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count && opaque; ++i) opaque = pixels[i * 4 + 3] == 255;
    int channels = opaque ? 3 : 4;
    std::vector<uint8_t> rows(count * size_t(channels));
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels + size_t(height - 1 - y) * size_t(width) * 4;
        uint8_t* to = rows.data() + size_t(y) * size_t(width) * size_t(channels);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) to[x * channels + c] = from[x * 4 + c];
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return out;
    }
    std::vector<png_bytep> pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) pointers[y] = rows.data() + size_t(y) * size_t(width) * size_t(channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::vector<uint8_t>();
    }
    png_set_write_fn(png, &out, writeToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

int PictureTable::textureOf(GltfDocument& doc, const Image* image) {
    const Image* origin = originOf(image);
    if (!origin || !origin->pixels || origin->width <= 0 || origin->height <= 0) return -1;
    auto known = textures_.find(origin);
    if (known != textures_.end()) return known->second;
    std::string path = origin->path.c_str();
    GltfPicture picture;
    const char* kept = keptMimeType(path);
    auto file = files_.find(path);
    if (kept && file != files_.end() && !file->second.empty()) {
        picture.mimeType = kept;
        picture.bytes = file->second;
    } else {
        picture.mimeType = "image/png";
        picture.bytes = encodePng(origin->pixels, origin->width, origin->height);
    }
    if (picture.bytes.empty()) return textures_[origin] = -1;
    std::string stem = safeStem(path);
    int& uses = names_[stem];
    picture.name = uses++ == 0 ? stem : stem + "_" + std::to_string(uses);
    if (sampler_ < 0) {
        // Mipmapped and repeating, as the look's textures are.
        doc.json["samplers"] = Json::array({{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
        sampler_ = 0;
    }
    Json& images = doc.json["images"];
    if (images.is_null()) images = Json::array();
    images.push_back({{"name", picture.name}});
    doc.pictures.push_back(std::move(picture));
    Json& textures = doc.json["textures"];
    if (textures.is_null()) textures = Json::array();
    textures.push_back({{"sampler", sampler_}, {"source", int(images.size() - 1)}});
    return textures_[origin] = int(textures.size() - 1);
}

MeshExport exportMesh(GltfDocument& doc, PictureTable& pictures, Mesh* mesh, const Mesh* target, bool dissolves) {
    MeshExport out;
    if (!mesh || !mesh->surfaces || mesh->isNull) return out;
    // Only a target with a point for each of ours can be blended toward.
    if (target && (!target->basePoints || target->pointCount < mesh->pointCount)) target = nullptr;
    std::vector<DrawnSurface> drawn;
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        const Surface& s = mesh->surfaces[i];
        const LitVertices* lit = s.lit;
        if (!lit || !lit->indices || s.triangleCount <= 0 || lit->vertexCount <= 0) continue;
        int texture = -1;
        bool sphereMapped = s.reflection && !s.reflectionImage && s.image;
        if (s.textured && s.image && lit->uvs && !sphereMapped) texture = pictures.textureOf(doc, s.image);
        DrawnSurface d;
        d.surface = i;
        d.lit = lit;
        d.texture = texture;
        drawn.push_back(std::move(d));
    }
    if (drawn.empty()) return out;
    out.mapTargets = std::min(mesh->morphCount, kMaxMorphMaps);
    out.blendTarget = target != nullptr;
    refreshLitSurfaces(mesh);
    for (DrawnSurface& d : drawn) addRestShape(doc, d);
    int shapes = addTargets(doc, mesh, drawn, target);
    Json primitives = Json::array();
    for (DrawnSurface& d : drawn) {
        const Surface& s = mesh->surfaces[d.surface];
        MaterialUse material = addMaterial(doc, *mesh, s, d.texture, dissolves);
        out.materials.push_back(material);
        // The look's front is the clockwise side, glTF's the counter-clockwise one.
        std::vector<uint32_t> indices(size_t(s.triangleCount) * 3);
        for (size_t t = 0; t < size_t(s.triangleCount); ++t) {
            indices[3 * t] = d.lit->indices[3 * t];
            indices[3 * t + 1] = d.lit->indices[3 * t + 2];
            indices[3 * t + 2] = d.lit->indices[3 * t + 1];
        }
        Json primitive = {{"attributes", d.attributes},
                          {"indices", addIndexAccessor(doc, indices, uint32_t(d.lit->vertexCount))},
                          {"material", material.index},
                          {"mode", 4}};
        if (shapes > 0) primitive["targets"] = d.targets;
        primitives.push_back(primitive);
    }
    Json gltfMesh = {{"name", safeStem(mesh->path.c_str())}, {"primitives", primitives}};
    if (shapes > 0) {
        Json names = Json::array();
        for (int k = 0; k < out.mapTargets; ++k) names.push_back(mesh->morphs[k].name.c_str());
        if (out.blendTarget) names.push_back(std::string("MorphTarget ") + target->path.c_str());
        gltfMesh["extras"] = {{"targetNames", names}};
    }
    Json& meshes = doc.json["meshes"];
    if (meshes.is_null()) meshes = Json::array();
    meshes.push_back(gltfMesh);
    out.mesh = int(meshes.size() - 1);
    return out;
}
