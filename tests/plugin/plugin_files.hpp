// Melody and drum files made on the spot for plug-in tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../wav_fixture.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/records.hpp"

namespace trevola::testing {

// A folder of its own for each test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "trevola_XXXXXX";
        path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~ScratchDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline ensemble::Phrase melody(std::vector<ensemble::Note> notes, double tempo = 100.0) {
    ensemble::Phrase p;
    p.notes = std::move(notes);
    p.tempo = tempo;
    return p;
}

// Four quarter notes C D E F at the given tempo, ids 0..3 as a reader numbers them.
inline ensemble::Phrase fourNotes(double tempo = 100.0) {
    return melody({{0.0, 1.0, 60, 100, 0, 0, 0},
                   {1.0, 1.0, 62, 90, 0, 1, 0},
                   {2.1, 0.9, 64, 80, 0, 2, 0},
                   {3.0, 1.0, 65, 70, 0, 3, 0}},
                  tempo);
}

inline std::string writeMelody(const std::string& path, const ensemble::Phrase& phrase) {
    wavfixture::writeFile(path, ensemble::buildMidi(phrase, 0));
    return path;
}

// A stereo float WAV of `seconds` with a sharp click at each time given.
inline std::string writeClicks(const std::string& path, double seconds, const std::vector<double>& clicks,
                               uint32_t rate = 48000) {
    wavfixture::Format f;
    f.tag = 3;
    f.bits = 32;
    f.rate = rate;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<double> values(2 * frames, 0.0);
    for (double t : clicks) {
        const size_t at = static_cast<size_t>(t * rate);
        for (size_t i = 0; i < 64 && at + i < frames; ++i) {
            const double v = (i % 2 ? -0.9 : 0.9) * (1.0 - i / 64.0);
            values[2 * (at + i)] = v;
            values[2 * (at + i) + 1] = v;
        }
    }
    wavfixture::writeFile(path, wavfixture::wav(f, values));
    return path;
}

// A one-bar loop at 120 BPM: a click on every beat.
inline std::string writeBeatLoop(const std::string& path) { return writeClicks(path, 2.0, {0.0, 0.5, 1.0, 1.5}); }

}  // namespace trevola::testing
