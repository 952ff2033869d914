// Envelopes of any keys (any shape number, times in any order, any floats the
// scene text could spell) and behaviours, evaluated at arbitrary times in a
// row, so the remembered span is stepped both ways; every value must equal
// the plain search's. The same keys then drive an item's nine channels.
#include <cmath>

#include "fuzz_common.h"

namespace {

constexpr int kMaxKeys = 40;
constexpr int kMaxTimes = 64;
constexpr size_t kKeyBytes = 1 + 9 * 4;

int8_t signedByte(const uint8_t* data, size_t size, size_t at) { return at < size ? int8_t(data[at]) : 0; }

bool sameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int keyCount = data[0] % (kMaxKeys + 1);
    Envelope envelope{};
    envelope.preBehavior = signedByte(data, size, 1);
    envelope.postBehavior = signedByte(data, size, 2);
    size_t at = 3;
    std::vector<Key> keys(size_t(keyCount > 0 ? keyCount : 1));
    for (int k = 0; k < keyCount; ++k) {
        Key& key = keys[size_t(k)];
        key.shape = signedByte(data, size, at);
        fuzz::FloatSource f{data, size, at + 1};
        key.value = f.next();
        key.time = f.next();
        key.tension = f.next();
        key.continuity = f.next();
        key.bias = f.next();
        for (float& p : key.param) p = f.next();
        key.prev = k > 0 ? &keys[size_t(k - 1)] : nullptr;
        key.next = k + 1 < keyCount ? &keys[size_t(k + 1)] : nullptr;
        at += kKeyBytes;
    }
    envelope.firstKey = keyCount > 0 ? keys.data() : nullptr;
    envelope.keyCount = keyCount;

    fuzz::FloatSource times{data, size, at < size ? at : size};
    for (int i = 0; i < kMaxTimes && times.at < size; ++i) {
        float t = times.next();
        if (!sameValue(evaluateEnvelope(&envelope, t), evaluateEnvelopeLinear(&envelope, t)))
            __builtin_trap();
    }

    SceneItem item{};
    std::vector<Envelope> channels(kMaxChannels, envelope);
    item.channels = channels.data();
    item.channelCount = kMaxChannels;
    ItemTransform transform{};
    for (float t : {-1.0f, 0.0f, 0.5f, 1e9f, NAN, INFINITY})
        evaluateItemTransform(&transform, &item, 0.01f, t);
    fuzz::finishInput();
    return 0;
}
