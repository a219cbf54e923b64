// Drives the audio callback through the offline host: sets published by hand,
// MIDI events at absolute sample positions, and the rendered output kept whole.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "ensemble/proposals/proposal_set.hpp"
#include "plugin_fixture.hpp"
#include "tests/note_builder.hpp"

namespace trevola::testing {

using fixtures::note;

inline DISTRHO::MidiEvent midi(uint32_t frame, std::initializer_list<uint8_t> bytes) {
    DISTRHO::MidiEvent e{};
    e.frame = frame;
    e.size = uint32_t(bytes.size());
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4), e.data);
    return e;
}
inline DISTRHO::MidiEvent noteOn(uint32_t frame, uint8_t pitch, uint8_t velocity = 100, uint8_t channel = 0) {
    return midi(frame, {uint8_t(0x90 | channel), pitch, velocity});
}
inline DISTRHO::MidiEvent noteOff(uint32_t frame, uint8_t pitch, uint8_t channel = 0) {
    return midi(frame, {uint8_t(0x80 | channel), pitch, 64});
}

// Every slot plays `notes`; the set lasts `beats` and its drum loop `loopBeats`.
inline ensemble::ProposalSet* makeSet(const std::vector<ensemble::Note>& notes, double beats,
                                      std::shared_ptr<const ensemble::Audio> audio = nullptr,
                                      double loopBeats = 4.0) {
    auto* set = new ensemble::ProposalSet;
    for (int slot = 0; slot < ensemble::kSlotCount; ++slot) {
        set->phrases[size_t(slot)].notes = notes;
        set->events[size_t(slot)] = ensemble::playEvents(set->phrases[size_t(slot)]);
        set->phraseBeats[size_t(slot)] = beats;
    }
    set->drums.audio = std::move(audio);
    set->loopBeats = loopBeats;
    return set;
}

class AudioTest : public PluginTest {
protected:
    // A host activates before it starts processing; activation switches `play` and
    // `record` off, so it must come before the tests switch them on.
    AudioTest() { host.activate(); }

    std::vector<float> outLeft, outRight;  // everything rendered since the last clear

    void publish(ensemble::ProposalSet* set) {
        std::lock_guard<std::mutex> lock(ws().mutex);
        ws().publish(set);
    }

    float param(uint32_t index) { return host.parameter(index); }
    void set(uint32_t index, float value) { host.setParameter(index, value); }

    // Renders `samples` frames in blocks of at most 512; `events` carry frame
    // positions counted from the first of these samples.
    void render(size_t samples, std::vector<DISTRHO::MidiEvent> events = {}) {
        std::stable_sort(events.begin(), events.end(),
                         [](const DISTRHO::MidiEvent& a, const DISTRHO::MidiEvent& b) { return a.frame < b.frame; });
        size_t done = 0, next = 0;
        std::vector<DISTRHO::MidiEvent> block;
        while (done < samples) {
            const uint32_t frames = uint32_t(std::min<size_t>(512, samples - done));
            block.clear();
            while (next < events.size() && events[next].frame < done + frames) {
                block.push_back(events[next++]);
                block.back().frame -= uint32_t(done);
            }
            host.run(left.data(), right.data(), frames, block.data(), uint32_t(block.size()));
            outLeft.insert(outLeft.end(), left.begin(), left.begin() + frames);
            outRight.insert(outRight.end(), right.begin(), right.begin() + frames);
            done += frames;
        }
    }
    void clearOutput() {
        outLeft.clear();
        outRight.clear();
    }

    // Largest magnitude of both outputs over [from, to) of what was rendered.
    float loudest(size_t from, size_t to) const {
        float m = 0.0f;
        for (size_t i = from; i < to && i < outLeft.size(); ++i)
            m = std::max({m, std::fabs(outLeft[i]), std::fabs(outRight[i])});
        return m;
    }
    bool silent(size_t from, size_t to) const { return loudest(from, to) == 0.0f; }

    // Frequency from upward zero crossings of the left output over [from, to).
    double frequency(size_t from, size_t to) const {
        size_t first = 0, last = 0, count = 0;
        for (size_t i = from + 1; i < to; ++i)
            if (outLeft[i - 1] <= 0.0f && outLeft[i] > 0.0f) {
                if (count == 0) first = i;
                last = i;
                ++count;
            }
        return count < 2 ? 0.0 : (count - 1) * 48000.0 / double(last - first);
    }
};

}  // namespace trevola::testing
