// Reading a melody from a Standard MIDI File: format 0 or 1, metrical time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

// The largest melody file accepted, in bytes.
constexpr size_t kMaxMidiFileBytes = 4194304;

// The whole file as bytes. Throws std::runtime_error with the message to show when the
// file cannot be opened or read, or holds more than kMaxMidiFileBytes.
Bytes readMidiFile(const std::string& path);

// The notes of every track merged into one phrase sorted by start, with one tempo, one
// metre and the warnings of what was skipped in `notice`. Throws std::runtime_error with
// the message to show when the file cannot be read completely and exactly.
Phrase parseMidi(const Bytes& bytes);

// A whole song as the melody reader reads it, kept in the file's ticks and without the limits
// of a phrase (its length, the length of its tracks, its number of notes), so that a phrase
// can be taken out of it. Drum notes are left out as they are from a melody.
struct SongNote {
    uint64_t onTick = 0;
    uint64_t offTick = 0;  // after onTick
    uint8_t pitch = 0;
    uint8_t velocity = 0;
    uint8_t channel = 0;
    uint16_t track = 0;  // index of the track chunk in the file, from 0
};

struct SongTempo {
    uint64_t tick = 0;
    double bpm = 100.0;
};

struct SongMetre {
    uint64_t tick = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

struct Song {
    uint32_t division = 0;  // ticks per quarter note
    uint32_t tracks = 0;
    std::vector<SongNote> notes;    // sorted by onTick as a melody's notes are sorted
    std::vector<SongTempo> tempos;  // sorted by tick; events of one tick in file order
    std::vector<SongMetre> metres;  // sorted by tick; events of one tick in file order
    std::string notice;             // the melody's warnings, but for the tempo map's
    uint64_t endTick = 0;           // where the last note ends, drums included
};

// parseMidi's reading of the file, with every refusal of parseMidi but those of length
// ("Trabaja por frases de hasta 256 pulsos.", "Pista demasiado larga.") and of the number
// of notes ("Maximo 8192 notas por frase.").
Song parseSong(const Bytes& bytes);

}  // namespace ensemble
