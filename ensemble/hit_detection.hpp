// Drum hits of a decoded loop: when each sounds, how strong it is, which band carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// Most hits one loop may give.
constexpr size_t kMaxHits = 2048;

// What one 5 ms analysis frame of the loop keeps.
struct OnsetFrame {
    double rise[3];  // growth of the low, mid and high band's log energy since the frame before
    double energy;   // mean energy of the three bands together
    double onset;    // the rises weighted into one value
};

// Hop of the analysis frames, in sample frames, at `sampleRate`.
size_t hitHop(uint32_t sampleRate);

// The analysis frames of `audio`, of hitHop() sample frames each; sample frames left
// over at the end belong to none.
std::vector<OnsetFrame> analyseOnsets(const Audio& audio);

// Finds the hits of `audio` in increasing time; `sensitivity` is the DETECCION
// percentage (0..100), a higher value lowering the threshold. A refusal throws
// std::runtime_error with the message to show the user.
std::vector<Hit> detectHits(const Audio& audio, float sensitivity);

}  // namespace ensemble
