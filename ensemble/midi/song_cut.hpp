// A phrase of a few bars taken out of a whole song.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

struct SongWindow {
    int64_t firstBar = 1;  // counted from 1 in the song's own metre
    int64_t bars = 1;
    int64_t track = -1;    // a track chunk's index from 0, or -1 for every track
    int channel = -1;      // a channel as the file numbers it, 0..15, or -1 for every channel
};

struct SongCut {
    Phrase phrase;              // tempo and metre in force where the window starts
    int64_t songBars = 0;       // the song's length in bars, up to the end of its last note
    int64_t lastBar = 0;        // the window's last bar, within the song
    double fromBeat = 0.0;      // the window in the song's beats
    double toBeat = 0.0;
    bool tempoChanges = false;  // another tempo or metre starts inside the window
    bool metreChanges = false;
    bool tempoDefault = false;  // no tempo event at or before the window: the file default
    uint32_t notesShortened = 0;  // see cutSong
    std::vector<std::pair<uint16_t, uint32_t>> notesOfTrack;  // tracks that gave notes, ascending
};

// The tempo a song plays at before its first tempo event.
constexpr double kMidiFileTempo = 120.0;

// The melodic notes of `window.track` and `window.channel` (or of every track and channel)
// that start in bars firstBar .. firstBar + bars - 1 (bars counted exactly in ticks; see
// BarGrid), cut at the window's end and moved to start at beat 0, as a phrase that the melody
// import takes back as it is: starts and lengths lie on the MIDI writer's grid of 1/960 beat,
// every note lasts a step at least and ends within the window. Notes of one pitch and channel
// from different tracks that a MIDI file cannot keep apart (a later one ends first, so that
// reading pairs the ends the other way) are made to end with the later one, and counted in
// `notesShortened`. Throws std::runtime_error with the message to show when there is no such
// track or channel, the window starts past the song's end, there is no melodic note in the
// window, or the phrase would be longer or fuller than a phrase can be.
SongCut cutSong(const Song& song, const SongWindow& window);

}  // namespace ensemble
