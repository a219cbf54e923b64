#include "ensemble/proposal_set.hpp"

#include <algorithm>
#include <cmath>

#include "ensemble/drum_grid.hpp"
#include "ensemble/proposal_generator.hpp"

namespace ensemble {

std::vector<PlayEvent> playEvents(const Phrase& phrase) {
    // Note-ons and note-offs are ordered apart, each by beat and then by the note's
    // place in the phrase, and merged with note-offs first at equal beats: the order
    // a stable sort of the events as made would give. Note-ons of a sorted phrase
    // are in order already.
    struct Keyed {
        double beat;
        uint32_t index;
    };
    const std::vector<Note>& notes = phrase.notes;
    const size_t count = notes.size();
    std::vector<Keyed> ons(count), offs(count);
    for (size_t i = 0; i < count; ++i) {
        ons[i] = Keyed{notes[i].start, uint32_t(i)};
        offs[i] = Keyed{notes[i].start + notes[i].length, uint32_t(i)};
    }
    const auto before = [](const Keyed& a, const Keyed& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.index < b.index;
    };
    for (std::vector<Keyed>* list : {&ons, &offs})
        if (!std::is_sorted(list->begin(), list->end(), before)) std::sort(list->begin(), list->end(), before);

    std::vector<PlayEvent> events;
    events.reserve(count * 2);
    size_t on = 0, off = 0;
    while (on < count || off < count) {
        if (off < count && (on == count || !(ons[on].beat < offs[off].beat))) {
            const Note& n = notes[offs[off].index];
            events.push_back(PlayEvent{offs[off].beat, n.pitch, 0, n.channel, 0});
            ++off;
        } else {
            const Note& n = notes[ons[on].index];
            events.push_back(PlayEvent{n.start, n.pitch, n.velocity, n.channel, 1});
            ++on;
        }
    }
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
