// A drum file's hits found while the file is read: each block of values is analysed
// while it is still in the cache, instead of in a second pass over the whole loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

// What a drum import reads and finds: the decoded loop and its hits.
struct DrumImport {
    Audio audio;
    std::vector<Hit> hits;
};

// readDrumWav, then detectHitsWith `detector` and `sensitivity`: the same results and
// refusals. The band detector analyses each block as it is read; the spectral one
// reads the whole loop first.
DrumImport importDrumWav(const std::string& path, float sensitivity, Detector detector = Detector::bands);

// The hits alone, with the loop's rate and length, keeping none of its values.
struct DrumFileHits {
    uint32_t sampleRate = 0;
    size_t frames = 0;
    std::vector<Hit> hits;
};

DrumFileHits detectDrumWavHits(const std::string& path, float sensitivity, Detector detector = Detector::bands);

}  // namespace ensemble
