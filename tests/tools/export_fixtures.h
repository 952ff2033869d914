// Small scenes written into the current folder for the export tests, each
// showing one thing an export must carry: a parented chain with pivots and a
// unit scale of 2, a luminous surface textured by a Targa picture, a camera
// zoom, morphing (a morph map driven by a morph form, a MorphTarget blend, a
// dissolve), and nulls turned by single angles. Every scene is 2 s at 30
// frames a second, seen by a camera on the -z side against a blue backdrop.
#pragma once
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/authoring.h"

namespace exportfx {

using authoring::Bytes;
using authoring::LwoImageBlock;
using authoring::LwoObject;
using authoring::LwoPolygon;
using authoring::LwoSurface;
using authoring::LwoVertexMap;
using authoring::LwsEnvelope;
using authoring::LwsItem;
using authoring::LwsKey;
using authoring::LwsScene;
using authoring::Picture;
using authoring::Vec3;
using authoring::constantEnvelope;
using authoring::envelopeValue;
using authoring::restChannels;
using authoring::writeJpeg;
using authoring::writeLwo2;
using authoring::writeLws;
using authoring::writeTarga;
using ItemKind = authoring::ItemKind;
using LightType = authoring::LightType;

inline void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

inline LwsKey key(float time, float value) {
    LwsKey k;
    k.time = time;
    k.value = value;
    return k;
}

inline LwsEnvelope keys(std::vector<LwsKey> list) {
    LwsEnvelope e;
    e.keys = std::move(list);
    return e;
}

// Polygons clockwise seen from outside, LightWave's visible side: the Newell
// normal of such a polygon points outward.
inline void addFacing(LwoObject& o, std::vector<uint32_t> poly, Vec3 out, uint16_t tag = 0) {
    Vec3 n{0, 0, 0};
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec3 a = o.points[poly[i]], b = o.points[poly[(i + 1) % poly.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) std::reverse(poly.begin() + 1, poly.end());
    o.polygons.push_back(LwoPolygon{poly, tag});
}

// A box of half-size (hx, hy, hz), each face cut into `cuts` x `cuts` quads.
inline LwoObject box(Vec3 half, const std::string& surface, Vec3 color, int cuts = 1) {
    LwoObject o;
    o.tags = {surface};
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float h[3] = {half.x, half.y, half.z};
    for (int a = 0; a < 3; ++a)
        for (int side = -1; side <= 1; side += 2) {
            int b = (a + 1) % 3, c = (a + 2) % 3;
            std::vector<std::vector<uint32_t>> grid(size_t(cuts + 1), std::vector<uint32_t>(size_t(cuts + 1)));
            for (int j = 0; j <= cuts; ++j)
                for (int i = 0; i <= cuts; ++i) {
                    float p[3];
                    p[a] = float(side) * h[a];
                    p[b] = (2.0f * float(i) / float(cuts) - 1.0f) * h[b];
                    p[c] = (2.0f * float(j) / float(cuts) - 1.0f) * h[c];
                    o.points.push_back(Vec3{p[0], p[1], p[2]});
                    grid[size_t(j)][size_t(i)] = uint32_t(o.points.size() - 1);
                }
            Vec3 out{axes[a].x * float(side), axes[a].y * float(side), axes[a].z * float(side)};
            for (int j = 0; j < cuts; ++j)
                for (int i = 0; i < cuts; ++i)
                    addFacing(o, {grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]}, out);
        }
    LwoSurface s;
    s.name = surface;
    s.color = color;
    o.surfaces.push_back(s);
    return o;
}

inline LwsItem objectItem(const std::string& path) {
    LwsItem item;
    item.path = path;
    item.channels = restChannels();
    return item;
}

// The scene every fixture starts from: a distant light from the upper left,
// a camera at (0, 1, -9) looking a little down, a blue backdrop.
inline LwsScene baseScene() {
    LwsScene scene;
    scene.lastFrame = 60;
    scene.frameWidth = 640;
    scene.frameHeight = 360;
    scene.backdrop = Vec3{0.2f, 0.3f, 0.55f};
    scene.ambientIntensity = 0.3f;
    scene.zoom = constantEnvelope(2.4f);
    LwsItem light;
    light.kind = ItemKind::kLight;
    light.name = "Sun";
    light.lightType = LightType::kDistant;
    light.channels = restChannels();
    light.channels[3] = constantEnvelope(0.5f);
    light.channels[4] = constantEnvelope(0.6f);
    scene.items.push_back(light);
    LwsItem camera;
    camera.kind = ItemKind::kCamera;
    camera.name = "Camera";
    camera.channels = restChannels();
    camera.channels[1] = constantEnvelope(1.0f);
    camera.channels[2] = constantEnvelope(-9.0f);
    camera.channels[4] = constantEnvelope(0.1f);
    scene.items.push_back(camera);
    return scene;
}

// Objects and nulls go before the light and camera, as the writer wants them.
inline int addObject(LwsScene& scene, const LwsItem& item) {
    auto at = std::find_if(scene.items.begin(), scene.items.end(),
                           [](const LwsItem& i) { return i.kind == ItemKind::kLight || i.kind == ItemKind::kCamera; });
    int index = int(at - scene.items.begin());
    scene.items.insert(at, item);
    return index;
}

// A box turning on a TCB heading about a pivot, a smaller box parented to it
// (its own pivot, a scale of 0.8, moving up and down) and a null parented to
// that; GridSize 5 gives a unit scale of 2, so the camera (parented to the
// turning box) stands twice as far.
inline std::string writeChainScene() {
    writeFile("red.lwo", writeLwo2(box(Vec3{1, 1, 1}, "Red", Vec3{0.9f, 0.2f, 0.15f})));
    writeFile("green.lwo", writeLwo2(box(Vec3{0.5f, 0.5f, 0.5f}, "Green", Vec3{0.2f, 0.85f, 0.3f})));
    LwsScene scene = baseScene();
    scene.gridSize = 5;
    LwsItem root = objectItem("red.lwo");
    root.channels[0] = constantEnvelope(-0.5f);
    root.channels[3] = keys({key(0, 0), key(1, 0.9f), key(2, 1.6f)});
    root.channels[5] = keys({key(0, 0), key(2, 0.4f)});
    root.pivot = Vec3{0.5f, 0, 0};
    int rootIndex = addObject(scene, root);
    LwsItem child = objectItem("green.lwo");
    child.parent = rootIndex;
    child.channels[0] = constantEnvelope(2.2f);
    child.channels[1] = keys({key(0, 0), key(1, 0.8f), key(2, -0.3f)});
    child.channels[4] = keys({key(0, 0), key(2, 0.7f)});
    for (int c = 6; c < 9; ++c) child.channels[size_t(c)] = constantEnvelope(0.8f);
    child.pivot = Vec3{0, 0.3f, 0};
    int childIndex = addObject(scene, child);
    LwsItem tip;
    tip.kind = ItemKind::kNull;
    tip.path = "Tip";
    tip.channels = restChannels();
    tip.channels[1] = constantEnvelope(1.0f);
    tip.parent = childIndex;
    addObject(scene, tip);
    // The camera rides on the turning box, looking at it from behind.
    for (LwsItem& item : scene.items)
        if (item.kind == ItemKind::kCamera) {
            item.channels[2] = constantEnvelope(-4.5f);
            item.parent = rootIndex;
        }
    writeText("chain.lws", writeLws(scene));
    return "chain.lws";
}

// Four flat colours in 2 x 2 blocks of 32 x 32 pixels.
inline Picture blocksPicture() {
    Picture p;
    p.width = p.height = 64;
    const uint8_t colors[4][3] = {{230, 40, 30}, {250, 210, 40}, {30, 160, 70}, {40, 60, 220}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* c = colors[(y / 32) * 2 + x / 32];
            p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 255});
        }
    return p;
}

// A fully luminous, unlit square (diffuse 0) showing a Targa picture through
// a planar map along z, turning a little on its heading.
inline std::string writeTexturedScene() {
    writeFile("blocks.tga", writeTarga(blocksPicture(), 24));
    LwoObject o;
    o.tags = {"Screen"};
    o.clips = {"blocks.tga"};
    for (Vec3 p : {Vec3{-1.5f, -1.5f, 0}, Vec3{1.5f, -1.5f, 0}, Vec3{1.5f, 1.5f, 0}, Vec3{-1.5f, 1.5f, 0}})
        o.points.push_back(p);
    addFacing(o, {0, 1, 2, 3}, Vec3{0, 0, -1});
    LwoSurface s;
    s.name = "Screen";
    s.color = Vec3{1, 1, 1};
    s.luminosity = 1;
    s.diffuse = 0;
    LwoImageBlock block;
    block.projection = authoring::Projection::kPlanar;
    block.axis = authoring::Axis::kZ;
    block.size = Vec3{3, 3, 1};
    block.clip = 1;
    s.blocks.push_back(block);
    o.surfaces.push_back(s);
    writeFile("screen.lwo", writeLwo2(o));
    LwsScene scene = baseScene();
    LwsItem screen = objectItem("screen.lwo");
    screen.channels[1] = constantEnvelope(1.0f);
    screen.channels[3] = keys({key(0, -0.35f), key(2, 0.35f)});
    addObject(scene, screen);
    writeText("textured.lws", writeLws(scene));
    return "textured.lws";
}

// A turning box seen through a zoom that widens and then closes in.
inline std::vector<LwsKey> zoomKeys() { return {key(0, 3.2f), key(1, 1.4f), key(2, 4.5f)}; }

inline std::string writeZoomScene() {
    writeFile("box.lwo", writeLwo2(box(Vec3{1, 1, 1}, "Orange", Vec3{0.95f, 0.55f, 0.1f})));
    LwsScene scene = baseScene();
    scene.zoom = keys(zoomKeys());
    LwsItem item = objectItem("box.lwo");
    item.channels[1] = constantEnvelope(1.0f);
    item.channels[3] = keys({key(0, 0), key(2, 1.2f)});
    addObject(scene, item);
    writeText("zoom.lws", writeLws(scene));
    return "zoom.lws";
}

// The morph form's weight and the MorphTarget amount over time.
inline LwsEnvelope spikeWeight() { return keys({key(0, 0), key(1, 1), key(2, 0.25f)}); }
inline LwsEnvelope blendAmount() { return keys({key(0, 0), key(2, 1)}); }
inline LwsEnvelope dissolveLevel() { return keys({key(0, 0), key(2, 0.75f)}); }

// A blob whose top rises with a morph map driven by the morph mixer, a box
// blending toward a wider twin (MorphTarget), and a dissolving box.
inline std::string writeMorphScene() {
    LwoObject blob = box(Vec3{0.8f, 0.8f, 0.8f}, "Blob", Vec3{0.8f, 0.3f, 0.8f}, 2);
    LwoVertexMap spike;
    spike.type = "MORF";
    spike.name = "Shape.Spike";
    for (uint32_t i = 0; i < blob.points.size(); ++i)
        if (blob.points[i].y > 0.7f) {
            spike.points.push_back(i);
            spike.values.insert(spike.values.end(), {0, 1.2f, 0});
        }
    blob.vertexMaps.push_back(spike);
    writeFile("blob.lwo", writeLwo2(blob));
    writeFile("narrow.lwo", writeLwo2(box(Vec3{0.5f, 0.7f, 0.5f}, "Teal", Vec3{0.1f, 0.7f, 0.7f})));
    writeFile("wide.lwo", writeLwo2(box(Vec3{1.3f, 0.7f, 0.5f}, "Teal", Vec3{0.1f, 0.7f, 0.7f})));
    writeFile("fade.lwo", writeLwo2(box(Vec3{0.6f, 0.6f, 0.6f}, "Yellow", Vec3{0.9f, 0.9f, 0.2f})));
    LwsScene scene = baseScene();
    LwsItem b = objectItem("blob.lwo");
    b.channels[0] = constantEnvelope(-2.5f);
    b.morphGroup = "Shape";
    b.morphForms.push_back({"Spike", spikeWeight()});
    addObject(scene, b);
    LwsItem narrow = objectItem("narrow.lwo");
    narrow.channels[1] = constantEnvelope(0.5f);
    int narrowIndex = addObject(scene, narrow);
    LwsItem wide = objectItem("wide.lwo");
    wide.channels[1] = constantEnvelope(-30.0f);  // never drawn: it is a target
    int wideIndex = addObject(scene, wide);
    scene.items[size_t(narrowIndex)].morphTarget = wideIndex;
    scene.items[size_t(narrowIndex)].morphAmount = blendAmount();
    LwsItem fade = objectItem("fade.lwo");
    fade.channels[0] = constantEnvelope(2.5f);
    fade.dissolves = true;
    fade.dissolve = dissolveLevel();
    addObject(scene, fade);
    writeText("morph.lws", writeLws(scene));
    return "morph.lws";
}

// Nulls each turned by fixed angles (radians): heading, pitch, bank.
struct Angles {
    float heading, pitch, bank;
};

inline std::string writeAnglesScene(const std::vector<Angles>& turns) {
    LwsScene scene = baseScene();
    for (size_t i = 0; i < turns.size(); ++i) {
        LwsItem null;
        null.kind = ItemKind::kNull;
        null.path = "Turn" + std::to_string(i);
        null.channels = restChannels();
        null.channels[0] = constantEnvelope(float(i));
        null.channels[1] = constantEnvelope(2.0f);
        null.channels[2] = constantEnvelope(3.0f);
        null.channels[3] = constantEnvelope(turns[i].heading);
        null.channels[4] = constantEnvelope(turns[i].pitch);
        null.channels[5] = constantEnvelope(turns[i].bank);
        addObject(scene, null);
    }
    writeText("angles.lws", writeLws(scene));
    return "angles.lws";
}

}  // namespace exportfx
