// Small, valid content written with the project's own writers for seeds and
// fixed fuzz scenes: LWO2 grids (two surfaces, a texture clip, a UV map, a
// morph map), LWS scenes that load them with every kind of key, behaviour,
// light, parent, morph form and particle null, and uncompressed and RLE
// Targa pictures. Each is valid, so mutations start from deep inside a reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/lwo2_builder.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct GridOptions {
    int cells = 4;            // cells per side
    bool textured = true;     // planar or UV image block on the first surface
    bool uvMap = true;        // a TXUV map (and VMAD corner) and a UV-projected block
    bool morph = true;        // one MORF map
    bool transparent = true;  // the second surface is see-through
    const char* clipName = "Images\\tex.tga";
};

inline Bytes gridObject(const GridOptions& o) {
    using namespace lwo2;
    int n = o.cells;
    std::vector<Point> points;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) points.push_back({float(x) - n / 2.0f, float(y) - n / 2.0f, 0});
    std::vector<Face> faces;
    std::vector<PolygonTag> tags;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint32_t a = uint32_t(y * (n + 1) + x);
            faces.push_back(Face{{a, a + uint32_t(n + 1), a + uint32_t(n + 2), a + 1}});
            tags.push_back(PolygonTag{uint32_t(faces.size() - 1), uint32_t(y < n / 2 ? 0 : 1)});
        }
    std::vector<Bytes> chunks = {lwo2::tags({"Skin", "Glass"}), layr(), pnts(points), pols(faces),
                                 ptagSurf(tags)};
    if (o.uvMap) {
        std::vector<UvPoint> uvs;
        for (uint32_t p = 0; p < points.size(); ++p)
            uvs.push_back({p, points[p].x / n + 0.5f, points[p].y / n + 0.5f});
        chunks.push_back(vmapTxuv("UVs", uvs));
        chunks.push_back(vmadTxuv("UVs", {{0, 0, 0.25f, 0.75f}}));
    }
    if (o.morph) {
        std::vector<MorphPoint> deltas;
        for (uint32_t p = 0; p < points.size(); p += 2) deltas.push_back({p, 0.5f, 0, 0.25f});
        chunks.push_back(vmapMorf("Group.Shift", deltas));
    }
    if (o.textured) chunks.push_back(clipStil(1, o.clipName));
    std::vector<Bytes> skin = {colr(1, 0.5f, 0.25f), side(1), sman(1.2f)};
    if (o.textured) {
        std::vector<Bytes> block = {imap(), tmap({2, 2, 2}, {0, 0, 0}), proj(o.uvMap ? 5 : 0), axis(2),
                                    imag(1)};
        if (o.uvMap) block.push_back(blokVmap("UVs"));
        skin.push_back(blok(block));
    }
    chunks.push_back(surf("Skin", skin));
    std::vector<Bytes> glass = {colr(0.2f, 0.4f, 1), side(3)};
    if (o.transparent) glass.push_back(tran(0.5f));
    chunks.push_back(surf("Glass", glass));
    return form(chunks);
}

// An envelope block of keys "value time shape" with the six parameters the
// line carries, and the behaviours.
inline std::string envelopeBlock(const std::vector<std::string>& keys, int pre, int post) {
    std::string text = "{ Envelope\n  " + std::to_string(keys.size()) + "\n";
    for (const std::string& k : keys) text += "  Key " + k + "\n";
    return text + "  Behaviors " + std::to_string(pre) + " " + std::to_string(post) + "\n}\n";
}

// Nine channels: x moves through keys of every shape, the others stay put.
inline std::string motionBlock(const char* keyword, float z, int channels = 9) {
    std::string text = std::string(keyword) + "\nNumChannels " + std::to_string(channels) + "\n";
    for (int c = 0; c < channels; ++c) {
        text += "Channel " + std::to_string(c) + "\n";
        if (c == 0) {
            text += envelopeBlock({"0 0 0 0 0 0 0 0 0", "1 0.5 1 0 0 0 0 0 0", "-1 1 2 0.1 0.2 0.3 0.4 0 0",
                                   "2 1.5 5 0.1 0.2 0.3 0.4 0 0", "0 2 3 0 0 0 0 0 0", "1 2.5 4 0 0 0 0 0 0"},
                                  c % 6, (c + 3) % 6);
        } else {
            float value = c == 2 ? z : c >= 6 ? 1.0f : 0.0f;
            text += envelopeBlock({std::to_string(value) + " 0 0 0.5 -0.5 0.25 0 0 0"}, 1, 1);
        }
    }
    return text;
}

struct SceneOptions {
    std::vector<std::string> objects = {"Objects\\grid.lwo"};
    bool particles = true;
    bool morphForms = true;
    bool version5 = false;
};

inline std::string sceneText(const SceneOptions& o) {
    std::string text = std::string("LWSC\n") + (o.version5 ? "5" : "3") +
                       "\n\nFirstFrame 1\nPreviewFirstFrame 0\nPreviewLastFrame 60\nPreviewFrameStep 1\n"
                       "FramesPerSecond 30\n\n";
    text += "AddNullObject Carrier\n" + motionBlock("ObjectMotion", 0) + "PivotPosition 0.5 0 0\n";
    for (size_t i = 0; i < o.objects.size(); ++i) {
        text += "\nLoadObjectLayer 1 " + o.objects[i] + "\n" + motionBlock("ObjectMotion", 10.0f + float(i));
        text += "ParentItem 10000000\nObjectDissolve (envelope)\n" +
                envelopeBlock({"0 0 0 0 0 0 0 0 0", "0.5 2 0 0 0 0 0 0 0"}, 1, 3);
        if (o.morphForms)
            text +=
                "Plugin DisplacementHandler 1 LW_MorphMixer\n1\n1\n{ Group\n  1\n  \"Group\"\n}\n{ MorfForm\n"
                "  \"Group.Shift\"\n  0\n" +
                envelopeBlock({"0 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}, 2, 4) + "}\nEndPlugin\n";
    }
    if (o.objects.size() > 1) text += "\nAddNullObject Shape\nMorphTarget 1\nMorphAmount 0.5\n";
    if (o.particles)
        text += "\nAddNullObject particle_40_30.0_0.01_0.2_0_1.5_4.0_1\n" + motionBlock("ObjectMotion", 5) +
                "\nAddNullObject particle_10_5.0_0.02_0.1_0_1.0_2.0_2 (1)\n";
    text += "\nAddLight\nLightName Sun\n" + motionBlock("LightMotion", -5) +
            "LightColor 1 0.9 0.8\nLightIntensity (envelope)\n" +
            envelopeBlock({"0.8 0 0 0 0 0 0 0 0"}, 1, 1) +
            "LightType 0\n\nAddLight\nLightName Spot\nLightMotion\nLightColor 0.2 0.2 1\nLightIntensity 0.5\n"
            "LightType 2\n";
    text += "\nAddCamera\nCameraName Camera\n" + motionBlock("CameraMotion", 0, 6) +
            "ZoomFactor (envelope)\n" + envelopeBlock({"3.2 0 0 0 0 0 0 0 0", "2 2 0 0 0 0 0 0 0"}, 1, 1) +
            "FrameSize 640 480\nGridSize 2\nBackdropColor 0.1 0.1 0.2\nAmbientColor 1 1 1\nAmbientIntensity "
            "0.25\n";
    return text;
}

// A Targa picture: uncompressed (type 2) or run-length (type 10), 32-bit,
// bottom-left origin, in a checker of two colours.
inline Bytes targaPicture(int width, int height, bool rle, int bits = 32) {
    Bytes out = {0,
                 0,
                 uint8_t(rle ? 10 : 2),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 uint8_t(width),
                 uint8_t(width >> 8),
                 uint8_t(height),
                 uint8_t(height >> 8),
                 uint8_t(bits),
                 uint8_t(bits == 32 ? 8 : 0)};
    int bytesPerPixel = bits / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            uint8_t shade = ((x / 2 + y / 2) % 2) ? 200 : 40;
            if (rle) {
                int run = width - x < 2 ? width - x : 2;
                out.push_back(uint8_t(0x80 | (run - 1)));
                for (int b = 0; b < bytesPerPixel; ++b) out.push_back(b == 3 ? 255 : uint8_t(shade + b));
                x += run;
            } else {
                for (int b = 0; b < bytesPerPixel; ++b) out.push_back(b == 3 ? 255 : uint8_t(shade + b));
                ++x;
            }
        }
    }
    return out;
}

inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace fuzz
