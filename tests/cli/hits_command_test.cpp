// `ostinaro hits` on small generated WAV files.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/hits_picture.hpp"
#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/spectral_hits.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;

// Each test runs in its own process, maybe beside the others: the process id keeps files apart.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "hits_command_test_" + std::to_string(getpid()) + "_" + name;
}

Outcome runHits(const std::string& args) { return runOstinaro("hits " + args, tempPath("run")); }

// Half a second at 48 kHz: a loud click at 100 ms, a softer one at 300 ms.
ensemble::Bytes twoClicks() {
    std::vector<double> values(2 * 24000, 0.0);
    values[2 * 4810] = values[2 * 4810 + 1] = 0.8;
    values[2 * 14410] = values[2 * 14410 + 1] = 0.3;
    return wavfixture::wav({1, 2, 48000, 16}, values);
}

// What the command must print, made with the engine itself.
std::string expectedOutput(const std::string& path, float sensitivity,
                           ensemble::Detector detector = ensemble::Detector::bands) {
    const ensemble::Audio audio = ensemble::readDrumWav(path);
    const std::vector<ensemble::Hit> hits = ensemble::detectHitsWith(audio, detector, sensitivity);
    char line[128];
    std::snprintf(line, sizeof line, "%u %zu %zu\n", audio.sampleRate, audio.frames(), hits.size());
    std::string text = line;
    for (const ensemble::Hit& h : hits) {
        std::snprintf(line, sizeof line, "%.17g %.9g %d\n", h.time, double(h.strength), int(h.band));
        text += line;
    }
    return text;
}

TEST(HitsCommand, PrintsTheRateFramesAndOneLinePerHit) {
    const std::string path = tempPath("clicks.wav");
    wavfixture::writeFile(path, twoClicks());
    const Outcome r = runHits("'" + path + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, 16), "The loop lasts 0");  // the tempos go to standard error only
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1), "48000 24000 2\n0.10000000000000001 1 2\n");
    EXPECT_EQ(r.out, expectedOutput(path, 55.0f));

    const Outcome loose = runHits("--sensitivity 99.5 '" + path + "'");
    EXPECT_EQ(loose.status, 0);
    EXPECT_EQ(loose.out, expectedOutput(path, 99.5f));
    std::remove(path.c_str());
}

// A sensitivity is taken as the plug-in's DETECCION takes it, and the user is told.
TEST(HitsCommand, SensitivityIsClampedAsThePluginDoesAndSaidSo) {
    const std::string path = tempPath("clamped.wav");
    wavfixture::writeFile(path, twoClicks());
    struct Case {
        const char* given;
        float used;
        const char* said;  // the first line of standard error
    } cases[] = {
        {"150", 100.0f, "ostinaro: --sensitivity 150 taken as 100 (0 to 100 %)\n"},
        {"-3", 0.0f, "ostinaro: --sensitivity -3 taken as 0 (0 to 100 %)\n"},
        {"inf", 55.0f, "ostinaro: --sensitivity inf is not a finite number; ignored, as the plug-in ignores it\n"},
        {"99.5", 99.5f, "The loop lasts 0.500 s. Set the tempo to the one that matches it:\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = runHits("--sensitivity " + std::string(c.given) + " '" + path + "'");
        EXPECT_EQ(r.status, 0) << c.given;
        EXPECT_EQ(r.out, expectedOutput(path, c.used)) << c.given;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.said) << c.given;
    }
    std::remove(path.c_str());
}

// The grid is built at the user's tempo: a loop of 3.95 s is 2 bars at 121.52 BPM, not 100.
TEST(HitsCommand, StandardErrorListsTheTemposOfWholeBars) {
    const std::string path = tempPath("loop.wav");
    wavfixture::writeFile(path, wavfixture::wav({1, 2, 48000, 16}, wavfixture::drumPattern(48000, 189600)));
    const Outcome r = runHits("'" + path + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 13), "48000 189600 ");
    EXPECT_EQ(r.err,
              "The loop lasts 3.950 s. Set the tempo to the one that matches it:\n"
              "  1 bar  of 4 beats at 60.76 BPM\n"
              "  2 bars of 4 beats at 121.52 BPM\n"
              "  4 bars of 4 beats at 243.04 BPM (outside the plug-in's 30..240)\n"
              "  8 bars of 4 beats at 486.08 BPM (outside the plug-in's 30..240)\n");
    std::remove(path.c_str());
}

TEST(HitsCommand, TableHasLabelledColumnsInSecondsAndBeats) {
    const std::string path = tempPath("table.wav");
    wavfixture::writeFile(path, twoClicks());
    const std::vector<ensemble::Hit> hits = ensemble::detectHits(ensemble::readDrumWav(path), 55.0f);
    ASSERT_EQ(hits.size(), 2u);
    char second[80];
    std::snprintf(second, sizeof second, "    0.300     0.600 %9.2f  %s\n", double(hits[1].strength),
                  hits[1].band == 0 ? "low" : hits[1].band == 1 ? "mid" : "high");

    Outcome r = runHits("'" + path + "' --table --tempo 120");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("2 hits in 0.500 s at 48000 Hz; beats at 120 BPM\n"
                                 "  seconds     beats  strength  band\n"
                                 "    0.100     0.200      1.00  high\n") + second);
    // Without --tempo the beats are those of the plug-in's default tempo; a tempo out of the
    // plug-in's range is taken as the plug-in would take it.
    r = runHits("--table '" + path + "'");
    EXPECT_NE(r.out.find("beats at 100 BPM\n"), std::string::npos);
    EXPECT_NE(r.out.find("    0.100     0.167      1.00  high\n"), std::string::npos);
    r = runHits("--table --tempo 480 '" + path + "'");
    EXPECT_NE(r.out.find("    0.100     0.400      1.00  high\n"), std::string::npos);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "ostinaro: --tempo 480 taken as 240 (30 to 240 BPM)\n");

    EXPECT_EQ(runHits("'" + path + "' --tempo 120").status, 2);
    EXPECT_EQ(runHits("'" + path + "' --table --tempo").status, 2);
    std::remove(path.c_str());
}

// The detector by name in any case or by number, taken as `--param detector` takes it.
TEST(HitsCommand, DetectorChoosesTheSpectralOne) {
    const std::string path = tempPath("detector.wav");
    // Two strokes of a snare whose tone rings with a slow wobble: BANDAS takes every
    // swell of the ringing for a weak hit, ESPECTRAL finds the two strokes.
    std::vector<double> values(2 * 96000, 0.0);
    uint32_t noise = 1;
    for (double start : {0.0, 1.0})
        for (size_t f = size_t(start * 48000); f < 96000; ++f) {
            const double u = double(f) / 48000 - start;
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.5 * std::exp(-30 * u) * double(int32_t(noise)) * 0x1p-31 +
                             0.5 * std::exp(-1.2 * u) * std::sin(2 * M_PI * 190 * u) * (1 + 0.3 * std::sin(2 * M_PI * 5 * u));
            values[2 * f] += v;
            values[2 * f + 1] += v;
        }
    for (double& v : values) v = std::fmax(-1.0, std::fmin(0.999, v));
    wavfixture::writeFile(path, wavfixture::wav({1, 2, 48000, 16}, values));
    const std::string spectral = expectedOutput(path, 55.0f, ensemble::Detector::spectral);
    const std::string bands = expectedOutput(path, 55.0f);
    const std::string recording = expectedOutput(path, 55.0f, ensemble::Detector::recording);
    EXPECT_EQ(spectral.substr(0, 14), "48000 96000 2\n");
    EXPECT_EQ(recording.substr(0, 14), "48000 96000 2\n");
    ASSERT_NE(spectral, bands);
    ASSERT_NE(recording, spectral);
    struct Case {
        const char* given;
        const std::string* out;
        const char* said;  // the start of standard error
    } cases[] = {
        {"espectral", &spectral, "The loop lasts"},
        {"ESPECTRAL", &spectral, "The loop lasts"},
        {"1", &spectral, "The loop lasts"},
        {"Bandas", &bands, "The loop lasts"},
        {"0", &bands, "The loop lasts"},
        {"grabacion", &recording, "The loop lasts"},
        {"2", &recording, "The loop lasts"},
        {"1.6", &recording, "ostinaro: --detector 1.6 taken as 2 (whole numbers, 0 to 2)\n"},
        {"7", &recording, "ostinaro: --detector 7 taken as 2 (whole numbers, 0 to 2)\n"},
        {"inf", &bands, "ostinaro: --detector inf is not a finite number"},
    };
    for (const Case& c : cases) {
        const Outcome r = runHits("--detector " + std::string(c.given) + " '" + path + "'");
        EXPECT_EQ(r.status, 0) << c.given;
        EXPECT_EQ(r.out, *c.out) << c.given;
        EXPECT_EQ(r.err.substr(0, std::string(c.said).size()), c.said) << c.given;
    }
    EXPECT_EQ(runHits("'" + path + "' --detector").status, 2);
    EXPECT_EQ(runHits("'" + path + "' --detector loud").status, 2);
    std::remove(path.c_str());
}

// `--param` sets in hits what it sets in propose and render: the hits follow the
// detector and DETECCION so set, exactly as the options would set them, and a parameter
// the hits do not depend on changes nothing.
TEST(HitsCommand, ParamSetsTheDetectorAndSensitivityAsTheOptionsDo) {
    const std::string path = tempPath("param.wav");
    wavfixture::writeFile(path, wavfixture::wav({1, 2, 44100, 16}, wavfixture::drumPattern(44100, 2 * 44100)));
    const std::string quoted = "'" + path + "'";
    struct Case {
        const char* params;
        const char* options;  // the same request without --param
        const char* said;     // the start of standard error
    } cases[] = {
        {"--param detector=1", "--detector 1", "The loop lasts"},
        {"--param detector=2 --param sensitivity=80", "--detector grabacion --sensitivity 80", "The loop lasts"},
        {"--param sensitivity=30 --param strength=80", "--sensitivity 30", "The loop lasts"},
        {"--param detector=5", "--detector 2", "ostinaro: --param detector=5 taken as 2 (whole numbers, 0 to 2)\n"},
        {"--param tempo=90 --table", "--tempo 90 --table", "The loop lasts"},
    };
    for (const Case& c : cases) {
        const Outcome byParam = runHits(std::string(c.params) + " " + quoted);
        const Outcome byOption = runHits(std::string(c.options) + " " + quoted);
        EXPECT_EQ(byParam.status, 0) << c.params << "\n" << byParam.err;
        EXPECT_EQ(byParam.out, byOption.out) << c.params;
        EXPECT_EQ(byParam.err.substr(0, std::string(c.said).size()), c.said) << c.params;
    }
    EXPECT_EQ(runHits("--param detector=2 " + quoted).out, expectedOutput(path, 55.0f, ensemble::Detector::recording));
    for (const char* wrong : {"--param", "--param detector", "--param loudness=3", "--param detector=loud"})
        EXPECT_EQ(runHits(std::string(wrong) + " " + quoted).status, 2) << wrong;
    std::remove(path.c_str());
}

TEST(HitsCommand, PngDrawsTheLoopAndSaysHowToReadIt) {
    const std::string path = tempPath("picture.wav"), png = tempPath("picture.png");
    wavfixture::writeFile(path, twoClicks());
    const Outcome r = runHits("'" + path + "' --png '" + png + "' --tempo 120");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedOutput(path, 55.0f));
    EXPECT_NE(r.err.find("Wrote " + png + ": 2 hits (BANDAS)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("beats at 120 BPM\n"), std::string::npos) << r.err;
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(u32(16), 1200u);  // IHDR: width, height
    EXPECT_EQ(u32(20), 400u);

    // Without --tempo the grid takes the tempo of whole bars nearest 120 BPM (0.5 s: 1 bar
    // at 480 is out of range, so none fits) and says so.
    const Outcome hinted = runHits("'" + path + "' --png '" + png + "'");
    EXPECT_EQ(hinted.status, 0);
    EXPECT_NE(hinted.err.find("no beat grid (give --tempo)"), std::string::npos) << hinted.err;
    const Outcome unwritable = runHits("'" + path + "' --png '" + tempPath("no/such/dir.png") + "'");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("PNG"), std::string::npos) << unwritable.err;
    EXPECT_EQ(runHits("'" + path + "' --png").status, 2);
    std::remove(path.c_str());
    std::remove(png.c_str());
}

// What the picture shows: a hit's line as long as its strength and coloured by its band,
// its square in its band's row, and the bar lines of the grid.
TEST(HitsPicture, StrengthAsLengthBandAsColourAndRow) {
    ensemble::Audio audio;
    audio.sampleRate = 1000;
    audio.samples.assign(2 * 2000, 0.0f);  // 2 s of silence: nothing drawn but the hits
    const std::vector<ensemble::Hit> hits = {{0.5, 1.0f, 0}, {1.5, 0.25f, 2}};
    const trevola::Picture p = ostinaro::hitsPicture(audio, hits, 120.0);
    ASSERT_EQ(p.width, 1200u);
    const auto rgb = [&](uint32_t x, uint32_t y) {
        const uint8_t* q = p.at(x, y);
        return std::vector<int>{q[0], q[1], q[2]};
    };
    const std::vector<int> red = {232, 88, 72}, blue = {110, 170, 240};
    const uint32_t strongX = 20 + uint32_t(0.25 * 1159), weakX = 20 + uint32_t(0.75 * 1159);
    EXPECT_EQ(rgb(strongX, 250), red);   // the strongest reaches the waveform's foot
    EXPECT_EQ(rgb(weakX, 60), blue);     // a quarter of the way down...
    EXPECT_NE(rgb(weakX, 250), blue);    // ...and no further
    EXPECT_EQ(rgb(strongX, 280 + 2 * 36 + 18), red);  // the low row is the lowest
    EXPECT_EQ(rgb(weakX, 280 + 18), blue);            // the high row the highest
    EXPECT_NE(rgb(weakX, 280 + 2 * 36 + 18), blue);
    // 120 BPM over 2 s: bars at 0 and 2 s; beat lines every 0.5 s, under the hits.
    const uint32_t beatX = 20 + uint32_t(1.0 / 2.0 * 1159);
    EXPECT_NE(rgb(beatX, 100), rgb(beatX + 5, 100));
}

TEST(HitsCommand, RefusalGoesToStandardErrorWithStatusOne) {
    struct Case {
        const char* name;
        ensemble::Bytes file;
        const char* message;
    } cases[] = {
        {"43 bytes", ensemble::Bytes(43, 0), "WAV vacio o mayor de 64 MB.\n"},
        {"silence", wavfixture::wav({1, 2, 48000, 16}, std::vector<double>(2 * 24000, 0.0)),
         "No se detectan golpes en el WAV. Usa drums sin melodias.\n"},
    };
    for (const Case& c : cases) {
        const std::string path = tempPath("refused.wav");
        wavfixture::writeFile(path, c.file);
        const Outcome r = runHits("'" + path + "'");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        std::remove(path.c_str());
    }
    const Outcome missing = runHits("'" + tempPath("missing.wav") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "No se pudo abrir el WAV. Localiza el archivo de nuevo.\n");

    EXPECT_EQ(runHits("").status, 2);
    EXPECT_EQ(runHits("a.wav --sensitivity").status, 2);
    EXPECT_EQ(runHits("a.wav --sensitivity loud").status, 2);
    EXPECT_EQ(runHits("a.wav --level 3").status, 2);
}

}  // namespace
