// Envelope and motion evaluation: span shapes (TCB, Hermite, Bezier, linear,
// stepped, 2-D Bezier), the six end behaviours with LightWave's wrap rule, item
// placement and the scene time. Evaluation never fails: bad keys (non-finite
// times or values) give non-finite results, never a hang or a wild read.
#include <cassert>
#include <cmath>

#include "data/memory.h"
#include "scene/placement.h"
#include "scene/scene.h"

namespace {

constexpr float kOneThird = 0.33333334f;
constexpr float kHandleThreshold = 0.00001f;
constexpr float kHandleFactor = 100000.0f;
constexpr float kBisectionTolerance = 0.0001f;
// Enough halvings to exhaust a float interval in [0, 1] down to denormals.
constexpr int kMaxBisections = 200;

enum Shape : int { kTcb = 0, kHermite = 1, kBezier = 2, kLinear = 3, kStepped = 4, kBezier2 = 5 };
enum Behavior : int {
    kReset = 0,
    kConstant = 1,
    kRepeat = 2,
    kOscillate = 3,
    kOffsetRepeat = 4,
    kLinearBehavior = 5
};

// Time fraction used by both tangents: span length over the neighbour span.
float neighbourRatio(float spanTime, float from, float to) { return spanTime / (to - from); }

// Tangent leaving key0 towards key1, by key0's shape.
float outgoing(const Key* key0, const Key* key1) {
    const Key* prev = key0->prev;
    float span = key1->time - key0->time;
    float d = key1->value - key0->value;
    switch (key0->shape) {
        case kTcb: {
            float a = (1 - key0->tension) * (1 + key0->continuity) * (1 + key0->bias);
            float b = (1 - key0->tension) * (1 - key0->continuity) * (1 - key0->bias);
            if (!prev) return b * d;
            return neighbourRatio(span, prev->time, key1->time) * (a * (key0->value - prev->value) + b * d);
        }
        case kHermite:
        case kBezier:
            if (!prev) return key0->param[1];
            return key0->param[1] * neighbourRatio(span, prev->time, key1->time);
        case kLinear:
            if (!prev) return d;
            return neighbourRatio(span, prev->time, key1->time) * ((key0->value - prev->value) + d);
        case kBezier2:
            if (std::fabs(key0->param[2]) > kHandleThreshold) return key0->param[3] * span / key0->param[2];
            return key0->param[3] * span * kHandleFactor;
        default:
            return 0;
    }
}

// Tangent arriving at key1 from key0, by key1's shape.
float incoming(const Key* key0, const Key* key1) {
    const Key* next = key1->next;
    float span = key1->time - key0->time;
    float d = key1->value - key0->value;
    switch (key1->shape) {
        case kTcb: {
            float a = (1 - key1->tension) * (1 - key1->continuity) * (1 + key1->bias);
            float b = (1 - key1->tension) * (1 + key1->continuity) * (1 - key1->bias);
            if (!next) return a * d;
            return neighbourRatio(span, key0->time, next->time) * (b * (next->value - key1->value) + a * d);
        }
        case kHermite:
        case kBezier:
            if (!next) return key1->param[0];
            return key1->param[0] * neighbourRatio(span, key0->time, next->time);
        case kLinear:
            if (!next) return d;
            return neighbourRatio(span, key0->time, next->time) * ((next->value - key1->value) + d);
        case kBezier2:
            if (std::fabs(key1->param[0]) > kHandleThreshold) return key1->param[1] * span / key1->param[0];
            return key1->param[1] * span * kHandleFactor;
        default:
            return 0;
    }
}

float bezier(float x0, float x1, float x2, float x3, float s) {
    float k1 = 3 * (x1 - x0);
    float k2 = 3 * (x2 - x1) - k1;
    float k3 = x3 - x0 - k1 - k2;
    return k3 * s * s * s + k2 * s * s + k1 * s + x0;
}

// A span whose handles are given in time and value: find the curve parameter
// whose time is t by bisection, then evaluate the value curve there. The
// bisection stops when the interval no longer shrinks, so handles that make
// the curve miss t (or NaN) cannot keep it running.
float bezier2(const Key* key0, const Key* key1, float t) {
    float x1 = key0->shape == kBezier2 ? key0->time + key0->param[2]
                                       : key0->time + (key1->time - key0->time) * kOneThird;
    float x2 = key1->time + key1->param[0];
    float low = 0, high = 1, s = 0.5f;
    for (int i = 0; i < kMaxBisections; ++i) {
        s = low + (high - low) * 0.5f;
        float x = bezier(key0->time, x1, x2, key1->time, s);
        if (std::fabs(x - t) <= kBisectionTolerance) break;
        if (s == low || s == high) break;
        if (x > t)
            high = s;
        else
            low = s;
    }
    float y1 = key0->shape == kBezier2 ? key0->value + key0->param[3]
                                       : key0->value + outgoing(key0, key1) * kOneThird;
    float y2 = key1->value + key1->param[1];
    return bezier(key0->value, y1, y2, key1->value, s);
}

// wrap(v) over [lo, hi]: the time inside the key range and the period count.
// The count stays a float: a huge or non-finite time has no int value.
float wrap(float v, float lo, float hi, float* periods) {
    float r = hi - lo;
    *periods = 0;
    if (r == 0) return lo;
    float quotient = v / r;
    float w = (lo + v) - r * std::floor(quotient);
    float h = w > v ? 0.5f : -0.5f;
    *periods = -std::trunc((w - v) / r + h);
    return w;
}

bool isOdd(float n) { return std::fmod(n, 2.0f) != 0; }

// Repeat, oscillate and offset repeat wrap a time outside the keys the same way
// before the first key and after the last one.
float wrapOutside(int behavior, float t, const Key* first, const Key* last, float* offset) {
    float periods = 0;
    t = wrap(t, first->time, last->time, &periods);
    if (behavior == kOscillate && isOdd(periods)) t = (last->time - first->time) - t;
    if (behavior == kOffsetRepeat) *offset = periods * (last->value - first->value);
    return t;
}

// Interpolates inside the span that starts at key0.
float spanValue(const Key* key0, float t, float offset) {
    if (t == key0->time) return offset + key0->value;
    const Key* key1 = key0->next;
    // Only a time beyond the last key gets here without a next key (a
    // behaviour number outside 0..5): the last value holds.
    if (!key1) return offset + key0->value;
    if (t == key1->time) return offset + key1->value;
    float u = (t - key0->time) / (key1->time - key0->time);
    switch (key1->shape) {
        case kTcb:
        case kHermite:
        case kBezier: {
            float out = outgoing(key0, key1), in = incoming(key0, key1);
            float u2 = u * u, u3 = u2 * u;
            float h1 = 2 * u3 - 3 * u2 + 1;
            float h2 = 3 * u2 - 2 * u3;
            float h3 = u3 - 2 * u2 + u;
            float h4 = u3 - u2;
            return offset + h1 * key0->value + h2 * key1->value + h3 * out + h4 * in;
        }
        case kLinear:
            return offset + key0->value + (key1->value - key0->value) * u;
        case kStepped:
            return offset + key0->value;
        case kBezier2:
            return offset + bezier2(key0, key1, t);
        default:
            return offset;
    }
}

// The plain search: from the first key, move on while t lies past the next
// key's time; it stops at the last key.
const Key* findSpanLinear(const Key* first, float t) {
    const Key* key0 = first;
    while (key0->next && t > key0->next->time) key0 = key0->next;
    return key0;
}

const Key* lastKeyOf(const Key* first) {
    const Key* key = first;
    while (key->next) key = key->next;
    return key;
}

// The memo's fields are shared by every thread that evaluates the envelope:
// each is read and written whole (relaxed order, which costs a plain load or
// store), and the key count, written last with release order and read first
// with acquire order, tells a reader that the rest was built for its keys.
template <class T>
T loadField(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <class T>
void storeField(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

// The memo as this evaluation reads it: built for the envelope's keys, or not.
struct MemoView {
    bool valid;
    const Key* last;
    int ordered;
};

MemoView readMemo(const Envelope* envelope) {
    const EnvelopeMemo& memo = envelope->memo;
    MemoView view{false, nullptr, 0};
    int count = __atomic_load_n(&memo.count, __ATOMIC_ACQUIRE);
    if (count != envelope->keyCount || loadField(memo.first) != envelope->firstKey) return view;
    view.last = loadField(memo.last);
    view.ordered = loadField(memo.ordered);
    view.valid = view.last != nullptr;
    return view;
}

MemoView rebuildMemo(const Envelope* envelope) {
    EnvelopeMemo& memo = envelope->memo;
    MemoView view{true, nullptr, 1};
    const Key* key = envelope->firstKey;
    for (; key->next; key = key->next)
        if (!std::isfinite(key->time) || !(key->next->time >= key->time)) view.ordered = 0;
    if (!std::isfinite(key->time)) view.ordered = 0;
    view.last = key;
    // A reader that still finds the old count takes nothing of the half-built
    // memo: the count changes last.
    storeField(memo.count, -1);
    storeField<const Key*>(memo.first, envelope->firstKey);
    storeField<const Key*>(memo.last, view.last);
    storeField(memo.ordered, view.ordered);
    storeField<const Key*>(memo.span, envelope->firstKey);
    __atomic_store_n(&memo.count, envelope->keyCount, __ATOMIC_RELEASE);
    return view;
}

// The span the plain search would find, stepping from the remembered one.
// With finite, non-decreasing times the plain search passes a key k (not the
// first) exactly when t > k's time, so stepping back while that fails and
// forward while the next key is passed lands on the same key, whichever key
// of the list the step starts from.
const Key* findSpanRemembered(const Envelope* envelope, const MemoView& view, float t) {
    if (!view.ordered) return findSpanLinear(envelope->firstKey, t);
    EnvelopeMemo& memo = envelope->memo;
    const Key* key0 = loadField<const Key*>(memo.span);
    if (!key0) key0 = envelope->firstKey;
    while (key0->prev && !(t > key0->time)) key0 = key0->prev;
    while (key0->next && t > key0->next->time) key0 = key0->next;
    storeField<const Key*>(memo.span, key0);
    return key0;
}

float evaluate(const Envelope* envelope, float t, bool remember) {
    if (!envelope || envelope->keyCount <= 0 || !envelope->firstKey) return 0;
    const Key* first = envelope->firstKey;
    if (!first->next) return first->value;

    const Key* last;
    MemoView view{false, nullptr, 0};
    if (remember) {
        view = readMemo(envelope);
        if (!view.valid) view = rebuildMemo(envelope);
        last = view.last;
    } else {
        last = lastKeyOf(first);
    }

    float offset = 0;
    if (t < first->time) {
        switch (envelope->preBehavior) {
            case kReset:
                return 0;
            case kConstant:
                return first->value;
            case kRepeat:
            case kOscillate:
            case kOffsetRepeat:
                t = wrapOutside(envelope->preBehavior, t, first, last, &offset);
                break;
            case kLinearBehavior: {
                const Key* second = first->next;
                return first->value +
                       outgoing(first, second) / (second->time - first->time) * (t - first->time);
            }
            default:
                break;
        }
    } else if (t > last->time) {
        switch (envelope->postBehavior) {
            case kReset:
                return 0;
            case kConstant:
                return last->value;
            case kRepeat:
            case kOscillate:
            case kOffsetRepeat:
                t = wrapOutside(envelope->postBehavior, t, first, last, &offset);
                break;
            case kLinearBehavior: {
                const Key* before = last->prev;
                return last->value + incoming(before, last) / (last->time - before->time) * (t - last->time);
            }
            default:
                break;
        }
    }

    const Key* key0 = remember ? findSpanRemembered(envelope, view, t) : findSpanLinear(first, t);
    return spanValue(key0, t, offset);
}

}  // namespace

float evaluateEnvelope(const Envelope* envelope, float time) { return evaluate(envelope, time, true); }

float evaluateEnvelopeLinear(const Envelope* envelope, float time) { return evaluate(envelope, time, false); }

float evaluateChannel(const SceneItem* item, int index, float time) {
    if (!item || !item->channels || index < 0 || index >= item->channelCount) return 0;
    return evaluateEnvelope(&item->channels[index], time);
}

void evaluateItemTransform(ItemTransform* transform, const SceneItem* item, float scale, float time) {
    assert(transform && "evaluateItemTransform needs a record to fill");
    if (!item) {
        *transform = ItemTransform{};
        return;
    }
    float channels[9];
    for (int c = 0; c < 9; ++c) channels[c] = evaluateChannel(item, c, time);
    *transform = transformFromChannels(channels, item->pivot, scale);
}

// A scene without a frame rate has no time axis: it stays at its first frame
// rather than dividing by zero.
float sceneTime(const Scene* scene) {
    if (!scene || scene->framesPerSecond == 0) return 0;
    float time = scene->previewLastFrame / scene->framesPerSecond * scene->progress;
    return std::isfinite(time) ? time : 0;
}

uint32_t scenePlayingTime(const Scene* scene) {
    float span = scene->previewLastFrame - scene->previewFirstFrame;
    float ms = span / scene->framesPerSecond * (1000.0f / scene->previewFrameStep);
    // Non-finite, negative or zero times (a rate or step of 0, a last frame
    // before the first) play as 0 ms; the longest time kept is the largest the
    // signed tick difference can measure.
    if (!(ms > 0.0f) || !std::isfinite(ms)) return 0;
    if (ms >= 2147483647.0f) return 2147483647u;
    return uint32_t(ms);
}

bool setConstantEnvelope(Envelope* envelope, float value) {
    Key* key = trackedArray<Key>(1);
    if (!key) return false;
    key->value = value;
    envelope->firstKey = key;
    envelope->keyCount = 1;
    envelope->preBehavior = 1;
    envelope->postBehavior = 1;
    return true;
}
