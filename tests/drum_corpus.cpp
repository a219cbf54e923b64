/*
 * Produces drum loops paired with the times of their hits, from three sources: step patterns
 * played on a sampled kit, the same kind of patterns played on synthesized voices, and recordings
 * on disk with their stroke times in text files. The first two share one path: a pattern and a kit
 * become timed strokes, which are then mixed into stereo audio while the hit list is filled.
 * Strokes point into the kit, so the kit has to outlive the rendering. An unreadable kit sample
 * gives an empty list, while an unreadable recording is left out and the rest are kept. A loop can
 * also be written out as a 16-bit WAV file.
 */
#include "tests/drum_corpus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>

#include <dirent.h>

#include "ensemble/drums/drum_wav_reader.hpp"

namespace drumcorpus {

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A linear congruential generator on 32-bit wrapping arithmetic, so a given seed yields the same
// sequence on every platform. Reading the state as signed and scaling by 2^-31 gives -1 up to just
// below 1.
struct Random {
    uint32_t seed;
    double uniform() {  // -1 .. 1
        seed = seed * 1664525u + 1013904223u;
        return double(int32_t(seed)) * 0x1p-31;
    }
};

// A mono sample and where its attack begins.
struct Sample {
    std::vector<float> values;
    size_t attack = 0;  // first value reaching a tenth of the peak
};

// Reads n bytes, at most 4, as a little-endian number by starting from the last one: the bytes 44
// AC (hex) give 0xAC44, which is 44100.
uint32_t le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The kit's samples are 16-bit PCM at 44.1 kHz, mono or stereo (mixed down here).
bool readSample(const std::string& path, Sample& out) {
    // A file that cannot be opened leaves the buffer empty and fails the size check below, so it
    // needs no test of its own.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    uint32_t channels = 0, bits = 0;
    // Walks the RIFF chunks. The format chunk has to come before the data chunk, because data is
    // taken only once the channel count and 16-bit depth are known; otherwise the walk runs off
    // the end and the sample is refused.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le(&b[at + 4], 4);
        const size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size()) {
            channels = le(&b[body + 2], 2);
            bits = le(&b[body + 14], 2);
        } else if (std::memcmp(&b[at], "data", 4) == 0 && channels > 0 && bits == 16) {
            // The declared size is capped at the bytes really present, so a truncated file yields
            // its whole frames. A stereo frame takes 4 bytes: 1002 bytes give 250 frames.
            const size_t frames = std::min<size_t>(size, b.size() - body) / (2 * channels);
            out.values.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (uint32_t c = 0; c < channels; ++c)
                    sum += int16_t(le(&b[body + 2 * (f * channels + c)], 2)) / 32768.0;
                out.values[f] = float(sum / channels);
            }
            float peak = 0;
            for (float v : out.values) peak = std::max(peak, std::fabs(v));
            // In a silent sample the peak is 0 and nothing is below 0, so the attack stays at the
            // first value.
            out.attack = 0;
            while (out.attack < frames && std::fabs(out.values[out.attack]) < 0.1f * peak) ++out.attack;
            return frames > 0;
        }
        // RIFF chunks are padded to an even length: a chunk of 7 bytes is followed by one pad
        // byte.
        at = body + size + (size & 1);
    }
    return false;
}

// One drum of a pattern: the samples at five velocities (softest first) or one, its
// place in the stereo field, and its choke group (0: none; a hit stops the group's ringing).
struct Drum {
    std::vector<Sample> layers;
    double pan = 0.0;  // -1 left .. 1 right
    int choke = 0;
};

struct Pattern {
    const char* name;
    double tempo;
    int bars;
    int stepsPerBar;  // 16 for sixteenths, 12 for triplet eighths
    // drum name -> one row of steps for the whole loop ('.' rest, 'g' ghost, 's' soft,
    // 'x' normal, 'X' accent); a shorter row repeats.
    std::vector<std::pair<const char*, const char*>> rows;
};

// Zero means no stroke, and strokesOf skips it. Any character not listed counts as a rest, such as
// the 'o' in the funk hat row, where the open hat plays instead.
int velocityOf(char c) {
    switch (c) {
    case 'g': return 32;
    case 's': return 62;
    case 'x': return 92;
    case 'X': return 122;
    default: return 0;
    }
}

// The drum pointer refers to an entry of the kit's map, whose nodes do not move when others are
// added.
struct Stroke {
    double time;  // seconds, where the sample's attack lands
    const Drum* drum;
    int velocity;
};

// Plays the strokes into a stereo loop `seconds` long; ringing past the end is cut,
// as a loop exported from a sequencer is. The true hits are the strokes' attack times.
Loop render(const std::string& name, bool recorded, double tempo, int bars, std::vector<Stroke> strokes) {
    Loop loop;
    loop.name = name;
    loop.recorded = recorded;
    loop.tempo = tempo;
    loop.bars = bars;
    // Every bar has four beats: 2 bars at 100 BPM last 8 * 0.6 = 4.8 s, or 211680 frames.
    const double seconds = bars * 4 * 60.0 / tempo;
    const size_t frames = size_t(std::llround(seconds * kRate));
    loop.audio.sampleRate = kRate;
    loop.audio.samples.assign(2 * frames, 0.0f);
    std::vector<double> mix(2 * frames, 0.0);
    // Time order matters twice below: the choke search takes the first later stroke of the group
    // as the nearest, and the hit list compares each stroke with the last hit kept.
    std::sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) { return a.time < b.time; });
    std::map<int, size_t> chokeEnds;  // where the next stroke of a group cuts the one before
    for (size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& s = strokes[i];
        const Drum& d = *s.drum;
        // Spreads velocities 0 to 127 evenly over five layers: 62 * 5 / 128 picks layer 2 and 122
        // * 5 / 128 picks layer 4. A drum with one sample uses it for every velocity.
        const size_t layer = d.layers.size() == 1 ? 0 : std::min<size_t>(d.layers.size() - 1, size_t(s.velocity) * 5 / 128);
        const Sample& sample = d.layers[layer];
        const double gain = 0.55 + 0.45 * s.velocity / 127.0;
        // The sample starts early by the length of its lead-in, so its attack falls on the
        // stroke's time. For a stroke at 0 this can be negative, and the frames before the loop
        // are dropped in the mixing step.
        const long begin = long(std::llround(s.time * kRate)) - long(sample.attack);
        size_t end = sample.values.size();
        if (d.choke != 0)
            for (size_t j = i + 1; j < strokes.size(); ++j)
                if (strokes[j].drum->choke == d.choke) {
                    // The place within this sample where the next stroke of the group lands.
                    // Ringing goes on for 441 frames (10 ms) past it, to leave room for the fade.
                    const long cut = long(std::llround(strokes[j].time * kRate)) - begin;
                    if (cut > 0) end = std::min(end, size_t(cut) + size_t(0.01 * kRate));
                    break;
                }
        // Equal-power panning: the squares of both gains add up to gain squared at any position.
        // In the centre each side gets about 0.707 of the gain; at pan 0.4 the left gets 0.548 and
        // the right 0.837.
        const double left = gain * std::sqrt(0.5 * (1.0 - d.pan)), right = gain * std::sqrt(0.5 * (1.0 + d.pan));
        for (size_t k = 0; k < end; ++k) {
            const long f = begin + long(k);
            if (f < 0) continue;
            if (size_t(f) >= frames) break;
            double v = sample.values[k];
            if (d.choke != 0 && end < sample.values.size() && k + size_t(0.01 * kRate) > end)
                v *= double(end - k) / (0.01 * kRate);  // 10 ms choke fade
            mix[2 * size_t(f)] += v * left;
            mix[2 * size_t(f) + 1] += v * right;
        }
        // Strokes within 10 ms of the last kept hit count as that hit. With a jitter of 4 ms
        // either way, two drums on one step are at most 8 ms apart, so they give a single hit.
        if (s.time >= 0 && s.time < seconds && (loop.hits.empty() || s.time - loop.hits.back() > 0.010))
            loop.hits.push_back(s.time);
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    // The sum of many strokes can exceed full scale, so the whole loop is scaled to a peak of 0.9;
    // a silent mix stays at zero instead of dividing by zero.
    for (size_t i = 0; i < mix.size(); ++i) loop.audio.samples[i] = float(peak > 0 ? 0.9 * mix[i] / peak : 0.0);
    return loop;
}

// Strokes of a pattern, each moved by up to `jitter` seconds and its velocity by up to
// 8, as a player would; the first stroke of the loop stays at 0.
std::vector<Stroke> strokesOf(const Pattern& p, const std::map<std::string, Drum>& kit, double jitter, uint32_t seed) {
    Random random{seed};
    std::vector<Stroke> strokes;
    const int steps = p.bars * p.stepsPerBar;
    // At 100 BPM with 16 steps a bar, a step is 0.15 s; at 120 BPM with 12 steps it is about 0.167
    // s.
    const double stepSeconds = 4 * 60.0 / p.tempo / p.stepsPerBar;
    for (const auto& row : p.rows) {
        // Throws std::out_of_range when a row names a drum that is not in the kit, so every row
        // name needs a kit entry.
        const Drum& drum = kit.at(row.first);
        const size_t length = std::strlen(row.second);
        for (int i = 0; i < steps; ++i) {
            const int v = velocityOf(row.second[size_t(i) % length]);
            if (v == 0) continue;
            // Random numbers are drawn only for sounding steps, row after row, and the first step
            // draws none for its time. Adding or removing one stroke therefore changes the timing
            // and velocity of those after it, in later rows too.
            const double shift = i == 0 ? 0.0 : jitter * random.uniform();
            // An accent of 122 can reach 130 and is held at 127, which keeps the layer choice and
            // gain within their range.
            const int velocity = std::clamp(v + int(std::lround(8 * random.uniform())), 1, 127);
            strokes.push_back({i * stepSeconds + shift, &drum, velocity});
        }
    }
    return strokes;
}

const Pattern kRecordedPatterns[] = {
    {"rock", 100, 2, 16,
     {{"hat", "x.s.x.s.x.s.x.s."},
      {"snare", "....X.......X..."},
      {"kick", "x.......x.x.....x.......x.x..x.."},
      {"crash", "X..............................."}}},
    {"funk", 96, 2, 16,
     {{"hat", "Xs.sXs.sXs.sXs.o"},
      {"openhat", "...............x"},
      {"snare", "..g.X..g.g.gX..g"},
      {"kick", "x..x..x...x..x..x..x...x..x....."}}},
    {"shuffle", 120, 2, 12,
     {{"ride", "X.xX.xX.xX.x"},
      {"hat", "...x.....x.."},
      {"snare", "..g.X..gg.X."},
      {"kick", "x.....x.x..."}}},
    {"halftime", 75, 2, 16,
     {{"hat", "x.x.x.x.x.x.x.x.x.x.x.x.x.xxxxxx"},
      {"kick", "x.........x.....x......x..x....."},
      {"snare", "........X...............X......."},
      {"tom", "............................x.x."},
      {"floortom", ".............................x.x"},
      {"crash", "X..............................."}}},
    {"electro", 128, 4, 16,
     {{"kick", "X...x...x...x..."},
      {"clap", "....x.......x..."},
      {"openhat", "..x...x...x...x."},
      {"hat", "s.g.s.g.s.g.s.gs"},
      {"stick", "...........x...x"}}},
};

// A synthesized voice, as a drum machine or a producer's programmed loop sounds.
Sample synth(double seconds, double (*voice)(double t, Random& r)) {
    // Every voice starts from the same seed, so its noise does not depend on which voices were
    // made before. The attack stays 0: the first value lands on the stroke's time.
    Sample s;
    Random r{12345};
    s.values.resize(size_t(seconds * kRate));
    for (size_t i = 0; i < s.values.size(); ++i) s.values[i] = float(voice(double(i) / kRate, r));
    return s;
}

// The phase is the integral of a frequency falling from 120 Hz to 45 Hz, 45 + 75 * exp(-30 t).
// Changing one of those figures means changing it in each term where it appears.
double kickVoice(double t, Random&) {
    const double phase = 2 * kPi * (45.0 * t + (120.0 - 45.0) / 30.0 * (1 - std::exp(-30.0 * t)));
    return std::exp(-7.0 * t) * std::sin(phase);
}
double snareVoice(double t, Random& r) {
    return 0.6 * std::exp(-18.0 * t) * r.uniform() + 0.4 * std::exp(-25.0 * t) * std::sin(2 * kPi * 185.0 * t);
}
// The difference of neighbouring noise values weakens the low frequencies. The static holds the
// value before, so the voice has to be called in sample order, as synth does.
double hatVoice(double t, Random& r) {
    static double previous = 0;
    const double n = r.uniform(), v = n - previous;
    previous = n;
    return 0.5 * std::exp(-70.0 * t) * v;
}
// Made like the closed hat, but decaying ten times more slowly: down to 1/e in about 143 ms
// instead of 14 ms.
double openHatVoice(double t, Random& r) {
    static double previous = 0;
    const double n = r.uniform(), v = n - previous;
    previous = n;
    return 0.4 * std::exp(-7.0 * t) * v;
}
// For the first 20 ms the envelope restarts every 7.5 ms, at 0, 7.5 and 15 ms, giving three quick
// bursts; then one tail decays from full level.
double clapVoice(double t, Random& r) {
    const double burst = t < 0.02 ? std::exp(-std::fmod(t, 0.0075) * 300.0) : std::exp(-(t - 0.02) * 20.0);
    return 0.7 * burst * r.uniform();
}
// A pitch glide like the kick's, from 150 Hz down to 110 Hz.
double tomVoice(double t, Random&) {
    return std::exp(-6.0 * t) * std::sin(2 * kPi * (110.0 * t + 40.0 / 20.0 * (1 - std::exp(-20.0 * t))));
}

const Pattern kProgrammedPatterns[] = {
    {"house", 124, 2, 16,
     {{"kick", "x...x...x...x..."}, {"clap", "....x.......x..."}, {"openhat", "..x...x...x...x."},
      {"hat", "s.s.s.s.s.s.s.ss"}}},
    {"breakbeat", 92, 2, 16,
     {{"kick", "X.........x.....x.x.......x....."}, {"snare", "....X..g.g..X.......X..g.g..X..g"},
      {"hat", "x.x.x.x.x.x.x.x."}}},
    {"trap", 140, 2, 16,
     {{"kick", "X......x..x.....X.........x..x.."}, {"snare", "........X..............."},
      {"hat", "x.x.x.x.xxx.x.x.x.x.x.x.x.xxxxxx"}, {"tom", "..............x................x"}}},
};

}  // namespace

std::vector<Loop> recordedLoops(const std::string& kitDir) {
    std::map<std::string, Drum> kit;
    // Softest first, because render turns a velocity into an index into the layers. The names are
    // also part of the file names, as in Kick-Softest.wav.
    const char* const levels[] = {"Softest", "Soft", "Med", "Hard", "Hardest"};
    const struct {
        const char* drum;
        const char* file;  // with the velocity level appended, or alone
        bool layered;
        double pan;
        int choke;
    } drums[] = {
        {"kick", "Kick", true, 0.0, 0},         {"snare", "Snare", true, -0.1, 0},
        {"hat", "HatClosed", true, 0.4, 1},     {"openhat", "HatOpen", true, 0.4, 1},
        {"crash", "Crash", true, -0.5, 0},      {"ride", "Ride", true, 0.5, 0},
        {"tom", "Tom1", true, 0.2, 0},          {"floortom", "TomFloor", true, -0.4, 0},
        {"clap", "HandClap", false, 0.0, 0},    {"stick", "SideStick", true, -0.1, 0},
    };
    for (const auto& d : drums) {
        Drum drum;
        drum.pan = d.pan;
        drum.choke = d.choke;
        for (const char* level : levels) {
            Sample s;
            const std::string path = kitDir + "/" + d.file + (d.layered ? std::string("-") + level : "") + ".wav";
            if (!readSample(path, s)) {
                std::fprintf(stderr, "drum corpus: cannot read %s (Debian package hydrogen-data); no recorded loops\n",
                             path.c_str());
                // One missing sample gives up the whole kit, so the caller gets either a loop for
                // each pattern or none.
                return {};
            }
            drum.layers.push_back(std::move(s));
            if (!d.layered) break;
        }
        kit[d.drum] = std::move(drum);
    }
    std::vector<Loop> loops;
    // Each pattern gets the next seed, so their deviations differ; a pattern inserted in the
    // middle changes the loops after it.
    uint32_t seed = 1;
    for (const Pattern& p : kRecordedPatterns)
        loops.push_back(render(p.name, true, p.tempo, p.bars, strokesOf(p, kit, 0.004, seed++)));
    return loops;
}

std::vector<Loop> programmedLoops() {
    std::map<std::string, Drum> kit;
    kit["kick"].layers = {synth(0.6, kickVoice)};
    kit["snare"].layers = {synth(0.4, snareVoice)};
    kit["hat"].layers = {synth(0.12, hatVoice)};
    // Both hats share choke group 1, so a closed hat cuts off an open one that is still ringing.
    kit["hat"].choke = 1;
    kit["openhat"].layers = {synth(0.7, openHatVoice)};
    kit["openhat"].choke = 1;
    kit["clap"].layers = {synth(0.3, clapVoice)};
    kit["tom"].layers = {synth(0.8, tomVoice)};
    kit["hat"].pan = kit["openhat"].pan = 0.3;
    std::vector<Loop> loops;
    // With no jitter the strokes lie exactly on the step grid; the seed only varies the
    // velocities, which change just the gain because each drum has a single layer.
    for (const Pattern& p : kProgrammedPatterns)
        loops.push_back(render(p.name, false, p.tempo, p.bars, strokesOf(p, kit, 0.0, 7)));
    return loops;
}

std::string recordingsDir(const std::string& fallback) {
    const char* env = std::getenv("TREVOLA_DRUM_RECORDINGS");
    // The environment variable is tried before the fallback. A folder counts only if it holds a
    // recording, so a variable naming a missing or empty folder still leads to the fallback; an
    // empty result means neither had one.
    for (const std::string& dir : {std::string(env ? env : ""), fallback}) {
        if (dir.empty()) continue;
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        bool any = false;
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The suffix has 9 characters, and a name must be longer so that something is left as
            // its stem.
            any = any || (name.size() > 9 && name.compare(name.size() - 9, 9, "_Drum.wav") == 0);
        }
        closedir(d);
        if (any) return dir;
    }
    return "";
}

std::vector<Loop> realRecordings(const std::string& dir) {
    std::vector<std::string> stems;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 9 && name.compare(name.size() - 9, 9, "_Drum.wav") == 0)
                stems.push_back(name.substr(0, name.size() - 9));
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting keeps the order of the loops the same between
    // machines.
    std::sort(stems.begin(), stems.end());
    std::vector<Loop> out;
    for (const std::string& stem : stems) {
        std::ifstream in(dir + "/" + stem + ".txt");
        if (!in) continue;
        std::vector<double> strokes;
        std::string line;
        while (std::getline(in, line)) {
            char* end = nullptr;
            const double t = std::strtod(line.c_str(), &end);
            // Only a number at the start of a line is used, so blank lines and headings are
            // skipped. NaN is kept out because it would break the ordering that the sort needs.
            if (end != line.c_str() && std::isfinite(t)) strokes.push_back(t);
        }
        std::sort(strokes.begin(), strokes.end());
        Loop l;
        // "MusicDelta_Rock" is shown as "Rock".
        l.name = stem.compare(0, 11, "MusicDelta_") == 0 ? stem.substr(11) : stem;
        l.recorded = true;
        // Strokes within 30 ms of the onset before are that onset: measured from the
        // onset's first stroke, so a roll of strokes 20 ms apart still gives an onset
        // every other stroke rather than one for the whole roll.
        for (double t : strokes)
            if (l.hits.empty() || t - l.hits.back() >= 0.030) l.hits.push_back(t);
        // readDrumWav reports failure by throwing; catching it here costs only this recording, and
        // the loop goes on with the next.
        try {
            l.audio = ensemble::readDrumWav(dir + "/" + stem + "_Drum.wav");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "drum corpus: %s: %s\n", stem.c_str(), e.what());
            continue;
        }
        out.push_back(std::move(l));
    }
    return out;
}

void writeWav(const Loop& loop, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t frames = uint32_t(loop.audio.frames());
    const uint32_t bytes = frames * 4;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i))); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) out.put(char(v >> (8 * i))); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Clamping comes before scaling so that a value beyond full scale does not wrap to the
    // opposite sign. Negative values pass through uint32_t with their low 16 bits intact: -1 is
    // written as FF FF.
    for (float v : loop.audio.samples) u16(uint32_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0))));
}

}  // namespace drumcorpus
