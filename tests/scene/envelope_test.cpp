// Envelope evaluation: the behaviours and shapes as a table, curved spans
// against values computed here in double precision, the remembered span
// against the plain search, and bad keys that must not hang.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene/scene.h"

namespace {

struct K {
    float time, value;
    int shape;
    float tension = 0, continuity = 0, bias = 0;
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
};

// An envelope over keys it owns, linked in order.
struct TestEnvelope {
    std::vector<Key> keys;
    Envelope envelope{};

    TestEnvelope(std::vector<K> list, int pre = 1, int post = 1) : keys(list.size()) {
        for (size_t i = 0; i < list.size(); ++i) {
            Key& k = keys[i];
            k = Key{};
            k.time = list[i].time;
            k.value = list[i].value;
            k.shape = list[i].shape;
            k.tension = list[i].tension;
            k.continuity = list[i].continuity;
            k.bias = list[i].bias;
            k.param[0] = list[i].p0;
            k.param[1] = list[i].p1;
            k.param[2] = list[i].p2;
            k.param[3] = list[i].p3;
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].prev = i ? &keys[i - 1] : nullptr;
            keys[i].next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
        }
        envelope.firstKey = keys.empty() ? nullptr : keys.data();
        envelope.keyCount = int(keys.size());
        envelope.preBehavior = pre;
        envelope.postBehavior = post;
    }
    TestEnvelope(const TestEnvelope&) = delete;
    float at(float t) const { return evaluateEnvelope(&envelope, t); }
};

enum { kReset = 0, kConstant = 1, kRepeat = 2, kOscillate = 3, kOffsetRepeat = 4, kLinear = 5 };

struct BehaviourCase {
    const char* name;
    std::vector<K> keys;
    int pre, post;
    float time;
    float expected;
};

const std::vector<K> kLine = {{0, 0, 3}, {1, 10, 3}};

TEST(Envelope, BehavioursShapesAndKeyHits) {
    const BehaviourCase cases[] = {
        {"linear inside", kLine, kConstant, kConstant, 0.5f, 5},
        {"post repeat", kLine, kConstant, kRepeat, 1.5f, 5},
        {"post offset repeat", kLine, kConstant, kOffsetRepeat, 1.5f, 15},
        {"post offset repeat, third period", kLine, kConstant, kOffsetRepeat, 2.5f, 25},
        {"post oscillate, odd period", kLine, kConstant, kOscillate, 1.5f, 5},
        {"post oscillate, mirrored", kLine, kConstant, kOscillate, 1.75f, 2.5f},
        {"post oscillate, even period", kLine, kConstant, kOscillate, 2.25f, 2.5f},
        {"post constant", kLine, kConstant, kConstant, 3, 10},
        {"post reset", kLine, kConstant, kReset, 3, 0},
        {"post linear", kLine, kConstant, kLinear, 2, 20},
        {"pre reset", kLine, kReset, kConstant, -1, 0},
        {"pre constant", {{0, 4, 3}, {1, 10, 3}}, kConstant, kConstant, -1, 4},
        {"pre repeat", kLine, kRepeat, kConstant, -0.25f, 7.5f},
        {"pre offset repeat", kLine, kOffsetRepeat, kConstant, -0.25f, -2.5f},
        {"pre oscillate", kLine, kOscillate, kConstant, -0.25f, 2.5f},
        {"pre linear", kLine, kLinear, kConstant, -1, -10},
        {"hit on the first key", {{0, 3, 0}, {1, 8, 0}}, kConstant, kConstant, 0, 3},
        {"hit on the second key", {{0, 3, 0}, {1, 8, 0}, {2, -1, 0}}, kConstant, kConstant, 1, 8},
        {"stepped span holds", {{0, 2, 3}, {1, 7, 4}}, kConstant, kConstant, 0.99f, 2},
        {"stepped span ends on its key", {{0, 2, 3}, {1, 7, 4}}, kConstant, kConstant, 1, 7},
        {"TCB Hermite without neighbours", {{0, 0, 0}, {1, 1, 0}}, kConstant, kConstant, 0.5f, 0.5f},
        // First key at 5 s: t = 25 s wraps to 30 - 15 x 1 = 15 s, 10 on the line.
        {"wrap with a first key at 5 s", {{5, 0, 3}, {20, 15, 3}}, kConstant, kRepeat, 25, 10},
        // Same keys, before the first: 2 s wraps to lo + 2 = 7 s as written.
        {"wrap before a first key at 5 s", {{5, 0, 3}, {20, 15, 3}}, kRepeat, kConstant, 2, 2},
        // Oscillate with a first key at 5 s mirrors an odd period as
        // (last - first) - t: 25 s wraps to 15 s in period 1 and mirrors to 0 s,
        // a third of the span before the first key on the line (-5);
        // 40 s wraps to 15 s in period 2 and stays (10).
        {"post oscillate, odd period, first key at 5 s", {{5, 0, 3}, {20, 15, 3}}, kConstant, kOscillate, 25, -5},
        {"post oscillate, even period, first key at 5 s", {{5, 0, 3}, {20, 15, 3}}, kConstant, kOscillate, 40, 10},
        // -5 s wraps to 15 s in period -1 and mirrors to 0 s.
        {"pre oscillate, odd period, first key at 5 s", {{5, 0, 3}, {20, 15, 3}}, kOscillate, kConstant, -5, -5},
        // Linear behaviours follow the end key's own tangent, not the line
        // through the two end keys: TCB tension 0.5 halves it (5 over 2 s),
        // a Hermite key gives its handle (4 over 2 s, 6 over 2 s), TCB bias
        // 0.5 makes the arriving tangent 1.5 x 6 over 2 s.
        {"pre linear, TCB first key", {{0, 0, 0, 0.5f}, {2, 10, 0}}, kLinear, kConstant, -1, -2.5f},
        {"pre linear, Hermite first key", {{0, 0, 1, 0, 0, 0, 0, 4}, {2, 10, 1}}, kLinear, kConstant, -1, -2},
        {"post linear, TCB last key", {{0, 0, 0}, {1, 4, 0}, {3, 10, 0, 0, 0, 0.5f}}, kConstant, kLinear, 4, 14.5f},
        {"post linear, Hermite last key", {{0, 0, 1}, {2, 10, 1, 0, 0, 0, 6}}, kConstant, kLinear, 3, 13},
        {"unknown shape gives the offset", {{0, 5, 3}, {1, 9, 9}}, kConstant, kOffsetRepeat, 1.5f, 4},
        {"unknown post behaviour holds the last key", kLine, kConstant, 7, 3, 10},
        {"one key", {{2, 6, 0}}, kReset, kReset, 9, 6},
    };
    for (const BehaviourCase& c : cases) {
        TestEnvelope e(c.keys, c.pre, c.post);
        EXPECT_NEAR(e.at(c.time), c.expected, 1e-5f) << c.name;
        EXPECT_EQ(evaluateEnvelopeLinear(&e.envelope, c.time), e.at(c.time)) << c.name;
    }
}

TEST(Envelope, WithoutKeysIsZero) {
    Envelope empty{};
    EXPECT_EQ(evaluateEnvelope(&empty, 3), 0);
    EXPECT_EQ(evaluateEnvelope(nullptr, 3), 0);
    TestEnvelope zeroCount({{0, 5, 0}});
    zeroCount.envelope.keyCount = 0;
    EXPECT_EQ(zeroCount.at(0), 0);
}

TEST(Envelope, KeyHitsAreExactWithoutInterpolation) {
    TestEnvelope e({{0, 0.1f, 0, 0.3f}, {0.7f, 1.3f, 0, -0.5f, 0.2f}, {1.9f, -2.7f, 0, 0, 0, 0.8f}});
    for (const Key& k : e.keys) EXPECT_EQ(e.at(k.time), k.value);
}

// ---- curved spans against the Hermite and Bezier forms in double ----

double hermite(double v0, double v1, double out, double in, double u) {
    double h1 = 2 * u * u * u - 3 * u * u + 1, h2 = -2 * u * u * u + 3 * u * u;
    double h3 = u * u * u - 2 * u * u + u, h4 = u * u * u - u * u;
    return h1 * v0 + h2 * v1 + h3 * out + h4 * in;
}

TEST(Envelope, HermiteAndBezierSpansUseTheirHandles) {
    // Three keys: the middle span scales both handles by the neighbour spans.
    TestEnvelope e(
        {{0, 1, 1, 0, 0, 0, 0, 0.5f}, {2, 3, 2, 0, 0, 0, -1.5f, 2.5f}, {3, 0, 1, 0, 0, 0, 0.75f, 4}}, 1, 1);
    for (double t : {0.3, 1.1, 1.9}) {
        double u = t / 2;
        double out = 0.5, in = -1.5 * (2.0 / 3.0);
        EXPECT_NEAR(e.at(float(t)), hermite(1, 3, out, in, u), 1e-5) << t;
    }
    for (double t : {2.2, 2.8}) {
        double u = t - 2;
        double out = 2.5 * (1.0 / 3.0), in = 0.75;
        EXPECT_NEAR(e.at(float(t)), hermite(3, 0, out, in, u), 1e-5) << t;
    }
}

TEST(Envelope, TcbTangentsFollowTensionContinuityBias) {
    TestEnvelope e({{0, 0, 0}, {1, 2, 0, 0.2f, -0.4f, 0.3f}, {3, 1, 0, -0.3f, 0.1f, 0.5f}, {4, 5, 0}});
    double t1 = 0.2, c1 = -0.4, b1 = 0.3, t2 = -0.3, c2 = 0.1, b2 = 0.5;
    // Span from the key at 1 s to the key at 3 s.
    double out =
        (2.0 / 3.0) * ((1 - t1) * (1 + c1) * (1 + b1) * (2 - 0) + (1 - t1) * (1 - c1) * (1 - b1) * (1 - 2));
    double in =
        (2.0 / 3.0) * ((1 - t2) * (1 + c2) * (1 - b2) * (5 - 1) + (1 - t2) * (1 - c2) * (1 + b2) * (1 - 2));
    for (double t : {1.25, 2.0, 2.9})
        EXPECT_NEAR(e.at(float(t)), hermite(2, 1, out, in, (t - 1) / 2), 1e-5) << t;
}

double cubicBezier(double x0, double x1, double x2, double x3, double s) {
    double r = 1 - s;
    return r * r * r * x0 + 3 * r * r * s * x1 + 3 * r * s * s * x2 + s * s * s * x3;
}

TEST(Envelope, TwoDimensionalBezierSolvesTimeThenValue) {
    // Handles: outgoing (+0.4 s, +2) from the first key, incoming (-0.3 s, -1)
    // into the second.
    TestEnvelope e({{0, 1, 5, 0, 0, 0, 0, 0, 0.4f, 2}, {1.5f, 4, 5, 0, 0, 0, -0.3f, -1, 0, 0}});
    for (double t : {0.1, 0.6, 1.2, 1.45}) {
        // The curve parameter whose time is t, found by dense sampling.
        double bestS = 0, bestErr = 1e9;
        for (int i = 0; i <= 200000; ++i) {
            double s = i / 200000.0;
            double err = std::fabs(cubicBezier(0, 0.4, 1.2, 1.5, s) - t);
            if (err < bestErr) bestErr = err, bestS = s;
        }
        double expected = cubicBezier(1, 3, 3, 4, bestS);
        EXPECT_NEAR(e.at(float(t)), expected, 2e-3) << t;
    }
}

TEST(Envelope, BezierSpanAfterANonBezierKeyUsesAThirdOfTheSpan) {
    // Linear first key: time handle at a third of the span, value handle from
    // its outgoing tangent (d = 3 without a previous key).
    TestEnvelope e({{0, 0, 3}, {3, 3, 5, 0, 0, 0, -1, -1, 0, 0}});
    double t = 1.5, bestS = 0, bestErr = 1e9;
    for (int i = 0; i <= 200000; ++i) {
        double s = i / 200000.0;
        double err = std::fabs(cubicBezier(0, 1, 2, 3, s) - t);
        if (err < bestErr) bestErr = err, bestS = s;
    }
    EXPECT_NEAR(e.at(float(t)), cubicBezier(0, 1, 2, 3, bestS), 2e-3);
}

TEST(Envelope, SceneTimeIsLastFrameOverRateTimesProgress) {
    Scene scene{};
    scene.previewLastFrame = 300;
    scene.framesPerSecond = 30;
    scene.progress = 0.5f;
    EXPECT_FLOAT_EQ(sceneTime(&scene), 5);
    scene.progress = 0;
    EXPECT_EQ(sceneTime(&scene), 0);
    // No frame rate: the scene stays at its start instead of dividing by 0.
    scene.framesPerSecond = 0;
    scene.progress = 0.5f;
    EXPECT_EQ(sceneTime(&scene), 0);
    EXPECT_EQ(sceneTime(nullptr), 0);
}

// ---- the remembered span against the plain search ----

TEST(Envelope, RememberedSpanMatchesThePlainSearchExactly) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-5, 5), gap(0, 0.4f), jump(-3, 6);
    for (int round = 0; round < 40; ++round) {
        std::vector<K> list;
        float time = value(rng);
        int count = 2 + round % 17;
        for (int i = 0; i < count; ++i) {
            K k{time, value(rng), int(rng() % 6), value(rng) * 0.1f, value(rng) * 0.1f, value(rng) * 0.1f};
            k.p0 = value(rng) * 0.1f, k.p1 = value(rng), k.p2 = value(rng) * 0.1f, k.p3 = value(rng);
            list.push_back(k);
            time += (i % 5 == 3) ? 0 : gap(rng);  // repeated times too
        }
        if (round % 7 == 6) std::swap(list[0].time, list[count - 1].time);  // out of order
        TestEnvelope e(list, round % 6, (round + 3) % 6);
        float t = list[0].time - 1;
        for (int step = 0; step < 300; ++step) {
            t = step % 50 == 49 ? jump(rng) : t + gap(rng) * 0.1f;  // mostly forward, some jumps back
            float remembered = e.at(t), plain = evaluateEnvelopeLinear(&e.envelope, t);
            if (std::isnan(plain))
                EXPECT_TRUE(std::isnan(remembered));
            else
                EXPECT_EQ(remembered, plain) << "round " << round << " t " << t;
        }
    }
}

TEST(Envelope, MemoFollowsAReplacedKeyList) {
    TestEnvelope a({{0, 0, 3}, {1, 10, 3}}), b({{0, 100, 3}, {1, 200, 3}, {2, 300, 3}});
    EXPECT_FLOAT_EQ(a.at(0.5f), 5);
    a.envelope.firstKey = b.keys.data();
    a.envelope.keyCount = 3;
    EXPECT_FLOAT_EQ(a.at(1.5f), 250);
}

// ---- bad keys ----

// Each of these returns (no hang), and the remembered span agrees with the
// plain search even when times are NaN or infinite.
void expectSameAsPlain(const TestEnvelope& e, float t) {
    float remembered = e.at(t), plain = evaluateEnvelopeLinear(&e.envelope, t);
    if (std::isnan(plain))
        EXPECT_TRUE(std::isnan(remembered)) << t;
    else
        EXPECT_EQ(remembered, plain) << t;
}

TEST(Envelope, NonFiniteTimesAndKeysEndAndReturn) {
    const float inf = INFINITY, nan = NAN;
    TestEnvelope good({{0, 0, 0}, {1, 1, 5}, {2, 0, 2}}, kOscillate, kOffsetRepeat);
    for (float t : {nan, inf, -inf, 1e30f, -1e30f, 0.5f}) expectSameAsPlain(good, t);
    TestEnvelope nanTimes({{0, 1, 3}, {nan, 2, 5}, {2, 3, 0}, {nan, 4, 3}}, kRepeat, kRepeat);
    for (float t : {-1.f, 0.5f, 1.5f, 3.f, nan}) expectSameAsPlain(nanTimes, t);
    TestEnvelope infValues({{0, inf, 0}, {1, -inf, 1}, {1, nan, 5}}, kLinear, kLinear);
    for (float t : {-1.f, 0.5f, 1.f, 3.f}) expectSameAsPlain(infValues, t);
}

TEST(Envelope, BezierBisectionEndsWhenTheCurveMissesTheTime) {
    // NaN time handles: no comparison holds, the parameter runs to 1 and
    // stops there; the value curve (0, 1, 1, 1) then gives about 1.
    TestEnvelope nanHandles({{0, 0, 5, 0, 0, 0, 0, 0, NAN, 1}, {1, 1, 5, 0, 0, 0, NAN, 0, 0, 0}});
    EXPECT_NEAR(nanHandles.at(0.5f), 1, 1e-3);
    // Huge handles: the time curve jumps past t between neighbouring floats.
    TestEnvelope far({{0, 0, 5, 0, 0, 0, 0, 0, 1e30f, 1}, {1, 1, 5, 0, 0, 0, -1e30f, 0, 0, 0}});
    float v = far.at(0.5f);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
}

// ---- channels and placement ----

TEST(Envelope, ChannelsTheItemNeverDeclaredReadAsZero) {
    TestEnvelope x({{0, 2, 3}, {1, 4, 3}});
    Envelope channels[2] = {x.envelope, Envelope{}};
    SceneItem item{};
    item.channels = channels;
    item.channelCount = 2;
    EXPECT_FLOAT_EQ(evaluateChannel(&item, 0, 0.5f), 3);
    EXPECT_EQ(evaluateChannel(&item, 1, 0.5f), 0);  // declared, never filled
    EXPECT_EQ(evaluateChannel(&item, 2, 0.5f), 0);  // never declared
    EXPECT_EQ(evaluateChannel(&item, -1, 0.5f), 0);
    SceneItem bare{};
    bare.channelCount = 9;  // a count without an array reads nothing
    EXPECT_EQ(evaluateChannel(&bare, 3, 0.5f), 0);
    EXPECT_EQ(evaluateChannel(nullptr, 0, 0.5f), 0);
}

TEST(Envelope, ItemTransformScalesLengthsTurnsAnglesAndFlipsZ) {
    std::vector<TestEnvelope*> owned;
    Envelope channels[9] = {};
    const float values[9] = {1, 2, 3, 0.5f, -0.25f, 1, 2, 3, 4};
    for (int i = 0; i < 9; ++i) {
        owned.push_back(new TestEnvelope({{0, values[i], 3}, {1, values[i], 3}}));
        channels[i] = owned.back()->envelope;
    }
    SceneItem item{};
    item.channels = channels;
    item.channelCount = 9;
    item.pivot[0] = 5, item.pivot[1] = 6, item.pivot[2] = 7;
    ItemTransform t{};
    evaluateItemTransform(&t, &item, 10, 0.5f);
    EXPECT_FLOAT_EQ(t.position[0], 10);
    EXPECT_FLOAT_EQ(t.position[1], 20);
    EXPECT_FLOAT_EQ(t.position[2], -30);
    EXPECT_FLOAT_EQ(t.heading, 0.5f * kRadiansToDegrees);
    EXPECT_FLOAT_EQ(t.pitch, -0.25f * kRadiansToDegrees);
    EXPECT_FLOAT_EQ(t.bank, kRadiansToDegrees);
    EXPECT_FLOAT_EQ(t.scale[0], 2);
    EXPECT_FLOAT_EQ(t.scale[2], 4);
    EXPECT_FLOAT_EQ(t.pivotOffset[0], -5);
    EXPECT_FLOAT_EQ(t.pivotOffset[1], -6);
    EXPECT_FLOAT_EQ(t.pivotOffset[2], 7);
    // A camera with six channels: the scale channels read as 0.
    item.channelCount = 6;
    evaluateItemTransform(&t, &item, 1, 0.5f);
    EXPECT_EQ(t.scale[0], 0);
    for (TestEnvelope* e : owned) delete e;
}

}  // namespace
