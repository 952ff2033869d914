// Scenes to glTF scenes: item nodes from the placement module's steps,
// cameras, lights, and the motion sampled at the scene's frame rate.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/gltf_limits.h"
#include "scene/placement.h"
#include "tools/zelvor-export/gltf_parts.h"

namespace {

// Used only in verticalFov, where the field of view is kept just under a half turn.
constexpr float kPi = 3.14159265358979f;

// ---- placement steps as nodes -----------------------------------------------

struct Step {
    char kind;  // 't' translate, 'r' rotate (degrees, axis), 's' scale
    // For 't' and 's', v[0..2] are the three axes and v[3] stays 0. For 'r', v[0] is the angle and
    // v[1..3] the axis, which need not be of unit length because stepQuaternion divides by its
    // length.
    float v[4];
};

// Records each call the placement module makes through MatrixSteps as a Step. The same placement
// functions the look uses can then be replayed, compared, inverted and regrouped into glTF nodes
// without building matrices here.
class StepRecorder final : public MatrixSteps {
  public:
    std::vector<Step> steps;
    void translate(float x, float y, float z) override { steps.push_back({'t', {x, y, z, 0}}); }
    void rotate(float degrees, float x, float y, float z) override { steps.push_back({'r', {degrees, x, y, z}}); }
    void scale(float x, float y, float z) override { steps.push_back({'s', {x, y, z, 0}}); }
};

using StepSamples = std::vector<std::vector<Step>>;  // [sample][step]

// One glTF node's translation, rotation and scale at one sample. The defaults are the identity, so
// groupSteps can add translations, multiply in rotations and multiply scales onto a fresh value.
struct Trs {
    float t[3] = {0, 0, 0};
    float r[4] = {0, 0, 0, 1};  // x, y, z, w
    float s[3] = {1, 1, 1};
};
using Track = std::vector<Trs>;  // one per sample

// A rotation counts as doing nothing only when its angle is exactly 0, whatever its axis. Any kind
// other than 't' or 'r' is treated as a scale and does nothing when all three factors are exactly
// 1.
bool identityStep(const Step& s) {
    if (s.kind == 't') return s.v[0] == 0 && s.v[1] == 0 && s.v[2] == 0;
    if (s.kind == 'r') return s.v[0] == 0;
    return s.v[0] == 1 && s.v[1] == 1 && s.v[2] == 1;
}

// The quaternion product a times b, with the layout x, y, z, w. The result goes through the
// temporary r first, so `out` may be the same array as `a` or `b`; groupSteps relies on that when
// it passes trs.r as both.
void multiplyQuaternions(const float a[4], const float b[4], float out[4]) {
    float r[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                  a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                  a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                  a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    memcpy(out, r, sizeof r);
}

// The rotation of a placement step (degrees about an axis, right-handed as
// OpenGL's) as a unit quaternion.
void stepQuaternion(const Step& s, float q[4]) {
    // The axis length lets an axis of any length produce a unit quaternion: each component is
    // scaled by sin(half) / length.
    float length = std::sqrt(s.v[1] * s.v[1] + s.v[2] * s.v[2] + s.v[3] * s.v[3]);
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
    // A zero-length or NaN axis fails this test and leaves the identity rotation set just above.
    if (!(length > 0.0f)) return;
    // Half the angle, since a quaternion's vector part is sin(half) times the unit axis and its w
    // is cos(half). The division by kRadiansToDegrees is the same conversion the spot cone angles
    // use below.
    float half = s.v[0] / kRadiansToDegrees * 0.5f;
    float sine = std::sin(half) / length;
    q[0] = s.v[1] * sine;
    q[1] = s.v[2] * sine;
    q[2] = s.v[3] * sine;
    q[3] = std::cos(half);
}

// Undoes one step. A translation is negated, and a rotation turns back by the negated angle about
// the same axis. Each scale factor is replaced by its reciprocal, except that 0 stays 0 rather
// than becoming infinity.
Step inverseStep(const Step& s) {
    Step r = s;
    if (s.kind == 't') {
        for (int i = 0; i < 3; ++i) r.v[i] = -s.v[i];
    } else if (s.kind == 'r') {
        r.v[0] = -s.v[0];
    } else {
        for (int i = 0; i < 3; ++i) r.v[i] = s.v[i] != 0 ? 1.0f / s.v[i] : 0.0f;
    }
    return r;
}

// The steps that undo `steps`: each undone, in the reverse order.
std::vector<Step> inverseSteps(const std::vector<Step>& steps) {
    std::vector<Step> out;
    // Walking backwards matters: undoing T then R takes R's inverse first, then T's. Inverting
    // each step in its original order would place the result wrongly whenever translations and
    // rotations mix.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) out.push_back(inverseStep(*it));
    return out;
}

// Regroups a sequence of steps into nodes of translation, then rotation, then
// scale: a translation after a rotation or scale, or a rotation after a scale,
// starts a new node. Steps that do nothing at every sample are left out, so
// a pivot at the origin or a scale of 1 adds no node. Every sample has the
// same kinds of steps in the same order (the placement functions do not
// branch on values).
std::vector<Track> groupSteps(const StepSamples& samples) {
    std::vector<Track> nodes;
    // With no samples there are no nodes. addChain then supplies a single identity node.
    if (samples.empty()) return nodes;
    size_t count = samples[0].size();
    // Only the step positions every sample has are used, which guards against a sample that
    // recorded fewer steps.
    for (const auto& s : samples) count = std::min(count, s.size());
    int stage = 0;  // 1 translation, 2 rotation, 3 scale in the current node
    for (size_t i = 0; i < count; ++i) {
        bool needed = false;
        // A step is kept if it does something at any one sample. This way a translation that is
        // zero at the first frame but moves later still gets its node.
        for (const auto& s : samples) needed = needed || !identityStep(s[i]);
        if (!needed) continue;
        char kind = samples[0][i].kind;
        int wanted = kind == 't' ? 1 : kind == 'r' ? 2 : 3;
        // glTF applies a node's own scale, then rotation, then translation to its children. Steps
        // in the order t, r, s can therefore share a node, but a step of an earlier stage cannot.
        // For example, t, r, t, s becomes two nodes: [t, r] and [t, s]. Repeated steps of one kind
        // stay together: two rotations compose into one quaternion, and two scales multiply.
        if (nodes.empty() || wanted < stage || (wanted == stage && kind == 't' && stage != 1)) {
            // The new node gets one identity Trs per sample, ready to accumulate into.
            nodes.emplace_back(samples.size());
            stage = 0;
        }
        stage = std::max(stage, wanted);
        Track& node = nodes.back();
        for (size_t k = 0; k < samples.size(); ++k) {
            const Step& s = samples[k][i];
            Trs& trs = node[k];
            if (s.kind == 't') {
                for (int a = 0; a < 3; ++a) trs.t[a] += s.v[a];
            } else if (s.kind == 'r') {
                float q[4];
                stepQuaternion(s, q);
                // Each new rotation is multiplied on the right of those already in the node. That
                // matches the order in which the placement module applied them.
                multiplyQuaternions(trs.r, q, trs.r);
            } else {
                for (int a = 0; a < 3; ++a) trs.s[a] *= s.v[a];
            }
        }
    }
    return nodes;
}

// glTF holds finite values only, and rotations as unit quaternions that
// interpolate the short way from one sample to the next.
void settleTrack(Track& track) {
    for (size_t k = 0; k < track.size(); ++k) {
        Trs& trs = track[k];
        for (int a = 0; a < 3; ++a) {
            // Non-finite translation parts become 0 and non-finite scale parts become 1, so a bad
            // value becomes a no-op rather than an invalid glTF number.
            if (!std::isfinite(trs.t[a])) trs.t[a] = 0;
            if (!std::isfinite(trs.s[a])) trs.s[a] = 1;
        }
        float length = 0;
        for (float c : trs.r) length += c * c;
        length = std::sqrt(length);
        // A zero, NaN or infinite length cannot be normalised, so the rotation falls back to the
        // identity.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            trs.r[0] = trs.r[1] = trs.r[2] = 0;
            trs.r[3] = 1;
        } else {
            for (float& c : trs.r) c /= length;
        }
        if (k > 0) {
            const float* p = track[k - 1].r;
            // q and -q are the same rotation. Flipping the sign whenever the dot product with the
            // previous sample is negative keeps neighbouring samples in the same hemisphere, so
            // linear interpolation between them takes the shorter arc.
            if (p[0] * trs.r[0] + p[1] * trs.r[1] + p[2] * trs.r[2] + p[3] * trs.r[3] < 0)
                for (float& c : trs.r) c = -c;
        }
    }
}

// Builds the column-major matrix T times R times S for one sample, which is glTF's node transform.
// The rotation columns are scaled by s[0], s[1] and s[2], and the translation goes in elements 12
// to 14. worldOf chains these per node.
Matrix trsMatrix(const Trs& trs) {
    const float x = trs.r[0], y = trs.r[1], z = trs.r[2], w = trs.r[3];
    Matrix m = identityMatrix();
    m.m[0] = (1 - 2 * (y * y + z * z)) * trs.s[0];
    m.m[1] = (2 * (x * y + z * w)) * trs.s[0];
    m.m[2] = (2 * (x * z - y * w)) * trs.s[0];
    m.m[4] = (2 * (x * y - z * w)) * trs.s[1];
    m.m[5] = (1 - 2 * (x * x + z * z)) * trs.s[1];
    m.m[6] = (2 * (y * z + x * w)) * trs.s[1];
    m.m[8] = (2 * (x * z + y * w)) * trs.s[2];
    m.m[9] = (2 * (y * z - x * w)) * trs.s[2];
    m.m[10] = (1 - 2 * (x * x + y * y)) * trs.s[2];
    m.m[12] = trs.t[0];
    m.m[13] = trs.t[1];
    m.m[14] = trs.t[2];
    return m;
}

// The tolerance is relative: 1e-4 times the largest absolute element of either matrix, and never
// less than 1e-4. The negated comparison makes any NaN difference count as unequal.
bool sameMatrix(const Matrix& a, const Matrix& b) {
    float largest = 1;
    for (int i = 0; i < 16; ++i) largest = std::max(largest, std::max(std::fabs(a.m[i]), std::fabs(b.m[i])));
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= 1e-4f * largest)) return false;
    return true;
}

// ---- one scene ------------------------------------------------------------------

struct NodeBuild {
    std::string name;
    // An index into SceneBuild::nodes, or -1 for a scene root. linkParents may change this later.
    int parent = -1;
    Track track;
    // Indexes into the document's meshes, cameras and KHR_lights_punctual lights arrays; -1 when
    // the node carries none.
    int mesh = -1, camera = -1, light = -1;
    // Each inner vector has mapTargets entries followed by one blend weight when
    // MeshExport::blendTarget is set, matching the order of the mesh's morph targets.
    std::vector<std::vector<float>> weights;  // per sample, for a mesh with morph targets
    Json extras;
};

// An item's nodes: the first, its orientation, the last (its mesh's), and
// the one its children hang from.
struct ItemNodes {
    // Indexes into SceneBuild::nodes. first is the root of the orientation chain, which
    // linkParents hangs under a parent. orient and last may be the same node, and so may children.
    int first = -1, orient = -1, last = -1, children = -1;
};

struct PointerTrack {
    // A JSON pointer into the document, written into a KHR_animation_pointer channel.
    std::string pointer;
    const char* type;  // "SCALAR" or "VEC4"
    // Sample after sample, each with one value for SCALAR or four for VEC4. That gives one value
    // set per entry of SceneSamples::times.
    std::vector<float> values;
};

struct SceneBuild {
    // Scene nodes are built here with scene-local indices. emitScene adds an offset when they are
    // appended to the document, which lets several scenes share one nodes array.
    Scene* scene = nullptr;
    // The look the document shows: where children hang from their parents.
    RenderSettings look = renderSettingsFor(kLookLightWave);
    // times and motionTimes have one entry per sample. Every Track and every weight or pointer
    // list built for this scene has that same length.
    SceneSamples samples;
    std::vector<NodeBuild> nodes;
    std::vector<ItemNodes> items;
    std::vector<PointerTrack> pointers;
    // A cache that worldOf fills on demand. refreshWorld must resize it whenever nodes are added
    // or re-parented before worldOf is called again; otherwise a new node has no slot, or a stale
    // matrix is kept.
    std::vector<std::vector<Matrix>> world;  // per node, per sample
    int viewCamera = -1;      // the camera the look shows through: its node
    int viewCameraIndex = -1;  // and its glTF camera
};

// State shared across all scenes of one document. The flags record what has been written, so
// buildShowDocument can declare the matching extensions.
struct ShowBuild {
    GltfDocument* doc;
    PictureTable* pictures;
    // lights and pointers decide whether KHR_lights_punctual and KHR_animation_pointer go into
    // extensionsUsed. materials is set once any mesh has been exported.
    bool lights = false, pointers = false, materials = false;
};

// Names a node after the mesh path, light name or camera name, according to the item's kind. It
// falls back to "item" when the kind does not match or the pointer is null.
std::string itemName(const SceneItem* item) {
    if (item->kind == kItemObject && item->mesh) return item->mesh->path.c_str();
    if (item->kind == kItemLight && item->light) return item->light->name.c_str();
    if (item->kind == kItemCamera && item->camera) return item->camera->name.c_str();
    return "item";
}

// The track is cleaned by settleTrack before it is stored, so every node track holds finite values
// and hemisphere-consistent unit rotations.
int addNode(SceneBuild& b, const std::string& name, int parent, Track track) {
    NodeBuild node;
    node.name = name;
    node.parent = parent;
    settleTrack(track);
    node.track = std::move(track);
    b.nodes.push_back(std::move(node));
    return int(b.nodes.size() - 1);
}

// Nodes for `groups` one below the other under `parent` (at least one node);
// the last one's index.
int addChain(SceneBuild& b, std::vector<Track> groups, int parent, const std::string& name, const char* more) {
    // An empty group list still produces one identity node, so every chain has a node to return
    // and to hang things from.
    if (groups.empty()) groups.emplace_back(b.samples.times.size());
    int node = parent;
    for (size_t g = 0; g < groups.size(); ++g)
        node = addNode(b, g == 0 && more[0] == 0 ? name : name + more, node, std::move(groups[g]));
    return node;
}

// The item's orientation (position and rotation: what a light is placed by)
// and the rest of its placement (pivot and scale, which its mesh is placed by
// too), as the placement module gives them. Its children hang from the same
// nodes, or where the look hangs them from pivot points, from its
// orientation and scale alone (a node of their own when it has a scale).
ItemNodes addItemNodes(SceneBuild& b, const SceneItem* item) {
    // Each of these holds one list of steps per motion sample, to be regrouped into node tracks.
    StepSamples orientation, rest, hang;
    for (float time : b.samples.motionTimes) {
        ItemTransform t;
        // The transform is evaluated at the motion time, not the playback time. sceneSamples keeps
        // the two apart.
        evaluateItemTransform(&t, item, b.scene->unitScale, time);
        StepRecorder o, p;
        applyItemOrientation(o, t);
        applyItemPlacement(p, t, 1.0f);
        // Splitting is possible only when the full placement begins with exactly the orientation
        // steps, compared bitwise. In that case, the nodes for the orientation can be shared by a
        // light, by the mesh and by children.
        bool prefix = p.steps.size() >= o.steps.size() &&
                      std::equal(o.steps.begin(), o.steps.end(), p.steps.begin(), [](const Step& x, const Step& y) {
                          return x.kind == y.kind && memcmp(x.v, y.v, sizeof x.v) == 0;
                      });
        // When the placement does not start with the orientation, the orientation chain takes the
        // whole placement. rest and hang are then empty, so last and children fall back to the
        // orientation node.
        orientation.push_back(prefix ? o.steps : p.steps);
        rest.emplace_back(prefix ? p.steps.begin() + long(o.steps.size()) : p.steps.end(), p.steps.end());
        // What applyAncestorsFromPivots adds after the orientation.
        StepRecorder h;
        h.scale(t.scale[0], t.scale[1], t.scale[2]);
        hang.push_back(prefix ? h.steps : std::vector<Step>());
    }
    ItemNodes n;
    std::string name = itemName(item);
    // Nodes are appended in order, so the first node addChain creates has the current size as its
    // index. That node is the root of the orientation chain.
    size_t before = b.nodes.size();
    n.orient = addChain(b, groupSteps(orientation), -1, name, "");
    n.first = int(before);
    std::vector<Track> restGroups = groupSteps(rest);
    // With no pivot or scale steps, the mesh sits directly on the orientation node and no extra
    // node is made.
    n.last = restGroups.empty() ? n.orient : addChain(b, restGroups, n.orient, name, " (pivot and scale)");
    n.children = n.last;
    if (b.look.childrenFromPivots) {
        std::vector<Track> hangGroups = groupSteps(hang);
        // When the look hangs children from pivots, they skip the pivot steps. They hang from the
        // orientation plus the item's own scale, or from the orientation node alone when that
        // scale is 1 at every sample.
        n.children = hangGroups.empty() ? n.orient : addChain(b, hangGroups, n.orient, name, " (scale)");
    }
    return n;
}

// A linear search returning the item's position in scene.items, or -1 for an item outside that
// array, such as the default light.
int itemIndex(const Scene& scene, const SceneItem* item) {
    for (int i = 0; i < scene.itemCount && i < kMaxSceneItems; ++i)
        if (scene.items[i] == item) return i;
    return -1;
}

bool isAncestor(const SceneBuild& b, int node, int of) {
    // Walks the parent links upward from `of`, counting `of` itself. It reports whether `node` is
    // met on the way. The hop limit, one more than the node count, ends the walk even if the links
    // ever loop.
    for (int hops = 0; of >= 0 && hops <= int(b.nodes.size()); ++hops, of = b.nodes[of].parent)
        if (of == node) return true;
    return false;
}

// Parents as the placement module finds them: an item whose chain it drops
// (a parent that names itself) stands at the root, as the look places it.
void linkParents(SceneBuild& b) {
    const Scene& scene = *b.scene;
    for (int i = 0; i < scene.itemCount && i < kMaxSceneItems; ++i) {
        const SceneItem* item = scene.items[i];
        // parentIndex is 1-based, and 0 means no parent. Anything outside 1..itemCount leaves the
        // item at the root.
        if (item->parentIndex < 1 || item->parentIndex > scene.itemCount) continue;
        ParentChain chain;
        // The chain is checked only at the first motion time. A result of 0 means the placement
        // module drops the chain, so the item stays at the root.
        if (buildParentChain(&chain, &scene, item, b.samples.motionTimes[0]) == 0) continue;
        int parent = b.items[size_t(item->parentIndex - 1)].children;
        int first = b.items[size_t(i)].first;
        // Linking is skipped when the item's first node is already an ancestor of the parent's
        // node. Linking then would close a loop, and worldOf would recurse without end.
        if (parent >= 0 && first >= 0 && !isAncestor(b, first, parent)) b.nodes[size_t(first)].parent = parent;
    }
}

// Computes and caches all samples of a node at its first request. Each world matrix is the
// parent's world matrix times the node's local TRS matrix. The parent's matrices are filled
// recursively, so the order in which nodes are asked for does not matter.
const Matrix& worldOf(SceneBuild& b, int node, size_t k) {
    std::vector<Matrix>& w = b.world[size_t(node)];
    if (w.empty()) {
        w.resize(b.samples.times.size());
        for (size_t s = 0; s < w.size(); ++s) {
            Matrix local = trsMatrix(b.nodes[size_t(node)].track[s]);
            int parent = b.nodes[size_t(node)].parent;
            w[s] = parent >= 0 ? multiplyMatrices(worldOf(b, parent, s), local) : local;
        }
    }
    // The reference stays valid only until refreshWorld replaces the cache.
    return w[k];
}

void refreshWorld(SceneBuild& b) {
    // Empties every node's cached matrices and sizes the cache to the current node count.
    b.world.assign(b.nodes.size(), std::vector<Matrix>());
}

// ---- meshes ----------------------------------------------------------------------

float opacityOf(const SceneItem* item, float time) {
    // The envelope, when present, overrides the fixed dissolve value.
    float d = item->dissolveEnvelope ? evaluateEnvelope(item->dissolveEnvelope, time) : item->dissolve;
    float opacity = 1 - d;
    // Opacity is 1 minus dissolve, clamped to 0..1, and a NaN becomes 0. For example, a dissolve
    // of 0.25 gives 0.75, and a dissolve of -0.5 gives 1.5, which is clamped to 1.
    if (!(opacity >= 0)) opacity = 0;
    return std::min(opacity, 1.0f);
}

// `values` holds samples of `width` numbers each. Each element is compared with the same position
// in the first sample, using a relative tolerance of 1e-6 times max(1, |first|). A NaN counts as a
// change. A single sample never changes.
bool changes(const std::vector<float>& values, size_t width) {
    for (size_t i = width; i < values.size(); ++i) {
        float a = values[i % width], v = values[i];
        if (!(std::fabs(v - a) <= 1e-6f * std::max(1.0f, std::fabs(a)))) return true;
    }
    return false;
}

// The weights the look gives the mesh's morph maps (its morph forms, found by
// the look's own name rule) and its MorphTarget blend at every sample.
std::vector<std::vector<float>> sampleWeights(const SceneBuild& b, const SceneItem* item, Mesh* mesh,
                                              const MeshExport& m) {
    // The mesh's current morph weights are saved, because setMorphWeight changes the mesh itself.
    // They are put back at the end so the mesh is left as it was found.
    std::vector<float> rest(size_t(m.mapTargets));
    for (int k = 0; k < m.mapTargets; ++k) rest[size_t(k)] = mesh->morphs[k].weight;
    std::vector<std::vector<float>> weights;
    for (float time : b.samples.motionTimes) {
        for (int f = 0; f < item->morphFormCount && f < kMaxMorphForms; ++f) {
            const MorphForm& form = item->morphForms[f];
            // Forms are matched to morph maps by name through setMorphWeight. A map that no form
            // names keeps the weight it had, whatever sample is being taken.
            setMorphWeight(mesh, form.name.c_str(), evaluateEnvelope(form.weightEnvelope, time));
        }
        std::vector<float> w;
        for (int k = 0; k < m.mapTargets; ++k) w.push_back(mesh->morphs[k].weight);
        if (m.blendTarget)
            w.push_back(item->morphEnvelope ? evaluateEnvelope(item->morphEnvelope, time) : item->morphAmount);
        for (float& v : w)
            if (!std::isfinite(v)) v = 0;
        weights.push_back(w);
    }
    for (int k = 0; k < m.mapTargets; ++k) mesh->morphs[k].weight = rest[size_t(k)];
    return weights;
}

void addDissolve(ShowBuild& show, SceneBuild& b, const SceneItem* item, const MeshExport& m) {
    std::vector<float> opacity;
    for (float time : b.samples.motionTimes) opacity.push_back(opacityOf(item, time));
    // Opacity is sampled once per item and applies to all of its materials.
    bool animated = changes(opacity, 1);
    for (const MaterialUse& use : m.materials) {
        if (!animated) {
            // When the opacity never changes, only the material's stored alpha is rewritten, and
            // no animation channel is added. For example, a base alpha of 1 with opacity 0.75
            // becomes 0.75.
            Json& factor = show.doc->json["materials"][size_t(use.index)]["pbrMetallicRoughness"]["baseColorFactor"];
            factor[3] = use.baseColor[3] * opacity[0];
            continue;
        }
        PointerTrack track{"/materials/" + std::to_string(use.index) + "/pbrMetallicRoughness/baseColorFactor",
                           "VEC4",
                           {}};
        // The colour channels stay at the material's base values. Only the alpha is multiplied by
        // each sample's opacity.
        for (float o : opacity)
            track.values.insert(track.values.end(),
                                {use.baseColor[0], use.baseColor[1], use.baseColor[2], use.baseColor[3] * o});
        b.pointers.push_back(std::move(track));
    }
}

void addMeshes(ShowBuild& show, SceneBuild& b) {
    Scene& scene = *b.scene;
    // Each distinct mesh is exported once, for the first item that uses it. Null meshes and
    // MorphTarget shapes are skipped, because they are only ever drawn through another object.
    for (int i = 0; i < scene.meshCount && i < kMaxSceneMeshes; ++i) {
        Mesh* mesh = scene.meshes[i];
        if (!mesh || mesh->isNull || mesh->isMorphTarget) continue;
        int index = -1;
        for (int j = 0; j < scene.itemCount && j < kMaxSceneItems && index < 0; ++j)
            if (scene.items[j]->mesh == mesh) index = j;
        if (index < 0) continue;
        const SceneItem* item = scene.items[index];
        // Morph maps replace a MorphTarget blend where the look draws the
        // opaque pass, so a mesh with maps blends by its maps alone.
        const Mesh* target = nullptr;
        // morphTarget is a 1-based index into scene.meshes. A mesh that has its own morph maps
        // never gets a blend target.
        if (item->morphTarget >= 1 && item->morphTarget <= scene.meshCount && mesh->morphCount == 0)
            target = scene.meshes[item->morphTarget - 1];
        MeshExport m = exportMesh(*show.doc, *show.pictures, mesh, target, item->hasDissolve != 0);
        if (m.mesh < 0) continue;
        show.materials = true;
        int holder = b.items[size_t(index)].last;
        float k = scene.unitScale;
        // When the unit scale is not 1, the mesh goes on an extra child node with that uniform
        // scale at every sample, so the item's own nodes are left unscaled. For example, a unit
        // scale of 0.01 gives a child node scaled by 0.01.
        if (k != 1.0f) {
            Track unit(b.samples.times.size());
            for (Trs& trs : unit) trs.s[0] = trs.s[1] = trs.s[2] = k;
            holder = addNode(b, itemName(item) + " (unit scale)", holder, unit);
        }
        b.nodes[size_t(holder)].mesh = m.mesh;
        // Weights are sampled only for meshes that have morph targets, so a node's weights list is
        // either empty or has one entry per sample.
        if (m.mapTargets > 0 || m.blendTarget) b.nodes[size_t(holder)].weights = sampleWeights(b, item, mesh, m);
        if (item->hasDissolve) addDissolve(show, b, item, m);
    }
}

// ---- lights ----------------------------------------------------------------------

// The middle of what the first frame shows: the box around every drawn
// object's own box, placed as the look places it.
void sceneMiddle(const SceneBuild& b, float middle[3]) {
    const Scene& scene = *b.scene;
    // These sentinels mark an empty box. The `any` flag, not the sentinels, decides whether a
    // middle was found.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (int i = 0; i < scene.itemCount && i < kMaxSceneItems; ++i) {
        const SceneItem* item = scene.items[i];
        const Mesh* mesh = item->mesh;
        if (item->kind != kItemObject || !mesh || mesh->isNull || mesh->isMorphTarget || !mesh->basePoints) continue;
        float mlo[3] = {1e30f, 1e30f, 1e30f}, mhi[3] = {-1e30f, -1e30f, -1e30f};
        for (int p = 0; p < mesh->pointCount; ++p)
            for (int a = 0; a < 3; ++a) {
                mlo[a] = std::min(mlo[a], mesh->basePoints[3 * p + a]);
                mhi[a] = std::max(mhi[a], mesh->basePoints[3 * p + a]);
            }
        // A mesh with no points leaves its sentinel box untouched and is skipped before its
        // corners are placed.
        if (mesh->pointCount <= 0) continue;
        // Only the first motion sample is used. The placement follows the look's rule for where
        // children hang.
        Matrix placed = itemPlacementMatrix(&scene, item, b.samples.motionTimes[0], b.look.childrenFromPivots);
        for (int corner = 0; corner < 8; ++corner) {
            // The three low bits of `corner` choose low or high on x, y and z, which enumerates
            // all eight corners of the box.
            float in[3] = {corner & 1 ? mhi[0] : mlo[0], corner & 2 ? mhi[1] : mlo[1], corner & 4 ? mhi[2] : mlo[2]};
            float out[3];
            transformPoint(placed, in, out);
            for (int a = 0; a < 3; ++a) {
                // A non-finite coordinate is dropped for its own axis only. The other axes of the
                // same corner still count.
                if (!std::isfinite(out[a])) continue;
                lo[a] = std::min(lo[a], out[a]);
                hi[a] = std::max(hi[a], out[a]);
                any = true;
            }
        }
    }
    // With nothing drawn, or no finite coordinate on an axis, the middle on that axis is 0.
    for (int a = 0; a < 3; ++a) middle[a] = any && lo[a] <= hi[a] ? 0.5f * (lo[a] + hi[a]) : 0.0f;
}

// Linear and area lights go over as the point lights the look draws them as.
const char* lightTypeName(int type) {
    // Only distant and spot lights keep their own type. Every other type is written as a point
    // light.
    return type == kLightDistant ? "directional" : type == kLightSpot ? "spot" : "point";
}

float spotAngle(const Envelope* envelope, float value, float time) {
    float v = envelope ? evaluateEnvelope(envelope, time) : value;
    // A non-finite angle becomes 0. addLight then clamps it into its own range.
    return std::isfinite(v) ? v : 0.0f;
}

void addLight(ShowBuild& show, SceneBuild& b, const SceneItem* item, int node, const float middle[3]) {
    const Light* l = item->light;
    const Scene& scene = *b.scene;
    // The light's reach: glTF intensity = pi x I x `square`; the page, which
    // can switch glTF's falloff, draws pi x I x `pageSquare` with `decay`.
    float square = 1, pageSquare = 1, decay = 0;
    // range is in scene units, so it is scaled by unitScale like positions are. Falloff types 1 to
    // 3 use it only when it is positive and finite.
    float range = l->range * scene.unitScale;
    bool ranged = l->falloffType >= 1 && l->falloffType <= 3 && range > 0 && std::isfinite(range);
    if (l->type != kLightDistant) {
        // Falloff type 1 is also written as glTF's range. Its reach factor is range squared over
        // 8: a range of 4 gives 2.
        if (ranged && l->falloffType == 1) {
            square = pageSquare = range * range / 8;
            decay = 2;
        } else if (ranged) {
            // Types 2 and 3 multiply by range squared. The page's factor is range itself for type
            // 2 and range squared for type 3, so a type 2 light with range 10 gets square 100,
            // pageSquare 10 and a pageIntensityScale of 0.1.
            square = range * range;
            pageSquare = l->falloffType == 2 ? range : square;
            decay = l->falloffType == 2 ? 1.0f : 2.0f;
        } else {
            // With no usable falloff, the factor is the squared distance from the light's
            // first-sample world position to the scene middle. glTF's inverse-square falloff then
            // gives back the set intensity at the middle. A light sitting at the middle uses 1
            // instead.
            Matrix at = worldOf(b, node, 0);
            float d2 = 0;
            for (int a = 0; a < 3; ++a) d2 += (at.m[12 + a] - middle[a]) * (at.m[12 + a] - middle[a]);
            square = std::isfinite(d2) && d2 > 1e-6f ? d2 : 1.0f;
        }
    }
    std::vector<float> intensity;
    for (float time : b.samples.motionTimes) {
        float i = l->intensityEnvelope ? evaluateEnvelope(l->intensityEnvelope, time) : l->intensity;
        // Each sample's intensity is clamped to at least 0, and a non-finite value becomes 0,
        // before it is scaled.
        intensity.push_back(std::isfinite(i) ? std::max(i, 0.0f) * kLightIntensityScale * square : 0.0f);
    }
    float color[3];
    // The colour is clamped to 0..1 before conversion, since linearFromSrgb takes sRGB values in
    // that range.
    for (int a = 0; a < 3; ++a) color[a] = linearFromSrgb(std::min(std::max(l->color[a], 0.0f), 1.0f));
    Json light = {{"name", l->name.c_str()},
                  {"type", lightTypeName(l->type)},
                  {"color", {color[0], color[1], color[2]}},
                  {"intensity", intensity[0]}};
    if (ranged && l->falloffType == 1 && l->type != kLightDistant) light["range"] = range;
    Json& lights = show.doc->json["extensions"]["KHR_lights_punctual"]["lights"];
    if (lights.is_null()) lights = Json::array();
    // The light's index is its position before it is pushed. The pointer paths below are built
    // from this same index, so they must be made before the push.
    int index = int(lights.size());
    std::string base = "/extensions/KHR_lights_punctual/lights/" + std::to_string(index);
    if (l->type == kLightSpot) {
        std::vector<float> outer, inner;
        for (float time : b.samples.motionTimes) {
            // The cone is held between 0.06 and 90 degrees, and the soft edge is at least 0.
            float cone = std::min(std::max(spotAngle(l->coneEnvelope, l->coneAngle, time), 0.06f), 90.0f);
            float edge = std::max(spotAngle(l->edgeEnvelope, l->edgeAngle, time), 0.0f);
            outer.push_back(cone / kRadiansToDegrees);
            // The inner cone is the cone minus the edge, never below 0, and shrunk by 0.999 so it
            // stays strictly below the outer cone. For example, cone 30 with edge 5 gives an inner
            // cone just under 25 degrees.
            inner.push_back(std::max(cone - edge, 0.0f) / kRadiansToDegrees * 0.999f);
        }
        // The static values are taken from the first sample. Channels are added only for angles
        // that change over the samples.
        light["spot"] = {{"innerConeAngle", inner[0]}, {"outerConeAngle", outer[0]}};
        if (changes(outer, 1)) b.pointers.push_back({base + "/spot/outerConeAngle", "SCALAR", outer});
        if (changes(inner, 1)) b.pointers.push_back({base + "/spot/innerConeAngle", "SCALAR", inner});
    }
    // pageIntensityScale converts the glTF intensity to the page's own falloff model. It stays 1
    // for a light with no falloff or with falloff type 1.
    light["extras"] = {{"index", index}, {"decay", decay}, {"pageIntensityScale", pageSquare / square}};
    lights.push_back(light);
    if (changes(intensity, 1)) b.pointers.push_back({base + "/intensity", "SCALAR", intensity});
    b.nodes[size_t(node)].light = index;
    show.lights = true;
}

// The look drawn per pixel lights with every light of the list (the default
// light of a scene without any), linear and area lights as point lights.
void addLights(ShowBuild& show, SceneBuild& b) {
    float middle[3];
    sceneMiddle(b, middle);
    for (SceneItem* item = b.scene->lightList; item; item = item->next) {
        const Light* l = item->light;
        // Only types from kLightPoint to kLightArea are kept; any other type, or a missing light,
        // is skipped.
        if (!l || l->type < kLightPoint || l->type > kLightArea) continue;
        int index = itemIndex(*b.scene, item);
        int node;
        if (index >= 0) {
            node = b.items[size_t(index)].orient;
        } else {
            // A light that is not among the scene's items gets fresh root nodes. refreshWorld must
            // follow, because addLight reads this node's world matrix and the cache has no slot
            // for it yet.
            node = addItemNodes(b, item).orient;  // the default light, which the file does not number
            refreshWorld(b);
        }
        addLight(show, b, item, node, middle);
    }
}

// ---- cameras ---------------------------------------------------------------------

float zoomAt(const Scene& scene, float time) {
    // The zoom is a property of the scene, so every camera shares the same field of view.
    return scene.zoomEnvelope ? evaluateEnvelope(scene.zoomEnvelope, time) : scene.zoomFactor;
}

// The look's vertical field of view in a window of the frame's shape: a
// half-extent of 1 / zoom at distance 1.
float verticalFov(float zoom) {
    // For example, zoom 1 gives 2 times atan(1), which is a quarter turn. A zoom of 0 or less, or
    // NaN, gives a value outside the valid range, which becomes just under a half turn.
    float fov = 2.0f * std::atan(1.0f / zoom);
    if (!std::isfinite(fov) || fov <= 0.0f) fov = kPi - 0.001f;
    return std::min(std::max(fov, 0.0001f), kPi - 0.001f);
}

// Where the look's view of the camera puts it, at every sample: the inverse
// of the view's steps.
void cameraSteps(const SceneBuild& b, const SceneItem* item, StepSamples& world) {
    for (float time : b.samples.motionTimes) {
        // A copy of the camera is used, so evaluating it at each time leaves the item's own camera
        // untouched.
        Camera camera = *item->camera;
        ItemTransform placed = evaluateCamera(&camera, item, b.scene->unitScale, time);
        ParentChain chain;
        buildParentChain(&chain, b.scene, item, time);
        StepRecorder view;
        applyCameraView(view, placed, chain, b.look.childrenFromPivots);
        // The view steps move the world in front of the camera. Their inverse places the camera in
        // the world, which is what a glTF node holds.
        world.push_back(inverseSteps(view.steps));
    }
}

// Replays the steps through the placement module's matrix builder, in order. The result can be
// compared directly with node world matrices.
Matrix stepsMatrix(const std::vector<Step>& steps) {
    MatrixBuilder builder;
    for (const Step& s : steps) {
        if (s.kind == 't') builder.translate(s.v[0], s.v[1], s.v[2]);
        if (s.kind == 'r') builder.rotate(s.v[0], s.v[1], s.v[2], s.v[3]);
        if (s.kind == 's') builder.scale(s.v[0], s.v[1], s.v[2]);
    }
    return builder.matrix;
}

void addCameras(ShowBuild& show, SceneBuild& b) {
    Scene& scene = *b.scene;
    // The frame's width over its height, with 4:3 when either dimension is not positive.
    float aspect = scene.frameHeight > 0 && scene.frameWidth > 0 ? float(scene.frameWidth) / float(scene.frameHeight)
                                                                 : 4.0f / 3.0f;
    std::vector<float> fov;
    for (float time : b.samples.motionTimes) fov.push_back(verticalFov(zoomAt(scene, time)));
    for (int i = 0; i < scene.itemCount && i < kMaxSceneItems; ++i) {
        const SceneItem* item = scene.items[i];
        if (item->kind != kItemCamera || !item->camera) continue;
        StepSamples world;
        cameraSteps(b, item, world);
        // The camera sits on a node of its item where the glTF tree puts
        // that node where the look's view does (its turn, or its pivot when
        // it has no scale of its own); otherwise on nodes of its own at the
        // root that follow the view.
        int node = -1;
        // The orientation node is tried first, then the pivot node. The first node whose world
        // matrix matches the view's placement at every sample, within sameMatrix's tolerance,
        // carries the camera.
        for (int candidate : {b.items[size_t(i)].orient, b.items[size_t(i)].last}) {
            bool same = true;
            for (size_t k = 0; k < world.size() && same; ++k)
                same = sameMatrix(worldOf(b, candidate, k), stepsMatrix(world[k]));
            if (same) {
                node = candidate;
                break;
            }
        }
        if (node < 0) {
            // If no item node matches, the camera gets its own root chain built from the inverted
            // view steps. refreshWorld follows because the cache has no slots for these new nodes.
            node = addChain(b, groupSteps(world), -1, itemName(item), " (view)");
            refreshWorld(b);
        }
        Json& cameras = show.doc->json["cameras"];
        if (cameras.is_null()) cameras = Json::array();
        int index = int(cameras.size());
        cameras.push_back({{"name", itemName(item)},
                           {"type", "perspective"},
                           {"perspective", {{"aspectRatio", aspect}, {"yfov", fov[0]}, {"znear", 1.0}}}});
        b.nodes[size_t(node)].camera = index;
        if (changes(fov, 1)) b.pointers.push_back({"/cameras/" + std::to_string(index) + "/perspective/yfov", "SCALAR", fov});
        // Only the head of cameraList is recorded as the camera the scene is viewed through.
        if (item == scene.cameraList) {
            b.viewCamera = node;
            b.viewCameraIndex = index;
        }
    }
}

// ---- output ------------------------------------------------------------------------

bool trackChanges(const Track& track, int part) {
    std::vector<float> values;
    for (const Trs& trs : track) {
        // part selects translation (0), rotation (1) or scale (2). Rotations have four numbers per
        // sample and the others have three.
        const float* v = part == 0 ? trs.t : part == 1 ? trs.r : trs.s;
        values.insert(values.end(), v, v + (part == 1 ? 4 : 3));
    }
    return changes(values, part == 1 ? 4 : 3);
}

// The node's static transform is its first sample, and parts equal to the identity are left out.
// Child indices are shifted by `offset`, the number of nodes already in the document before this
// scene.
Json nodeJson(const NodeBuild& node, const std::vector<int>& children, int offset) {
    Json out = {{"name", node.name}};
    const Trs& rest = node.track[0];
    if (rest.t[0] != 0 || rest.t[1] != 0 || rest.t[2] != 0) out["translation"] = {rest.t[0], rest.t[1], rest.t[2]};
    if (rest.r[0] != 0 || rest.r[1] != 0 || rest.r[2] != 0 || rest.r[3] != 1)
        out["rotation"] = {rest.r[0], rest.r[1], rest.r[2], rest.r[3]};
    if (rest.s[0] != 1 || rest.s[1] != 1 || rest.s[2] != 1) out["scale"] = {rest.s[0], rest.s[1], rest.s[2]};
    if (!children.empty()) {
        Json list = Json::array();
        for (int c : children) list.push_back(c + offset);
        out["children"] = list;
    }
    if (node.mesh >= 0) out["mesh"] = node.mesh;
    // The static weights are the first sample's. A weights channel overrides them only when they
    // change.
    if (node.mesh >= 0 && !node.weights.empty()) out["weights"] = node.weights[0];
    if (node.camera >= 0) out["camera"] = node.camera;
    if (node.light >= 0) out["extensions"] = {{"KHR_lights_punctual", {{"light", node.light}}}};
    return out;
}

int addSampler(GltfDocument& doc, Json& samplers, int input, const std::vector<float>& values, const char* type) {
    // Only SCALAR, VEC3 and VEC4 are expected. Any other type string is read as four numbers per
    // element.
    size_t width = strcmp(type, "SCALAR") == 0 ? 1 : strcmp(type, "VEC3") == 0 ? 3 : 4;
    int output = addFloatAccessor(doc, values.data(), values.size() / width, type, false);
    samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    return int(samplers.size() - 1);
}

// The scene's animation: node motion, morph weights and the pointer
// channels; -1 when nothing of it moves.
int addAnimation(ShowBuild& show, SceneBuild& b, int offset, const std::string& name) {
    GltfDocument& doc = *show.doc;
    Json channels = Json::array(), samplers = Json::array();
    // The times accessor is created lazily, on the first channel, so a scene where nothing moves
    // adds no accessor. Every channel then shares it.
    int input = -1;
    auto timesAccessor = [&]() {
        if (input < 0) input = addFloatAccessor(doc, b.samples.times.data(), b.samples.times.size(), "SCALAR", true);
        return input;
    };
    static const char* const kPaths[3] = {"translation", "rotation", "scale"};
    for (size_t n = 0; n < b.nodes.size(); ++n) {
        const NodeBuild& node = b.nodes[n];
        for (int part = 0; part < 3; ++part) {
            // Translation, rotation and scale get separate channels, and only the parts that
            // change are animated.
            if (!trackChanges(node.track, part)) continue;
            std::vector<float> values;
            for (const Trs& trs : node.track) {
                const float* v = part == 0 ? trs.t : part == 1 ? trs.r : trs.s;
                values.insert(values.end(), v, v + (part == 1 ? 4 : 3));
            }
            int sampler = addSampler(doc, samplers, timesAccessor(), values, part == 1 ? "VEC4" : "VEC3");
            channels.push_back({{"sampler", sampler}, {"target", {{"node", int(n) + offset}, {"path", kPaths[part]}}}});
        }
        if (node.weights.empty()) continue;
        std::vector<float> values;
        for (const auto& w : node.weights) values.insert(values.end(), w.begin(), w.end());
        // Weights are written only when at least one weight changes across the samples. Otherwise
        // the static weights in the node JSON are enough.
        if (!changes(values, node.weights[0].size())) continue;
        int sampler = addSampler(doc, samplers, timesAccessor(), values, "SCALAR");
        channels.push_back({{"sampler", sampler}, {"target", {{"node", int(n) + offset}, {"path", "weights"}}}});
    }
    for (const PointerTrack& p : b.pointers) {
        // Every pointer track gets a channel. Each was added only because its values change,
        // except for dissolves, which addDissolve adds only when animated.
        int sampler = addSampler(doc, samplers, timesAccessor(), p.values, p.type);
        channels.push_back({{"sampler", sampler},
                            {"target", {{"path", "pointer"}, {"extensions", {{"KHR_animation_pointer", {{"pointer", p.pointer}}}}}}}});
        show.pointers = true;
    }
    if (channels.empty()) return -1;
    Json& animations = doc.json["animations"];
    if (animations.is_null()) animations = Json::array();
    animations.push_back({{"name", name}, {"channels", channels}, {"samplers", samplers}});
    return int(animations.size() - 1);
}

Json displayColor(const float c[3], float scale) {
    // Each channel is multiplied by `scale`, and a non-finite product becomes 0.
    return {std::isfinite(c[0] * scale) ? c[0] * scale : 0.0f, std::isfinite(c[1] * scale) ? c[1] * scale : 0.0f,
            std::isfinite(c[2] * scale) ? c[2] * scale : 0.0f};
}

Json emitScene(ShowBuild& show, SceneBuild& b, const std::string& name) {
    GltfDocument& doc = *show.doc;
    Json& nodes = doc.json["nodes"];
    if (nodes.is_null()) nodes = Json::array();
    // This scene's nodes start after those of earlier scenes. All child lists, roots, animation
    // targets and the camera reference are shifted by this offset.
    int offset = int(nodes.size());
    std::vector<std::vector<int>> children(b.nodes.size());
    Json roots = Json::array();
    for (size_t n = 0; n < b.nodes.size(); ++n) {
        // Children are collected from the parent links, and nodes without a parent become the
        // scene's roots.
        if (b.nodes[n].parent >= 0)
            children[size_t(b.nodes[n].parent)].push_back(int(n));
        else
            roots.push_back(int(n) + offset);
    }
    for (size_t n = 0; n < b.nodes.size(); ++n) nodes.push_back(nodeJson(b.nodes[n], children[n], offset));
    int animation = addAnimation(show, b, offset, name);
    const Scene& scene = *b.scene;
    // times always has at least one entry, and its last entry is the scene's playing time in
    // seconds.
    float seconds = b.samples.times.back();
    Json extras = {{"playingTime", seconds},
                   {"animation", animation},
                   {"camera", b.viewCamera >= 0 ? b.viewCamera + offset : -1},
                   {"cameraIndex", b.viewCameraIndex},
                   {"frameSize", {scene.frameWidth, scene.frameHeight}},
                   {"backdrop", displayColor(scene.backdropColor, 1.0f)},
                   {"ambient", displayColor(scene.ambientColor, scene.ambientIntensity)}};
    Json out = {{"name", name}, {"nodes", roots}, {"extras", extras}};
    return out;
}

void addOnce(std::vector<std::string>& lines, const std::string& line) {
    // Keeps lines in the order they are first seen and drops repeats. This way a limit reported by
    // several scenes is listed once.
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}

}  // namespace

SceneSamples sceneSamples(const Scene& scene) {
    SceneSamples out;
    // The playing time comes in milliseconds. When it is zero or the frame rate is unusable, the
    // scene is a single still sample at time 0.
    uint32_t ms = scenePlayingTime(&scene);
    float seconds = float(ms) / 1000.0f;
    float fps = scene.framesPerSecond;
    if (ms == 0 || !(fps > 0) || !std::isfinite(fps)) {
        out.times.push_back(0);
        out.motionTimes.push_back(0);
        return out;
    }
    // The player's clock: progress = elapsed / playing time, and the motion
    // time is the last frame's time scaled by it.
    double last = double(scene.previewLastFrame) / double(fps);
    // This is the number of frame steps that cover the playing time. The small bias stops float
    // rounding from adding a frame. For example, 2.5 seconds at 2 fps gives 5 steps, so the
    // samples are at 0, 0.5 and so on up to 2.5.
    long frames = long(std::ceil(double(seconds) * double(fps) - 1e-6));
    // The count is held between 1 and a million, which keeps the sample arrays bounded.
    frames = std::min(std::max(frames, 1L), 1000000L);
    for (long k = 0; k <= frames; ++k) {
        // The last sample is clamped to the playing time. For example, at 30 fps and 1.05 seconds,
        // 32 steps would reach about 1.067, but the final time is 1.05.
        double t = std::min(double(k) / double(fps), double(seconds));
        out.times.push_back(float(t));
        // The motion time runs from 0 to `last` while playback runs to the playing time. For
        // example, with a last preview frame of 60 at 30 fps, `last` is 2 seconds; with a 4-second
        // playing time, a playback time of 2 gives a motion time of 1.
        double motion = last * (t * 1000.0 / double(ms));
        out.motionTimes.push_back(std::isfinite(motion) ? float(motion) : 0.0f);
    }
    return out;
}

void buildShowDocument(const std::vector<ExportScene>& scenes, const PictureFiles& files, GltfDocument* doc,
                       std::vector<std::string>* lost) {
    // glTF requires the asset version "2.0".
    doc->json["asset"] = {{"version", "2.0"}, {"generator", std::string("zelvor-export ") + ZELVOR_VERSION}};
    // One picture table serves every scene, so an image used in several scenes is written once.
    PictureTable pictures(files);
    ShowBuild show{doc, &pictures};
    Json sceneList = Json::array();
    float total = 0;
    for (const ExportScene& e : scenes) {
        SceneBuild b;
        b.scene = e.scene;
        b.samples = sceneSamples(*e.scene);
        for (int i = 0; i < e.scene->itemCount && i < kMaxSceneItems; ++i)
            b.items.push_back(addItemNodes(b, e.scene->items[i]));
        linkParents(b);
        // The cache is reset after re-parenting, and again after addMeshes, because unit-scale
        // nodes may have been added. addLights reads world matrices, and addCameras compares them.
        refreshWorld(b);
        addMeshes(show, b);
        refreshWorld(b);
        addLights(show, b);
        addCameras(show, b);
        sceneList.push_back(emitScene(show, b, e.name));
        // The document's playing time is the sum of all scenes' playing times.
        total += b.samples.times.back();
        for (const std::string& line : gltfLimits(*e.scene)) addOnce(*lost, line);
    }
    // The first scene is the default scene.
    doc->json["scene"] = 0;
    doc->json["scenes"] = sceneList;
    doc->json["extras"] = {{"playingTime", total}};
    Json used = Json::array();
    // A material extension is declared only if some written material actually names it.
    for (const char* name : {"KHR_materials_emissive_strength", "KHR_materials_specular"}) {
        bool named = false;
        for (const Json& m : doc->json.value("materials", Json::array()))
            named = named || (m.contains("extensions") && m["extensions"].contains(name));
        if (named) used.push_back(name);
    }
    if (show.lights) used.push_back("KHR_lights_punctual");
    if (show.pointers) used.push_back("KHR_animation_pointer");
    if (!used.empty()) doc->json["extensionsUsed"] = used;
    // The extensions' objects go last, after everything that names them.
    if (doc->json.contains("extensions")) {
        // The extensions object is copied, erased and set again so that it comes after the other
        // keys in the output.
        Json extensions = doc->json["extensions"];
        doc->json.erase("extensions");
        doc->json["extensions"] = extensions;
    }
}
