// The hit edits text: the musician's corrections of the detected drum hits, as the host
// stores them under "hitedits". A sequence of edits, each "-SECONDS" (take away the
// detected hit nearest that time, within kHitEditReach) or "+SECONDS" (a hit there),
// followed by one blank; SECONDS counts from the start of the drum file, written with
// exactly 6 decimals whatever the locale, read with 0 to 6 and at most 9 digits before
// the point. "-0.500000 +1.250000 " takes away the hit at half a second and adds one
// at 1.25 s; the empty text edits nothing.
//
// A removal names a time, not a hit: found again after a re-detection that moved its
// hit a little, it still takes that hit away.
#pragma once

#include <cstddef>
#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// The most edits a text may hold; the helpers below add none beyond it.
inline constexpr size_t kMaxHitEdits = 1024;

// Every edit in order, each followed by one blank; empty for none.
std::string textFromHitEdits(const HitEdits& edits);

// Reads `text` into `edits`; false, leaving `edits` untouched, on anything else than the
// format above: another separator, a sign or number missing, a seventh decimal, more
// than kMaxHitEdits edits. The last edit's blank may be left out.
bool hitEditsFromText(const std::string& text, HitEdits& edits);

// A click on a detected hit's mark at `hitTime`: takes that hit away, or when a removal
// within kHitEditReach already does, drops it (the hit comes back).
HitEdits toggledRemoval(const HitEdits& edits, double hitTime);
// A hit added at `time`; none when one already stands within a millisecond.
HitEdits withAddition(const HitEdits& edits, double time);
// The added hit nearest `time` within kHitEditReach dropped (a click on its mark).
HitEdits withoutAddition(const HitEdits& edits, double time);

}  // namespace ensemble
