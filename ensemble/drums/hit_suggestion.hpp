// The detector and DETECCION that suit a drum loop, worked out from the loop alone:
// a suggestion shown to the musician, which changes nothing until they apply it.
#pragma once

#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// The DETECCION values tried, in increasing order: GRABACION's onsets of the loop picked
// at each, the loop analysed once.
extern const float kSuggestedSensitivities[9];

// How well `hits` keep the pulse `pulse` (seconds): the share of the intervals between
// consecutive hits within 30 ms of a whole number of pulses (none counts as kept).
double pulseShare(const std::vector<Hit>& hits, double pulse);

// The suggestion for `audio` (hit_suggestion.cpp says how, and what it was measured
// against). Never throws: a loop no candidate finds hits in gets detector -1.
HitSuggestion suggestHitSetting(const Audio& audio);

}  // namespace ensemble
