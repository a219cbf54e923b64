// `ostinaro cut`: a phrase out of a whole song, accepted by the melody import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostinaro_runner.hpp"
#include "tests/smf_fixture.hpp"

namespace {

using namespace ostinaro::testing;
using namespace smffixture;
namespace fs = std::filesystem;

Bytes tempoOf(uint32_t perQuarter) {
    return bytesOf({0xFF, 0x51, 3, int(perQuarter >> 16), int(perQuarter >> 8 & 0xFF), int(perQuarter & 0xFF)});
}

// 300 beats at 96 ticks a beat: a note on every beat (pitch 40 + beat modulo 48, a beat and a
// half long) and on channel 10 a kick on every bar; before it a tempo track, 120 BPM then
// 80 BPM from beat 32, that ends at beat 1040 as some sequencers write it.
Bytes wholeSong() {
    std::vector<At> melody;
    for (int beat = 0; beat < 300; ++beat) {
        const int pitch = 40 + beat % 48;
        melody.push_back({uint32_t(beat * 96), bytesOf({0x90, pitch, 64 + beat % 32})});
        melody.push_back({uint32_t(beat * 96 + 144), bytesOf({0x80, pitch, 0})});
        if (beat % 4 == 0) {
            melody.push_back({uint32_t(beat * 96), bytesOf({0x99, 36, 100})});
            melody.push_back({uint32_t(beat * 96 + 10), bytesOf({0x89, 36, 0})});
        }
    }
    const Bytes tempoTrack = timed({{0, tempoOf(500000)}, {32 * 96, tempoOf(750000)}, {1040 * 96, bytesOf({0xFF, 0x2F, 0})}});
    return smf(96, {tempoTrack, timed(melody)});
}

class CutCommand : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "cut_command_test_" + std::to_string(getpid());
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        write("song.mid", wholeSong());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Outcome run(const std::string& args) const { return runOstinaro(args, path("run")); }
    Outcome cut(const std::string& args) const { return run("cut '" + path("song.mid") + "' " + args); }
};

TEST_F(CutCommand, APhraseOutOfASongTheImportRefuses) {
    // The import refuses a whole song and says how to take a phrase of it.
    EXPECT_EQ(run("notes '" + path("song.mid") + "'").err,
              "ostinaro: '" + path("song.mid") +
                  "' is longer than a phrase, a whole song perhaps: `ostinaro tracks` shows where its melody plays "
                  "and `ostinaro cut` takes a phrase of it\nPista demasiado larga.\n");

    // Bars 9 and 10 are beats 32 to 40, where the tempo is 80 BPM.
    const Outcome r = cut("--from 9 --bars 2 --out '" + path("phrase.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path("phrase.mid") + ": bars 9 to 10 (beats 32 to 40 of the song), 8 notes from track 1, 80 BPM, 4/4\n");
    EXPECT_EQ(r.err, "ostinaro: the song: Bateria del canal 10 omitida. \n");

    // The melody import takes it: the eight notes from the start, the last one cut at the end.
    const Outcome phrase = run("notes '" + path("phrase.mid") + "'");
    ASSERT_EQ(phrase.status, 0) << phrase.err;
    std::string expected = "80 4 4 8\n";
    for (int i = 0; i < 8; ++i)
        expected += std::to_string(i) + (i < 7 ? " 1.5 " : " 1 ") + std::to_string(40 + (32 + i) % 48) + " " +
                    std::to_string(64 + (32 + i) % 32) + " 0 " + std::to_string(i) + " 0\n";
    EXPECT_EQ(phrase.out, expected + "NOTICE \n");
}

TEST_F(CutCommand, TempoAndMetreAtTheWindowAndATrackOfItsOwn) {
    // 3/4 from the start; a second line on track 2 (channel 2) in bar 3 only; the tempo
    // changes inside bar 2 and is written at 300 BPM before it.
    std::vector<At> first, second;
    for (int beat = 0; beat < 12; ++beat) {
        first.push_back({uint32_t(beat * 96), bytesOf({0x90, 60, 100})});
        first.push_back({uint32_t(beat * 96 + 48), bytesOf({0x80, 60, 0})});
    }
    second.push_back({6 * 96, bytesOf({0x92, 72, 90})});
    second.push_back({7 * 96, bytesOf({0x82, 72, 0})});
    const Bytes meta = timed({{0, tempoOf(200000)}, {0, bytesOf({0xFF, 0x58, 4, 3, 2, 24, 8})}, {4 * 96, tempoOf(600000)}});
    write("waltz.mid", smf(96, {meta, timed(first), timed(second)}));
    const std::string song = "cut '" + path("waltz.mid") + "' ";

    Outcome r = run(song + "--from 1 --bars 2 --out '" + path("a.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "ostinaro: the song's tempo there, 300 BPM, is written as 240, the plug-in's limit\n"
              "ostinaro: the tempo changes inside these bars; the phrase keeps 300 BPM, the tempo at bar 1\n"
              "ostinaro: in the plug-in this phrase is 8 beats (2 bars of 4), not the 6 beats of the 2 bars cut: it ends "
              "with its last note, rounded up to whole bars of 4 beats\n");
    EXPECT_EQ(run("notes '" + path("a.mid") + "'").out.substr(0, 10), "240 3 4 6\n");

    r = run(song + "--from 3 --bars 1 --out '" + path("b.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path("b.mid") + ": bars 3 to 3 (beats 6 to 9 of the song), 4 notes from tracks 1 (3) and 2 (1), 100 BPM, 3/4\n");
    r = run(song + "--from 3 --bars 1 --track 2 --out '" + path("c.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run("notes '" + path("c.mid") + "'").out, "100 3 4 1\n0 1 72 90 2 0 0\nNOTICE \n");
}

TEST_F(CutCommand, RefusalsExitOneAndUsageErrorsTwo) {
    const std::string out = " --out '" + path("x.mid") + "'";
    const struct {
        std::string args;
        int status;
        std::string lastLine;  // of standard error; empty: only the status is checked
    } cases[] = {
        {"--from 80 --bars 2" + out, 1, "La cancion tiene 76 compases: elige un compas de 1 a 76."},
        {"--from 20000000000 --bars 1" + out, 1, "La cancion tiene 76 compases: elige un compas de 1 a 76."},
        {"--from 9223372036854775807 --bars 9223372036854775807" + out, 1,
         "La cancion tiene 76 compases: elige un compas de 1 a 76."},
        {"--from 2 --bars 1 --channel 10" + out, 1, "El canal 10 es de bateria: el plug-in no lo importa."},
        {"--from 2 --bars 1 --channel 2" + out, 1, "No hay notas melodicas del canal 2 en el compas 2."},
        {"--from 2 --bars 1 --channel 17" + out, 1,
         "--channel takes a whole number from 1 to 16 (channels are counted from 1), not '17'"},
        {"--from 2 --bars 1 --track 0" + out, 1, "La pista 0 no tiene notas melodicas en el compas 2."},
        {"--from 2 --bars 1 --track 2" + out, 1, "El MIDI no tiene pista 2: sus pistas van de 0 a 1."},
        {"--from 1 --bars 65" + out, 1, "Trabaja por frases de hasta 256 pulsos: elige menos compases."},
        {"--from 0 --bars 1" + out, 1, "--from takes a whole number from 1 (bars are counted from 1), not '0'"},
        {"--from 1 --bars 1.5" + out, 1, "--bars takes a whole number from 1 (how many bars), not '1.5'"},
        {"--from 1 --bars 1 --track -1" + out, 1, "--track takes a whole number from 0 (tracks are counted from 0), not '-1'"},
        {"--from 1 --bars 1 --out '" + path("song.mid") + "'", 1, "Elige otro nombre para conservar el MIDI original."},
        {"--from 1 --bars 1", 2, ""},
        {"--bars 1" + out, 2, ""},
        {"--from 1 --bars 1 --tempo 3" + out, 2, ""},
        {"--from 1 --bars" , 2, ""},
    };
    const std::string song = slurp(path("song.mid"));
    for (const auto& c : cases) {
        const Outcome r = cut(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        if (!c.lastLine.empty()) {
            ASSERT_FALSE(r.err.empty()) << c.args;
            const size_t from = r.err.rfind('\n', r.err.size() - 2);
            EXPECT_EQ(r.err.substr(from == std::string::npos ? 0 : from + 1), c.lastLine + "\n") << c.args;
        }
        EXPECT_FALSE(fs::exists(path("x.mid"))) << c.args;
    }
    EXPECT_EQ(slurp(path("song.mid")), song);
    EXPECT_EQ(run("cut '" + path("missing.mid") + "' --from 1 --bars 1" + out).err, "No se pudo abrir el MIDI.\n");
}

// A musician's phrase: one channel of a track that holds two, the length the plug-in will
// give it told when it is not the length cut, and a song without a tempo kept at 120 BPM.
TEST_F(CutCommand, OneChannelAndWhatThePluginWillSee) {
    // One track: a lead on channel 1 in bars 1 to 6 (a note a beat, the last one ringing
    // 1/120 beat into bar 7 when asked) and chords on channel 2 in every bar of 8.
    auto song = [](bool ringOn) {
        std::vector<At> e;
        for (int beat = 0; beat < 24; ++beat) {
            e.push_back({uint32_t(beat * 96), bytesOf({0x90, 72, 100})});
            e.push_back({uint32_t(beat * 96 + (beat == 23 && ringOn ? 97 : 48)), bytesOf({0x80, 72, 0})});
        }
        for (int bar = 0; bar < 8; ++bar)
            for (const int pitch : {48, 52, 55}) {
                e.push_back({uint32_t(bar * 384), bytesOf({0x91, pitch, 80})});
                e.push_back({uint32_t(bar * 384 + 384), bytesOf({0x81, pitch, 0})});
            }
        return smf(96, {timed(e)}, 0);
    };
    write("shared.mid", song(false));
    write("rings.mid", song(true));
    const std::string tellsLength = "ostinaro: in the plug-in this phrase is ";
    Outcome r = run("cut '" + path("shared.mid") + "' --channel 1 --from 1 --bars 8 --out '" + path("lead.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "ostinaro: the song sets no tempo there; the phrase keeps 120 BPM, the MIDI file default\n" + tellsLength +
                  "24 beats (6 bars of 4), not the 32 beats of the 8 bars cut: it ends with its last note, rounded up "
                  "to whole bars of 4 beats\n");
    const Outcome lead = run("notes '" + path("lead.mid") + "'");
    EXPECT_EQ(lead.out.substr(0, lead.out.find('\n')), "120 4 4 24");
    EXPECT_EQ(lead.out.find(" 48 "), std::string::npos);

    // A note ringing 1/96 beat past bar 6 makes a seventh bar, unless the cut ends there.
    r = run("cut '" + path("rings.mid") + "' --channel 1 --from 1 --bars 8 --out '" + path("lead.mid") + "'");
    EXPECT_NE(r.err.find(tellsLength + "28 beats (7 bars of 4), not the 32 beats"), std::string::npos) << r.err;
    r = run("cut '" + path("rings.mid") + "' --channel 1 --from 1 --bars 6 --out '" + path("lead.mid") + "'");
    EXPECT_EQ(r.err.find(tellsLength), std::string::npos) << r.err;
    r = run("cut '" + path("shared.mid") + "' --track 0 --channel 2 --from 1 --bars 8 --out '" + path("chords.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(tellsLength), std::string::npos) << r.err;
}

// Two tracks play one pitch on one channel, the second note inside the first: a MIDI file
// of one track cannot keep both lengths, and the cut says what it changed.
TEST_F(CutCommand, SaysWhenALengthHadToChange) {
    const Bytes first = timed({{0, bytesOf({0x90, 60, 100})}, {384, bytesOf({0x80, 60, 0})}});
    const Bytes second = timed({{96, bytesOf({0x90, 60, 80})}, {192, bytesOf({0x80, 60, 0})}});
    write("two.mid", smf(96, {first, second}));
    const Outcome r = run("cut '" + path("two.mid") + "' --from 1 --bars 1 --out '" + path("two-cut.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("ostinaro: 1 note of one pitch and channel from different tracks overlapped so that a MIDI "
                         "file cannot keep its length; it now ends with the later note (--track keeps one track)\n"),
              std::string::npos)
        << r.err;
    const Outcome back = run("notes '" + path("two-cut.mid") + "'");
    EXPECT_EQ(back.out.substr(back.out.find('\n') + 1), "0 2 60 100 0 0 0\n1 1 60 80 0 1 0\nNOTICE \n");
}

}  // namespace
