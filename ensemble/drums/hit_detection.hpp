// Drum hits of a decoded loop: when each sounds, how strong it is, which band carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/large_pages.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

// Most hits one loop may give, whichever detector finds them.
constexpr size_t kMaxHits = 2048;

// The refusals every detector shares: no hit passes, or more than kMaxHits do.
extern const char* const kNoHitsText;
extern const char* const kTooManyHitsText;

// What one 5 ms analysis frame of the loop keeps.
struct OnsetFrame {
    double rise[3];  // growth of the low, mid and high band's log energy since the frame before
    double energy;   // mean energy of the three bands together
    double onset;    // the rises weighted into one value
};

// A loop's analysis frames: some 12000 of them for a minute, made once and read
// once, in a large page rather than a fault for each 4 KiB as they are written.
using OnsetFrames = std::vector<OnsetFrame, LargePageAllocator<OnsetFrame, 64 * 1024>>;

// The band a hit in frame `f` belongs to: the one whose energy rises most (ties go low).
int32_t bandOfFrame(const OnsetFrame& f);

// Hop of the analysis frames, in sample frames, at `sampleRate`.
size_t hitHop(uint32_t sampleRate);

// The analysis frames of a loop, made as its sample frames arrive block by block, so
// that a file can be analysed while it is decoded.
class OnsetAnalyser {
public:
    // `frames`: how many sample frames will come, to size the result once.
    OnsetAnalyser(uint32_t sampleRate, size_t frames);

    // The next `count` sample frames, interleaved stereo.
    void add(const float* values, size_t count);

    // The next `count` frames as packed 24-bit stereo PCM, with 16 bytes readable past
    // their end, decoded here as the WAV reader decodes them and also stored to `values`
    // unless it is null: the same as add() of the decoded values. False, having done
    // nothing, where this processor cannot.
    bool addPcm24Stereo(const uint8_t* bytes, float* values, size_t count);

    // The frames closed so far; sample frames of an unfinished frame belong to none.
    OnsetFrames take() { return std::move(frames_); }

    // One channel's band split: two one-pole low-pass filters running through the whole loop.
    struct Splitter {
        double y1 = 0.0, y2 = 0.0;
    };

private:
    void closeFrame();

    size_t hop_;
    double aH_, aL_;
    Splitter left_, right_;
    double sum_[3] = {0.0, 0.0, 0.0};
    double level_[3] = {0.0, 0.0, 0.0};
    size_t filled_ = 0;  // sample frames of the frame being made
    OnsetFrames frames_;
};

// The analysis frames of `audio`, of hitHop() sample frames each; sample frames left
// over at the end belong to none.
OnsetFrames analyseOnsets(const Audio& audio);

// Finds the hits of `audio` in increasing time; `sensitivity` is the DETECCION
// percentage (0..100), a higher value lowering the threshold. A refusal throws
// std::runtime_error with the message to show the user.
std::vector<Hit> detectHits(const Audio& audio, float sensitivity);

// The two halves of detectHits, for a loop analysed as it was read: the refusals of a
// loop's length, then the hits of its analysis frames.
void checkHitLength(uint32_t sampleRate, size_t frames);
std::vector<Hit> pickHits(const OnsetFrames& analysis, uint32_t sampleRate, float sensitivity);

// The largest onset value of a loop's analysis frames; refuses silence or a steady sound.
double largestOnset(const OnsetFrames& analysis);

}  // namespace ensemble
