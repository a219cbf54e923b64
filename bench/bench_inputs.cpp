// bench_inputs DIR: writes the inputs of bench/whole_process.sh into DIR.
//   steady.wav  60 s, 96 kHz, 24-bit stereo: kick, snare and hi-hat at 120 BPM
//   busy.wav    the same format: sixteenths at 150 BPM with random accents, ghost
//               notes, open hats and a noise bed, the left and right channels apart
//   sparse.wav  the same format: a kick every two seconds over near silence
//   dense.mid   4 MiB: 8192 notes over 256 beats in 8 tracks, the rest controller
//               events, as a sequencer's automation leaves them
// Deterministic: the same bytes on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/wav_fixture.hpp"

namespace {

constexpr uint32_t kRate = 96000;
constexpr size_t kFrames = 60 * kRate;
constexpr double kPi = 3.14159265358979323846;

// Linear congruential generator: the unsigned product wraps modulo 2^32, and reading the state as
// signed and scaling it by 2^-31 gives values in [-1, 1). The seed fixes the whole sequence.
struct Noise {
    uint32_t seed;
    double operator()() {
        seed = seed * 1664525u + 1013904223u;
        return double(int32_t(seed)) * 0x1p-31;
    }
};

// The upper limit stays just under 1.0, as signed PCM has no code for positive full scale.
double clip(double v) { return std::fmax(-1.0, std::fmin(0.999, v)); }

// Interleaved stereo, left first. The noise draws share one generator, so adding, dropping or
// reordering a draw changes the rest of the loop.
std::vector<double> busyLoop() {
    std::vector<double> values(2 * kFrames);
    Noise noise{777};
    const double sixteenth = 60.0 / 150.0 / 4.0;
    double accent = 1.0, hatPrevL = 0.0, hatPrevR = 0.0, bed = 0.0;
    // No real step is -1, so the first frame already draws an accent.
    long lastStep = -1;
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const long step = long(t / sixteenth);
        const double in = t - double(step) * sixteenth;
        if (step != lastStep) {
            // Maps the noise to an accent in [0.35, 1.0), held for the whole sixteenth (0.1 s,
            // 9600 frames).
            accent = 0.35 + 0.65 * (0.5 + 0.5 * noise());
            lastStep = step;
        }
        const long inBar = step % 16;
        double v = 0.0;
        if (inBar == 0 || inBar == 6 || inBar == 10) v += 0.8 * accent * std::exp(-in * 28.0) * std::sin(2 * kPi * 52.0 * in);
        const double n = noise(), m = noise();
        if (inBar == 4 || inBar == 12) v += 0.5 * accent * std::exp(-in * 22.0) * n;
        else if (inBar % 2 == 1) v += 0.12 * accent * std::exp(-in * 60.0) * n;  // ghost notes
        // One-pole low-pass of the right channel's noise, leaving a rumble below roughly 76 Hz. It
        // enters the two channels with opposite signs.
        bed = 0.995 * bed + 0.005 * m;
        // Decay rate per second: after one 0.1 s step the open hat is still at e^-0.6, about 0.55,
        // while a closed one has died away at e^-18.
        const double open = inBar == 14 ? 6.0 : 180.0;
        // The difference from the previous noise value acts as a high-pass, which makes the hat
        // bright.
        const double hatL = 0.25 * accent * std::exp(-in * open) * (n - hatPrevL);
        const double hatR = 0.25 * accent * std::exp(-in * open) * (m - hatPrevR);
        hatPrevL = n;
        hatPrevR = m;
        values[2 * i] = clip(v + hatL + 0.02 * bed + 0.003 * m);
        values[2 * i + 1] = clip(0.85 * v + hatR - 0.02 * bed + 0.003 * n);
    }
    return values;
}

// Both channels carry the same value. The kick has decayed by e^-24 when the next one starts, so
// the noise floor fills most of each period.
std::vector<double> sparseLoop() {
    std::vector<double> values(2 * kFrames);
    Noise noise{99};
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const double in = std::fmod(t, 2.0);
        const double v = 0.9 * std::exp(-in * 12.0) * std::sin(2 * kPi * 48.0 * in) + 0.0005 * noise();
        values[2 * i] = clip(v);
        values[2 * i + 1] = clip(v);
    }
    return values;
}

// MIDI variable-length quantity: seven bits per byte, high group first, bit 7 set on all but the
// last byte. 192 becomes 0x81 0x40, and 0 still gives one byte. The buffer holds four groups, so
// value must stay below 2^28.
void variable(wavfixture::Bytes& out, uint32_t value) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(uint8_t(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

// Writes the low `bytes` bytes of value, high byte first: 500000 in three bytes is 07 A1 20.
void bigEndian(wavfixture::Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

wavfixture::Bytes denseMidi() {
    constexpr size_t kTotal = 4u << 20;
    constexpr int kTracks = 8, kNotesPerTrack = 1024, kDivision = 960;
    // Controller events between the notes, three bytes each with running status.
    constexpr size_t kHeaders = 14 + kTracks * 8;
    // Budget in three-byte units, less three for the note's own on and off: 4193714 / 24576 gives
    // 170, so 167 controller events per note. The 64 bytes held back per track cover its meta
    // events.
    constexpr size_t kPerNote = (kTotal - kHeaders - kTracks * 64) / (kTracks * kNotesPerTrack * 3) - 3;
    std::vector<wavfixture::Bytes> tracks(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        wavfixture::Bytes& b = tracks[size_t(t)];
        if (t == 0) {
            // Tempo of 500000 microseconds per quarter note (120 BPM), then a 4/4 time signature.
            variable(b, 0), b.insert(b.end(), {0xFF, 0x51, 0x03}), bigEndian(b, 500000, 3);
            variable(b, 0), b.insert(b.end(), {0xFF, 0x58, 0x04, 4, 2, 24, 8});
        }
        const uint8_t channel = uint8_t(t);
        uint32_t tick = 0;
        for (int k = 0; k < kNotesPerTrack; ++k) {
            // Notes start 240 ticks apart and last 192, so the next delta, on - tick, is 48 and
            // cannot go negative. 1024 notes span 256 beats.
            const uint32_t on = uint32_t(k) * kDivision / 4, off = on + kDivision / 5;
            const uint8_t pitch = uint8_t(36 + (k * 7 + t * 5) % 60);
            variable(b, on - tick), b.insert(b.end(), {uint8_t(0x90 | channel), pitch, uint8_t(40 + k % 80)});
            // The note-on changed the running status, so the first controller event must carry its
            // status byte; those in the loop below leave it out.
            b.push_back(0), b.push_back(uint8_t(0xB0 | channel)), b.push_back(1), b.push_back(uint8_t(k & 0x7F));
            for (size_t c = 1; c < kPerNote; ++c) variable(b, 0), b.push_back(uint8_t(c % 8)), b.push_back(uint8_t((k + c) & 0x7F));
            variable(b, off - on), b.insert(b.end(), {uint8_t(0x80 | channel), pitch, 0});
            tick = off;
        }
        variable(b, 0), b.insert(b.end(), {0xFF, 0x2F, 0x00});
    }
    wavfixture::Bytes file = {'M', 'T', 'h', 'd'};
    bigEndian(file, 6, 4), bigEndian(file, 1, 2), bigEndian(file, kTracks, 2), bigEndian(file, kDivision, 2);
    size_t used = file.size();
    for (const wavfixture::Bytes& b : tracks) used += 8 + b.size();
    // A text event in the first track fills the file up to exactly 4 MiB.
    if (used + 4 > kTotal) throw std::runtime_error("dense MIDI file too large");
    wavfixture::Bytes text = {0, 0xFF, 0x01};
    // The length field's own size depends on the length, so this starts from a one-byte field and
    // shrinks until the sum fits. With 8067 bytes left, 8063 needs a two-byte field and overshoots
    // by one; 8062 fits.
    size_t length = kTotal - used - 4;
    while (true) {
        wavfixture::Bytes v;
        variable(v, uint32_t(length));
        if (3 + v.size() + length == kTotal - used) {
            text.insert(text.end(), v.begin(), v.end());
            break;
        }
        --length;
    }
    text.resize(text.size() + length, 'x');
    // At delta 0 the text shifts no later event. It must go in before the chunk lengths are
    // written below.
    tracks[0].insert(tracks[0].begin(), text.begin(), text.end());
    for (const wavfixture::Bytes& b : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        bigEndian(file, uint32_t(b.size()), 4);
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

}  // namespace

// Exits with 2 on wrong usage and 1 on an exception; files written before a failure stay in DIR.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_inputs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const wavfixture::Format format{1, 2, kRate, 24};
    try {
        wavfixture::writeFile(dir + "/steady.wav", wavfixture::wav(format, wavfixture::drumPattern(kRate, kFrames)));
        wavfixture::writeFile(dir + "/busy.wav", wavfixture::wav(format, busyLoop()));
        wavfixture::writeFile(dir + "/sparse.wav", wavfixture::wav(format, sparseLoop()));
        wavfixture::writeFile(dir + "/dense.mid", denseMidi());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
