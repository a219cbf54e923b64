// The plain records shared by the engine, the plug-in and the editor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ensemble/large_pages.hpp"
#include "ensemble/parameter_table.hpp"

namespace ensemble {

// Positions and lengths are in beats (quarter notes) from the phrase start.
struct Note {
    double start = 0.0;
    double length = 0.0;
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t channel = 0;
    uint32_t id = 0;
    uint32_t marked = 0;

    friend bool operator==(const Note& a, const Note& b) {
        return a.start == b.start && a.length == b.length && a.pitch == b.pitch &&
               a.velocity == b.velocity && a.channel == b.channel && a.id == b.id &&
               a.marked == b.marked;
    }
    friend bool operator!=(const Note& a, const Note& b) { return !(a == b); }
};

// The finest musical step, the end of any phrase and the most notes it holds.
constexpr double kTicksPerBeat = 960.0;
constexpr double kTick = 1.0 / kTicksPerBeat;  // in beats
constexpr double kMaxPhraseBeats = 256.0;
constexpr size_t kMaxNotes = 8192;
// The highest note id: what a stored melody may carry, and so what a stored lock may name.
constexpr uint32_t kMaxNoteId = 65535;

struct Phrase {
    std::vector<Note> notes;
    double tempo = 100.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    std::string notice;  // warnings of the import that made the phrase
};

// Decoded drum audio: interleaved stereo, never changed once made, always shared.
struct Audio {
    uint32_t sampleRate = 0;
    std::vector<float, ZeroedLargePageAllocator<float>> samples;

    size_t frames() const { return samples.size() / 2; }
};

struct Hit {
    double time = 0.0;     // seconds from the start of the file
    float strength = 0.0f; // 0 < strength <= 1
    int32_t band = 0;      // 0 low, 1 mid, 2 high

    friend bool operator==(const Hit& a, const Hit& b) {
        return a.time == b.time && a.strength == b.strength && a.band == b.band;
    }
};

// One of the musician's corrections of the detected hits (ensemble/drums/hit_edits
// applies them, ensemble/texts/hit_edits_text writes and reads them).
struct HitEdit {
    bool add = false;  // true: a hit added at `time`; false: the detected hit near `time` taken away
    double time = 0.0; // seconds from the start of the drum file, finite, >= 0

    friend bool operator==(const HitEdit& a, const HitEdit& b) { return a.add == b.add && a.time == b.time; }
    friend bool operator!=(const HitEdit& a, const HitEdit& b) { return !(a == b); }
};
using HitEdits = std::vector<HitEdit>;

// How far from its time a removal still finds its hit, in seconds.
inline constexpr double kHitEditReach = 0.010;

// What a loop's hits were found with: the detector and the DETECCION value.
struct HitSetting {
    int32_t detector = -1;  // the `detector` parameter's value; -1 when not known
    float sensitivity = 0.0f;

    friend bool operator==(const HitSetting& a, const HitSetting& b) {
        return a.detector == b.detector && a.sensitivity == b.sensitivity;
    }
    friend bool operator!=(const HitSetting& a, const HitSetting& b) { return !(a == b); }
};

// The detector and DETECCION that suit a loop, worked out from the loop alone
// (ensemble/drums/hit_suggestion): offered to the musician, applied only by them.
struct HitSuggestion {
    int32_t detector = -1;     // the `detector` parameter's value; -1: nothing suggested
    float sensitivity = 0.0f;  // DETECCION, 0..100
    double figure = 0.0;       // share of the suggested hits that keep the loop's pulse, 0..1
};

struct DrumLoop {
    std::shared_ptr<const Audio> audio;  // null when no drums are loaded
    std::vector<Hit> hits;
    std::string name;  // file name without its directories
    // Hits are found again only when this differs from what a job would use; hits
    // made any other way carry detector -1 and are always found again.
    HitSetting detectedWith;
    // Worked out once per loaded file, whatever DETECCION later becomes.
    HitSuggestion suggestion;
};

// Ids of the notes the user locked, iterated in ascending order.
using LockSet = std::set<uint32_t>;

// One job's view of the parameters and locks, taken under the workspace lock.
struct Settings {
    std::array<float, kParameterCount> values{};
    LockSet locks;

    float operator[](ParameterIndex index) const { return values[index]; }
};

// Settings holding every parameter's default and no locks.
Settings defaultSettings();

// Status codes of the plug-in's `status` output, which the info text carries too.
enum StatusCode : int32_t {
    kStatusEmpty = 0,
    kStatusInstalled = 1,
    kStatusWaiting = 2,
    kStatusCurrent = 3,
    kStatusExportWaiting = 4,
    kStatusExported = 5,
    kStatusFailed = 6,
};

}  // namespace ensemble
