// `--hit-edits FILE` of `hits`, `propose` and `render`: the hits corrected by hand, against
// the engine called directly on the same inputs; no edits, the same bytes as without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ostinaro_runner.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;
namespace fs = std::filesystem;

// The header's last number counts the note lines below it, so it changes with them. The starts
// (0.1, 1.1, 2.2, 3.05) lie a little off the whole beats, which leaves the proposals something to
// move.
const char* const kNotes =
    "120 4 4 4\n"
    "0.1 1 60 90 0 0 0\n"
    "1.1 0.5 64 80 0 1 0\n"
    "2.2 1 67 70 0 2 0\n"
    "3.05 1 72 100 0 3 0\n";

// Builds one set of inputs twice: as files for the command, and as engine objects for the expected
// text. A test passes only when both routes print the same characters.
class HitEditsOption : public ::testing::Test {
protected:
    // Holds the process id, so tests running in parallel processes do not share files. SetUp
    // empties it first, since an id can come round again.
    std::string dir;

    void SetUp() override {
        dir = ::testing::TempDir() + "hit_edits_option_test_" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a command reads it.
        std::ofstream(path("notes.txt"), std::ios::binary) << kNotes;
        const wavfixture::Format format{1, 2, 48000, 16, false};
        wavfixture::writeFile(path("drums.wav"), wavfixture::wav(format, wavfixture::drumPattern(48000, 2 * 48000)));
        audio = std::make_shared<ensemble::Audio>(ensemble::readDrumWav(path("drums.wav")));
        // 55 has to be the sensitivity the command uses when none is given, because the plain runs
        // are compared with these hits.
        detected = ensemble::detectHits(*audio, 55.0f);
        // With four hits, those at indexes 1 and 3 are taken away. Fewer than two would make the
        // midpoint below read past the end. A failure here ends SetUp, and the test body is then
        // skipped.
        ASSERT_GE(detected.size(), 4u);
        // Every other detected hit taken away, and one added between the first two.
        for (size_t i = 1; i < detected.size(); i += 2) edits.push_back({false, detected[i].time});
        edits.push_back({true, (detected[0].time + detected[1].time) / 2.0});
        write("edits.txt", ensemble::textFromHitEdits(edits));
        write("none.txt", "");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    Outcome run(const std::string& args) const { return runOstinaro(args, path("run")); }

    // Mirrors the output of `hits`: a line with rate, frames and count (here 48000 and 96000
    // first), then one line per hit. 17 digits tell any two doubles apart and 9 any two floats, so
    // equal text means equal values.
    std::string hitsPrinted(const std::vector<ensemble::Hit>& hits) const {
        char line[128];
        std::snprintf(line, sizeof line, "%u %zu %zu\n", audio->sampleRate, audio->frames(), hits.size());
        std::string text = line;
        for (const ensemble::Hit& h : hits) {
            std::snprintf(line, sizeof line, "%.17g %.9g %d\n", h.time, double(h.strength), int(h.band));
            text += line;
        }
        return text;
    }

    // Mirrors the output of `propose` for the given edits; an empty list gives the text expected
    // without the option.
    std::string proposalsPrinted(const ensemble::HitEdits& with) const {
        ensemble::Settings s = ensemble::defaultSettings();
        // Tempo and strength must equal the --param values the tests pass, or the two texts differ
        // for a reason unrelated to the edits.
        s.values[ensemble::kTempo] = 120.0f;
        s.values[ensemble::kStrength] = 100.0f;
        ensemble::DrumLoop drums;
        drums.audio = audio;
        // The hits go in as detected; withHitEdits applies the corrections, so correcting them
        // here as well would apply the edits twice.
        drums.hits = detected;
        drums.name = "drums.wav";
        const ensemble::ProposalSet set =
            ensemble::buildProposalSet(ensemble::phraseFromText(kNotes), s, ensemble::withHitEdits(drums, with));
        std::string text;
        for (int k = 0; k < ensemble::kSlotCount; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "SLOT %d %.12g %.12g\n", k, set.phraseBeats[k], set.loopBeats);
            text += line + ensemble::textFromPhrase(set.phrases[k]);
        }
        return text;
    }

    // Shared, as proposalsPrinted hands the same audio to each DrumLoop it fills.
    std::shared_ptr<ensemble::Audio> audio;
    std::vector<ensemble::Hit> detected;
    ensemble::HitEdits edits;
};

TEST_F(HitEditsOption, HitsListsTheCorrectedHits) {
    const std::string drums = " '" + path("drums.wav") + "'";
    const Outcome plain = run("hits" + drums);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, hitsPrinted(detected));

    const Outcome edited = run("hits" + drums + " --hit-edits '" + path("edits.txt") + "'");
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::vector<ensemble::Hit> corrected = ensemble::applyHitEdits(detected, edits, *audio);
    // Without this, a command that ignored the option would still pass the comparison below.
    ASSERT_NE(corrected, detected);
    EXPECT_EQ(edited.out, hitsPrinted(corrected));
    // Corrected hits leave the length of the loop alone, and the tempos on standard error must
    // stay the same too.
    EXPECT_EQ(edited.err, plain.err);

    // No edits: every byte as without the option, the table too.
    for (const char* extra : {"", " --table --tempo 120"}) {
        const Outcome none = run("hits" + drums + extra + " --hit-edits '" + path("none.txt") + "'");
        const Outcome without = run("hits" + drums + extra);
        EXPECT_EQ(none.status, 0) << none.err;
        EXPECT_EQ(none.out, without.out) << extra;
        EXPECT_EQ(none.err, without.err) << extra;
    }
}

TEST_F(HitEditsOption, ProposeAndRenderFollowTheCorrectedHits) {
    const std::string common = " --notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") +
                               "' --param tempo=120 --param strength=100";
    const std::string expected = proposalsPrinted(edits);
    ASSERT_NE(expected, proposalsPrinted({})) << "the edits must change the proposals";

    const Outcome plain = run("propose" + common);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, proposalsPrinted({}));
    const Outcome edited = run("propose" + common + " --hit-edits '" + path("edits.txt") + "'");
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_EQ(edited.out, expected);
    const Outcome none = run("propose" + common + " --hit-edits '" + path("none.txt") + "'");
    EXPECT_EQ(none.out, plain.out);
    EXPECT_EQ(none.err, plain.err);

    // The preview of the first proposal: another one with the edits, the same without.
    const auto render = [&](const std::string& extra, const std::string& out) {
        // Variation 0 is the original phrase; 1 is the first one proposed.
        const Outcome r = run("render" + common + " --variation 1" + extra + " --out '" + path(out) + "'");
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a lambda
        // returning the file's bytes cannot do.
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(path(out));
    };
    const std::string plainWav = render("", "plain.wav");
    // Two empty results would compare equal, so the plain preview must hold bytes before it serves
    // as the reference.
    ASSERT_FALSE(plainWav.empty());
    EXPECT_NE(render(" --hit-edits '" + path("edits.txt") + "'", "edited.wav"), plainWav);
    EXPECT_EQ(render(" --hit-edits '" + path("none.txt") + "'", "none.wav"), plainWav);
}

TEST_F(HitEditsOption, AFileThatIsNoEditsIsRefusedBeforeAnyWork) {
    // Starts like an edit and then breaks off, so a good beginning does not get the rest accepted.
    write("bad.txt", "-0.5 x");
    // A decimal comma in place of the point.
    write("comma.txt", "+0,5 ");
    write("line_feed.txt", "-0.500000 +1.250000 \n");
    fs::create_directories(path("folder"));
    const struct {
        const char* file;
        int status;
        const char* said;
    } cases[] = {
        {"missing.txt", 1, "cannot read hit edits file"},
        {"folder", 1, "cannot read hit edits file"},
        {"bad.txt", 1, "Ediciones de golpes no validas."},
        {"comma.txt", 1, "holds no hit edits"},
        {"line_feed.txt", 0, ""},  // as an editor saves it
    };
    for (const auto& c : cases) {
        const std::string option = " --hit-edits '" + path(c.file) + "'";
        // Notes and drums are good in all three commands, so a refusal can come only from the
        // edits file. Five files make fifteen runs.
        for (const std::string& command :
             {"hits '" + path("drums.wav") + "'" + option,
              "propose --notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") + "'" + option,
              "render --notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") + "'" + option +
                  " --out '" + path("r.wav") + "'"}) {
            const Outcome r = run(command);
            EXPECT_EQ(r.status, c.status) << command << "\n" << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << command << "\n" << r.err;
            // A refused file must leave standard output empty, which shows that no result was
            // printed before the edits were checked. The accepted file is exempt, since its
            // commands do print.
            if (c.status != 0) {
                EXPECT_EQ(r.out, "") << command;
            }
        }
    }
}

}  // namespace
