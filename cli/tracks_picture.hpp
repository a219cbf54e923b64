// The picture `ostinaro tracks --png` draws: a song's tracks against its bars.
#pragma once

#include "ensemble/midi/track_listing.hpp"
#include "host/picture.hpp"

namespace ostinaro {

// A row per track, named on the left by its number and name (its instrument when it has no
// name), a column per bar (several bars a column in long songs), numbered on top; each cell
// shaded by how many notes start in it, drums amber; the likely melody's row highlighted.
trevola::Picture tracksPicture(const ensemble::SongListing& song);

}  // namespace ostinaro
