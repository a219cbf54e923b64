// `ostinaro propose` against the engine called directly on the same inputs.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/texts/locks_text.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;

namespace fs = std::filesystem;

// A melody with a chord and a repeated pitch, 16 beats at most.
const char* const kNotes =
    "100 4 4 6\n"
    "0 1 60 90 0 0 0\n"
    "0 1 64 90 0 1 0\n"
    "1.1 0.5 67 80 0 2 0\n"
    "1.9 2.5 67 70 0 3 1\n"
    "3.05 1 72 100 1 4 0\n"
    "6.5 8 60 60 0 5 0\n";

// Tests start from a fresh folder holding notes.txt, drums.wav, late.wav and an empty out folder.
// The proposal tests run the command with run() and compare its output with what expectedSet()
// builds and printed() formats in this process from the same inputs, so the expected notes are
// computed and not stored as text.
class ProposeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir = ::testing::TempDir() + "propose_command_test_" + std::to_string(getpid());
        // Clears what an earlier process with the same id may have left; remove_all takes a folder
        // that does not exist without an error.
        fs::remove_all(dir);
        fs::create_directories(dir + "/out");
        std::ofstream(path("notes.txt"), std::ios::binary) << kNotes;
        // Four seconds of drums at 120 BPM, and the same pattern after three silent seconds.
        const wavfixture::Format format{1, 2, 48000, 16, false};
        wavfixture::writeFile(path("drums.wav"), wavfixture::wav(format, wavfixture::drumPattern(48000, 4 * 48000)));
        // Interleaved stereo: 2 channels x 3 s x 48000 frames is 288000 zeros, so the one second
        // of pattern added below starts at exactly 3 s.
        std::vector<double> late(2 * 3 * 48000, 0.0);
        const std::vector<double> pattern = wavfixture::drumPattern(48000, 48000);
        late.insert(late.end(), pattern.begin(), pattern.end());
        wavfixture::writeFile(path("late.wav"), wavfixture::wav(format, late));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Callers put single quotes around the paths in args, so that a temporary folder with a space
    // in its name stays one argument.
    Outcome run(const std::string& args) const { return runOstinaro("propose " + args, dir + "/run"); }

    // The set the engine builds from the notes text, the drums (if any) and settings.
    ensemble::ProposalSet expectedSet(const ensemble::Settings& s, const std::string& drumsFile) const {
        // An empty file name leaves the loop as it is constructed, which stands for a run without
        // --drums.
        ensemble::DrumLoop drums;
        if (!drumsFile.empty()) {
            auto audio = std::make_shared<ensemble::Audio>(ensemble::readDrumWav(path(drumsFile)));
            // Sensitivity is read here, before the set is built, so the settings must be complete
            // when this helper is called.
            drums.hits = ensemble::detectHits(*audio, s.values[ensemble::kSensitivity]);
            drums.audio = audio;
            drums.name = drumsFile;
        }
        return ensemble::buildProposalSet(ensemble::phraseFromText(kNotes), s, drums);
    }

    // Builds the command's standard output: for each slot a line with its number, its phrase
    // length and the loop length in beats, then the phrase as notes text. With %.12g a whole
    // number of beats prints without decimals, 16.0 as "16".
    static std::string printed(const ensemble::ProposalSet& set) {
        std::string text;
        for (int k = 0; k < ensemble::kSlotCount; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "SLOT %d %.12g %.12g\n", k, set.phraseBeats[k], set.loopBeats);
            text += line + ensemble::textFromPhrase(set.phrases[k]);
        }
        return text;
    }

    std::string dir;
};

// Settings made by hand here must give the same set as the same values passed as options. The seed
// is given as 2.5 on the command line and as 3 here, so the test also covers the rounding. The
// loop's 4 s at 120 BPM are 8 beats, hence 2.00 bars of 4.
TEST_F(ProposeCommand, PrintsTheSetTheEngineBuilds) {
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kStrength] = 80.0f;
    s.values[ensemble::kMode] = 2.0f;
    s.values[ensemble::kSeed] = 3.0f;  // 2.5 rounds away from zero
    s.values[ensemble::kHumanize] = 12.0f;
    s.values[ensemble::kTempo] = 120.0f;
    s.locks = {1, 3};
    const ensemble::ProposalSet set = expectedSet(s, "drums.wav");
    ASSERT_NE(set.phrases[1].notes, set.phrases[0].notes);  // the drums did move something

    const Outcome r = run("--notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") +
                          "' --param strength=80 --param mode=2 --param seed=2.5 --param humanize=12"
                          " --param tempo=120 --locks '1 3'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "ostinaro: --param seed=2.5 taken as 3 (whole numbers, 0 to 9999)\n"
              "ostinaro: tempo 120 BPM; the 4.000 s drum loop is 2.00 bars of 4 beats at it\n");
    EXPECT_EQ(r.out, printed(set));
    // Pins the start of the text apart from printed(), which could otherwise be wrong in the same
    // way on both sides: 16 beats of phrase, 8 of loop, and a phrase header with tempo 120 in
    // place of the 100 in notes.txt.
    EXPECT_EQ(r.out.substr(0, 17), "SLOT 0 16 8\n120 4");
}

// Values are used as the plug-in's setter stores them, and every change is said on standard
// error; standard output is exactly that of the stored values given directly.
TEST_F(ProposeCommand, ValuesChangedToFitAreUsedSoAndSaid) {
    const std::string common = "--notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") + "' --param tempo=120 ";
    const Outcome given = run(common + "--param maxshift=0.25 --param strength=800 --param offset=-9 "
                                       "--param humanize=inf --param outpeak=3 --param preserve=30");
    // Leaves out humanize and outpeak, since the first run must ignore both and keep their
    // defaults. preserve=30 is in both runs and needs no change, so no message about it is
    // expected.
    const Outcome stored = run(common + "--param maxshift=0 --param strength=100 --param offset=-4 --param preserve=30");
    ASSERT_EQ(given.status, 0) << given.err;
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(given.out, stored.out);
    // Messages come in the order the options were given, with the tempo line last.
    EXPECT_EQ(given.err,
              "ostinaro: --param maxshift=0.25 taken as 0 (whole numbers, 0 to 3)\n"
              "ostinaro: --param strength=800 taken as 100 (0 to 100 %)\n"
              "ostinaro: --param offset=-9 taken as -4 (-4 to 4 beats)\n"
              "ostinaro: --param humanize=inf is not a finite number; ignored, as the plug-in ignores it\n"
              "ostinaro: --param outpeak=3 ignored: the plug-in shows this value, nobody sets it\n"
              "ostinaro: tempo 120 BPM; the 4.000 s drum loop is 2.00 bars of 4 beats at it\n");
    // A tempo nobody set is said to be the default, with how to set it and how long the loop is then.
    const Outcome unset = run("--notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") + "'");
    // 4 s at 100 BPM are 6.67 beats, and divided by 4 that is 1.67 bars.
    EXPECT_EQ(unset.err,
              "ostinaro: tempo 100 BPM (not given); the 4.000 s drum loop is 1.67 bars of 4 beats at it "
              "(ostinaro hits lists the tempos that make it whole bars); set it with --param tempo=BPM\n");
}

// With no drums to follow, the four slots are equal. The loop length then prints as 4 beats beside
// the phrase's 16.
TEST_F(ProposeCommand, WithoutDrumsEverySlotIsTheMelody) {
    const Outcome r = run("--param tempo=1000 --notes '" + path("notes.txt") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    ensemble::Phrase melody = ensemble::phraseFromText(kNotes);
    // A tempo of 1000 is brought down to 240, and the printed phrases carry that value, so the 100
    // read from kNotes has to be replaced before comparing.
    melody.tempo = 240.0;  // the parameter's largest value
    std::string slot = ensemble::textFromPhrase(melody);
    std::string expected;
    for (int k = 0; k < 4; ++k) expected += "SLOT " + std::to_string(k) + " 16 4\n" + slot;
    EXPECT_EQ(r.out, expected);
}

// No --param is given, so the files must match a set built from the default settings, byte for
// byte.
TEST_F(ProposeCommand, OutWritesTheFourSlotsAsMidiFiles) {
    const ensemble::ProposalSet set = expectedSet(ensemble::defaultSettings(), "drums.wav");
    const Outcome r = run("--notes '" + path("notes.txt") + "' --drums '" + path("drums.wav") + "' --out '" +
                          path("out") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // File names in slot order; the index is the slot number.
    const char* names[] = {"original.mid", "1-cercana.mid", "2-alternativa.mid", "3-explorar.mid"};
    for (int k = 0; k < 4; ++k) {
        const ensemble::Bytes bytes = ensemble::buildMidi(set.phrases[k], ensemble::kExportAll);
        EXPECT_EQ(slurp(path("out/") + names[k]), std::string(bytes.begin(), bytes.end())) << names[k];
    }
    size_t files = 0;
    // Adds 1 for each regular file, as the bool converts to a number.
    for (const auto& e : fs::directory_iterator(path("out"))) files += e.is_regular_file();
    EXPECT_EQ(files, 4u);  // no temporary file left behind
}

TEST_F(ProposeCommand, NeverWritesOverTheMelodyItReads) {
    // The melody sits where one proposal would go, once by name and once through a link.
    const ensemble::Bytes melody = ensemble::buildMidi(ensemble::phraseFromText(kNotes), ensemble::kExportAll);
    const std::string melodyText(melody.begin(), melody.end());
    std::ofstream(path("out/original.mid"), std::ios::binary) << melodyText;
    Outcome r = run("--melody '" + path("out/original.mid") + "' --out '" + path("out") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostinaro: '" + path("out/original.mid") +
                         "' is an input of this command\nElige otro nombre para conservar el MIDI original.\n");
    EXPECT_EQ(r.out, "");

    // Moves the melody out of the output folder, so the link made next is the only entry there. As
    // it is the same file, the content check at the end covers both refused runs.
    fs::rename(path("out/original.mid"), path("melody.mid"));
    fs::create_symlink(path("melody.mid"), path("out/2-alternativa.mid"));
    r = run("--melody '" + path("melody.mid") + "' --out '" + path("out") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostinaro: '" + path("out/2-alternativa.mid") + "' is the input '" + path("melody.mid") +
                         "' under another name\nElige otro nombre para conservar el MIDI original.\n");
    EXPECT_EQ(slurp(path("melody.mid")), melodyText);
    // Still just the link: the refusal came before any of the other slots was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 1);
}

TEST_F(ProposeCommand, RefusalsAndUsageErrors) {
    // One bar at 100 BPM is 2.4 s; every hit of this file comes after 3 s.
    const Outcome r = run("--notes '" + path("notes.txt") + "' --drums '" + path("late.wav") + "' --param bars=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.\n");
    EXPECT_EQ(r.out, "");

    const std::string notes = "--notes '" + path("notes.txt") + "'";
    // Six calls that must end with status 2, a usage text and no output: no melody, two melodies,
    // an unknown parameter, a value that is not a number, a parameter without "=", and an unknown
    // option. The first item is spelled std::string("") because the list's elements must all have
    // one type.
    for (const std::string& args :
         {std::string(""), notes + " --melody x.mid", notes + " --param nonsense=1", notes + " --param tempo=fast",
          notes + " --param tempo", notes + " --bogus 1"}) {
        const Outcome u = run(args);
        EXPECT_EQ(u.status, 2) << args;
        EXPECT_NE(u.err.find("usage"), std::string::npos) << args;
        EXPECT_EQ(u.out, "") << args;
    }
}

}  // namespace
