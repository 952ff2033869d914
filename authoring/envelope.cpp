// The writers' envelopes are evaluated by the player's own evaluator, so the
// precalculation writer follows the camera and the objects exactly as the
// player will move them. Each key is handed over as the scene reader stores
// the key line the LWS writer prints for it: a TCB key keeps its tension,
// continuity and bias (p[0..2]), a Hermite or Bezier key its incoming and
// outgoing tangents (p[3], p[4]), a 2D Bezier key its handles (p[0..3]); the
// reader takes nothing else, and neither does this.
#include <vector>

#include "authoring/authoring.h"
#include "scene/scene.h"

namespace authoring {
namespace {

Key playerKey(const LwsKey& k) {
    Key key{};
    key.value = k.value;
    key.time = k.time;
    key.shape = int(k.shape);
    switch (k.shape) {
        case KeyShape::kTcb:
            key.tension = k.p[0];
            key.continuity = k.p[1];
            key.bias = k.p[2];
            break;
        case KeyShape::kHermite:
        case KeyShape::kBezier:
            key.param[0] = k.p[3];
            key.param[1] = k.p[4];
            break;
        case KeyShape::kBezier2d:
            for (int j = 0; j < 4; ++j) key.param[j] = k.p[size_t(j)];
            break;
        case KeyShape::kLinear:
        case KeyShape::kStepped:
            break;
    }
    return key;
}

}  // namespace

float envelopeValue(const LwsEnvelope& e, float t) {
    std::vector<Key> keys;
    keys.reserve(e.keys.size());
    for (const LwsKey& k : e.keys) keys.push_back(playerKey(k));
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
        keys[i].next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
    }
    Envelope envelope{};
    envelope.firstKey = keys.empty() ? nullptr : keys.data();
    envelope.keyCount = int(keys.size());
    envelope.preBehavior = int(e.pre);
    envelope.postBehavior = int(e.post);
    return evaluateEnvelope(&envelope, t);
}

}  // namespace authoring
