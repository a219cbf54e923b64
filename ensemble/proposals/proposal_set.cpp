#include "ensemble/proposals/proposal_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/proposals/proposal_generator.hpp"

namespace ensemble {

namespace {

struct Keyed {
    double beat;
    uint32_t index;
};

// An unsigned key in the order of the doubles (both zeros alike).
uint64_t orderKey(double value) {
    if (value == 0.0) value = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

// What playEvents works in, kept from one call to the next by a builder.
struct EventsMemory {
    std::vector<Keyed> offs;
    std::vector<Keyed> ons;
    std::vector<Keyed> out;
    std::vector<uint64_t> keys;
    std::vector<uint64_t> keysOut;
};

// Orders by beat, equal beats by index: a stable radix sort on the beat's bits of a
// list made in index order, skipping the bytes that all beats share.
void sortByBeat(std::vector<Keyed>& list, EventsMemory& memory) {
    const auto before = [](const Keyed& a, const Keyed& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.index < b.index;
    };
    if (std::is_sorted(list.begin(), list.end(), before)) return;
    const size_t count = list.size();
    std::vector<uint64_t>& keys = memory.keys;
    std::vector<uint64_t>& keysOut = memory.keysOut;
    keys.resize(count);
    keysOut.resize(count);
    for (size_t i = 0; i < count; ++i) keys[i] = orderKey(list[i].beat);
    std::vector<Keyed>& out = memory.out;
    out.resize(count);
    for (int shift = 0; shift < 64; shift += 8) {
        size_t counts[257] = {};
        for (uint64_t k : keys) ++counts[((k >> shift) & 0xFF) + 1];
        if (counts[((keys[0] >> shift) & 0xFF) + 1] == count) continue;  // one value: order stays
        for (size_t d = 1; d < 257; ++d) counts[d] += counts[d - 1];
        for (size_t i = 0; i < count; ++i) {
            const size_t at = counts[(keys[i] >> shift) & 0xFF]++;
            out[at] = list[i];
            keysOut[at] = keys[i];
        }
        list.swap(out);
        keys.swap(keysOut);
    }
}

// Note-ons and note-offs are ordered apart, each by beat and then by the note's
// place in the phrase, and merged with note-offs first at equal beats: the order
// a stable sort of the events as made would give. Note-ons of a sorted phrase
// are in order already.
void playEvents(const Phrase& phrase, std::vector<PlayEvent>& events, EventsMemory& memory) {
    const std::vector<Note>& notes = phrase.notes;
    const size_t count = notes.size();
    std::vector<Keyed>& offs = memory.offs;
    offs.clear();
    offs.reserve(count);
    for (size_t i = 0; i < count; ++i) offs.push_back(Keyed{notes[i].start + notes[i].length, uint32_t(i)});
    sortByBeat(offs, memory);
    std::vector<Keyed>& ons = memory.ons;
    const bool startsSorted = std::is_sorted(
        notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    if (!startsSorted) {
        ons.clear();
        ons.reserve(count);
        for (size_t i = 0; i < count; ++i) ons.push_back(Keyed{notes[i].start, uint32_t(i)});
        sortByBeat(ons, memory);
    }
    const auto onAt = [&](size_t k) { return startsSorted ? Keyed{notes[k].start, uint32_t(k)} : ons[k]; };

    events.clear();
    events.reserve(count * 2);
    size_t on = 0, off = 0;
    while (on < count || off < count) {
        if (off < count && (on == count || !(onAt(on).beat < offs[off].beat))) {
            const Note& n = notes[offs[off].index];
            events.push_back(PlayEvent{offs[off].beat, n.pitch, 0, n.channel, 0});
            ++off;
        } else {
            const Note& n = notes[onAt(on).index];
            events.push_back(PlayEvent{n.start, n.pitch, n.velocity, n.channel, 1});
            ++on;
        }
    }
}

}  // namespace

std::vector<PlayEvent> playEvents(const Phrase& phrase) {
    std::vector<PlayEvent> events;
    EventsMemory memory;
    playEvents(phrase, events, memory);
    return events;
}

struct ProposalSetBuilder::Memory {
    ProposalGenerator generator;
    EventsMemory events;
};

ProposalSetBuilder::ProposalSetBuilder() : memory_(std::make_unique<Memory>()) {}
ProposalSetBuilder::~ProposalSetBuilder() = default;

double phraseSpanBeats(const Phrase& phrase) {
    double maxEnd = 0.0;
    for (const Note& n : phrase.notes) maxEnd = std::max(maxEnd, n.start + n.length);
    return std::max(4.0, 4.0 * std::ceil(maxEnd / 4.0));
}

ProposalSet buildProposalSet(const Phrase& phrase, const Settings& settings, const DrumLoop& drums) {
    ProposalSet set;
    ProposalSetBuilder().build(phrase, settings, drums, set);
    return set;
}

void ProposalSetBuilder::build(const Phrase& phrase, const Settings& settings, const DrumLoop& drums,
                               ProposalSet& set) {
    set.drums = drums;
    const double tempo = settings.values[kTempo];
    set.loopBeats = loopLength(drums, int(settings.values[kBars]), tempo);

    const double beats = phraseSpanBeats(phrase);

    // The three proposals share their grid, targets and note order.
    ProposalGenerator& generator = memory_->generator;
    generator.prepare(phrase, settings, drums);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        Phrase& p = set.phrases[size_t(slot)];
        if (slot == 0)
            p = phrase;
        else
            generator.generate(slot, p);
        p.tempo = tempo;
        playEvents(p, set.events[size_t(slot)], memory_->events);
        // Every slot spans the melody's bars, however far a proposal's last note moved.
        set.phraseBeats[size_t(slot)] = beats;
    }
}

}  // namespace ensemble
