// Envelope evaluation for the content writers: the value of a channel at a time,
// with LightWave's span shapes (TCB, Hermite, Bezier, linear, stepped, 2D
// Bezier) and end behaviours. The precalculation writer uses it to follow the
// camera and the objects, so it keeps the arithmetic of the player's evaluation
// (single-precision values, wrap over the first..last key times).
#include <cmath>

#include "authoring/authoring.h"

namespace authoring {
namespace {

using Keys = std::vector<LwsKey>;

float outgoing(const Keys& k, size_t i0) {
    const LwsKey& a = k[i0];
    const LwsKey& b = k[i0 + 1];
    bool hasPrev = i0 > 0;
    float span = hasPrev ? (b.time - a.time) / (b.time - k[i0 - 1].time) : 1.0f;
    float d = b.value - a.value;
    switch (a.shape) {
        case KeyShape::kTcb: {
            float t = a.p[0], c = a.p[1], bias = a.p[2];
            float fa = (1 - t) * (1 + c) * (1 + bias), fb = (1 - t) * (1 - c) * (1 - bias);
            return hasPrev ? span * (fa * (a.value - k[i0 - 1].value) + fb * d) : fb * d;
        }
        case KeyShape::kHermite:
        case KeyShape::kBezier:
            return a.p[4] * span;
        case KeyShape::kLinear:
            return hasPrev ? span * ((a.value - k[i0 - 1].value) + d) : d;
        case KeyShape::kBezier2d: {
            float dt = b.time - a.time;
            return std::fabs(a.p[2]) > 0.00001f ? a.p[3] * dt / a.p[2] : a.p[3] * dt * 100000.0f;
        }
        default:
            return 0;
    }
}

float incoming(const Keys& k, size_t i0) {
    const LwsKey& a = k[i0];
    const LwsKey& b = k[i0 + 1];
    bool hasNext = i0 + 2 < k.size();
    float span = hasNext ? (b.time - a.time) / (k[i0 + 2].time - a.time) : 1.0f;
    float d = b.value - a.value;
    switch (b.shape) {
        case KeyShape::kTcb: {
            float t = b.p[0], c = b.p[1], bias = b.p[2];
            float fa = (1 - t) * (1 - c) * (1 + bias), fb = (1 - t) * (1 + c) * (1 - bias);
            return hasNext ? span * (fb * (k[i0 + 2].value - b.value) + fa * d) : fa * d;
        }
        case KeyShape::kHermite:
        case KeyShape::kBezier:
            return b.p[3] * span;
        case KeyShape::kLinear:
            return hasNext ? span * ((k[i0 + 2].value - b.value) + d) : d;
        case KeyShape::kBezier2d: {
            float dt = b.time - a.time;
            return std::fabs(b.p[0]) > 0.00001f ? b.p[1] * dt / b.p[0] : b.p[1] * dt * 100000.0f;
        }
        default:
            return 0;
    }
}

float bezier(float x0, float x1, float x2, float x3, float s) {
    float k1 = 3 * (x1 - x0), k2 = 3 * (x2 - x1) - k1, k3 = x3 - x0 - k1 - k2;
    return ((k3 * s + k2) * s + k1) * s + x0;
}

float bezier2d(const Keys& k, size_t i0, float t) {
    const LwsKey& a = k[i0];
    const LwsKey& b = k[i0 + 1];
    float x1 = a.shape == KeyShape::kBezier2d ? a.time + a.p[2] : a.time + (b.time - a.time) * 0.33333334f;
    float x2 = b.time + b.p[0];
    float lo = 0, hi = 1, s = 0.5f;
    for (int step = 0; step < 64; ++step) {  // bounded: the interval stops shrinking long before
        s = lo + (hi - lo) * 0.5f;
        float x = bezier(a.time, x1, x2, b.time, s);
        if (std::fabs(x - t) <= 0.0001f) break;
        if (x > t)
            hi = s;
        else
            lo = s;
    }
    float y1 = a.shape == KeyShape::kBezier2d ? a.value + a.p[3] : a.value + outgoing(k, i0) * 0.33333334f;
    float y2 = b.value + b.p[1];
    return bezier(a.value, y1, y2, b.value, s);
}

// Wraps t into first..last the way the player does; n receives the period count.
float wrap(float t, float lo, float hi, int* n) {
    float r = hi - lo;
    if (r == 0) {
        *n = 0;
        return lo;
    }
    float q = t / r;
    float w = (lo + t) - r * std::floor(double(q));
    float h = w > t ? 0.5f : -0.5f;
    *n = -int((w - t) / r + h);
    return w;
}

}  // namespace

float envelopeValue(const LwsEnvelope& e, float t) {
    const Keys& k = e.keys;
    if (k.empty()) return 0;
    if (k.size() == 1) return k[0].value;
    const LwsKey& first = k.front();
    const LwsKey& last = k.back();
    float offset = 0;
    int n = 0;
    Behavior behavior = t < first.time ? e.pre : t > last.time ? e.post : Behavior::kConstant;
    bool outside = t < first.time || t > last.time;
    if (outside) {
        switch (behavior) {
            case Behavior::kReset:
                return 0;
            case Behavior::kConstant:
                return t < first.time ? first.value : last.value;
            case Behavior::kRepeat:
                t = wrap(t, first.time, last.time, &n);
                break;
            case Behavior::kOscillate:
                t = wrap(t, first.time, last.time, &n);
                if (n % 2) t = (last.time - first.time) - t;
                break;
            case Behavior::kOffsetRepeat:
                t = wrap(t, first.time, last.time, &n);
                offset = float(n) * (last.value - first.value);
                break;
            case Behavior::kLinear:
                if (t < first.time)
                    return first.value + outgoing(k, 0) / (k[1].time - first.time) * (t - first.time);
                return last.value +
                       incoming(k, k.size() - 2) / (last.time - k[k.size() - 2].time) * (t - last.time);
        }
    }
    size_t i0 = 0;
    while (i0 + 2 < k.size() && t > k[i0 + 1].time) ++i0;
    const LwsKey& a = k[i0];
    const LwsKey& b = k[i0 + 1];
    if (t == a.time) return offset + a.value;
    if (t == b.time) return offset + b.value;
    float u = (t - a.time) / (b.time - a.time);
    switch (b.shape) {
        case KeyShape::kTcb:
        case KeyShape::kHermite:
        case KeyShape::kBezier: {
            float out = outgoing(k, i0), in = incoming(k, i0);
            float u2 = u * u, u3 = u2 * u;
            float h1 = 2 * u3 - 3 * u2 + 1, h2 = 3 * u2 - 2 * u3, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
            return offset + h1 * a.value + h2 * b.value + h3 * out + h4 * in;
        }
        case KeyShape::kLinear:
            return offset + a.value + (b.value - a.value) * u;
        case KeyShape::kStepped:
            return offset + a.value;
        case KeyShape::kBezier2d:
            return offset + bezier2d(k, i0, t);
    }
    return offset;
}

}  // namespace authoring
