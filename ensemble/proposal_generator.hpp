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
    ProposalGenerator(const Phrase& phrase, const Settings& settings, const DrumLoop& drums);
    ~ProposalGenerator();
    ProposalGenerator(const ProposalGenerator&) = delete;
    ProposalGenerator& operator=(const ProposalGenerator&) = delete;

    Phrase generate(int number);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace ensemble
