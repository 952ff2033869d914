// LWS scene writer (text scene version 3: no item numbers on the LoadObjectLayer,
// AddNullObject, AddLight and AddCamera lines). Item numbers in
// ParentItem lines name the kind in their first digit and the index within that
// kind in the last two; players that count items of every kind read the same
// number only when every object comes before the first light and camera, so the
// writer refuses any other order.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "authoring/authoring.h"

namespace authoring {
namespace {

// Plain decimals (no exponent): at most six fraction digits, trailing zeros cut.
std::string num(float value) {
    char text[64];
    // NaN and infinities are written as 0. "%.6f" never uses an exponent, and even the largest
    // float fits the 64-byte buffer.
    if (!std::isfinite(value)) value = 0;
    snprintf(text, sizeof text, "%.6f", double(value));
    std::string s = text;
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.0000001 prints "-0.000000". Cutting the zeros and the dot leaves
    // "-0", which becomes "0"; likewise, 0.5 gives "0.5" and 3.0 gives "3".
    if (s == "-0") s = "0";
    return s;
}

std::string vec(const Vec3& v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }

void putEnvelope(std::ostringstream& out, const LwsEnvelope& e, const std::string& indent) {
    out << indent << "{ Envelope\n";
    // The key count comes first. Each Key line then carries value, time, shape number and all six
    // p values, whether the shape uses them or not.
    out << indent << "  " << e.keys.size() << "\n";
    for (const LwsKey& k : e.keys) {
        out << indent << "  Key " << num(k.value) << " " << num(k.time) << " " << int(k.shape);
        for (float p : k.p) out << " " << num(p);
        out << "\n";
    }
    out << indent << "  Behaviors " << int(e.pre) << " " << int(e.post) << "\n";
    out << indent << "}\n";
}

// A keyword with either a constant or an envelope block.
void putValue(std::ostringstream& out, const char* keyword, const LwsEnvelope& e) {
    // Exactly one key is written as a plain number. No keys, or two or more, give an envelope
    // block, so an empty envelope writes a block with count 0.
    if (e.keys.size() == 1) {
        out << keyword << " " << num(e.keys[0].value) << "\n";
        return;
    }
    out << keyword << " (envelope)\n";
    putEnvelope(out, e, "");
}

void putChannels(std::ostringstream& out, const std::array<LwsEnvelope, 9>& channels) {
    out << "NumChannels 9\n";
    for (int c = 0; c < 9; ++c) {
        out << "Channel " << c << "\n";
        const LwsEnvelope& e = channels[c];
        // An empty channel becomes its rest value: 0 for the position and rotation channels 0..5,
        // and 1 for the scale channels 6..8. A one-key channel is still written as a block here,
        // never as a plain number.
        if (e.keys.empty())
            putEnvelope(out, constantEnvelope(c >= 6 ? 1.0f : 0.0f), "");
        else
            putEnvelope(out, e, "");
    }
}

void putMorphMixer(std::ostringstream& out, const LwsItem& item) {
    out << "Plugin DisplacementHandler 1 LW_MorphMixer\n";
    // The group and form names are written between quotes unescaped. sceneIsSound refuses names
    // with spaces or quotes.
    out << "{ Group\n  1\n  \"" << item.morphGroup << "\"\n}\n";
    for (const LwsMorphForm& form : item.morphForms) {
        out << "{ MorfForm\n  \"" << form.name << "\"\n  0\n";
        putEnvelope(out, form.weight, "  ");
        out << "}\n";
    }
    out << "EndPlugin\n";
}

// An empty string counts as having a space, so an empty path or name is refused too.
bool hasSpace(const std::string& s) { return s.empty() || s.find_first_of(" \t\r\n\"") != std::string::npos; }

char kindDigit(ItemKind kind) {
    switch (kind) {
        case ItemKind::kLight:
            return '2';
        case ItemKind::kCamera:
            return '3';
        // Nulls share digit 1 with objects, because both are counted as objects.
        default:
            return '1';
    }
}

bool sceneIsSound(const LwsScene& scene) {
    size_t objects = 0;
    bool pastObjects = false;
    for (const LwsItem& item : scene.items) {
        bool isObject = item.kind == ItemKind::kObject || item.kind == ItemKind::kNull;
        // Once a light or camera has appeared, any later object or null rejects the scene.
        if (isObject && pastObjects) return false;
        if (!isObject) pastObjects = true;
        objects += isObject;
        // A negative parent means none, so only the upper bound needs checking here.
        if (item.parent >= int(scene.items.size())) return false;
        if (item.parent >= 0) {
            ItemKind k = scene.items[item.parent].kind;
            if (k != ItemKind::kObject && k != ItemKind::kNull) return false;
        }
        if (item.morphTarget >= int(scene.items.size()) || item.morphForms.size() > 64) return false;
        // Only a mesh object can be a morph target; a null cannot.
        if (item.morphTarget >= 0 && scene.items[item.morphTarget].kind != ItemKind::kObject) return false;
        if (isObject && hasSpace(item.path)) return false;
        if (!isObject && hasSpace(item.name)) return false;
        // Morph names go between quotes on their own lines, split at spaces.
        if (!item.morphForms.empty() && hasSpace(item.morphGroup)) return false;
        for (const LwsMorphForm& form : item.morphForms)
            if (hasSpace(form.name)) return false;
    }
    // Parent numbers carry the index in two hex digits whose first must be 1..9
    // or 0 for the player's reader: 159 objects at most.
    return objects <= 160 && scene.frameWidth > 0 && scene.frameHeight > 0;
}

void putObjectItem(std::ostringstream& out, const LwsScene& scene, const LwsItem& item) {
    if (item.kind == ItemKind::kObject)
        out << "LoadObjectLayer 1 " << item.path << "\n";
    else
        out << "AddNullObject " << item.path << "\n";
    out << "ShowObject 6 7\nObjectMotion\n";
    putChannels(out, item.channels);
    out << "PivotPosition " << vec(item.pivot) << "\n";
    if (item.parent >= 0) {
        char number[16];
        // For example, parent index 26 gives "100001a". Parents are objects or nulls, which come
        // first, so the item index is also the index among objects and the digit is always 1.
        snprintf(number, sizeof number, "%c00000%02x", kindDigit(scene.items[item.parent].kind), item.parent);
        out << "ParentItem " << number << "\n";
    }
    if (item.morphTarget >= 0) {
        // MorphTarget numbers are 1-based, so item 0 is written as 1.
        out << "MorphTarget " << item.morphTarget + 1 << "\n";
        // A morph with no amount keys gets a constant 0.
        putValue(out, "MorphAmount", item.morphAmount.keys.empty() ? constantEnvelope(0) : item.morphAmount);
    }
    if (item.dissolves) putValue(out, "ObjectDissolve", item.dissolve);
    if (!item.morphForms.empty()) putMorphMixer(out, item);
    out << "ShadowOptions 7\n\n";
}

void putLight(std::ostringstream& out, const LwsScene& scene, const LwsItem& item) {
    out << "AddLight\nLightName " << item.name << "\nShowLight 0 5\nLightMotion\n";
    putChannels(out, item.channels);
    if (item.parent >= 0) {
        char number[16];
        snprintf(number, sizeof number, "%c00000%02x", kindDigit(scene.items[item.parent].kind), item.parent);
        out << "ParentItem " << number << "\n";
    }
    out << "LightColor " << vec(item.lightColor) << "\n";
    putValue(out, "LightIntensity", item.intensity);
    out << "LightType " << int(item.lightType) << "\n";
    // Spot lights get a fixed cone and edge angle; the record has no fields for them.
    if (item.lightType == LightType::kSpot) out << "LightConeAngle 0.5\nLightEdgeAngle 0.1\n";
    out << "\n";
}

void putCamera(std::ostringstream& out, const LwsScene& scene, const LwsItem& item) {
    out << "AddCamera\nCameraName " << item.name << "\nShowCamera 1 7\nCameraMotion\n";
    putChannels(out, item.channels);
    if (item.parent >= 0) {
        char number[16];
        snprintf(number, sizeof number, "%c00000%02x", kindDigit(scene.items[item.parent].kind), item.parent);
        out << "ParentItem " << number << "\n";
    }
    // Zoom and frame size come from the scene, so every camera gets the same values.
    putValue(out, "ZoomFactor", scene.zoom);
    out << "FrameSize " << scene.frameWidth << " " << scene.frameHeight << "\n\n";
}

}  // namespace

LwsEnvelope constantEnvelope(float value) {
    // A single key at time 0 with constant behaviours, which putValue writes as a plain number.
    LwsEnvelope e;
    LwsKey k;
    k.value = value;
    e.keys.push_back(k);
    return e;
}

std::array<LwsEnvelope, 9> restChannels() {
    std::array<LwsEnvelope, 9> c;
    for (int i = 0; i < 9; ++i) c[i] = constantEnvelope(i >= 6 ? 1.0f : 0.0f);
    return c;
}

std::string writeLws(const LwsScene& scene) {
    if (!sceneIsSound(scene)) return {};
    std::ostringstream out;
    out << "LWSC\n3\n\n";
    out << "FirstFrame " << scene.firstFrame << "\nLastFrame " << scene.lastFrame << "\nFrameStep "
        << scene.frameStep << "\n";
    out << "PreviewFirstFrame " << scene.firstFrame << "\nPreviewLastFrame " << scene.lastFrame
        << "\nPreviewFrameStep " << scene.frameStep << "\n";
    out << "CurrentFrame " << scene.firstFrame << "\nFramesPerSecond " << scene.framesPerSecond << "\n\n";
    // Objects, lights and cameras are written in three passes. Because sceneIsSound has put every
    // object first, objects keep their item order, and the parent numbers rely on this. Lights and
    // cameras mixed in items are regrouped by kind.
    for (const LwsItem& item : scene.items)
        if (item.kind == ItemKind::kObject || item.kind == ItemKind::kNull) putObjectItem(out, scene, item);
    out << "AmbientColor " << vec(scene.ambientColor) << "\nAmbientIntensity " << num(scene.ambientIntensity)
        << "\n\n";
    for (const LwsItem& item : scene.items)
        if (item.kind == ItemKind::kLight) putLight(out, scene, item);
    for (const LwsItem& item : scene.items)
        if (item.kind == ItemKind::kCamera) putCamera(out, scene, item);
    out << "BackdropColor " << vec(scene.backdrop) << "\n\n";
    // The unit scale is 10 / GridSize x ViewZoomFactor, with the zoom read first.
    out << "ViewZoomFactor " << num(scene.viewZoomFactor) << "\nGridSize " << num(scene.gridSize) << "\n";
    return out.str();
}

}  // namespace authoring
