// host_probe: looks at what a real host recorded from the plug-in and at the project
// it saved. Each check prints what it measured, one line per finding, and exits 1 when
// the recording is not what the plug-in should have played.
//
//   host_probe keys LEFT.wav RIGHT.wav --hz F1,F2,... [--outpeak DB1,DB2,...]
//       one segment of sound per expected frequency, each at that pitch; the output
//       meter readings the host showed while each key sounded match the recording
//   host_probe melody LEFT.wav RIGHT.wav --notes NOTES.txt --tempo BPM
//       the playback of a notes text: one segment per note, at its pitch, starting
//       where the note starts at that tempo, and nothing after the last one
//   host_probe capture NOTES.txt --pitches P,... --on S,... --off S,... --tempo BPM
//       the melody that the plug-in made of a played phrase
//   host_probe pass NOTES.txt --tempo BPM --between LO,HI
//       one pass of that melody's playback ended when the host saw `play` switch off
//   host_probe same A_LEFT.wav A_RIGHT.wav B_LEFT.wav B_RIGHT.wav --notes NOTES.txt
//                   --tempo BPM
//       two playbacks of that melody, note by note, are the same audio
//   host_probe state PROJECT_FILE KEY
//       the value of one of the plug-in's states as a saved project keeps it (VST3 or LV2)
//   host_probe put-state PROJECT_FILE KEY VALUE
//       the saved project (VST3 or LV2) as it would be had that state held VALUE (for
//       example the path of a drum file that has since been moved)
//   host_probe join LEFT.wav RIGHT.wav OUT.wav
//       one stereo file to listen to
//   host_probe follows HITS.txt --notes NOTES.txt --tempo BPM --phrase BEATS --start S
//                      --within S
//       the notes found in a recording of the song (as `ostinaro hits` lists them)
//       fall on the note starts of a phrase that repeats from bar 1 at that tempo,
//       each within the given time; the recording begins S seconds into the song
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Wav {
    uint32_t rate = 0;
    std::vector<float> samples;  // one channel
};

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A mono or stereo RIFF/WAVE file, PCM 16/24/32 or float 32; of stereo, the first channel.
Wav readWav(const std::string& path) {
    const std::string bytes = readFile(path);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is not a RIFF/WAVE file");
    uint32_t tag = 0, channels = 0, bits = 0;
    Wav wav;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = le32(b + pos + 4);
        const size_t body = pos + 8;
        const size_t avail = std::min<size_t>(size, bytes.size() - body);
        if (std::memcmp(b + pos, "fmt ", 4) == 0 && avail >= 16) {
            tag = le16(b + body);
            channels = le16(b + body + 2);
            wav.rate = le32(b + body + 4);
            bits = le16(b + body + 14);
            if (tag == 0xFFFE && avail >= 26) tag = le16(b + body + 24);
        } else if (std::memcmp(b + pos, "data", 4) == 0) {
            if (channels == 0) throw std::runtime_error(path + ": data before fmt");
            const size_t width = bits / 8, frame = width * channels;
            if (!(tag == 3 && bits == 32) && !(tag == 1 && (bits == 16 || bits == 24 || bits == 32)))
                throw std::runtime_error(path + ": unsupported sample format");
            for (size_t f = 0; f + frame <= avail; f += frame) {
                const unsigned char* s = b + body + f;
                float v = 0;
                if (tag == 3) {
                    uint32_t u = le32(s);
                    std::memcpy(&v, &u, 4);
                } else if (bits == 16) {
                    v = float(int16_t(le16(s))) / 32768.0f;
                } else if (bits == 24) {
                    v = float(int32_t((le16(s) | uint32_t(s[2]) << 16) << 8) >> 8) / 8388608.0f;
                } else {
                    v = float(double(int32_t(le32(s))) / 2147483648.0);
                }
                wav.samples.push_back(v);
            }
            return wav;
        }
        pos = body + size + (size & 1);
    }
    throw std::runtime_error(path + " has no data chunk");
}

void put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8 & 0xFF));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

void writeStereoFloat(const std::string& path, uint32_t rate, const std::vector<float>& l,
                      const std::vector<float>& r) {
    const size_t frames = std::min(l.size(), r.size());
    std::string out = "RIFF";
    put32(out, uint32_t(36 + frames * 8));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3);
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 8);
    put16(out, 8);
    put16(out, 32);
    out += "data";
    put32(out, uint32_t(frames * 8));
    for (size_t i = 0; i < frames; ++i) {
        for (float v : {l[i], r[i]}) {
            uint32_t u;
            std::memcpy(&u, &v, 4);
            put32(out, u);
        }
    }
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f) throw std::runtime_error("cannot write " + path);
}

double toDb(double v) { return 20.0 * std::log10(std::max(v, 1e-10)); }
double hzOfPitch(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }
double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

struct Segment {
    size_t begin = 0, end = 0;  // end is one past the last sample above the threshold
    double peak = 0;
    double hz = 0;
};

// The sounding stretches of a recording: samples above 30 dB under its peak, apart
// from each other by at least 60 ms of quiet.
std::vector<Segment> segmentsOf(const Wav& w) {
    double peak = 0;
    for (float v : w.samples) peak = std::max(peak, double(std::fabs(v)));
    std::vector<Segment> out;
    if (peak <= 1e-6) return out;
    const double threshold = peak * std::pow(10.0, -30.0 / 20.0);
    const size_t gap = size_t(0.060 * w.rate);
    for (size_t i = 0; i < w.samples.size(); ++i) {
        const double a = std::fabs(w.samples[i]);
        if (a < threshold) continue;
        if (out.empty() || i - out.back().end > gap) out.push_back({i, i + 1, 0, 0});
        out.back().end = i + 1;
        out.back().peak = std::max(out.back().peak, a);
    }
    return out;
}

// The frequency from the upward zero crossings between two samples (interpolated
// between the samples around each crossing); 0 when fewer than 8 crossings.
double frequencyBetween(const Wav& w, size_t from, size_t to) {
    std::vector<double> crossings;
    to = std::min(to, w.samples.size());
    for (size_t i = from + 1; i < to; ++i) {
        const double a = w.samples[i - 1], b = w.samples[i];
        if (a < 0 && b >= 0) crossings.push_back(double(i - 1) + a / (a - b));
    }
    if (crossings.size() < 8) return 0;
    return double(w.rate) * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

// Pitch over the held part of a segment, away from its onset and its release tail.
void measure(const Wav& w, Segment& s) {
    const size_t skip = w.rate / 100;  // 10 ms
    const size_t from = s.begin + skip;
    const size_t to = std::min(s.end > skip ? s.end - skip : s.end, s.begin + w.rate / 4);
    s.hz = to > from ? frequencyBetween(w, from, to) : 0;
}

std::vector<double> numberList(const std::string& text) {
    std::vector<double> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(std::stod(item));
    return out;
}

std::string option(int argc, char** argv, const char* name, int from) {
    for (int i = from; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return "";
}

struct Report {
    int failures = 0;
    void ok(const std::string& what) { std::printf("ok   %s\n", what.c_str()); }
    void fail(const std::string& what) {
        std::printf("FAIL %s\n", what.c_str());
        ++failures;
    }
    void check(bool good, const std::string& what) { good ? ok(what) : fail(what); }
};

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// The left and right recordings, which must hold the same signal: the guide voices
// are mono and the plug-in writes them to both outputs.
Wav stereoPair(const std::string& left, const std::string& right, Report& report) {
    Wav l = readWav(left), r = readWav(right);
    double diff = 0, peak = 0;
    for (size_t i = 0; i < std::min(l.samples.size(), r.samples.size()); ++i) {
        diff = std::max(diff, double(std::fabs(l.samples[i] - r.samples[i])));
        peak = std::max(peak, double(std::fabs(l.samples[i])));
    }
    report.check(l.rate == 48000 && r.rate == 48000 && l.samples.size() == r.samples.size(),
                 fmt("recording: %zu frames at %u Hz (%.3f s), both channels alike in length",
                     l.samples.size(), l.rate, l.rate ? double(l.samples.size()) / l.rate : 0.0));
    report.check(peak > 0, fmt("recording: peak %.2f dBFS", toDb(peak)));
    report.check(diff <= 1e-6, fmt("recording: left and right differ by at most %.3g", diff));
    return l;
}

void describe(const Wav& w, const std::vector<Segment>& segs) {
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& s = segs[i];
        std::printf("     segment %zu: %.4f s .. %.4f s (%.4f s), peak %.2f dBFS, %.2f Hz\n", i,
                    double(s.begin) / w.rate, double(s.end) / w.rate,
                    double(s.end - s.begin) / w.rate, toDb(s.peak), s.hz);
    }
}

int keys(int argc, char** argv) {
    Report report;
    const Wav w = stereoPair(argv[2], argv[3], report);
    const std::vector<double> hz = numberList(option(argc, argv, "--hz", 4));
    const std::string meter = option(argc, argv, "--outpeak", 4);
    const std::vector<double> outpeak = meter.empty() ? std::vector<double>{} : numberList(meter);
    std::vector<Segment> segs = segmentsOf(w);
    for (Segment& s : segs) measure(w, s);
    describe(w, segs);
    report.check(segs.size() == hz.size(),
                 fmt("keys: %zu notes heard, %zu played", segs.size(), hz.size()));
    for (size_t i = 0; i < std::min(segs.size(), hz.size()); ++i) {
        report.check(segs[i].hz > 0 && std::fabs(cents(segs[i].hz, hz[i])) < 5.0,
                     fmt("key %zu sounds at %.2f Hz, expected %.2f Hz (%+.2f cents)", i,
                         segs[i].hz, hz[i], segs[i].hz > 0 ? cents(segs[i].hz, hz[i]) : 0.0));
        if (i < outpeak.size()) {
            const double recorded = toDb(segs[i].peak);
            report.check(outpeak[i] > -60 && std::fabs(outpeak[i] - recorded) < 3.0,
                         fmt("key %zu: the host showed outpeak %.2f dB while it sounded; "
                             "the recording peaks at %.2f dBFS",
                             i, outpeak[i], recorded));
        }
    }
    return report.failures ? 1 : 0;
}

struct Note {
    double start = 0, length = 0;
    int pitch = 0;
};

std::vector<Note> readNotes(const std::string& path, double& tempo) {
    std::istringstream in(readFile(path));
    in.imbue(std::locale::classic());
    int num = 0, den = 0;
    size_t count = 0;
    if (!(in >> tempo >> num >> den >> count)) throw std::runtime_error(path + ": no notes header");
    std::vector<Note> notes;
    for (size_t i = 0; i < count; ++i) {
        Note n;
        int velocity, channel;
        unsigned id, marked;
        if (!(in >> n.start >> n.length >> n.pitch >> velocity >> channel >> id >> marked))
            throw std::runtime_error(path + ": bad note line");
        notes.push_back(n);
    }
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}

int melody(int argc, char** argv) {
    Report report;
    const Wav w = stereoPair(argv[2], argv[3], report);
    double phraseTempo = 0;
    const std::vector<Note> notes = readNotes(option(argc, argv, "--notes", 4), phraseTempo);
    const double tempo = std::stod(option(argc, argv, "--tempo", 4));
    const double secondsPerBeat = 60.0 / tempo;
    std::vector<Segment> segs = segmentsOf(w);
    for (Segment& s : segs) measure(w, s);
    describe(w, segs);
    report.check(segs.size() == notes.size(),
                 fmt("melody: %zu notes heard, the project's melody has %zu (nothing plays "
                     "after its last note)",
                     segs.size(), notes.size()));
    if (segs.empty() || notes.empty()) return 1;
    const double onset0 = double(segs[0].begin) / w.rate;
    for (size_t i = 0; i < std::min(segs.size(), notes.size()); ++i) {
        const Note& n = notes[i];
        const double expectedHz = hzOfPitch(n.pitch);
        report.check(segs[i].hz > 0 && std::fabs(cents(segs[i].hz, expectedHz)) < 5.0,
                     fmt("note %zu (pitch %d) sounds at %.2f Hz, expected %.2f Hz", i, n.pitch,
                         segs[i].hz, expectedHz));
        const double at = double(segs[i].begin) / w.rate - onset0;
        const double expectedAt = (n.start - notes[0].start) * secondsPerBeat;
        report.check(std::fabs(at - expectedAt) < 0.005,
                     fmt("note %zu starts %.4f s after the first, expected %.4f s at %g BPM", i,
                         at, expectedAt, tempo));
        const double held = double(segs[i].end - segs[i].begin) / w.rate;
        const double expectedHeld = n.length * secondsPerBeat;
        report.check(held >= expectedHeld - 0.005 && held <= expectedHeld + 0.35,
                     fmt("note %zu sounds %.4f s, held %.4f s plus its release", i, held,
                         expectedHeld));
    }
    const double span = double(segs.back().begin - segs.front().begin) / w.rate;
    std::printf("     melody: first note at %.4f s of the recording, last note %.4f s later\n",
                onset0, span);
    return report.failures ? 1 : 0;
}

// The melody that the plug-in made of a recording, against what was played: the same
// keys in the same order, starting and held as long as they were when the script sent
// them (within a few audio blocks: a key counts from the block that carries it), at the
// tempo the host shows.
int capture(int argc, char** argv) {
    Report report;
    double phraseTempo = 0;
    const std::vector<Note> notes = readNotes(argv[2], phraseTempo);
    const std::vector<double> pitches = numberList(option(argc, argv, "--pitches", 3));
    const std::vector<double> on = numberList(option(argc, argv, "--on", 3));
    const std::vector<double> off = numberList(option(argc, argv, "--off", 3));
    const double tempo = std::stod(option(argc, argv, "--tempo", 3));
    const double secondsPerBeat = 60.0 / phraseTempo;
    for (const Note& n : notes)
        std::printf("     captured note: pitch %d at beat %.4f (%.4f s), %.4f beats (%.4f s)\n",
                    n.pitch, n.start, n.start * secondsPerBeat, n.length,
                    n.length * secondsPerBeat);
    report.check(notes.size() == pitches.size() && on.size() == pitches.size() &&
                     off.size() == pitches.size(),
                 fmt("capture: %zu notes in the melody, %zu keys played", notes.size(),
                     pitches.size()));
    if (on.size() != pitches.size() || off.size() != pitches.size()) return 1;
    const double tolerance = 0.05;
    for (size_t i = 0; i < std::min(notes.size(), pitches.size()); ++i) {
        report.check(notes[i].pitch == int(pitches[i]),
                     fmt("capture: note %zu has pitch %d, played %g", i, notes[i].pitch,
                         pitches[i]));
        if (i > 0) {
            const double gap = (notes[i].start - notes[i - 1].start) * secondsPerBeat;
            report.check(std::fabs(gap - (on[i] - on[i - 1])) < tolerance,
                         fmt("capture: note %zu starts %.4f s after the one before, played "
                             "%.4f s after",
                             i, gap, on[i] - on[i - 1]));
        }
        const double length = notes[i].length * secondsPerBeat;
        report.check(std::fabs(length - (off[i] - on[i])) < tolerance,
                     fmt("capture: note %zu lasts %.4f s, held %.4f s", i, length,
                         off[i] - on[i]));
    }
    report.check(std::fabs(phraseTempo - tempo) < 1e-3,
                 fmt("capture: the melody's tempo %g BPM is the tempo parameter the host shows "
                     "(%g BPM)",
                     phraseTempo, tempo));
    return report.failures ? 1 : 0;
}

// One non-looping pass of a melody's playback lasts its length in whole bars plus 0.15
// beats at the tempo; the host saw `play` switch off between two of its readings.
int pass(int argc, char** argv) {
    Report report;
    double phraseTempo = 0;
    const std::vector<Note> notes = readNotes(argv[2], phraseTempo);
    const double tempo = std::stod(option(argc, argv, "--tempo", 3));
    const std::vector<double> seen = numberList(option(argc, argv, "--between", 3));
    if (seen.size() != 2) {
        report.fail("pass: the host never showed `play` switch off");
        return 1;
    }
    double maxEnd = 0;
    for (const Note& n : notes) maxEnd = std::max(maxEnd, n.start + n.length);
    const double phraseBeats = std::max(4.0, 4.0 * std::ceil(maxEnd / 4.0));
    const double expected = (phraseBeats + 0.15) * 60.0 / tempo;
    // The switch takes effect up to two blocks after the first reading; the plug-in
    // reports it off in the block that ends the pass, before the second reading.
    report.check(seen[0] - 0.06 <= expected && expected <= seen[1] + 0.01,
                 fmt("pass: %g beats + 0.15 at %g BPM last %.4f s; the host showed `play` "
                     "switch off between %.4f s and %.4f s after switching it on",
                     phraseBeats, tempo, expected, seen[0], seen[1]));
    return report.failures ? 1 : 0;
}

// Two playbacks of the same melody, each cut into its notes (a note runs until the
// next starts) and compared note by note. A note may start one or two samples apart
// in the two: its start is kept with 12 significant digits in the project's notes
// text, and playback starts a note at the first sample whose beat reaches it.
int same(int argc, char** argv) {
    Report report;
    const Wav a = stereoPair(argv[2], argv[3], report);
    const Wav b = stereoPair(argv[4], argv[5], report);
    double phraseTempo = 0;
    const std::vector<Note> notes = readNotes(option(argc, argv, "--notes", 6), phraseTempo);
    const double tempo = std::stod(option(argc, argv, "--tempo", 6));
    if (notes.empty()) {
        report.fail("same: the melody has no notes");
        return 1;
    }
    // The first note: where it first rises above 30 dB under the peak (a voice starts
    // at full envelope, so within its first few samples), as segmentsOf sees it; a
    // tail of earlier keys that may open the recording stays under that.
    auto firstSound = [](const Wav& w, double& peak) {
        peak = 0;
        for (float v : w.samples) peak = std::max(peak, double(std::fabs(v)));
        const double threshold = peak * std::pow(10.0, -30.0 / 20.0);
        size_t i = 0;
        while (i < w.samples.size() && std::fabs(w.samples[i]) < threshold) ++i;
        return i;
    };
    double peakA = 0, peakB = 0;
    const size_t oa = firstSound(a, peakA), ob = firstSound(b, peakB);
    report.check(oa < a.samples.size() && ob < b.samples.size(),
                 fmt("same: both playbacks sound (peaks %.2f and %.2f dBFS)", toDb(peakA),
                     toDb(peakB)));
    if (oa >= a.samples.size() || ob >= b.samples.size()) return 1;
    const double samplesPerBeat = 60.0 / tempo * a.rate;
    const long span = long(std::min(a.samples.size() - oa, b.samples.size() - ob));
    double worstDiff = 0;
    size_t worstNote = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const long from = std::lround((notes[i].start - notes[0].start) * samplesPerBeat);
        const long to = i + 1 < notes.size()
                            ? std::lround((notes[i + 1].start - notes[0].start) * samplesPerBeat)
                            : span;
        double best = 1e9;
        int bestShift = 0;
        for (int shift = -2; shift <= 2; ++shift) {
            double diff = 0;
            // A few samples off both ends, where either playback may already have the
            // next note while the other has not.
            for (long k = from + 3; k < std::min(to - 3, span - 3); ++k)
                diff = std::max(diff, double(std::fabs(a.samples[size_t(long(oa) + k)] -
                                                       b.samples[size_t(long(ob) + k + shift)])));
            if (diff < best) {
                best = diff;
                bestShift = shift;
            }
        }
        std::printf("     note %zu: %+d samples apart, differs by at most %.3g\n", i, bestShift,
                    best);
        if (best > worstDiff) {
            worstDiff = best;
            worstNote = i;
        }
    }
    if (worstDiff == 0)
        report.ok(fmt("same: aligned at their first note, the playbacks are identical sample "
                      "for sample (%.4f s)",
                      double(span) / a.rate));
    else
        report.check(worstDiff <= 1e-2 * peakA,
                     fmt("same: note by note the playbacks differ by at most %.3g, %.1f dB under "
                         "the peak (at note %zu)",
                         worstDiff, toDb(peakA) - toDb(worstDiff), worstNote));
    return report.failures ? 1 : 0;
}

std::string base64Decode(const std::string& text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char(acc >> bits & 0xFF));
        }
    }
    return out;
}

// A VST3 host keeps the plug-in's states in the chunk of its processor, written by the
// framework as zero-terminated key and value strings between two markers.
// Where the value of `key` lies in the framework's chunk: false when it holds none.
bool chunkValue(const std::string& chunk, const std::string& key, size_t& at, size_t& end) {
    const std::string begin = std::string("__dpf_state_begin__") + '\0';
    size_t pos = chunk.find(begin);
    if (pos == std::string::npos) return false;
    pos += begin.size();
    while (pos < chunk.size()) {
        const size_t k = chunk.find('\0', pos);
        if (k == std::string::npos) break;
        const std::string name = chunk.substr(pos, k - pos);
        if (name == "__dpf_state_end__") break;
        const size_t v = chunk.find('\0', k + 1);
        if (v == std::string::npos) break;
        if (name == key) {
            at = k + 1;
            end = v;
            return true;
        }
        pos = v + 1;
    }
    return false;
}

int vst3State(const std::string& project, size_t proc, const std::string& key) {
    const size_t open = project.find("<chunk>", proc);
    const size_t close = open == std::string::npos ? open : project.find("</chunk>", open);
    if (close == std::string::npos) {
        std::fprintf(stderr, "no chunk of the plug-in in the project\n");
        return 1;
    }
    const std::string chunk = base64Decode(project.substr(open + 7, close - open - 7));
    size_t at = 0, end = 0;
    if (!chunkValue(chunk, key, at, end)) {
        std::fprintf(stderr, "the plug-in's chunk has no state \"%s\"\n", key.c_str());
        return 1;
    }
    std::fwrite(chunk.data() + at, 1, end - at, stdout);
    return 0;
}

std::string base64Encode(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = acc << 8 | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(digits[acc >> bits & 0x3F]);
        }
    }
    if (bits > 0) out.push_back(digits[acc << (6 - bits) & 0x3F]);
    while (out.size() % 4 != 0) out.push_back('=');
    return out;
}

int64_t readInt64(const std::string& b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return int64_t(v);
}
void writeInt64(std::string& b, size_t at, int64_t value) {
    for (int i = 0; i < 8; ++i) b[at + size_t(i)] = char(uint64_t(value) >> (8 * i) & 0xFF);
}

// A VST3 host (Ardour) wraps the framework's chunk as a VST3 preset: a header whose
// last field is where the chunk list starts, the chunks, and the list of their offsets
// and sizes (little-endian). A value of another length moves what follows it.
int lv2PutState(const std::string& projectPath, const std::string& project, size_t proc,
                const std::string& key, const std::string& value);

int putState(int, char** argv) {
    std::string project = readFile(argv[2]);
    const size_t proc = project.find("name=\"Trevola Ostinaro\"");
    if (proc != std::string::npos &&
        project.substr(proc, project.find('>', proc) - proc).find("type=\"lv2\"") != std::string::npos)
        return lv2PutState(argv[2], project, proc, argv[3], argv[4]);
    const size_t open = proc == std::string::npos ? proc : project.find("<chunk>", proc);
    const size_t close = open == std::string::npos ? open : project.find("</chunk>", open);
    if (close == std::string::npos) throw std::runtime_error("no chunk of the plug-in in the project");
    std::string b = base64Decode(project.substr(open + 7, close - open - 7));
    size_t valueAt = 0, valueEnd = 0;
    if (!chunkValue(b, argv[3], valueAt, valueEnd))
        throw std::runtime_error(std::string("the plug-in's chunk has no state ") + argv[3]);
    if (b.compare(0, 4, "VST3") != 0 || b.size() < 48) throw std::runtime_error("the chunk is no VST3 preset");
    const int64_t at = int64_t(valueAt);
    const int64_t delta = int64_t(std::strlen(argv[4])) - int64_t(valueEnd - valueAt);
    b.replace(valueAt, valueEnd - valueAt, argv[4]);
    int64_t list = readInt64(b, 40);
    if (list > at) writeInt64(b, 40, list += delta);
    if (list < 0 || size_t(list) + 8 > b.size() || b.compare(size_t(list), 4, "List") != 0)
        throw std::runtime_error("the VST3 preset has no chunk list");
    const uint32_t count = uint8_t(b[size_t(list) + 4]) | uint32_t(uint8_t(b[size_t(list) + 5])) << 8;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(list) + 8 + 20 * i;
        if (entry + 20 > b.size()) throw std::runtime_error("the VST3 preset's chunk list is cut short");
        const int64_t offset = readInt64(b, entry + 4), size = readInt64(b, entry + 12);
        if (offset <= at && at < offset + size) writeInt64(b, entry + 12, size + delta);
        else if (offset > at) writeInt64(b, entry + 4, offset + delta);
    }
    project.replace(open + 7, close - open - 7, base64Encode(b));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << project;
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    return 0;
}

// One Turtle string literal, short ("...") or long (\"""...\"""), with its escapes;
// `end`, when given, gets where the literal ends (after its closing quotes).
bool turtleString(const std::string& text, size_t at, std::string& out, size_t* end = nullptr) {
    const bool isLong = text.compare(at, 3, "\"\"\"") == 0;
    if (!isLong && (at >= text.size() || text[at] != '"')) return false;
    size_t pos = at + (isLong ? 3 : 1);
    out.clear();
    while (pos < text.size()) {
        const char c = text[pos];
        if (isLong ? text.compare(pos, 3, "\"\"\"") == 0 : c == '"') {
            if (end) *end = pos + (isLong ? 3 : 1);
            return true;
        }
        if (c != '\\') {
            out.push_back(c);
            ++pos;
            continue;
        }
        if (pos + 1 >= text.size()) return false;
        const char e = text[pos + 1];
        pos += 2;
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u':
        case 'U': {
            const size_t digits = e == 'u' ? 4 : 8;
            const unsigned long code = std::stoul(text.substr(pos, digits), nullptr, 16);
            pos += digits;
            if (code < 0x80) {
                out.push_back(char(code));
            } else if (code < 0x800) {
                out.push_back(char(0xC0 | code >> 6));
                out.push_back(char(0x80 | (code & 0x3F)));
            } else {
                out.push_back(char(0xE0 | code >> 12));
                out.push_back(char(0x80 | (code >> 6 & 0x3F)));
                out.push_back(char(0x80 | (code & 0x3F)));
            }
            break;
        }
        default: out.push_back(e);
        }
    }
    return false;
}

// An LV2 host (Ardour) keeps the plug-in's states in a state.ttl of its own, in the
// directory the processor names under the session's plugins folder, keyed by the
// plug-in's address for the states the host may read and by the framework's prefix
// for the others. Empty when the processor names none.
std::string lv2StateFile(const std::string& projectPath, const std::string& project, size_t proc) {
    const size_t tagStart = project.rfind('<', proc);
    const size_t idAt = project.find(" id=\"", tagStart);
    const size_t dirAt = project.find("state-dir=\"", proc);
    if (idAt == std::string::npos || dirAt == std::string::npos) return std::string();
    const std::string id = project.substr(idAt + 5, project.find('"', idAt + 5) - idAt - 5);
    const std::string dir = project.substr(dirAt + 11, project.find('"', dirAt + 11) - dirAt - 11);
    const size_t slash = projectPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : projectPath.substr(0, slash);
    return folder + "/plugins/" + id + "/" + dir + "/state.ttl";
}

// Where the literal of one state starts in a state.ttl, and its value; npos when the
// file holds no such state.
size_t lv2Literal(const std::string& ttl, const std::string& key, std::string& value, size_t& end) {
    for (const std::string& name : {"<https://trevola.example/plugins/ostinaro#" + key + ">",
                                    "<urn:distrho:" + key + ">"}) {
        size_t at = ttl.find(name);
        if (at == std::string::npos) continue;
        at = ttl.find_first_not_of(" \t\n", at + name.size());
        if (at == std::string::npos || !turtleString(ttl, at, value, &end))
            throw std::runtime_error("the state \"" + key + "\" is not a text");
        return at;
    }
    return std::string::npos;
}

int lv2State(const std::string& projectPath, const std::string& project, size_t proc,
             const std::string& key) {
    const std::string file = lv2StateFile(projectPath, project, proc);
    if (file.empty()) {
        std::fprintf(stderr, "the plug-in's processor names no state directory\n");
        return 1;
    }
    const std::string ttl = readFile(file);
    std::string value;
    size_t end = 0;
    if (lv2Literal(ttl, key, value, end) == std::string::npos) {
        std::fprintf(stderr, "%s has no state \"%s\"\n", file.c_str(), key.c_str());
        return 1;
    }
    std::fwrite(value.data(), 1, value.size(), stdout);
    return 0;
}

// The same state.ttl with one state's value replaced, written as a short literal.
int lv2PutState(const std::string& projectPath, const std::string& project, size_t proc,
                const std::string& key, const std::string& value) {
    const std::string file = lv2StateFile(projectPath, project, proc);
    if (file.empty()) throw std::runtime_error("the plug-in's processor names no state directory");
    std::string ttl = readFile(file);
    std::string old;
    size_t end = 0;
    const size_t at = lv2Literal(ttl, key, old, end);
    if (at == std::string::npos) throw std::runtime_error(file + " has no state \"" + key + "\"");
    std::string literal = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') literal += '\\';
        if (c == '\n') {
            literal += "\\n";
            continue;
        }
        literal += c;
    }
    literal += '"';
    ttl.replace(at, end - at, literal);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ttl;
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return 0;
}

int state(int, char** argv) {
    const std::string project = readFile(argv[2]);
    const size_t proc = project.find("name=\"Trevola Ostinaro\"");
    if (proc == std::string::npos) {
        std::fprintf(stderr, "no processor of the plug-in in %s\n", argv[2]);
        return 1;
    }
    const size_t end = project.find('>', proc);
    if (project.substr(proc, end - proc).find("type=\"lv2\"") != std::string::npos)
        return lv2State(argv[2], project, proc, argv[3]);
    return vst3State(project, proc, argv[3]);
}

int join(int, char** argv) {
    const Wav l = readWav(argv[2]), r = readWav(argv[3]);
    writeStereoFloat(argv[4], l.rate, l.samples, r.samples);
    return 0;
}

}  // namespace

// The onsets found in a recording (the list `ostinaro hits` prints: a header of rate,
// frames and count, then a time, a strength and a band per line) against the note starts
// of a phrase the song repeats from its start. A chord's notes start together: one
// onset. Near the recording's end an onset may be cut off: note starts there are not
// asked for.
int follows(int argc, char** argv) {
    Report report;
    std::ifstream in(argv[2]);
    double rate = 0, frames = 0;
    size_t count = 0;
    if (!(in >> rate >> frames >> count) || rate <= 0) throw std::runtime_error(std::string(argv[2]) + ": no hits header");
    std::vector<double> onsets;
    for (size_t i = 0; i < count; ++i) {
        double time = 0, strength = 0;
        int band = 0;
        if (!(in >> time >> strength >> band)) throw std::runtime_error(std::string(argv[2]) + ": bad hit line");
        onsets.push_back(time);
    }
    double phraseTempo = 0;
    const std::vector<Note> notes = readNotes(option(argc, argv, "--notes", 3), phraseTempo);
    const double tempo = std::stod(option(argc, argv, "--tempo", 3));
    const double phrase = std::stod(option(argc, argv, "--phrase", 3));
    const double start = std::stod(option(argc, argv, "--start", 3));
    const double within = std::stod(option(argc, argv, "--within", 3));
    const double length = frames / rate;
    if (notes.empty() || phrase <= 0 || tempo <= 0) throw std::runtime_error("no phrase to follow");

    std::vector<double> expected;  // in the recording's time
    for (int pass = 0;; ++pass) {
        const double passStart = pass * phrase * 60.0 / tempo - start;
        if (passStart > length) break;
        for (const Note& n : notes) {
            const double t = passStart + n.start * 60.0 / tempo;
            if (t < 0.0 || t > length - 0.25) continue;
            if (expected.empty() || t - expected.back() > 0.030) expected.push_back(t);
        }
    }
    const auto nearest = [](const std::vector<double>& list, double t) {
        double best = INFINITY;
        for (double x : list) best = std::fabs(x - t) < std::fabs(best) ? x - t : best;
        return best;
    };
    size_t found = 0, placed = 0;
    double worst = 0;
    for (double t : expected) {
        const double d = nearest(onsets, t);
        if (std::fabs(d) <= within) {
            ++found;
            worst = std::max(worst, std::fabs(d));
        }
    }
    std::vector<double> astray;
    for (double t : onsets) {
        if (std::fabs(nearest(expected, t)) <= within) ++placed;
        else astray.push_back(t);
    }
    std::string astrayText;
    for (size_t i = 0; i < astray.size() && i < 8; ++i) astrayText += fmt(" %.3f", astray[i]);
    std::printf("     follows: %zu note starts expected in %.2f s at %g BPM, %zu onsets found; the worst "
                "of those on a note start %.1f ms off\n",
                expected.size(), length, tempo, onsets.size(), worst * 1000.0);
    report.check(expected.size() >= 8 && found * 10 >= expected.size() * 9,
                 fmt("%zu of the %zu note starts at %g BPM have a note heard within %.1f ms", found,
                     expected.size(), tempo, within * 1000.0));
    report.check(!onsets.empty() && placed * 10 >= onsets.size() * 9,
                 fmt("%zu of the %zu notes heard start on one of the phrase's notes at %g BPM%s%s", placed,
                     onsets.size(), tempo, astray.empty() ? "" : "; the others at (s)", astrayText.c_str()));
    return report.failures ? 1 : 0;
}

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "keys" && argc >= 6) return keys(argc, argv);
        if (cmd == "melody" && argc >= 8) return melody(argc, argv);
        if (cmd == "capture" && argc >= 11) return capture(argc, argv);
        if (cmd == "pass" && argc >= 7) return pass(argc, argv);
        if (cmd == "same" && argc >= 10) return same(argc, argv);
        if (cmd == "state" && argc == 4) return state(argc, argv);
        if (cmd == "put-state" && argc == 5) return putState(argc, argv);
        if (cmd == "join" && argc == 5) return join(argc, argv);
        if (cmd == "follows" && argc >= 13) return follows(argc, argv);
    } catch (const std::exception& e) {
        std::printf("FAIL %s: %s\n", cmd.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: host_probe keys L.wav R.wav --hz F,... [--outpeak DB,...]\n"
                 "       host_probe melody L.wav R.wav --notes NOTES.txt --tempo BPM\n"
                 "       host_probe capture NOTES.txt --pitches P,... --on S,... --off S,... "
                 "--tempo BPM\n"
                 "       host_probe pass NOTES.txt --tempo BPM --between LO,HI\n"
                 "       host_probe same A_L.wav A_R.wav B_L.wav B_R.wav --notes NOTES.txt "
                 "--tempo BPM\n"
                 "       host_probe state PROJECT KEY\n"
                 "       host_probe put-state PROJECT KEY VALUE\n"
                 "       host_probe join L.wav R.wav OUT.wav\n"
                 "       host_probe follows HITS.txt --notes NOTES.txt --tempo BPM --phrase BEATS "
                 "--start S --within S\n");
    return 2;
}
