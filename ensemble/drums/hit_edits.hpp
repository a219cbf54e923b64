// The detected hits corrected by hand: what the musician took away and added, applied
// to whatever the detector found. The edits are kept apart from the hits, so that a
// detection made again (another detector, another DETECCION) is corrected the same way.
#pragma once

#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// The hits `detected` (in increasing time) with `edits` applied, in increasing time.
// A removal takes away the detected hit nearest its time within kHitEditReach, and one
// that finds none does nothing. An addition is a hit at exactly its time, as strong as
// the nearest detected hit and in the band that rises most in the band detector's
// analysis frame there; one within a millisecond of a hit kept is that hit. Without
// edits, `detected` itself.
std::vector<Hit> applyHitEdits(const std::vector<Hit>& detected, const HitEdits& edits, const Audio& audio);

// The detected hits that `edits` take away, in increasing time.
std::vector<Hit> removedHits(const std::vector<Hit>& detected, const HitEdits& edits);

// `drums` with its hits corrected by `edits`; drums without audio as they are.
DrumLoop withHitEdits(const DrumLoop& drums, const HitEdits& edits);

}  // namespace ensemble
