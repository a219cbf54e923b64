#include "ensemble/drums/drum_file_hits.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "tests/wav_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;
using wavfixture::Format;

class DrumFileHits : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/drum_file_hits_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (const std::string& p : written) std::remove(p.c_str());
        rmdir(dir.c_str());
    }
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        wavfixture::writeFile(path, bytes);
        written.push_back(path);
        return path;
    }

    // Both one-pass forms give what reading the whole loop and then detecting gives:
    // the same audio, hits and rate and length, or the same refusal.
    void expectSameAsTwoPasses(const std::string& path, float sensitivity, const std::string& name) {
        Audio audio;
        std::vector<Hit> hits;
        const std::string refusal = refusalOf([&] {
            audio = readDrumWav(path);
            hits = detectHits(audio, sensitivity);
        });
        DrumImport import;
        EXPECT_EQ(refusalOf([&] { import = importDrumWav(path, sensitivity); }), refusal) << name;
        ensemble::DrumFileHits found;
        EXPECT_EQ(refusalOf([&] { found = detectDrumWavHits(path, sensitivity); }), refusal) << name;
        if (refusal != kAccepted) return;
        EXPECT_EQ(import.audio.sampleRate, audio.sampleRate) << name;
        EXPECT_EQ(import.audio.samples, audio.samples) << name;
        EXPECT_EQ(import.hits, hits) << name;
        EXPECT_EQ(found.sampleRate, audio.sampleRate) << name;
        EXPECT_EQ(found.frames, audio.frames()) << name;
        EXPECT_EQ(found.hits, hits) << name;
    }

    std::string dir;
    std::vector<std::string> written;
};

// Loops long enough to be read in several steps, whose analysis frames straddle the
// steps, in the formats the packed decoders take and in the plain ones; 24-bit stereo
// is decoded as it is analysed, also in runs of an odd number of frames (441 a frame
// at 88.2 kHz).
TEST_F(DrumFileHits, OnePassGivesTheSameAudioAndHits) {
    struct Case {
        Format format;
        double seconds;
    } cases[] = {
        {{1, 2, 96000, 24}, 3.0}, {{1, 2, 88200, 24}, 2.0}, {{1, 2, 44100, 24}, 2.5},
        {{1, 1, 44100, 24}, 2.5}, {{1, 2, 48000, 16}, 2.0},
        {{1, 1, 22050, 16}, 4.0}, {{3, 2, 44100, 32}, 2.0}, {{1, 2, 16000, 32}, 3.0},
    };
    for (const Case& c : cases) {
        const size_t frames = size_t(c.seconds * c.format.rate) + 7;  // no whole number of hops
        std::vector<double> pattern = wavfixture::drumPattern(c.format.rate, frames);
        if (c.format.channels == 1) {
            for (size_t i = 0; i < frames; ++i) pattern[i] = pattern[2 * i];
            pattern.resize(frames);
        }
        const std::string name = std::to_string(c.format.rate) + " Hz, " + std::to_string(c.format.bits) + " bits";
        const std::string path = file("loop.wav", wavfixture::wav(c.format, pattern));
        for (float sensitivity : {0.0f, 55.0f, 100.0f}) expectSameAsTwoPasses(path, sensitivity, name);
    }
}

Bytes firstBytes(Bytes b, size_t count) {
    b.resize(count);
    return b;
}

// The reader's refusals come before the detector's, wherever in the file they arise.
TEST_F(DrumFileHits, RefusalsComeInTheOrderOfTheTwoPasses) {
    const Format float32{3, 2, 48000, 32};
    std::vector<double> late = wavfixture::drumPattern(48000, 96000);
    late[2 * 90000 + 1] = std::numeric_limits<double>::quiet_NaN();  // far past the first step
    std::vector<double> loud(2 * 48000, 0.0);
    loud[2 * 40000] = 8.5;  // and silence all around it
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"a value that is not a number late in the file", wavfixture::wav(float32, late),
         "El WAV contiene valores invalidos o nivel extremo."},
        {"a value too loud in silence", wavfixture::wav(float32, loud),
         "El WAV contiene valores invalidos o nivel extremo."},
        {"silence", wavfixture::wav({1, 2, 48000, 24}, std::vector<double>(2 * 48000, 0.0)),
         "No se detectan golpes en el WAV. Usa drums sin melodias."},
        {"a quarter second less half a frame", wavfixture::wav({1, 2, 22050, 16}, std::vector<double>(2 * 5512, 0.0)),
         "Usa un loop de drums entre 0.25 y 60 segundos."},
        {"a data chunk cut short", firstBytes(wavfixture::wav({1, 2, 48000, 16}, Bytes(48000 * 4, 0)), 1000),
         "WAV incompleto o danado."},
    };
    for (const Case& c : cases) {
        const std::string path = file("refused.wav", c.file);
        EXPECT_EQ(refusalOf([&] { importDrumWav(path, 55.0f); }), c.message) << c.name;
        EXPECT_EQ(refusalOf([&] { detectDrumWavHits(path, 55.0f); }), c.message) << c.name;
        expectSameAsTwoPasses(path, 55.0f, c.name);
    }
    EXPECT_EQ(refusalOf([&] { detectDrumWavHits(dir + "/missing.wav", 55.0f); }),
              "No se pudo abrir el WAV. Localiza el archivo de nuevo.");
}

}  // namespace
}  // namespace ensemble
