// The audio callback: the keyboard's guide voices, playback of the chosen slot with
// the drums on the plug-in's own transport, the output meter and the recorder.
// It never takes a lock, allocates, waits or touches a file.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

// A pass lasts a little longer than the phrase so that its last note can ring.
constexpr double kPassTail = 0.15;
constexpr double kFadeSeconds = 0.005;
constexpr double kLevelSmoothing = 0.002;
constexpr float kPeakFloor = 0.0000316228f;  // -90 dB

constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;

// tanh keeps a zero as it is (and its sign), which spares the call on silence.
inline float softClip(float x) { return x == 0.0f ? x : std::tanh(x); }

}  // namespace

double TrevolaPlugin::DecibelGain::operator()(float db) {
    if (db != decibels) {
        decibels = db;
        gain = std::pow(10.0, db / 20.0);
    }
    return gain;
}

void TrevolaPlugin::reportHostUpdates() {
    uint64_t updates = ws.pendingHostUpdates.exchange(0);
    for (uint32_t i = 0; updates != 0 && i < kParameterCount; ++i, updates >>= 1)
        if (updates & 1u) requestParameterValueChange(kHostParameterOffset + i, ws.params[i].load());
}

double TrevolaPlugin::hostTempo() const {
    const TimePosition& position = getTimePosition();
    return position.bbt.valid ? position.bbt.beatsPerMinute : std::numeric_limits<double>::quiet_NaN();
}

void TrevolaPlugin::restartPlayback() {
    playBank.silence();
    playBeat = 0.0;
    nextEvent = 0;
}

void TrevolaPlugin::handleMidi(const MidiEvent& event) {
    if (event.size < 3) return;
    const uint8_t* data = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
    if (data == nullptr) return;

    const uint8_t status = data[0];
    const uint8_t kind = status & 0xF0;
    if (kind == 0xB0) {
        if (data[1] == kAllNotesOff || data[1] == kAllSoundOff) liveBank.releaseAll();
        return;
    }
    if (kind != 0x90 && kind != 0x80) return;
    if (data[1] >= 0x80 || data[2] >= 0x80) return;

    const bool on = kind == 0x90 && data[2] > 0;
    const int32_t channel = status & 0x0F;
    if (!switchOn(ws.params[kBypass].load())) {
        if (on)
            liveBank.noteOn(data[1], channel, data[2]);
        else
            liveBank.noteOff(data[1], channel);
    }
    if (recorder.recording()) recorder.noteEvent(status, data[1], data[2], on);
}

void TrevolaPlugin::run(const float**, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
                        uint32_t midiEventCount) {
    // --- Block prologue.
    reportHostUpdates();
    const ProposalSet* const set = ws.announceInUse();
    const int32_t v = std::clamp(static_cast<int32_t>(ws.params[kVariation].load()), 0, kSlotCount - 1);

    // The melody itself can always be heard; a proposal only while it is current.
    bool playing = switchOn(ws.params[kPlay].load()) && set != nullptr &&
                   !switchOn(ws.params[kBypass].load()) && (v == 0 || !ws.dirty.load());

    recorder.update(hostTempo());

    if (set != playingSet || v != playingVariation) {
        restartPlayback();
        playingSet = set;
        playingVariation = v;
    }
    if (ws.rewindRequest.exchange(-1.0f) >= 0.0f) restartPlayback();
    // Resuming a pause continues in place; starting after a finished pass starts over.
    if (playing && !wasPlaying && playBeat >= set->phraseBeats[size_t(v)] + kPassTail) restartPlayback();
    wasPlaying = playing;

    const double sr = getSampleRate();
    const double beatsPerSample = ws.params[kTempo].load() / (60.0 * sr);
    const double fadeStep = 1.0 / (kFadeSeconds * sr);
    const double secondsPerSample = 1.0 / sr;
    float peak = 0.0f;

    const std::vector<PlayEvent>* const events = set != nullptr ? &set->events[size_t(v)] : nullptr;
    const double passEnd = set != nullptr ? set->phraseBeats[size_t(v)] + kPassTail : 0.0;
    const Audio* const drums = set != nullptr ? set->drums.audio.get() : nullptr;
    uint32_t midiIndex = 0;

    // --- Each sample.
    for (uint32_t i = 0; i < frames; ++i) {
        while (midiIndex < midiEventCount && midiEvents[midiIndex].frame <= i) handleMidi(midiEvents[midiIndex++]);

        if (recorder.recording()) recorder.advanceClock(secondsPerSample);

        if (playing) {
            const std::vector<PlayEvent>& e = *events;
            while (nextEvent < e.size() && playBeat >= e[nextEvent].beat) {
                const PlayEvent& p = e[nextEvent++];
                if (p.on) {
                    if (p.pitch <= 127 && p.velocity > 0) playBank.noteOn(p.pitch, p.channel, p.velocity);
                } else {
                    playBank.noteOff(p.pitch, p.channel);
                }
            }
            playBeat += beatsPerSample;
            if (playBeat >= passEnd) {
                if (switchOn(ws.params[kLoop].load())) {
                    restartPlayback();
                } else {
                    ws.switchOff(kPlay);
                    wasPlaying = false;
                    playBank.releaseAll();
                    playing = false;
                }
            }
        }

        playFade = playing ? static_cast<float>(std::min(1.0, playFade + fadeStep))
                           : static_cast<float>(std::max(0.0, playFade - fadeStep));
        const double levelTarget = voiceGain(ws.params[kLevel].load());
        levelGain = static_cast<float>(levelGain + (levelTarget - levelGain) * kLevelSmoothing);

        const int32_t sound = static_cast<int32_t>(ws.params[kSound].load());
        const float live = liveBank.render(sound);
        // A paused bank keeps its voices as they are.
        const float play = playing || playFade > 0.0f ? playBank.render(sound) : 0.0f;

        const bool bypass = switchOn(ws.params[kBypass].load());
        float mix = 0.0f;
        if (bypass) {
            liveBank.releaseAll();
            playBank.releaseAll();
        } else {
            mix = levelGain * (live + play * playFade);
        }

        float drumLeft = 0.0f, drumRight = 0.0f;
        if (drums != nullptr && !bypass && !switchOn(ws.params[kDrumsMute].load()) && playFade > 0.0f) {
            // The loop is read at its own rate and never stretched to the tempo.
            const double loop = set->loopBeats;
            double phase = std::fmod(2.0 * loop + playBeat - ws.params[kOffset].load(), loop);
            if (phase < 0.0) phase += loop;
            const double x = drums->sampleRate * phase * 60.0 / ws.params[kTempo].load();
            const size_t frameCount = drums->frames();
            if (x >= 0.0 && x < static_cast<double>(frameCount)) {
                const size_t j = static_cast<size_t>(x);
                const size_t k = std::min(j + 1, frameCount - 1);
                const double f = x - static_cast<double>(j);
                const double g = drumsGain(ws.params[kDrumsLevel].load()) * playFade;
                const float* a = drums->samples.data();
                drumLeft = static_cast<float>(g * ((1.0 - f) * a[2 * j] + f * a[2 * k]));
                drumRight = static_cast<float>(g * ((1.0 - f) * a[2 * j + 1] + f * a[2 * k + 1]));
            }
        }

        const float left = softClip(mix + drumLeft);
        const float right = drumLeft == drumRight ? left : softClip(mix + drumRight);
        outputs[0][i] = left;
        outputs[1][i] = right;
        peak = std::max(peak, std::max(std::fabs(left), std::fabs(right)));
    }

    // --- Block epilogue.
    float position = 0.0f;
    if (set != nullptr) {
        const double ratio = 100.0 * playBeat / set->phraseBeats[size_t(v)];
        position = static_cast<float>(std::min(100.0, std::max(0.0, ratio)));
    }
    ws.params[kPosition].store(position);
    ws.params[kOutPeak].store(static_cast<float>(20.0 * std::log10(static_cast<double>(std::max(peak, kPeakFloor)))));
    // `inUse` keeps naming this set until the next block announces one: freed earlier,
    // its memory could come back as the next set and pass for the one still playing.
    reportHostUpdates();
}

END_NAMESPACE_DISTRHO
