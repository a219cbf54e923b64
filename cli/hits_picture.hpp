// The picture `ostinaro hits --png` draws: what a musician looks at to choose the
// detector and DETECCION for a loop.
#pragma once

#include <vector>

#include "ensemble/records.hpp"
#include "host/picture.hpp"

namespace ostinaro {

// The loop's waveform across the width; the beat grid at `tempo` (bar lines brighter,
// each bar numbered); every hit as a line down from the top at its time, as long as its
// strength and coloured by its band (low red, mid amber, high blue), and again as a
// square in its band's row under the waveform, as large as its strength.
trevola::Picture hitsPicture(const ensemble::Audio& audio, const std::vector<ensemble::Hit>& hits, double tempo);

// Colours of the bands, low to high, as the picture and its legend on standard error name them.
inline const char* const kBandColourNames[3] = {"red", "amber", "blue"};

}  // namespace ostinaro
