// Music files: the input is the music file. musicStart offers it to the
// module loader, then to the stream decoders, exactly as the player does; a
// file taken as either is mixed for a moment (no device: the mix is called
// here) and stopped, which frees it.
#include "fuzz_common.h"

namespace {

constexpr char kMusicName[] = "TORVELIN.XM";
constexpr int kMixFrames = 2048;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeTemp(kMusicName, data, size);
    soundSetup(SoundConfig{false});
    MusicConfig music;
    music.name = kMusicName;
    musicSetup(music);
    if (musicStart(nullptr) == kOk) {
        std::vector<int16_t> out(2 * kMixFrames);
        for (int i = 0; i < 4; ++i) soundMix(out.data(), kMixFrames);
    }
    musicStop();
    fuzz::finishInput();
    return 0;
}
