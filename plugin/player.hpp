// What the audio callback sounds: the keyboard's guide voices, playback of the chosen
// slot with the drums on the plug-in's own transport, and the output meters. It runs
// on the audio thread alone and never takes a lock, allocates, waits or touches a file.
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble/sound/guide_bank.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "plugin/workspace.hpp"

namespace trevola {

class Player {
public:
    explicit Player(Workspace& workspace) : ws(workspace) {}

    // The sample rate changed.
    void prepare(double sampleRate);
    // The host (re)starts processing: nothing plays, from beat zero.
    void reset(double sampleRate);

    // The keyboard: a note from the MIDI input, or every key let go.
    void keyboardNote(uint8_t pitch, int32_t channel, uint8_t velocity, bool on);
    void releaseKeyboard() { liveBank.releaseAll(); }

    // One block: `beginBlock` with the set the block uses (or null), then `render` over
    // consecutive spans that cover the block (split where MIDI comes in), then `endBlock`.
    void beginBlock(const ensemble::ProposalSet* set, double sampleRate);
    void render(float* left, float* right, uint32_t from, uint32_t to);
    void endBlock();  // the position and peak meters

private:
    void restart();

    // 10^(dB/20) of the last level seen, so that a steady level costs no pow per sample.
    struct DecibelGain {
        float decibels = 1.0f;  // above every level parameter's range: computed on first use
        double gain = 1.0;
        double operator()(float db);
    };

    // What stays fixed over one block.
    struct Block {
        const ensemble::ProposalSet* set = nullptr;
        int32_t variation = 0;
        bool playing = false;
        double beatsPerSample = 0.0;
        double fadeStep = 0.0;
        const std::vector<ensemble::PlayEvent>* events = nullptr;
        double passEnd = 0.0;
        const ensemble::Audio* drums = nullptr;
        float peak = 0.0f;
    };

    Workspace& ws;
    ensemble::GuideBank liveBank;
    ensemble::GuideBank playBank;
    const ensemble::ProposalSet* playingSet = nullptr;
    int32_t playingVariation = -1;
    double playBeat = 0.0;
    uint64_t nextEvent = 0;
    float levelGain = 0.25f;
    float playFade = 0.0f;
    bool wasPlaying = false;
    DecibelGain voiceGain;
    DecibelGain drumsGain;
    Block block;
};

}  // namespace trevola
