// The example the demo plays: a loosely played melody that the proposals audibly tighten.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ostinaro_runner.hpp"

namespace {

using namespace ostinaro::testing;
namespace fs = std::filesystem;

const std::string kExamples = std::string(TREVOLA_SOURCE_DIR) + "/examples";

std::string scratch(const std::string& name) {
    return ::testing::TempDir() + "example_test_" + std::to_string(getpid()) + "_" + name;
}

// The note starts (beats) of every slot of a notes text or of `propose` output.
std::vector<std::vector<double>> startsBySlot(const std::string& text) {
    std::vector<std::vector<double>> slots(1);
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.rfind("SLOT ", 0) == 0) {
            if (!slots.back().empty()) slots.emplace_back();
            header = true;
        } else if (header) {
            header = false;
        } else if (line.rfind("NOTICE", 0) != 0) {
            slots.back().push_back(std::stod(line));
        }
    }
    return slots;
}

// Average distance in ms at 100 BPM from each start to the nearest hit of an 8-beat loop.
double averageDistanceMs(const std::vector<double>& starts, const std::vector<double>& hitBeats) {
    double sum = 0.0;
    for (const double s : starts) {
        const double p = std::fmod(s, 8.0);
        double best = 8.0;
        for (const double h : hitBeats) best = std::min({best, std::fabs(p - h), 8.0 - std::fabs(p - h)});
        sum += best;
    }
    return sum / double(starts.size()) * 600.0;
}

TEST(Example, FilesAreWhatTheScriptMakes) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string dir = scratch("made");
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(kExamples + "/make_examples.py", dir + "/make_examples.py");
    ASSERT_EQ(std::system(("python3 '" + dir + "/make_examples.py'").c_str()), 0);
    for (const char* name : {"melody.mid", "song.mid", "drums.wav"})
        EXPECT_TRUE(slurp(dir + "/" + name) == slurp(kExamples + "/" + name)) << name << " differs from what the script makes";
    fs::remove_all(dir);
}

// Every note starts 20 to 80 ms off the eighth-note grid (one tick of the file is 1.25 ms);
// the defaults keep most of that feel, the strong setting pulls the starts onto the drums.
TEST(Example, LooseMelodyThatAStrongSettingPullsOntoTheDrums) {
    const Outcome notes = runOstinaro("notes '" + kExamples + "/melody.mid'", scratch("notes"));
    ASSERT_EQ(notes.status, 0) << notes.err;
    ASSERT_EQ(notes.out.substr(0, 8), "100 4 4 ");
    const std::vector<double> played = startsBySlot(notes.out)[0];
    ASSERT_GE(played.size(), 16u);
    for (const double s : played) {
        const double offMs = std::fabs(s - std::round(s * 2) / 2) * 600.0;
        EXPECT_GE(offMs, 20.0 - 1.25) << s;
        EXPECT_LE(offMs, 80.0 + 1.25) << s;
    }

    const Outcome hits = runOstinaro("hits '" + kExamples + "/drums.wav'", scratch("hits"));
    ASSERT_EQ(hits.status, 0) << hits.err;
    std::vector<double> hitBeats;
    std::istringstream in(hits.out.substr(hits.out.find('\n') + 1));
    for (double t, strength, band; in >> t >> strength >> band;) hitBeats.push_back(t * 100.0 / 60.0);
    ASSERT_GE(hitBeats.size(), 16u);  // every eighth of the two bars at least

    const std::string common = "propose --melody '" + kExamples + "/melody.mid' --drums '" + kExamples +
                               "/drums.wav' --param tempo=100";
    const Outcome defaults = runOstinaro(common, scratch("defaults"));
    const Outcome strong = runOstinaro(common + " --param strength=100 --param preserve=20", scratch("strong"));
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    ASSERT_EQ(strong.status, 0) << strong.err;
    const auto d = startsBySlot(defaults.out), s = startsBySlot(strong.out);
    ASSERT_EQ(d.size(), 4u);
    ASSERT_EQ(s.size(), 4u);
    const double before = averageDistanceMs(d[0], hitBeats);
    EXPECT_GT(before, 40.0);
    for (int k = 1; k <= 3; ++k) {
        const double gentle = averageDistanceMs(d[k], hitBeats), tight = averageDistanceMs(s[k], hitBeats);
        SCOPED_TRACE("proposal " + std::to_string(k));
        EXPECT_LT(gentle, before);
        EXPECT_GT(gentle, 0.6 * before);  // the defaults keep the feel
        EXPECT_LT(tight, gentle - 10.0);  // a difference one can hear
    }
    EXPECT_LT(averageDistanceMs(s[3], hitBeats), 0.3 * before);
}

}  // namespace
