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
};

struct SongCut {
    Phrase phrase;              // tempo and metre in force where the window starts
    double fromBeat = 0.0;      // the window in the song's beats
    double toBeat = 0.0;
    bool tempoChanges = false;  // another tempo or metre starts inside the window
    bool metreChanges = false;
    std::vector<std::pair<uint16_t, uint32_t>> notesOfTrack;  // tracks that gave notes, ascending
};

// The melodic notes of `window.track` (or of every track) that start in bars firstBar ..
// firstBar + bars - 1, cut at the window's end and moved to start at beat 0, as a phrase that
// the melody import takes. Bars follow the song's time signatures (4/4 until the first); a
// signature met inside a bar starts a new bar there. Throws std::runtime_error with the
// message to show when there is no such track, no melodic note in the window, or the phrase
// would be longer or fuller than a phrase can be.
SongCut cutSong(const Song& song, const SongWindow& window);

}  // namespace ensemble
