#include "ensemble/midi/song_cut.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "tests/smf_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;
using namespace smffixture;

// A quarter note of `pitch` every `step` ticks, `count` of them, on one channel.
Bytes quarters(int channel, int pitch, uint32_t step, int count, uint32_t division) {
    Bytes b;
    for (int i = 0; i < count; ++i) b += on(i == 0 ? 0 : step - division, channel, pitch, 100) + off(division, channel, pitch);
    return b;
}

// Whole songs are what a phrase is not: longer than 256 beats, tracks past beat 512 (here a
// tempo-only track ending at beat 1040) and more than 8192 notes. The song reading takes
// them; the melody import still refuses them.
TEST(ParseSong, ReadsWhatIsTooLongForAPhrase) {
    const Bytes tempoTrack = tempo(0, 500000) + tempo(96 * 200, 600000) + endOfTrack(96 * 840);
    const Bytes longSong = smf(96, {tempoTrack, quarters(0, 60, 96, 300, 96), quarters(9, 36, 96, 4, 96)});
    EXPECT_EQ(refusalOf([&] { parseMidi(longSong); }), "Pista demasiado larga.");
    const Song song = parseSong(longSong);
    EXPECT_EQ(song.division, 96u);
    EXPECT_EQ(song.tracks, 3u);
    ASSERT_EQ(song.notes.size(), 300u);  // the drums of channel 10 left out
    EXPECT_EQ(song.notes.back().onTick, 96u * 299);
    EXPECT_EQ(song.notes.back().offTick, 96u * 300);
    EXPECT_EQ(song.notes.back().track, 1);
    ASSERT_EQ(song.tempos.size(), 2u);
    EXPECT_EQ(song.tempos[1].tick, 96u * 200);
    EXPECT_EQ(song.tempos[1].bpm, 100.0);
    EXPECT_EQ(song.notice, "Bateria del canal 10 omitida. ");

    const Bytes manyNotes = smf(96, {quarters(0, 60, 1, 9000, 1)});
    EXPECT_EQ(refusalOf([&] { parseMidi(manyNotes); }), "Maximo 8192 notas por frase.");
    EXPECT_EQ(parseSong(manyNotes).notes.size(), 9000u);
}

// Every refusal that is not about length stays, with its message.
TEST(ParseSong, KeepsTheOtherRefusals) {
    Bytes overlapping;
    for (int i = 0; i < 129; ++i) overlapping += on(0, 3, 70, 1);
    const struct {
        Bytes file;
        const char* message;
    } cases[] = {
        {text("RIFF") + be32(36) + text("WAVEfmt "), "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW."},
        {smf(96, {quarters(9, 36, 96, 4, 96)}), "No hay notas melodicas. El canal 10 de bateria se omite."},
        {smf(96, {bytesOf({0, 60, 100})}), "Running status MIDI invalido."},
        {smf(96, {overlapping}), "Demasiadas notas superpuestas."},
        {header(2, 1, 96) + track(quarters(0, 60, 96, 1, 96)), "Admite MIDI tipo 0/1, hasta 64 pistas y tiempo PPQ (no SMPTE)."},
        {smf(96, {tempo(0, 0) + quarters(0, 60, 96, 1, 96)}), "Tempo MIDI invalido."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf([&] { parseSong(c.file); }), c.message);
        EXPECT_EQ(refusalOf([&] { parseMidi(c.file); }), c.message);
    }
}

Bytes noteOn(int pitch, int channel = 0) { return bytesOf({0x90 | channel, pitch, 100}); }
Bytes noteOff(int pitch, int channel = 0) { return bytesOf({0x80 | channel, pitch, 0}); }
Bytes metre(int numerator, int power) { return bytesOf({0xFF, 0x58, 4, numerator, power, 24, 8}); }
Bytes tempoOf(double bpm) {
    const uint32_t q = uint32_t(60000000.0 / bpm);
    return bytesOf({0xFF, 0x51, 3, int(q >> 16), int(q >> 8 & 0xFF), int(q & 0xFF)});
}

// A note on every beat (pitch 40 + beat, modulo 64), each a beat and a half long so that notes cross
// bar lines, at 96 ticks a beat.
std::vector<At> everyBeat(int beats, int channel = 0) {
    std::vector<At> e;
    for (int beat = 0; beat < beats; ++beat) {
        e.push_back({uint32_t(beat * 96), noteOn(40 + beat % 64, channel)});
        e.push_back({uint32_t(beat * 96 + 144), noteOff(40 + beat % 64, channel)});
    }
    return e;
}

// The window's notes as "start+length:pitch", for readable failures.
std::string shown(const Phrase& p) {
    std::string s;
    char item[80];
    for (const Note& n : p.notes) {
        std::snprintf(item, sizeof item, "%g+%g:%d ", n.start, n.length, n.pitch);
        s += item;
    }
    return s;
}

TEST(CutSong, TakesTheNotesThatStartInTheBarsCutAtTheWindowsEnd) {
    const Song song = parseSong(smf(96, {timed(everyBeat(32))}));
    const SongCut cut = cutSong(song, {3, 2, -1});  // bars 3 and 4 of 4/4: beats 8 to 16
    EXPECT_EQ(cut.fromBeat, 8.0);
    EXPECT_EQ(cut.toBeat, 16.0);
    ASSERT_EQ(cut.phrase.notes.size(), 8u) << shown(cut.phrase);
    EXPECT_EQ(shown(cut.phrase), "0+1.5:48 1+1.5:49 2+1.5:50 3+1.5:51 4+1.5:52 5+1.5:53 6+1.5:54 7+1:55 ");
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(cut.phrase.notes[i].id, i);
    EXPECT_EQ(cut.phrase.tempo, 120.0);  // no tempo event: a song plays at the file default
    EXPECT_TRUE(cut.tempoDefault);
    EXPECT_EQ(cut.phrase.numerator, 4);
    EXPECT_EQ(cut.phrase.denominator, 4);
    EXPECT_FALSE(cut.tempoChanges || cut.metreChanges);
    // The note that began in bar 2 and sounds on into bar 3 is not taken.
    EXPECT_EQ(cutSong(song, {1, 1, -1}).phrase.notes.size(), 4u);
}

// Bars follow the song's own metre: 3/4 from the start, 6/8 (three beats) from beat 9, and a
// signature met inside a bar (5/4 at beat 16.5) starts a new bar there.
TEST(CutSong, CountsBarsInTheSongsMetre) {
    std::vector<At> e = everyBeat(40);
    e.push_back({0, metre(3, 2)});
    e.push_back({9 * 96, metre(6, 3)});
    e.push_back({uint32_t(16.5 * 96), metre(5, 2)});
    e.push_back({0, tempoOf(120)});
    e.push_back({12 * 96, tempoOf(96)});
    const Song song = parseSong(smf(96, {timed(e)}));
    const struct {
        int64_t first, bars;
        double from, to;
        int numerator, denominator;
        double tempo;
        bool tempoChanges, metreChanges;
    } cases[] = {
        {1, 1, 0, 3, 3, 4, 120, false, false},
        {2, 2, 3, 9, 3, 4, 120, false, false},
        {4, 1, 9, 12, 6, 8, 120, false, false},
        {4, 3, 9, 16.5, 6, 8, 120, true, false},  // bar 6 is cut short by the 5/4
        {5, 3, 12, 21.5, 6, 8, 96, false, true},
        {5, 1, 12, 15, 6, 8, 96, false, false},
        {7, 2, 16.5, 26.5, 5, 4, 96, false, false},
    };
    for (const auto& c : cases) {
        const SongCut cut = cutSong(song, {c.first, c.bars, -1});
        SCOPED_TRACE("bar " + std::to_string(c.first) + " x" + std::to_string(c.bars));
        EXPECT_EQ(cut.fromBeat, c.from);
        EXPECT_EQ(cut.toBeat, c.to);
        EXPECT_EQ(cut.phrase.numerator, c.numerator);
        EXPECT_EQ(cut.phrase.denominator, c.denominator);
        EXPECT_EQ(cut.phrase.tempo, c.tempo);
        EXPECT_EQ(cut.tempoChanges, c.tempoChanges);
        EXPECT_EQ(cut.metreChanges, c.metreChanges);
        EXPECT_EQ(cut.phrase.notes.front().pitch, 40 + int(std::ceil(c.from)));
    }
}

TEST(CutSong, ChoosesATrackAndSaysWhichTracksGaveNotes) {
    // Track 0 holds the tempo only; 1 a bass on every beat; 2 a line on every other beat.
    std::vector<At> line;
    for (int beat = 0; beat < 16; beat += 2) {
        line.push_back({uint32_t(beat * 96), noteOn(72 + beat, 1)});
        line.push_back({uint32_t(beat * 96 + 48), noteOff(72 + beat, 1)});
    }
    const Song song = parseSong(smf(96, {timed({{0, tempoOf(125)}}), timed(everyBeat(16)), timed(line)}));
    SongCut all = cutSong(song, {2, 1, -1});
    EXPECT_EQ(all.phrase.notes.size(), 6u);
    EXPECT_EQ(all.notesOfTrack, (std::vector<std::pair<uint16_t, uint32_t>>{{1, 4}, {2, 2}}));
    EXPECT_EQ(all.phrase.tempo, 125.0);
    const SongCut two = cutSong(song, {2, 1, 2});
    EXPECT_EQ(shown(two.phrase), "0+0.5:76 2+0.5:78 ");
    EXPECT_EQ(two.phrase.notes[0].channel, 1);
}

TEST(CutSong, RefusesWhatCannotMakeAPhrase) {
    const Song song = parseSong(smf(96, {timed({{0, tempoOf(125)}}), timed(everyBeat(16)), timed({{0, tempoOf(99)}})}));
    const Song longSong = parseSong(smf(96, {timed(everyBeat(300))}));
    const struct {
        const Song& song;
        SongWindow window;
        std::string message;
    } cases[] = {
        {song, {5, 1, -1}, "No hay notas melodicas en el compas 5."},
        {song, {2, 3, 0}, "La pista 0 no tiene notas melodicas en los compases 2 a 4."},
        {song, {6, 4, -1}, "La cancion tiene 5 compases: elige un compas de 1 a 5."},
        {song, {1000000000000, 4, -1}, "La cancion tiene 5 compases: elige un compas de 1 a 5."},
        {song, {INT64_MAX, INT64_MAX, -1}, "La cancion tiene 5 compases: elige un compas de 1 a 5."},
        {song, {5, INT64_MAX, -1}, "No hay notas melodicas en el compas 5."},
        {song, {2, 1, -1, 9}, "El canal 10 es de bateria: el plug-in no lo importa."},
        {song, {2, 1, -1, 3}, "No hay notas melodicas del canal 4 en el compas 2."},
        {song, {2, 1, 1, 3}, "La pista 1 no tiene notas melodicas del canal 4 en el compas 2."},
        {song, {2, 1, 1, 0}, kAccepted},
        {song, {1, 1, 3}, "El MIDI no tiene pista 3: sus pistas van de 0 a 2."},
        {song, {0, 1, -1}, "Los compases se cuentan desde 1."},
        {longSong, {1, 65, -1}, "Trabaja por frases de hasta 256 pulsos: elige menos compases."},
        {longSong, {1, 64, -1}, kAccepted},
        {longSong, {10, 64, -1}, kAccepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { cutSong(c.song, c.window); }), c.message) << c.window.firstBar << " " << c.window.bars;
}

// What is cut must come back from the melody import as it is, whatever the song's resolution:
// at 1920 ticks a beat a note one tick before the end of a 256-beat window lies half a writer
// step before it, and rounding it onto the end would make it end past beat 256.
TEST(CutSong, WhatIsCutIsImportedAsItIs) {
    const uint32_t end = 256 * 1920;
    const std::vector<At> e = {{0, noteOn(60)}, {1920, noteOff(60)},          {end - 1, noteOn(62)},
                               {end + 5, noteOff(62)}, {1000, noteOn(61)}, {1001, noteOff(61)}};
    const SongCut cut = cutSong(parseSong(smf(1920, {timed(e)})), {1, 64, -1});
    EXPECT_EQ(shown(cut.phrase), "0+1:60 0.520833+0.00104167:61 255.999+0.00104167:62 ");
    Phrase back;
    ASSERT_EQ(refusalOf([&] { back = parseMidi(buildMidi(cut.phrase, kExportAll)); }), kAccepted);
    ASSERT_EQ(back.notes.size(), cut.phrase.notes.size());
    for (size_t i = 0; i < back.notes.size(); ++i) {
        EXPECT_EQ(back.notes[i].start, cut.phrase.notes[i].start) << i;
        EXPECT_DOUBLE_EQ(back.notes[i].length, cut.phrase.notes[i].length) << i;
    }
}

// A bar shorter than a writer step (a signature one tick after another at 2000 ticks a beat)
// still gives its note a step: the phrase is written, not refused by the writer.
TEST(CutSong, ABarShorterThanAStepKeepsItsNote) {
    const std::vector<At> e = {{0, metre(4, 2)}, {0, noteOn(60)}, {1, metre(3, 2)}, {500, noteOff(60)}};
    const SongCut cut = cutSong(parseSong(smf(2000, {timed(e)})), {1, 1, -1});
    EXPECT_EQ(shown(cut.phrase), "0+0.00104167:60 ");
    Phrase back;
    ASSERT_EQ(refusalOf([&] { back = parseMidi(buildMidi(cut.phrase, kExportAll)); }), kAccepted);
    EXPECT_EQ(shown(back), shown(cut.phrase));
}

// Bars are counted in ticks: a pickup bar of a third of a beat (a signature at tick 160 of
// 480) followed by whole bars and a signature on one of their bar lines adds no bar.
TEST(CutSong, CountsBarsExactlyAfterAPickup) {
    std::vector<At> e = {{160, metre(4, 2)}, {160 + 2 * 1920, metre(4, 2)}};
    for (int k = 0; k < 4; ++k) {
        e.push_back({uint32_t(160 + k * 1920), noteOn(60 + k)});
        e.push_back({uint32_t(160 + k * 1920 + 240), noteOff(60 + k)});
    }
    const Song song = parseSong(smf(480, {timed(e)}));
    for (int k = 0; k < 4; ++k) {
        const SongCut cut = cutSong(song, {k + 2, 1, -1});
        ASSERT_EQ(cut.phrase.notes.size(), 1u) << "bar " << k + 2;
        EXPECT_EQ(cut.phrase.notes[0].pitch, 60 + k) << "bar " << k + 2;
        EXPECT_EQ(cut.phrase.notes[0].start, 0.0) << "bar " << k + 2;
    }
    EXPECT_EQ(cutSong(song, {2, 1, -1}).songBars, 5);
}

// Notes of one pitch and channel from two tracks: a MIDI file pairs each end with the oldest
// open note, so a later note that ends first would swap the lengths when read. Notes of one
// start are ordered shortest first and kept; a longer earlier note ends with the later one,
// and that is counted. Whatever is written reads back with the lengths of the phrase.
TEST(CutSong, NotesOfOnePitchFromTwoTracksKeepTheirLengths) {
    const struct {
        std::vector<At> first, second;
        std::string phrase;
        uint32_t shortened;
    } cases[] = {
        {{{0, noteOn(60)}, {384, noteOff(60)}}, {{96, noteOn(60)}, {192, noteOff(60)}}, "0+2:60 1+1:60 ", 1},
        {{{0, noteOn(60)}, {384, noteOff(60)}}, {{0, noteOn(60)}, {96, noteOff(60)}}, "0+1:60 0+4:60 ", 0},
        {{{0, noteOn(60)}, {192, noteOff(60)}}, {{96, noteOn(60)}, {384, noteOff(60)}}, "0+2:60 1+3:60 ", 0},
        {{{0, noteOn(60)}, {384, noteOff(60)}}, {{96, noteOn(60, 1)}, {192, noteOff(60, 1)}}, "0+4:60 1+1:60 ", 0},
    };
    for (const auto& c : cases) {
        const SongCut cut = cutSong(parseSong(smf(96, {timed(c.first), timed(c.second)})), {1, 1, -1});
        EXPECT_EQ(shown(cut.phrase), c.phrase);
        EXPECT_EQ(cut.notesShortened, c.shortened) << c.phrase;
        EXPECT_EQ(shown(parseMidi(buildMidi(cut.phrase, kExportAll))), c.phrase);
    }
}

// However far the bar asked for, the answer comes from the song's few signatures, at once.
TEST(CutSong, FarBarsAreRefusedAtOnce) {
    std::vector<At> e = everyBeat(8);
    for (int k = 1; k < 200; ++k) e.push_back({uint32_t(k * 7), metre(1 + k % 7, 2 + k % 2)});
    const Song song = parseSong(smf(96, {timed(e)}));
    const SongCut all = cutSong(song, {1, INT64_MAX, -1});
    EXPECT_EQ(all.lastBar, all.songBars);
    EXPECT_EQ(refusalOf([&] { cutSong(song, {20000000000, 1, -1}); }),
              "La cancion tiene " + std::to_string(all.songBars) + " compases: elige un compas de 1 a " +
                  std::to_string(all.songBars) + ".");
}

}  // namespace
}  // namespace ensemble
