#include "ensemble/proposal_set.hpp"

#include <algorithm>
#include <cmath>

#include "ensemble/drum_grid.hpp"
#include "ensemble/proposal_generator.hpp"

namespace ensemble {

std::vector<PlayEvent> playEvents(const Phrase& phrase) {
    std::vector<PlayEvent> events;
    events.reserve(phrase.notes.size() * 2);
    for (const Note& n : phrase.notes) {
        events.push_back(PlayEvent{n.start, n.pitch, n.velocity, n.channel, 1});
        events.push_back(PlayEvent{n.start + n.length, n.pitch, 0, n.channel, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const PlayEvent& a, const PlayEvent& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.on < b.on;
    });
    return events;
}

ProposalSet buildProposalSet(const Phrase& phrase, const Settings& settings, const DrumLoop& drums) {
    ProposalSet set;
    set.drums = drums;
    const double tempo = settings.values[kTempo];
    set.loopBeats = loopLength(drums, int(settings.values[kBars]), tempo);

    double maxEnd = 0.0;
    for (const Note& n : phrase.notes) maxEnd = std::max(maxEnd, n.start + n.length);
    const double beats = std::max(4.0, 4.0 * std::ceil(maxEnd / 4.0));

    for (int slot = 0; slot < kSlotCount; ++slot) {
        Phrase& p = set.phrases[size_t(slot)];
        p = slot == 0 ? phrase : generateProposal(phrase, settings, slot, drums);
        p.tempo = tempo;
        set.events[size_t(slot)] = playEvents(p);
        // Every slot spans the melody's bars, however far a proposal's last note moved.
        set.phraseBeats[size_t(slot)] = beats;
    }
    return set;
}

}  // namespace ensemble
