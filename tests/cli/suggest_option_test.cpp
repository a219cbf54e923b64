// `ostinaro hits --suggest`: the usual output to the byte, then one line with the
// suggested detector and sensitivity, as the engine works them out for the same loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_suggestion.hpp"
#include "ensemble/parameter_table.hpp"
#include "ostinaro_runner.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;
namespace fs = std::filesystem;

// Fixture with a folder of its own for each test process. The process id in the name keeps tests
// running side by side from deleting each other's files.
class SuggestOption : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        dir = ::testing::TempDir() + "suggest_option_test_" + std::to_string(getpid());
        // A killed run may have left a folder under the same process id; removing a folder that
        // does not exist is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const wavfixture::Format format{1, 2, 48000, 16, false};
        wavfixture::writeFile(path("drums.wav"), wavfixture::wav(format, wavfixture::drumPattern(48000, 2 * 48000)));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    Outcome run(const std::string& args) const { return runOstinaro(args, path("run")); }
};

TEST_F(SuggestOption, AddsOneLineAfterTheUsualOutput) {
    // The expected line is built from the engine's own answer for the same file, so no suggested
    // value is fixed in the test.
    const ensemble::HitSuggestion s = suggestHitSetting(ensemble::readDrumWav(path("drums.wav")));
    ASSERT_GE(s.detector, 0);
    char line[256];
    std::snprintf(line, sizeof line,
                  "suggested: --detector %s --sensitivity %g (%.3f of the intervals between its hits keep the "
                  "loop's pulse)\n",
                  ensemble::parameterValueName(ensemble::kDetector, float(s.detector)), double(s.sensitivity), s.figure);
    const std::string wav = "'" + path("drums.wav") + "'";
    // For each option set the run without --suggest is the reference, so a change to the normal
    // listing does not break this test, while text added anywhere but at the end does.
    for (const std::string options : {"", " --table", " --detector espectral --sensitivity 80", " --table --tempo 120"}) {
        SCOPED_TRACE(options);
        const Outcome plain = run("hits " + wav + options);
        const Outcome suggested = run("hits " + wav + options + " --suggest");
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(suggested.status, 0) << suggested.err;
        EXPECT_EQ(suggested.out, plain.out + line);
        EXPECT_EQ(suggested.err, plain.err);
    }
    // The line names the detector as --detector takes it back.
    const std::string detector = ensemble::parameterValueName(ensemble::kDetector, float(s.detector));
    // The %g matches the one in the suggested line, so the tool is handed the text a user would
    // copy from it. Only acceptance is checked here, through the exit status.
    char taken[64];
    std::snprintf(taken, sizeof taken, " --detector %s --sensitivity %g", detector.c_str(), double(s.sensitivity));
    const Outcome applied = run("hits " + wav + taken);
    EXPECT_EQ(applied.status, 0) << applied.err;
}

}  // namespace
