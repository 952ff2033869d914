// The show's scene: 45 seconds at 30 frames a second in a 640 x 360 frame
// (letterboxed in a 4:3 window). A camera parented to a turning rig circles a
// fountain of particles inside a colonnade; around it stand a planet with a parented
// moon, a chrome ring, a UV-mapped screen with a scrolling ticker, a blob
// driven by the morph mixer, a crystal blending toward its morph target, a
// pyramid that dissolves and a glowing additive ring; three lights (distant,
// point, spot). Items are listed objects first, so item numbers mean the same
// to every reader. Distances are in metres (unit scale 1: grid 10, zoom 1).
#include <cmath>

#include "show/show.h"

namespace show {
namespace {

using namespace authoring;

constexpr float kPi = 3.14159265f;
constexpr int kFps = 30;
constexpr int kLastFrame = 45 * kFps;

LwsKey key(float time, float value, KeyShape shape = KeyShape::kTcb) {
    LwsKey k;
    k.time = time;
    k.value = value;
    k.shape = shape;
    return k;
}

LwsEnvelope envelope(std::vector<LwsKey> keys, Behavior pre = Behavior::kConstant,
                     Behavior post = Behavior::kConstant) {
    LwsEnvelope e;
    e.keys = std::move(keys);
    e.pre = pre;
    e.post = post;
    return e;
}

LwsItem placed(ItemKind kind, const std::string& path, Vec3 at) {
    LwsItem item;
    item.kind = kind;
    item.path = path;
    item.channels = restChannels();
    item.channels[0] = constantEnvelope(at.x);
    item.channels[1] = constantEnvelope(at.y);
    item.channels[2] = constantEnvelope(at.z);
    return item;
}

void setScale(LwsItem& item, float s) {
    for (int c = 6; c < 9; ++c) item.channels[c] = constantEnvelope(s);
}

// One full turn of a rotation channel every `period` seconds, forever.
LwsEnvelope spin(float period, float turns = 1) {
    return envelope({key(0, 0, KeyShape::kLinear), key(period, 2 * kPi * turns, KeyShape::kLinear)},
                    Behavior::kOffsetRepeat, Behavior::kOffsetRepeat);
}

// Hermite key with explicit tangents.
LwsKey hermite(float time, float value, float in, float out) {
    LwsKey k = key(time, value, KeyShape::kHermite);
    k.p[3] = in;
    k.p[4] = out;
    return k;
}

// 2D Bezier key with incoming and outgoing handles (time, value offsets).
LwsKey bezier2d(float time, float value, float inTime, float inValue, float outTime, float outValue) {
    LwsKey k = key(time, value, KeyShape::kBezier2d);
    k.p = {inTime, inValue, outTime, outValue, 0, 0};
    return k;
}

LwsItem light(const std::string& name, LightType type, Vec3 at, Vec3 colour, LwsEnvelope intensity) {
    LwsItem item = placed(ItemKind::kLight, "", at);
    item.name = name;
    item.lightType = type;
    item.lightColor = colour;
    item.intensity = std::move(intensity);
    return item;
}

// The rig, the emitters and the floor.
void addCentre(std::vector<LwsItem>& items) {
    // The camera rig (item 0) turns three quarters of a circle, easing in and out.
    LwsItem rig = placed(ItemKind::kNull, "CameraRig", Vec3{0, 0, 0});
    rig.channels[3] = envelope({key(0, 0.3f), key(22, 2.2f), key(45, 4.9f)});
    items.push_back(rig);
    // The fountain and the burst stand at the centre.
    items.push_back(placed(ItemKind::kNull, "particle_160_45_0.004_0.12_0_1.6_3_1", Vec3{0, 0, 0}));
    items.push_back(placed(ItemKind::kNull, "particle_90_80_0.002_0.2_0_1.2_3_2", Vec3{0, 0, 0}));
    // The floor.
    items.push_back(placed(ItemKind::kObject, "Objects/floor.lwo", Vec3{0, 0, 0}));
}

// A planet with a parented moon, and a tumbling chrome ring.
void addPlanetAndRing(std::vector<LwsItem>& items) {
    // The planet spins; its moon is parented to it, so it circles along.
    const int globeIndex = int(items.size());
    LwsItem globe = placed(ItemKind::kObject, "Objects/globe.lwo", Vec3{-6, 3.5f, 3});
    globe.channels[3] = spin(10);
    globe.channels[1] = envelope({key(0, 3.2f, KeyShape::kLinear), key(3, 3.8f, KeyShape::kLinear)},
                                 Behavior::kOscillate, Behavior::kOscillate);
    items.push_back(globe);
    LwsItem moon = placed(ItemKind::kObject, "Objects/moon.lwo", Vec3{3.5f, 0.5f, 0});
    moon.parent = globeIndex;
    moon.channels[4] = spin(4);
    setScale(moon, 0.45f);
    items.push_back(moon);
    // The chrome ring tumbles along Bezier and Hermite spans.
    LwsItem torus = placed(ItemKind::kObject, "Objects/torus.lwo", Vec3{6, 3.5f, 3});
    torus.channels[4] = envelope({bezier2d(0, 0, -1, 0, 2, 0.5f), bezier2d(6, 3.1f, -2, -0.5f, 2, 0.5f),
                                  bezier2d(12, 6.28318f, -2, -0.5f, 1, 0)},
                                 Behavior::kOffsetRepeat, Behavior::kOffsetRepeat);
    torus.channels[5] = spin(7);
    torus.channels[1] =
        envelope({hermite(0, 3.5f, 0, 0.8f), hermite(4, 4.5f, 0, 0), hermite(8, 3.5f, 0.8f, 0)},
                 Behavior::kRepeat, Behavior::kRepeat);
    items.push_back(torus);
}

// A UV-mapped screen with its ticker.
void addScreen(std::vector<LwsItem>& items) {
    // The screen at the back, on its post.
    LwsItem screen = placed(ItemKind::kObject, "Objects/screen.lwo", Vec3{0, 6, 9});
    screen.channels[3] = constantEnvelope(kPi);
    items.push_back(screen);
}

// The morphing, blending, dissolving and glowing objects.
void addShapes(std::vector<LwsItem>& items) {
    // The blob, its endomorphs driven by the morph mixer.
    LwsItem blob = placed(ItemKind::kObject, "Objects/blob.lwo", Vec3{-6, 2.2f, -5});
    blob.morphGroup = "Shape";
    blob.morphForms.push_back(
        {"Spiky", envelope({key(0, 0), key(4, 1), key(8, 0), key(10, 0, KeyShape::kStepped)},
                           Behavior::kRepeat, Behavior::kRepeat)});
    blob.morphForms.push_back(
        {"Squash", envelope({key(0, 0, KeyShape::kLinear), key(3, 0, KeyShape::kLinear),
                             key(5, 0.8f, KeyShape::kLinear), key(7, 0, KeyShape::kLinear)},
                            Behavior::kRepeat, Behavior::kRepeat)});
    blob.channels[3] = spin(12);
    items.push_back(blob);
    // The crystal blends toward the next item, its morph target (never drawn itself).
    LwsItem crystal = placed(ItemKind::kObject, "Objects/crystal_a.lwo", Vec3{6, 2.2f, -5});
    crystal.morphTarget = int(items.size()) + 1;
    crystal.morphAmount = envelope({key(0, 0), key(3, 1)}, Behavior::kOscillate, Behavior::kOscillate);
    crystal.channels[3] = spin(9, -1);
    items.push_back(crystal);
    items.push_back(placed(ItemKind::kObject, "Objects/crystal_b.lwo", Vec3{6, 2.2f, -5}));
    // The pyramid fades in, stays, fades out and in again.
    LwsItem pyramid = placed(ItemKind::kObject, "Objects/pyramid.lwo", Vec3{0, 0, -9});
    pyramid.dissolves = true;
    pyramid.dissolve = envelope({key(0, 1, KeyShape::kLinear), key(6, 0, KeyShape::kLinear),
                                 key(20, 0, KeyShape::kLinear), key(26, 1, KeyShape::kLinear),
                                 key(30, 1, KeyShape::kStepped), key(36, 0, KeyShape::kLinear)});
    pyramid.channels[3] = spin(15);
    items.push_back(pyramid);
    // The glowing ring around the fountain pulses in height.
    LwsItem glow = placed(ItemKind::kObject, "Objects/glow.lwo", Vec3{0, 0.05f, 0});
    glow.channels[7] =
        envelope({key(0, 0.6f), key(1.5f, 1.4f), key(3, 0.6f)}, Behavior::kRepeat, Behavior::kRepeat);
    glow.channels[3] = spin(20);
    items.push_back(glow);
}

// Pillars around the stage.
void addColonnade(std::vector<LwsItem>& items) {
    // A colonnade of eight pillars outside the camera's orbit: seen across the
    // stage, never between the camera and the centre.
    for (int i = 0; i < 8; ++i) {
        float a = kPi / 8 + kPi / 4 * float(i);
        items.push_back(
            placed(ItemKind::kObject, "Objects/pillar.lwo", Vec3{29 * std::cos(a), 0, 29 * std::sin(a)}));
    }
}

// The three kinds of light.
void addLights(std::vector<LwsItem>& items) {
    // Lights: a warm distant sun, an orange point light circling the fountain,
    // a blue spot overhead.
    LwsItem sun =
        light("Sun", LightType::kDistant, Vec3{0, 20, -20}, Vec3{1.0f, 0.95f, 0.85f}, constantEnvelope(1));
    sun.channels[3] = constantEnvelope(0.5f);
    sun.channels[4] = constantEnvelope(0.7f);
    items.push_back(sun);
    LwsItem orb =
        light("Orb", LightType::kPoint, Vec3{0, 3, 0}, Vec3{1.0f, 0.6f, 0.2f},
              envelope({key(0, 0.6f), key(1, 1.2f), key(2, 0.6f)}, Behavior::kRepeat, Behavior::kRepeat));
    orb.channels[0] = envelope({key(0, 5), key(2.5f, 0), key(5, -5), key(7.5f, 0), key(10, 5)},
                               Behavior::kRepeat, Behavior::kRepeat);
    orb.channels[2] = envelope({key(0, 0), key(2.5f, 5), key(5, 0), key(7.5f, -5), key(10, 0)},
                               Behavior::kRepeat, Behavior::kRepeat);
    items.push_back(orb);
    LwsItem beam =
        light("Beam", LightType::kSpot, Vec3{0, 14, 0}, Vec3{0.4f, 0.6f, 1.0f}, constantEnvelope(0.7f));
    beam.channels[4] = constantEnvelope(kPi / 2);
    items.push_back(beam);
}

// The camera, the last item.
void addCamera(std::vector<LwsItem>& items, int rig) {
    // The camera, parented to the rig: it starts far and high, swoops in low and
    // climbs out again.
    LwsItem camera = placed(ItemKind::kCamera, "", Vec3{0, 6, -24});
    camera.name = "Camera";
    camera.parent = rig;
    camera.channels[1] = envelope({key(0, 7), key(15, 3.5f), key(30, 5), key(45, 8)});
    camera.channels[2] = envelope({key(0, -26), key(15, -17), key(30, -21), key(45, -27)},
                                  Behavior::kConstant, Behavior::kLinear);
    camera.channels[4] = envelope({key(0, 0.24f), key(15, 0.12f), key(30, 0.18f), key(45, 0.26f)});
    items.push_back(camera);
}

}  // namespace

authoring::LwsScene showScene() {
    LwsScene scene;
    scene.firstFrame = 0;
    scene.lastFrame = kLastFrame;
    scene.framesPerSecond = kFps;
    scene.frameWidth = 640;
    scene.frameHeight = 360;
    scene.gridSize = 10;
    scene.viewZoomFactor = 1;
    scene.backdrop = Vec3{0.02f, 0.03f, 0.08f};
    scene.ambientColor = Vec3{0.8f, 0.85f, 1.0f};
    scene.ambientIntensity = 0.3f;
    scene.zoom =
        envelope({key(0, 2.6f), key(10, 3.4f), key(20, 2.4f), key(28, 5.6f), key(36, 4.8f), key(45, 2.8f)});
    addCentre(scene.items);
    addPlanetAndRing(scene.items);
    addScreen(scene.items);
    addShapes(scene.items);
    addColonnade(scene.items);
    addLights(scene.items);
    addCamera(scene.items, 0);
    return scene;
}

}  // namespace show
