// Any bytes given as a drum file: either a clean refusal or audio that keeps its promises,
// whose hit detection in turn gives a clean refusal or hits that keep theirs.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_detectors.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensemble::Audio audio;
    try {
        audio = ensemble::readDrumWavBytes(data, size);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const uint32_t rate = audio.sampleRate;
    check(rate >= 16000 && rate <= 96000);
    check(audio.samples.size() % 2 == 0);
    check(audio.frames() >= rate / 4 && audio.frames() <= size_t(rate) * 60);
    for (float v : audio.samples) check(std::isfinite(v) && std::fabs(v) <= 8.0f);

    // The sensitivity comes from the first byte, so both ends of the range are tried.
    const float sensitivity = float(size > 0 ? data[0] % 101 : 55);
    // And the detector from the second: all three keep the same promises.
    const ensemble::Detector detector = ensemble::Detector(size > 1 ? data[1] % 3 : 0);
    std::vector<ensemble::Hit> hits;
    try {
        hits = ensemble::detectHitsWith(audio, detector, sensitivity);
    } catch (const std::runtime_error&) {
        return 0;
    }
    check(!hits.empty() && hits.size() <= ensemble::kMaxHits);
    const size_t hop = ensemble::hitHop(rate);
    for (size_t i = 0; i < hits.size(); ++i) {
        const ensemble::Hit& h = hits[i];
        check(i == 0 || hits[i - 1].time < h.time);
        check(h.strength > 0.0f && h.strength <= 1.0f);
        check(h.band >= 0 && h.band <= 2);
        const double hops = h.time * rate / double(hop);
        check(std::fabs(hops - std::round(hops)) < 1e-6 && hops < double(audio.frames() / hop));
    }
    return 0;
}
