#include "plugin/player.hpp"

#include <algorithm>
#include <cmath>

namespace trevola {

using namespace ensemble;

namespace {

// A pass lasts a little longer than the phrase so that its last note can ring.
constexpr double kPassTail = 0.15;
constexpr double kFadeSeconds = 0.005;
constexpr double kLevelSmoothing = 0.002;
constexpr float kPeakFloor = 0.0000316228f;  // -90 dB
constexpr double kFollowTolerance = 1.0 / 480.0;  // beats: a tick of the finest grid hosts count in

// tanh keeps a zero as it is (and its sign), which spares the call on silence.
inline float softClip(float x) { return x == 0.0f ? x : std::tanh(x); }

}  // namespace

double Player::DecibelGain::operator()(float db) {
    if (db != decibels) {
        decibels = db;
        gain = std::pow(10.0, db / 20.0);
    }
    return gain;
}

// The playhead needs no conversion here: it counts beats, and `beginBlock` works out the step per
// sample again for each block.
void Player::prepare(double sampleRate) {
    liveBank.prepare(sampleRate);
    playBank.prepare(sampleRate);
}

void Player::reset(double sampleRate) {
    prepare(sampleRate);
    playingSet = nullptr;
    playingVariation = -1;
    playBeat = 0.0;
    nextEvent = 0;
    playFade = 0.0f;
    wasPlaying = false;
    wasFollowing = false;
    relocateDue = false;
    // The host may have stopped processing with notes out: the instrument after the
    // plug-in still holds them until it hears their note-offs.
    notesOffDue = soundingTotal != 0;
}

void Player::restart(uint32_t frame) {
    playBank.silence();
    allNotesOff(frame);
    playBeat = 0.0;
    nextEvent = 0;
}

void Player::relocate(double beat) {
    playBank.silence();
    allNotesOff(0);
    playBeat = beat;
    // A note that began before the new place is not started halfway.
    const std::vector<PlayEvent>& e = *block.events;
    nextEvent = static_cast<uint64_t>(
        std::lower_bound(e.begin(), e.end(), beat, [](const PlayEvent& p, double b) { return p.beat < b; }) - e.begin());
}

void Player::follow(const HostClock& clock) {
    const double length = block.phraseBeats;
    double target = std::fmod(clock.beat, length);
    if (target < 0.0) target += length;
    // The host's position comes rounded, and our count of samples drifts from it: a
    // difference within this is taken up in place, anything more is a jump of the song.
    const double tolerance = kFollowTolerance + 2.0 * block.beatsPerSample;
    const double gap = std::fabs(target - playBeat);
    if (!wasFollowing || relocateDue || std::min(gap, length - gap) > tolerance) {
        relocateDue = false;
        relocate(target);
    } else if (gap <= tolerance) {
        playBeat = target;
    }
    // Otherwise the song is just past the phrase's end that the preview is about to
    // reach: it wraps there, a few samples on.
}

void Player::sendOn(uint32_t frame, const PlayEvent& event) {
    if (out == nullptr || event.pitch < 0 || event.pitch > 127) return;
    const int32_t channel = event.channel & 0x0F;
    uint8_t& count = sounding[size_t(channel * 128 + event.pitch)];
    if (count == UINT8_MAX) return;
    if (out->write(frame, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(event.pitch),
                   static_cast<uint8_t>(std::min(event.velocity, 127)))) {
        ++count;
        ++soundingTotal;
    }
}

void Player::sendOff(uint32_t frame, int32_t pitch, int32_t channel) {
    if (out == nullptr || pitch < 0 || pitch > 127) return;
    channel &= 0x0F;
    uint8_t& count = sounding[size_t(channel * 128 + pitch)];
    // A note-off for a note that never went out (cut by a jump) would only confuse.
    if (count == 0) return;
    if (out->write(frame, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(pitch), 0)) {
        --count;
        --soundingTotal;
    }
}

void Player::allNotesOff(uint32_t frame) {
    notesOffDue = false;
    if (soundingTotal == 0) return;
    for (size_t k = 0; k < sounding.size(); ++k) {
        while (sounding[k] != 0) {
            if (!out->write(frame, static_cast<uint8_t>(0x80 | (k / 128)), static_cast<uint8_t>(k % 128), 0)) {
                // The host's buffer is full: the rest go at the start of the next block.
                notesOffDue = true;
                return;
            }
            --sounding[k];
            --soundingTotal;
        }
        if (soundingTotal == 0) return;
    }
}

// Note-offs may be dropped under bypass too, since `render` releases both banks on every bypassed
// sample.
void Player::keyboardNote(uint8_t pitch, int32_t channel, uint8_t velocity, bool on) {
    if (switchOn(ws.params[kBypass].load())) return;
    if (on)
        liveBank.noteOn(pitch, channel, velocity);
    else
        liveBank.noteOff(pitch, channel);
}

void Player::beginBlock(const ProposalSet* set, double sampleRate, const HostClock& clock) {
    const int32_t v = std::clamp(static_cast<int32_t>(ws.params[kVariation].load()), 0, kSlotCount - 1);
    if (notesOffDue) allNotesOff(0);

    // With the song rolling, the song's transport plays the preview, not ESCUCHAR.
    const bool following = clock.rolling && set != nullptr && switchOn(ws.params[kHostSync].load());
    if (wasFollowing && !following) {
        // The song stopped (or stopped being followed): so does the preview, at once.
        ws.switchOff(kPlay);
        playBank.releaseAll();
        wasPlaying = false;
    }
    // The melody itself can always be heard; a proposal only while it is current.
    const bool playable = set != nullptr && !switchOn(ws.params[kBypass].load()) && (v == 0 || !ws.dirty.load());
    const bool playing = playable && (following || switchOn(ws.params[kPlay].load()));

    if (set != playingSet || v != playingVariation) {
        restart(0);
        playingSet = set;
        playingVariation = v;
        // On the song's transport a new phrase starts where the song is, not at beat 0.
        relocateDue = true;
    }
    if (ws.rewindRequest.exchange(-1.0f) >= 0.0f && !following) restart(0);
    // Resuming a pause continues in place; starting after a finished pass starts over.
    if (playing && !following && !wasPlaying && playBeat >= set->phraseBeats[size_t(v)] + kPassTail) restart(0);
    // Paused, bypassed or stopped: the instrument after the plug-in lets go too.
    if (!playing) allNotesOff(0);
    wasPlaying = playing;

    block.set = set;
    block.variation = v;
    block.playing = playing;
    block.following = following;
    block.voicesHeard = !switchOn(ws.params[kMidiOnly].load());
    const double tempo = following && clock.tempo > 0.0 ? clock.tempo : ws.params[kTempo].load();
    block.beatsPerSample = tempo / (60.0 * sampleRate);
    block.fadeStep = 1.0 / (kFadeSeconds * sampleRate);
    block.events = set != nullptr ? &set->events[size_t(v)] : nullptr;
    block.phraseBeats = set != nullptr ? set->phraseBeats[size_t(v)] : 0.0;
    block.passEnd = set != nullptr ? set->phraseBeats[size_t(v)] + kPassTail : 0.0;
    block.drums = set != nullptr ? set->drums.audio.get() : nullptr;
    block.peak = 0.0f;

    if (following && playing && block.phraseBeats > 0.0) follow(clock);
    wasFollowing = following;
}

void Player::render(float* left, float* right, uint32_t from, uint32_t to) {
    // The block's fields as locals, so that the writes to the outputs cannot make the
    // compiler read them again every sample.
    const ProposalSet* const set = block.set;
    bool playing = block.playing;
    const bool following = block.following;
    const double phraseBeats = block.phraseBeats;
    const double beatsPerSample = block.beatsPerSample;
    const double fadeStep = block.fadeStep;
    const bool voicesHeard = block.voicesHeard;
    const std::vector<PlayEvent>* const events = block.events;
    const double passEnd = block.passEnd;
    const Audio* const drums = block.drums;
    float peak = block.peak;

    for (uint32_t i = from; i < to; ++i) {
        if (playing) {
            const std::vector<PlayEvent>& e = *events;
            while (nextEvent < e.size() && playBeat >= e[nextEvent].beat) {
                const PlayEvent& p = e[nextEvent++];
                if (p.on) {
                    if (p.pitch <= 127 && p.velocity > 0) {
                        playBank.noteOn(p.pitch, p.channel, p.velocity);
                        sendOn(i, p);
                    }
                } else {
                    playBank.noteOff(p.pitch, p.channel);
                    sendOff(i, p.pitch, p.channel);
                }
            }
            playBeat += beatsPerSample;
            if (following) {
                // The phrase repeats with the song, from its bar 1 on.
                if (playBeat >= phraseBeats) {
                    allNotesOff(i);
                    playBank.releaseAll();
                    playBeat -= phraseBeats;
                    nextEvent = 0;
                }
            } else if (playBeat >= passEnd) {
                if (switchOn(ws.params[kLoop].load())) {
                    restart(i);
                } else {
                    ws.switchOff(kPlay);
                    wasPlaying = false;
                    playBank.releaseAll();
                    allNotesOff(i);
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
            mix = levelGain * (live + (voicesHeard ? play * playFade : 0.0f));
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

        const float l = softClip(mix + drumLeft);
        const float r = drumLeft == drumRight ? l : softClip(mix + drumRight);
        left[i] = l;
        right[i] = r;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }

    block.playing = playing;
    block.peak = peak;
}

void Player::endBlock() {
    float position = 0.0f;
    if (block.set != nullptr) {
        // The tail would exceed 100 percent, hence the clamp.
        const double ratio = 100.0 * playBeat / block.set->phraseBeats[size_t(block.variation)];
        position = static_cast<float>(std::min(100.0, std::max(0.0, ratio)));
    }
    ws.params[kPosition].store(position);
    ws.params[kOutPeak].store(static_cast<float>(20.0 * std::log10(static_cast<double>(std::max(block.peak, kPeakFloor)))));
}

}  // namespace trevola
