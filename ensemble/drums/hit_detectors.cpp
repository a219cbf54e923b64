/*
 * Maps a job's detector parameter to one of three detection routines, and reruns detection on a
 * loaded loop only when its stored setting differs from the one now asked for.
 */
#include "ensemble/drums/hit_detectors.hpp"

#include <cmath>

#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/recording_hits.hpp"
#include "ensemble/drums/spectral_hits.hpp"

namespace ensemble {

Detector detectorOf(float value) {
    // Infinity and NaN take this branch too, so no non-finite value reaches the comparison below,
    // where 1.9 gives spectral and 7 gives recording.
    if (!std::isfinite(value) || value < 1.0f) return Detector::bands;
    return value < 2.0f ? Detector::spectral : Detector::recording;
}

std::vector<Hit> detectHitsWith(const Audio& audio, Detector detector, float sensitivity) {
    switch (detector) {
        case Detector::spectral: return detectSpectralHits(audio, sensitivity);
        case Detector::recording: return detectRecordingHits(audio, sensitivity);
        case Detector::bands: break;
    }
    return detectHits(audio, sensitivity);
}

HitSetting hitSetting(const Settings& settings) {
    return HitSetting{int32_t(detectorOf(settings[kDetector])), settings[kSensitivity]};
}

bool detectAgainIfChanged(DrumLoop& drums, const Settings& settings) {
    const HitSetting setting = hitSetting(settings);
    if (drums.audio == nullptr || drums.detectedWith == setting) return false;
    drums.hits = detectHitsWith(*drums.audio, Detector(setting.detector), setting.sensitivity);
    // Recorded only after detection returns: if it throws, the old hits and their setting stay
    // paired, and the next call tries again.
    drums.detectedWith = setting;
    return true;
}

}  // namespace ensemble
