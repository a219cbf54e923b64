// One generation's result: the melody and its three proposals, ready to play.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

struct PlayEvent {
    double beat = 0.0;
    int32_t pitch = 0;
    int32_t velocity = 0;  // 0 for a note-off
    int32_t channel = 0;
    uint8_t on = 0;        // 1 note-on, 0 note-off
};

constexpr int kSlotCount = 4;  // slot 0 the melody, 1..3 the proposals

// What an exported slot is called unless the user names it otherwise.
inline constexpr const char* kSlotFileNames[kSlotCount] = {"original.mid", "1-cercana.mid", "2-alternativa.mid",
                                                           "3-explorar.mid"};

// Built off-line, never changed once published: the audio thread reads it in place.
struct ProposalSet {
    std::array<Phrase, kSlotCount> phrases;
    std::array<std::vector<PlayEvent>, kSlotCount> events;
    std::array<double, kSlotCount> phraseBeats{};
    DrumLoop drums;
    double loopBeats = 4.0;
};

// The melody in slot 0 and proposals 1..3 beside it, each with its events and the
// melody's length in whole 4-beat bars (at least 4), made with the job's parameter
// snapshot and drums. Throws what the generator throws; then no set exists.
ProposalSet buildProposalSet(const Phrase& phrase, const Settings& settings, const DrumLoop& drums);

// How many beats every slot of a set built from `phrase` spans: up to the end of its last
// note, rounded up to whole bars of 4 beats, one bar at least.
double phraseSpanBeats(const Phrase& phrase);

// Builds sets one after another in storage it keeps: its own working memory, and the
// set it builds into. A set takes some 3 MB at 8192 notes, and fresh memory costs a
// page fault at the first touch of every 4 KiB, which on a virtual machine costs more
// than the build's own work on the page; a set built into the storage of one as large
// as it touches none. Nothing of one build's inputs reaches the next: the set built
// is the one buildProposalSet gives.
class ProposalSetBuilder {
public:
    ProposalSetBuilder();
    ~ProposalSetBuilder();
    ProposalSetBuilder(const ProposalSetBuilder&) = delete;
    ProposalSetBuilder& operator=(const ProposalSetBuilder&) = delete;

    // buildProposalSet(phrase, settings, drums) made in `into`, whatever set it held
    // before; `into` is none of the inputs' owners. Throws what buildProposalSet
    // throws; then `into` holds no set to use, only storage for the next build.
    void build(const Phrase& phrase, const Settings& settings, const DrumLoop& drums, ProposalSet& into);

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

// A note-on and a note-off per note, by beat; at the same beat note-offs come first,
// so a note ending where one of the same pitch begins is released before it sounds.
std::vector<PlayEvent> playEvents(const Phrase& phrase);

}  // namespace ensemble
