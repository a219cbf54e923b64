// `ostinaro tracks`: a whole song listed for a musician, with its likely melody and the cut
// that takes it, and the same as a picture.
#include <gtest/gtest.h>
#include <unistd.h>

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

Bytes named(const std::string& name) { return bytesOf({0xFF, 0x03, int(name.size())}) + text(name); }

void notes(std::vector<At>& e, int channel, std::vector<int> pitches, uint32_t from, uint32_t step, int count) {
    for (int i = 0; i < count; ++i)
        for (const int p : pitches) {
            e.push_back({from + i * step, bytesOf({0x90 | channel, p, 90})});
            e.push_back({from + i * step + step / 2, bytesOf({0x80 | channel, p, 0})});
        }
}

// A tempo track (120 BPM, 90 from bar 9, 3/4 from bar 5); "Keys" holding chords on channel 1
// and a trumpet line on channel 2 from bar 3; drums on channel 10, unnamed.
Bytes song() {
    std::vector<At> meta = {{0, named("Song")},
                            {0, bytesOf({0xFF, 0x51, 3, 0x07, 0xA1, 0x20})},
                            {16 * 96, bytesOf({0xFF, 0x58, 4, 3, 2, 24, 8})},
                            {28 * 96, bytesOf({0xFF, 0x51, 3, 0x0A, 0x2C, 0x2B})}};
    std::vector<At> keys = {{0, named("Keys")}, {0, bytesOf({0xC1, 56})}};
    notes(keys, 0, {48, 52, 55}, 0, 192, 20);
    notes(keys, 1, {67}, 8 * 96, 96, 24);
    std::vector<At> drums;
    notes(drums, 9, {36}, 0, 96, 40);
    return smf(96, {timed(meta), timed(keys), timed(drums)});
}

class TracksCommand : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "tracks_command_test_" + std::to_string(getpid());
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const Bytes b = song();
        std::ofstream(path("song.mid"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    Outcome run(const std::string& args) const { return runOstinaro(args, path("run")); }
};

TEST_F(TracksCommand, ListsTheSongAndMarksItsMelody) {
    const Outcome r = run("tracks '" + path("song.mid") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              path("song.mid") + ": 12 bars, 3 tracks (MIDI format 1, 96 ticks a beat)\n"
              "tempo: 120 BPM from bar 1, 90 BPM from bar 9\n"
              "metre: 4/4 from bar 1, 3/4 from bar 5\n"
              "track 0 \"Song\": no notes\n"
              "track 1 \"Keys\": channels 1 and 2, 84 notes, bars 1-12\n"
              "  channel 1: no program (a piano), 60 notes, C3-G3, chords (100 % of notes start together), bars 1-12\n"
              "  channel 2: Trumpet, 24 notes, G4, single line, bars 3-10   <- likely melody\n"
              "track 2 (no name): channel 10, drums, 40 notes, bars 1-12\n"
              "likely melody: track 1, channel 2 (the highest part that plays most of the song); its first 8 bars:\n"
              "  ostinaro cut '" + path("song.mid") + "' --track 1 --channel 2 --from 3 --bars 8 --out phrase.mid\n");

    // The printed cut works as it stands.
    const Outcome cut = run("cut '" + path("song.mid") + "' --track 1 --channel 2 --from 3 --bars 8 --out '" +
                            path("phrase.mid") + "'");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(run("notes '" + path("phrase.mid") + "'").out.find(" 67 90 1 "), std::string::npos);
}

TEST_F(TracksCommand, DrawsTheSongAsAPicture) {
    const Outcome r = run("tracks '" + path("song.mid") + "' --png '" + path("song.png") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = slurp(path("song.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_GT(be32(16), 12u * 12);  // a column for each of the 12 bars beside the names
    EXPECT_GT(be32(20), 3u * 20);   // a row for each track

    // Refusals: the song kept, and what cannot be read said as the reader says it.
    EXPECT_EQ(run("tracks '" + path("song.mid") + "' --png '" + path("song.mid") + "'").status, 1);
    EXPECT_EQ(slurp(path("song.mid")).substr(0, 4), "MThd");
    const Outcome missing = run("tracks '" + path("none.mid") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "No se pudo abrir el MIDI.\n");
    EXPECT_EQ(run("tracks").status, 2);
    EXPECT_EQ(run("tracks '" + path("song.mid") + "' --bars 3").status, 2);
}

}  // namespace
