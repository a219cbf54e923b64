// What a song holds, track by track, for a musician choosing the phrase to take out of it:
// names, instruments, channels, notes, range, chords or a single line, the bars where each
// plays, the song's tempos and metres, and the part that is likely its melody.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/midi/midi_reader.hpp"

namespace ensemble {

// Bars first .. last, counted from 1 as BarGrid counts them.
struct BarSpan {
    int64_t first = 0;
    int64_t last = 0;
};

// One channel of one track.
struct ListedPart {
    int channel = 0;  // 0..15 as the file numbers it; kGeneralMidiDrumChannel holds drums
    uint32_t notes = 0;
    int lowest = 127, highest = 0;
    double meanPitch = 0.0;
    uint32_t startsTogether = 0;  // notes that start on the same tick as another of the part
    uint32_t onsets = 0;          // ticks on which notes of the part start
    std::vector<int> programs;    // program changes, each program once, in the order met
    std::vector<BarSpan> bars;    // where its notes sound, in order, apart
    uint32_t barsPlayed = 0;      // how many bars those are
};

struct ListedTrack {
    std::string name;  // its first track name, printable ASCII, cut after 80 characters; empty without one
    std::vector<ListedPart> parts;  // channels with notes, ascending
    uint32_t notes = 0;
    std::vector<BarSpan> bars;      // where any of its notes sound
    std::vector<std::pair<int64_t, uint32_t>> startsPerBar;  // (bar, notes starting in it), by bar
};

struct SongListing {
    uint32_t format = 0;
    uint32_t division = 0;
    int64_t bars = 0;                // up to the end of the last note, drums included; 0 without notes
    std::vector<ListedTrack> tracks;  // every track chunk, in file order
    std::vector<SongTempo> tempos;    // by tick; events of one tick in file order
    std::vector<SongMetre> metres;
    // The likely melody (see markMelody), or -1 when the song has no melodic notes.
    int melodyTrack = -1;
    int melodyChannel = -1;
    bool melodyNamed = false;  // chosen by its track's name
};

// Reads the song as `parseSong` does (every refusal but those of length and number of notes,
// and but the refusal of a song without melodic notes), keeping drums, names and programs.
SongListing listTracks(const Bytes& bytes);

// The part (a channel of a track, never channel 10) that is likely the melody:
// 1. the first part whose track name says melody, lead, vocal, voice, voz, sing, solo, tune
//    or theme;
// 2. else, of the parts that play in at least a quarter as many bars as the part that plays
//    in the most, the highest on average of those above the bass (C3 and up on average) that
//    play a line, perhaps doubled (at most two notes for each start);
// 3. else the highest of those above the bass; else the highest of them all.
// Parts of fewer than 8 notes count only when no part has 8.
void markMelody(SongListing& listing);

}  // namespace ensemble
