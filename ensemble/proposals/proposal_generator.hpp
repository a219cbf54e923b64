// One rhythmic variation of a melody, pulled toward the positions of a drum loop.
#pragma once

#include <memory>
#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// Shown when the chosen loop holds none of the detected hits.
extern const char* const kNoHitsInLoopMessage;

// Proposal `number` (1 "1 / CERCANA", 2 "2 / ALTERNATIVA", 3 "3 / EXPLORAR") of
// `phrase`: starts pulled toward the drum loop, lengths and velocities reshaped,
// pitches, channels, ids and locked notes untouched, notes sorted by start then id,
// with the `tempo` parameter as tempo. Without audio, without hits or with another
// number it is the unchanged copy. Deterministic: the same inputs give the same bits.
// Throws std::runtime_error when no hit lies inside the chosen loop.
Phrase generateProposal(const Phrase& phrase, const Settings& settings, int number,
                        const DrumLoop& drums);

// The three proposals of one melody, with the work they share done once: the grid,
// its targets, the notes in order of start with their groups, and the targets that
// proposals 1 and 2 choose alike. generate(k) equals generateProposal(phrase,
// settings, k, drums). Keeps references to `phrase` and `settings`; no state beyond
// that shared work passes from one proposal to the next.
class ProposalGenerator {
public:
    // One to prepare() before any generate().
    ProposalGenerator();
    ProposalGenerator(const Phrase& phrase, const Settings& settings, const DrumLoop& drums);
    ~ProposalGenerator();
    ProposalGenerator(const ProposalGenerator&) = delete;
    ProposalGenerator& operator=(const ProposalGenerator&) = delete;

    // Makes this the generator of `phrase`, as the constructor would, in the storage
    // the one before it used: a generator kept for the next melody touches no fresh
    // memory once it has worked on one as large.
    void prepare(const Phrase& phrase, const Settings& settings, const DrumLoop& drums);

    Phrase generate(int number);
    // generate(number) into `out`, whose storage it reuses; `out` is not the phrase
    // the generator was prepared with.
    void generate(int number, Phrase& out);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace ensemble
