#include "ensemble/guide_bank.hpp"

#include <cmath>

namespace ensemble {

// A held note falls to 1/e in 1.8 s, a released one in 45 ms.
constexpr double kDecaySeconds = 1.8;
constexpr double kReleaseSeconds = 0.045;

void GuideBank::prepare(double rate) {
    sampleRate = rate;
    decayFactor = static_cast<float>(std::exp(-1.0 / (kDecaySeconds * rate)));
    releaseFactor = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)));
    for (GuideVoice& v : voices) v.active = false;
}

}  // namespace ensemble
