// Drum hits found by libaubio's spectral onset detection: for recorded and sample-based
// kits, whose ringing snares, toms and cymbals the band detector takes for new hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// How the spectral detector reads a loop at one sample rate.
struct SpectralSetup {
    uint32_t step = 1;    // sample frames of the loop averaged into one analysed value
    uint32_t hop = 0;     // analysed values between two analysis windows
    uint32_t window = 0;  // analysed values of one analysis window
    double threshold = 0; // aubio's peak-picking threshold
};

// The window and hop at `sampleRate`, and the threshold DETECCION `sensitivity` (0..100) gives.
SpectralSetup spectralSetup(uint32_t sampleRate, float sensitivity);

// The hits of `audio` in increasing time, each with a strength (0 < strength <= 1,
// the strongest 1.0) and a band (0 low, 1 mid, 2 high). Refuses as detectHits does,
// with the same messages and the same limit of kMaxHits.
std::vector<Hit> detectSpectralHits(const Audio& audio, float sensitivity);

// What the recording detector shares with this one.
// The power of two nearest to `frames` (in the logarithm), at least 64.
uint32_t nearestPowerOfTwo(double frames);
// -1 when the right channel is to be subtracted from the left for the analysis, else 1.
float rightChannelSign(const Audio& audio);

}  // namespace ensemble
