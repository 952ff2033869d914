// The show's tune, "Torvelin": A minor, 125 beats a minute, speed 6 (a row is
// 0.12 s, a bar 16 rows, a pattern four bars), eight orders of five patterns,
// about a minute. Six instruments, all synthesised here: kick, snare and hat
// from decaying sines and noise, and bass, pad and lead from single looped
// cycles of 128 samples. A cycle of 128 samples played at C-4 with relative
// note +24 (8363 x 4 samples a second) sounds at 261 Hz, middle C.
#include <cmath>
#include <sstream>

#include "show/show.h"

namespace show {
namespace {

using authoring::XmCell;
using authoring::XmInstrument;
using authoring::XmPattern;
using authoring::XmSong;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = 8363.0 * 4;  // sample rate at C-4 with relative note +24
// Each harmonic k completes exactly k periods in these 128 samples, so the loop from the last
// sample back to the first joins without a step.
constexpr int kCycle = 128;
constexpr int kChannels = 8;
constexpr int kRows = 64;
// kPadChannel is 4, and the pad's three chord voices take channels 4, 5 and 6 because addPad adds
// the voice index. That is why the lead is fixed at 7 rather than following on as 5.
enum Channel { kKickChannel, kSnareChannel, kHatChannel, kBassChannel, kPadChannel, kLeadChannel = 7 };
// Numbering starts at 1 because an XM cell's instrument 0 means none. The numbers must match the
// order of song.instruments in showTune.
enum Instrument { kKick = 1, kSnare, kHat, kBass, kPad, kLead };

// Clamps to ±32767 before rounding, so 40000 becomes 32767 and -32768 is never produced.
int16_t clip16(double v) { return int16_t(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v)))); }

// A looped single cycle from harmonic amplitudes (harmonic k at index k - 1).
authoring::XmSample cycle(const char* name, const std::vector<double>& harmonics) {
    authoring::XmSample s;
    s.name = name;
    double peak = 0;
    // The vector starts zeroed, so the sum below accumulates from 0.
    std::vector<double> wave(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        for (size_t k = 0; k < harmonics.size(); ++k)
            wave[i] += harmonics[k] * std::sin(kTwoPi * double(k + 1) * i / kCycle);
        peak = std::fmax(peak, std::fabs(wave[i]));
    }
    // Scales so the largest absolute value becomes 14000. For example, a lone first harmonic peaks
    // at 14000 at sample 32, a quarter cycle in.
    for (double v : wave) s.data.push_back(clip16(v / peak * 14000));
    s.loopStart = 0;
    s.loopLength = kCycle;
    s.relativeNote = 24;
    return s;
}

// Deterministic noise from a 32-bit linear congruential step that wraps modulo 2^32. Each drum()
// builds a fresh Noise, so every drum sample starts from the same seed and renders identically
// every time. last keeps the previous value for hatVoice's difference.
struct Noise {
    uint32_t state = 22222;
    double last = 0;
    double next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0..16777215, are divided by 2^23 and then 1 is subtracted, giving a
        // value in [-1, 1). For example, 8388608 maps to 0.
        return double(state >> 8) / double(1 << 23) - 1.0;
    }
};

// Renders voice at each time i / kRate for seconds * kRate samples, so 0.35 s gives 11708. No loop
// is set, so the sample plays through once per note. Voice values are scaled by 20000, so anything
// past about ±1.64 is clipped.
authoring::XmSample drum(const char* name, double seconds, double (*voice)(double t, Noise& noise)) {
    authoring::XmSample s;
    s.name = name;
    Noise noise;
    int n = int(seconds * kRate);
    for (int i = 0; i < n; ++i) s.data.push_back(clip16(voice(i / kRate, noise) * 20000));
    s.relativeNote = 24;
    return s;
}

double kickVoice(double t, Noise&) {
    // The pitch falls from 155 Hz to 45 Hz; the phase is the integral of it.
    double phase = kTwoPi * (45 * t + 110 * (1 - std::exp(-t * 25)) / 25);
    // The level falls by e^-9t, to about 0.04 at the end of the 0.35 s sample.
    return std::sin(phase) * std::exp(-t * 9);
}

double snareVoice(double t, Noise& noise) {
    // A noise burst decaying at rate 18 plus a 190 Hz tone decaying at rate 25. At the 0.25 s end
    // the noise is down to about 0.011 of its start.
    return noise.next() * 0.6 * std::exp(-t * 18) + std::sin(kTwoPi * 190 * t) * 0.5 * std::exp(-t * 25);
}

double hatVoice(double t, Noise& noise) {
    double n = noise.next(), high = n - noise.last;  // a first difference keeps the hiss, drops the rumble
    noise.last = n;
    // last starts at 0, so the first sample's difference is the raw noise value. By 0.06 s the
    // decay leaves about 0.027 of the level.
    return high * 0.5 * std::exp(-t * 60);
}

// The drums pass an empty envelope, sustain -1 and fadeout 0. The melodic instruments pass three
// points with sustain on the last.
XmInstrument instrument(const char* name, authoring::XmSample sample,
                        std::vector<authoring::XmEnvelopePoint> envelope, int sustain, uint16_t fadeout) {
    XmInstrument in;
    in.name = name;
    in.sample = std::move(sample);
    in.volumeEnvelope = std::move(envelope);
    in.volumeSustain = sustain;
    in.fadeout = fadeout;
    return in;
}

// "A4", "F#3", "C5": XM note numbers (C-0 is 1); "-" is a key off; "." nothing.
uint8_t noteNumber(const std::string& text) {
    // 97 is the XM key-off note.
    if (text == "-") return 97;
    // Returning 0 makes line() leave the cell untouched.
    if (text.size() < 2 || text == ".") return 0;
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    // (letter - 'A') % 7 indexes A..G, and the table gives the semitone above C. "F#3" is index 5,
    // semitone 5, made 6 by the sharp, giving 3 * 12 + 6 + 1 = 43. "A4" gives 4 * 12 + 9 + 1 = 58.
    int semitone = kSemitones[(text[0] - 'A') % 7];
    size_t at = 1;
    if (text[at] == '#') ++semitone, ++at;
    // Only one octave digit is read.
    int octave = text[at] - '0';
    return uint8_t(octave * 12 + semitone + 1);
}

// Builds one 64-row pattern for eight channels, with cells stored row by row.
struct PatternBuilder {
    XmPattern pattern;
    PatternBuilder() {
        pattern.rows = kRows;
        pattern.cells.resize(size_t(kRows) * kChannels);
    }
    // For example, row 2, channel 7 is cell 2 * 8 + 7 = 23.
    XmCell& at(int row, int channel) { return pattern.cells[size_t(row) * kChannels + size_t(channel)]; }
    void note(int row, int channel, uint8_t note, int instrument, int volume) {
        XmCell& c = at(row, channel);
        c.note = note;
        c.instrument = note == 97 ? 0 : uint8_t(instrument);
        // A key off carries no instrument or volume. Other notes set the volume column to 0x10 +
        // volume, so volume 64 gives 0x50, full level.
        c.volume = note == 97 ? 0 : uint8_t(0x10 + volume);
    }
    // A line of 64 tokens (16 per bar) for one channel.
    void line(int channel, int instrument, int volume, const std::string& text) {
        std::istringstream in(text);
        std::string token;
        // Stops at row 64 or when the tokens run out, one token per row. Tokens that give 0 leave
        // earlier writes in place.
        for (int row = 0; row < kRows && in >> token; ++row) {
            uint8_t n = noteNumber(token);
            if (n) note(row, channel, n, instrument, volume);
        }
    }
};

// The chords of every pattern: Am, F, C, G, one bar each.
const char* const kPadVoices[3] = {
    "A3 . . . . . . . . . . . . . . . A3 . . . . . . . . . . . . . . . G3 . . . . . . . . . . . . . . . G3 . "
    ". . . . . . . . . . . . . .",
    "C4 . . . . . . . . . . . . . . . C4 . . . . . . . . . . . . . . . C4 . . . . . . . . . . . . . . . B3 . "
    ". . . . . . . . . . . . . .",
    "E4 . . . . . . . . . . . . . . . F4 . . . . . . . . . . . . . . . E4 . . . . . . . . . . . . . . . D4 . "
    ". . . . . . . . . . . . . .",
};
// One bass root per bar, following the same chords as the pad.
const char* const kBassRoots[4] = {"A2", "F2", "C3", "G2"};

void addPad(PatternBuilder& p, int volume) {
    // Voice v goes to channel kPadChannel + v, and each voice changes note at rows 0, 16, 32 and
    // 48.
    for (int v = 0; v < 3; ++v) p.line(kPadChannel + v, kPad, volume, kPadVoices[v]);
}

void addBass(PatternBuilder& p, bool busy) {
    // Semitone steps above the root: 12 is the octave and 7 the fifth.
    static const int kSteps[8] = {0, 0, 12, 0, 0, 12, 7, 0};
    for (int bar = 0; bar < 4; ++bar) {
        uint8_t root = noteNumber(kBassRoots[bar]);
        // A busy bar gets eight notes, one every two rows, at 52 on even steps and 40 on odd ones.
        // Otherwise there is one note on the bar's first row. In bar 1 (F2, note 30), step 2 lands
        // on row 20 as note 42.
        for (int step = 0; step < (busy ? 8 : 1); ++step)
            p.note(bar * 16 + step * 2, kBassChannel, uint8_t(root + kSteps[step]), kBass,
                   step % 2 ? 40 : 52);
    }
}

void addDrums(PatternBuilder& p, bool fill) {
    // Note 49 is C-4, the pitch at which the drum samples play at kRate. Kicks fall every 4 rows,
    // one per beat; snares fall on rows 4 and 12 of each bar; hats fall halfway between beats.
    for (int row = 0; row < kRows; row += 4) p.note(row, kKickChannel, 49, kKick, 64);
    for (int row = 4; row < kRows; row += 8) p.note(row, kSnareChannel, 49, kSnare, 46);
    for (int row = 2; row < kRows; row += 4) p.note(row, kHatChannel, 49, kHat, 30);
    // The fill overwrites snare rows 58 to 63 with volumes rising from 24 to 44. This replaces the
    // row-60 snare's 46 with 32.
    if (fill)
        for (int row = 58; row < kRows; ++row) p.note(row, kSnareChannel, 49, kSnare, 24 + (row - 58) * 4);
}

XmPattern intro() {
    PatternBuilder p;
    addPad(p, 34);
    addBass(p, false);
    // Hats at volume 20 play only in the last two bars, rows 34 to 62.
    for (int row = 34; row < kRows; row += 4) p.note(row, kHatChannel, 49, kHat, 20);
    p.note(60, kKickChannel, 49, kKick, 56);
    return p.pattern;
}

XmPattern groove() {
    PatternBuilder p;
    addPad(p, 30);
    addBass(p, true);
    addDrums(p, false);
    return p.pattern;
}

XmPattern melodyA() {
    PatternBuilder p = PatternBuilder();
    addPad(p, 28);
    addBass(p, true);
    addDrums(p, false);
    p.line(kLeadChannel, kLead, 44,
           "A4 . C5 . E5 . D5 C5 . . A4 . G4 . A4 . "
           "F4 . A4 . C5 . . . D5 C5 A4 . . . - . "
           "E4 . G4 . C5 . E5 . D5 . C5 . G4 . . . "
           "D5 . . . B4 . G4 . A4 . B4 . D5 . - .");
    return p.pattern;
}

XmPattern melodyB() {
    PatternBuilder p;
    addPad(p, 28);
    addBass(p, true);
    addDrums(p, true);
    p.line(kLeadChannel, kLead, 46,
           "E5 . . . D5 . C5 . D5 . E5 . A5 . . . "
           "G5 . F5 . E5 . C5 . . . A4 . C5 . . . "
           "G5 . . . E5 . G5 . C6 . . . B5 . G5 . "
           "A5 . . . . . . . G5 . . . B5 . - .");
    return p.pattern;
}

XmPattern outro() {
    PatternBuilder p;
    addPad(p, 26);
    addBass(p, false);
    p.note(0, kKickChannel, 49, kKick, 64);
    p.line(kLeadChannel, kLead, 34,
           "A4 . . . . . . . E5 . . . . . . . "
           "F5 . . . . . . . C5 . . . . . . . "
           "E5 . . . . . . . G4 . . . . . . . "
           "A4 . . . . . . . . . . . - . . .");
    // Key offs at row 60 on the bass and pad channels 3 to 6. The lead's own line has its key off
    // on the same row, so every melodic voice enters its fadeout together.
    for (int channel = kBassChannel; channel < kLeadChannel; ++channel) p.note(60, channel, 97, 0, 0);
    return p.pattern;
}

}  // namespace

authoring::XmSong showTune() {
    XmSong song;
    song.name = "Torvelin";
    song.channels = kChannels;
    song.tempo = 6;
    song.bpm = 125;
    song.patterns = {intro(), groove(), melodyA(), melodyB(), outro()};
    // Intro, then groove, A and B twice, then outro. 8 orders of 64 rows at 0.12 s each come to
    // 61.44 s.
    song.order = {0, 1, 2, 3, 1, 2, 3, 4};
    // When the song loops, playback resumes at order 1, so the intro plays only once.
    song.restart = 1;
    // Listed in Instrument enum order, so entry i is instrument i + 1. Envelope points are (tick,
    // level): the pad starts at 0 and rises to 48 over 24 ticks, while the others start at 64 and
    // fall.
    song.instruments = {
        instrument("Kick", drum("kick", 0.35, kickVoice), {}, -1, 0),
        instrument("Snare", drum("snare", 0.25, snareVoice), {}, -1, 0),
        instrument("Hat", drum("hat", 0.06, hatVoice), {}, -1, 0),
        instrument("Bass", cycle("bass", {1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12}),
                   {{0, 64}, {6, 44}, {24, 24}}, 2, 1200),
        instrument("Pad", cycle("pad", {1, 0.4, 0.25, 0.1, 0.05}), {{0, 0}, {24, 48}, {64, 40}}, 2, 300),
        instrument("Lead", cycle("lead", {1, 0, 0.33, 0, 0.2, 0, 0.14, 0, 0.11}),
                   {{0, 64}, {4, 52}, {40, 36}}, 2, 800),
    };
    return song;
}

}  // namespace show
