// `ostinaro hits` on small generated WAV files.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ensemble/drum_wav_reader.hpp"
#include "ensemble/hit_detection.hpp"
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
std::string expectedOutput(const std::string& path, float sensitivity) {
    const ensemble::Audio audio = ensemble::readDrumWav(path);
    const std::vector<ensemble::Hit> hits = ensemble::detectHits(audio, sensitivity);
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
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1), "48000 24000 2\n0.10000000000000001 1 2\n");
    EXPECT_EQ(r.out, expectedOutput(path, 55.0f));

    const Outcome loose = runHits("--sensitivity 99.5 '" + path + "'");
    EXPECT_EQ(loose.status, 0);
    EXPECT_EQ(loose.out, expectedOutput(path, 99.5f));
    std::remove(path.c_str());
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
