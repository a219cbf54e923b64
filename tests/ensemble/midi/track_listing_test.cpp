/*
 * Checks the General MIDI names and the track listing of whole songs, using MIDI files built in
 * memory. Helpers make single events, or runs of notes as tick-stamped entries; `timed` turns
 * those entries into the bytes of one track, and `smf` or `header` starts the file that
 * `listTracks` reads. The tests compare parts, bar spans, start counts, melody choice and refusals
 * with fixed values that follow from the ticks. Each test builds its own files, so no state passes
 * between them.
 */
#include "ensemble/midi/track_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ensemble/midi/general_midi.hpp"
#include "tests/ensemble/refusal.hpp"
#include "tests/smf_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::refusalOf;
using namespace smffixture;

// The length goes into a single byte, so a name may have at most 127 characters; a longer one
// would need a multi-byte length.
Bytes named(const std::string& name) {
    Bytes b = bytesOf({0xFF, 0x03, int(name.size())});
    return b + text(name);
}
Bytes program(int channel, int number) { return bytesOf({0xC0 | channel, number}); }

// `count` notes of `pitches` (a chord when several) on `channel`, one every `step` ticks from
// `from`, each `length` ticks long, at 96 ticks a beat.
void notes(std::vector<At>& e, int channel, std::vector<int> pitches, uint32_t from, uint32_t step, int count,
           uint32_t length) {
    // All pitches of one step share a tick, which makes them a chord. Entries are appended run by
    // run, not in tick order: in the shared-track test the lead starts at tick 768 and the chords
    // added after it start at tick 0.
    for (int i = 0; i < count; ++i)
        for (const int p : pitches) {
            e.push_back({from + i * step, bytesOf({0x90 | channel, p, 90})});
            e.push_back({from + i * step + length, bytesOf({0x80 | channel, p, 0})});
        }
}

// Each span leaves a trailing space, so the expected strings end in one too.
std::string spans(const std::vector<BarSpan>& s) {
    std::string text;
    for (const BarSpan& b : s) text += std::to_string(b.first) + "-" + std::to_string(b.last) + " ";
    return text;
}

TEST(GeneralMidi, ProgramAndNoteNames) {
    EXPECT_STREQ(generalMidiProgramName(0), "Acoustic Grand Piano");
    EXPECT_STREQ(generalMidiProgramName(73), "Flute");
    EXPECT_STREQ(generalMidiProgramName(127), "Gunshot");
    // One past the last program gives an empty string, not a null pointer: EXPECT_STREQ tells the
    // two apart.
    EXPECT_STREQ(generalMidiProgramName(128), "");
    // The octave is pitch / 12 - 1: 60 gives 4, 42 gives 2 with remainder 6 (F#), and 127 gives 9
    // with remainder 7 (G).
    EXPECT_EQ(noteName(60), "C4");
    EXPECT_EQ(noteName(42), "F#2");
    EXPECT_EQ(noteName(0), "C-1");
    EXPECT_EQ(noteName(127), "G9");
}

// One format-0 track holds everything: a lead on channel 1 (a flute, bars 3 to 4), chords on
// channel 2 and drums on channel 10. The lead is found inside the shared track.
TEST(ListTracks, ALeadSharingItsTrack) {
    // Channel index 1 gets two programs at the same tick; both are expected in its part, in file
    // order.
    std::vector<At> e = {{0, named("Band")}, {0, program(0, 73)}, {0, program(1, 0)}, {0, program(1, 4)},
                         {0, bytesOf({0xFF, 0x58, 4, 4, 2, 24, 8})}};
    notes(e, 0, {72}, 2 * 384, 96, 8, 48);                // bars 3-4
    notes(e, 1, {48, 52, 55}, 0, 384, 4, 384);             // bars 1-4
    // Two hits a bar: the eighth starts at tick 1344, inside bar 4, so the drums do not lengthen
    // the song.
    notes(e, 9, {36}, 0, 192, 8, 10);
    const SongListing l = listTracks(smf(96, {timed(e)}, 0));
    EXPECT_EQ(l.format, 0u);
    EXPECT_EQ(l.bars, 4);
    ASSERT_EQ(l.tracks.size(), 1u);
    const ListedTrack& t = l.tracks[0];
    EXPECT_EQ(t.name, "Band");
    EXPECT_EQ(t.notes, 8u + 12u + 8u);
    ASSERT_EQ(t.parts.size(), 3u);
    EXPECT_EQ(t.parts[0].channel, 0);
    EXPECT_EQ(t.parts[0].programs, std::vector<int>{73});
    EXPECT_EQ(t.parts[0].lowest, 72);
    EXPECT_EQ(t.parts[0].startsTogether, 0u);
    EXPECT_EQ(spans(t.parts[0].bars), "3-4 ");
    EXPECT_EQ(t.parts[1].programs, (std::vector<int>{0, 4}));
    // This counts notes, not chords: four chords of three pitches give 12, while the lead, which
    // never has two notes on one tick, gives 0.
    EXPECT_EQ(t.parts[1].startsTogether, 12u);
    EXPECT_EQ(t.parts[1].lowest, 48);
    EXPECT_EQ(t.parts[1].highest, 55);
    EXPECT_EQ(t.parts[2].channel, kGeneralMidiDrumChannel);
    EXPECT_EQ(spans(t.bars), "1-4 ");
    // Starts of all channels are added up, drums included. Bar 1 has 3 chord notes and 2 drum
    // hits, so 5; bar 3 also has 4 lead notes, so 9.
    EXPECT_EQ(t.startsPerBar, (std::vector<std::pair<int64_t, uint32_t>>{{1, 5}, {2, 5}, {3, 9}, {4, 9}}));
    EXPECT_EQ(l.melodyTrack, 0);
    EXPECT_EQ(l.melodyChannel, 0);
    EXPECT_FALSE(l.melodyNamed);
}

// Format 1 songs: which part is marked, by the rule the help gives.
TEST(ListTracks, MarksTheLikelyMelody) {
    const Bytes tempoTrack = timed({{0, named("Tempo")}, {0, bytesOf({0xFF, 0x51, 3, 0x07, 0xA1, 0x20})}});
    auto track = [](const std::string& name, int channel, std::vector<int> pitches, int count, uint32_t step) {
        std::vector<At> e;
        if (!name.empty()) e.push_back({0, named(name)});
        // Notes last half a step, so successive ones never overlap and only the pitches of one
        // chord sound together.
        notes(e, channel, pitches, 0, step, count, step / 2);
        return timed(e);
    };
    // Track numbers include the tempo track, so the first case expects 2. In the few-bars case the
    // high part lasts 4 beats, one bar, against 16 bars for the lower one, so height alone must
    // not decide.
    const struct {
        const char* what;
        std::vector<Bytes> tracks;
        int track, channel;
        bool named;
    } cases[] = {
        {"a track named as the melody wins, however low", {tempoTrack, track("Piano", 1, {72, 76}, 32, 96),
                                                           track("Melody 1", 2, {50}, 16, 96)}, 2, 2, true},
        {"no names: the highest line above the bass", {track("", 0, {36}, 32, 96), track("", 1, {67}, 32, 96),
                                                       track("", 2, {60, 64, 67, 72}, 8, 384)}, 1, 1, false},
        {"a line doubled in octaves is still a line", {track("", 0, {60, 72}, 32, 96), track("", 1, {55}, 32, 96)},
         0, 0, false},
        {"a part playing few bars does not count", {track("", 0, {84}, 4, 96), track("", 1, {60}, 64, 96)}, 1, 1,
         false},
        {"only bass and drums: the bass", {track("", 0, {36}, 32, 96), track("", 9, {36}, 32, 96)}, 0, 0, false},
        {"drums only: none", {track("Drums", 9, {36, 42}, 32, 96)}, -1, -1, false},
    };
    for (const auto& c : cases) {
        Bytes file = header(1, uint32_t(c.tracks.size()), 96);
        // Qualified because the local lambda `track` hides the fixture function of the same name.
        for (const Bytes& t : c.tracks) file += smffixture::track(t);
        const SongListing l = listTracks(file);
        EXPECT_EQ(l.melodyTrack, c.track) << c.what;
        EXPECT_EQ(l.melodyChannel, c.channel) << c.what;
        EXPECT_EQ(l.melodyNamed, c.named) << c.what;
    }
}

// Names are shown as printable text; tempos and metres are kept in order; songs too long
// for a phrase are read; the refusals of the reader stay.
TEST(ListTracks, NamesChangesAndRefusals) {
    std::vector<At> e = {{0, named(" Sp\xf8r 1 ")}, {0, bytesOf({0xFF, 0x58, 4, 3, 2, 24, 8})},
                         {96 * 600, bytesOf({0xFF, 0x51, 3, 0x09, 0x27, 0xC0})}};
    notes(e, 0, {60}, 0, 96, 700, 48);
    const SongListing l = listTracks(smf(96, {timed(e)}));
    // The outer spaces are trimmed, and the byte 0xF8, which is not ASCII, becomes one question
    // mark.
    EXPECT_EQ(l.tracks[0].name, "Sp?r 1");
    EXPECT_EQ(listTracks(smf(96, {timed({{0, named(std::string(100, 'n'))}})})).tracks[0].name, std::string(80, 'n') + "...");
    // 700 / 3 is 233.3, and the partly filled last bar counts as a bar.
    EXPECT_EQ(l.bars, 234);  // 700 beats of 3/4
    ASSERT_EQ(l.metres.size(), 1u);
    ASSERT_EQ(l.tempos.size(), 1u);
    // 0x0927C0 is 600000 microseconds a beat, and 60000000 / 600000 = 100.
    EXPECT_EQ(l.tempos[0].bpm, 100.0);
    EXPECT_EQ(refusalOf([] { listTracks(text("RIFF") + be32(4) + text("WAVE")); }),
              "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW.");
    EXPECT_EQ(refusalOf([] { listTracks(smf(96, {bytesOf({0, 60, 100})})); }), "Running status MIDI invalido.");

    // A song of 671 million bars (one tick a beat, a note at each end): counted without an
    // array of its bars.
    Bytes far = on(0, 0, 60, 90) + off(1, 0, 60);
    // One delta time holds at most 2^28 - 1 ticks, so ten empty text events carry the distance.
    // The second note starts at tick 1 + 10 * 268435455 = 2684354551, which exceeds a signed
    // 32-bit integer but fits an unsigned one. Divided by 4 beats a bar that is 671088637.75, so
    // it falls in bar 671088638, counting from 1.
    for (int i = 0; i < 10; ++i) far += variable((1u << 28) - 1) + bytesOf({0xFF, 0x01, 0});
    far += on(0, 0, 62, 90) + off(1, 0, 62);
    const SongListing wide = listTracks(smf(1, {far}));
    EXPECT_EQ(wide.bars, 671088638);
    EXPECT_EQ(spans(wide.tracks[0].parts[0].bars), "1-1 671088638-671088638 ");
    EXPECT_EQ(wide.tracks[0].startsPerBar, (std::vector<std::pair<int64_t, uint32_t>>{{1, 1}, {671088638, 1}}));

    // A file without notes is listed, not refused: it has 0 bars, and -1 stands for no melody
    // track.
    const SongListing empty = listTracks(smf(96, {timed({{0, named("Nothing")}})}));
    EXPECT_EQ(empty.bars, 0);
    EXPECT_EQ(empty.melodyTrack, -1);
}

}  // namespace
}  // namespace ensemble
