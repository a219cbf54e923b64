/*
 * Finds a drum file's hits, either in step with the decoding or after it. For the bands detector,
 * an Analysis object is handed to the reader, which calls begin once and then passes the blocks in
 * order; hits then picks from the accumulated onset frames. Other detectors need the whole decoded
 * loop first.
 */
#include "ensemble/drums/drum_file_hits.hpp"

#include <memory>
#include <utility>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/spectral_hits.hpp"

namespace ensemble {

namespace {

// Analyses each block the reader shows it.
class Analysis final : public DecodedBlocks {
public:
    void begin(uint32_t sampleRate, size_t frames) override {
        sampleRate_ = sampleRate;
        frames_ = frames;
        // The blocks that follow dereference this pointer unchecked, so begin must run before
        // them.
        analyser_.reset(new OnsetAnalyser(sampleRate, frames));
    }
    void take(const float* values, size_t frames) override { analyser_->add(values, frames); }
    bool takePcm24Stereo(const uint8_t* bytes, float* values, size_t frames) override {
        // On false the reader decodes the same step and calls take, so no frame is analysed twice.
        return analyser_->addPcm24Stereo(bytes, values, frames);
    }

    uint32_t sampleRate() const { return sampleRate_; }
    size_t frames() const { return frames_; }

    // The reader's refusals come first, as when the loop is read and then analysed.
    std::vector<Hit> hits(float sensitivity) {
        // Stricter than the reader: at 22050 Hz it accepts 5512 frames (22050 / 4 in integers),
        // but this check compares with 5512.5 and throws.
        checkHitLength(sampleRate_, frames_);
        return pickHits(analyser_->take(), sampleRate_, sensitivity);
    }

private:
    uint32_t sampleRate_ = 0;
    size_t frames_ = 0;
    std::unique_ptr<OnsetAnalyser> analyser_;
};

}  // namespace

DrumImport importDrumWav(const std::string& path, float sensitivity, Detector detector) {
    DrumImport result;
    if (detector != Detector::bands) {
        result.audio = readDrumWav(path);
        result.hits = detectHitsWith(result.audio, detector, sensitivity);
        return result;
    }
    Analysis analysis;
    result.audio = readDrumWav(path, &analysis);
    result.hits = analysis.hits(sensitivity);
    return result;
}

DrumFileHits detectDrumWavHits(const std::string& path, float sensitivity, Detector detector) {
    if (detector != Detector::bands) {
        // The decoded samples live in this local until return; only rate, length and hits leave.
        DrumImport read = importDrumWav(path, sensitivity, detector);
        DrumFileHits result;
        result.sampleRate = read.audio.sampleRate;
        result.frames = read.audio.frames();
        result.hits = std::move(read.hits);
        return result;
    }
    Analysis analysis;
    scanDrumWav(path, analysis);
    DrumFileHits result;
    result.sampleRate = analysis.sampleRate();
    result.frames = analysis.frames();
    result.hits = analysis.hits(sensitivity);
    return result;
}

}  // namespace ensemble
