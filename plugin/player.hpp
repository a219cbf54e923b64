// What the audio callback sounds: the keyboard's guide voices, playback of the chosen
// slot with the drums on the plug-in's own transport or the song's, the same notes out
// as MIDI, and the output meters. It runs on the audio thread alone and never takes a
// lock, allocates, waits or touches a file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ensemble/sound/guide_bank.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "plugin/workspace.hpp"

namespace trevola {

// Where the preview's notes leave as MIDI: the plug-in's output in the host's block.
// `write` says false when the host took no more this block.
class NoteOut {
public:
    virtual bool write(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) = 0;

protected:
    ~NoteOut() = default;
};

// The song's transport for one block, as the host reported it at the block's start.
struct HostClock {
    bool rolling = false;  // the song plays and the preview follows it
    double beat = 0.0;     // the song's position in beats from bar 1
    double tempo = 0.0;    // the song's beats per minute; 0 when the host gives none
};

class Player {
public:
    explicit Player(Workspace& workspace, NoteOut* noteOut = nullptr) : ws(workspace), out(noteOut) {}

    // The sample rate changed.
    void prepare(double sampleRate);
    // The host (re)starts processing: nothing plays, from beat zero. Notes that went
    // out before get their note-offs in the next block, the first one that can carry them.
    void reset(double sampleRate);

    // The keyboard: a note from the MIDI input, or every key let go.
    void keyboardNote(uint8_t pitch, int32_t channel, uint8_t velocity, bool on);
    void releaseKeyboard() { liveBank.releaseAll(); }

    // One block: `beginBlock` with the set the block uses (or null), then `render` over
    // consecutive spans that cover the block (split where MIDI comes in), then `endBlock`.
    // With the song rolling (`clock.rolling`), the phrase plays at the song's position.
    void beginBlock(const ensemble::ProposalSet* set, double sampleRate, const HostClock& clock = {});
    void render(float* left, float* right, uint32_t from, uint32_t to);
    void endBlock();  // the position and peak meters

    // Notes that went out and have not had their note-off yet.
    uint32_t notesOut() const { return soundingTotal; }

private:
    void restart(uint32_t frame);
    // Jumps to the song's position: nothing that sounded goes on sounding.
    void relocate(double beat);
    // Puts `clock`'s position into the phrase: a jump, or a drift taken up in place.
    void follow(const HostClock& clock);

    // The MIDI output, which keeps count of every note it let out.
    void sendOn(uint32_t frame, const ensemble::PlayEvent& event);
    void sendOff(uint32_t frame, int32_t pitch, int32_t channel);
    void allNotesOff(uint32_t frame);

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
        bool following = false;
        bool voicesHeard = true;
        double phraseBeats = 0.0;
        double beatsPerSample = 0.0;
        double fadeStep = 0.0;
        const std::vector<ensemble::PlayEvent>* events = nullptr;
        double passEnd = 0.0;
        const ensemble::Audio* drums = nullptr;
        float peak = 0.0f;
    };

    Workspace& ws;
    NoteOut* const out;
    ensemble::GuideBank liveBank;
    ensemble::GuideBank playBank;
    const ensemble::ProposalSet* playingSet = nullptr;
    int32_t playingVariation = -1;
    double playBeat = 0.0;
    uint64_t nextEvent = 0;
    float levelGain = 0.25f;
    float playFade = 0.0f;
    bool wasPlaying = false;
    bool wasFollowing = false;
    bool relocateDue = false;  // a new phrase, to be put where the song is
    // Note-offs still owed after a block could not carry them all (or after a reset).
    bool notesOffDue = false;
    // Per channel and pitch, how many note-ons went out without their note-off.
    std::array<uint8_t, 16 * 128> sounding{};
    uint32_t soundingTotal = 0;
    DecibelGain voiceGain;
    DecibelGain drumsGain;
    Block block;
};

}  // namespace trevola
