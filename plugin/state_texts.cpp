#include "plugin/state_texts.hpp"

#include <cstring>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/texts/drums_text.hpp"
#include "ensemble/texts/info_text.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/texts/view_text.hpp"

namespace trevola {

using namespace ensemble;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal as far as the notes text can tell, down to the sign of a zero.
bool sameToTheBit(const Phrase& a, const Phrase& b) {
    if (!sameBits(a.tempo, b.tempo) || a.numerator != b.numerator || a.denominator != b.denominator ||
        a.notes.size() != b.notes.size())
        return false;
    for (size_t i = 0; i < a.notes.size(); ++i) {
        const Note& x = a.notes[i];
        const Note& y = b.notes[i];
        if (!sameBits(x.start, y.start) || !sameBits(x.length, y.length) || x.pitch != y.pitch ||
            x.velocity != y.velocity || x.channel != y.channel || x.id != y.id || x.marked != y.marked)
            return false;
    }
    return true;
}

}  // namespace

std::string StateTexts::info() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    InfoFields info;
    info.status = ws.status.load();
    info.dirty = ws.dirty.load();
    info.noteCount = static_cast<uint32_t>(ws.phrase.notes.size());
    for (size_t i = 0; i < kInfoParameters.size(); ++i) info.params[i] = ws.params[kInfoParameters[i]].load();
    info.statusLine = ' ' + ws.statusText;
    return textFromInfo(info);
}

// The editor asks for the view and drums texts a few times a second, and a large
// melody or grid takes far longer to write than to compare: what was written last is
// kept while what it was written from stays the same, to the bit.
std::string StateTexts::view() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!sameToTheBit(keptPhrase, ws.phrase) || keptPhraseText.empty()) {
        keptPhrase = ws.phrase;
        keptPhraseText = textFromPhrase(ws.phrase);
    }
    const std::string noProposal;
    const std::string* shownText = &noProposal;
    // Only the worker deletes sets, and only under this lock: the set stays valid here.
    if (const ProposalSet* set = ws.published.load()) {
        const int slot = static_cast<int>(ws.params[kVariation].load());
        if (slot >= 0 && slot < kSlotCount) {
            // A published set never changes; a new one comes with a new publication count.
            if (keptSlotPublication != ws.publications || keptSlot != slot) {
                keptSlotText = textFromPhrase(set->phrases[slot]);
                keptSlotPublication = ws.publications;
                keptSlot = slot;
            }
            shownText = &keptSlotText;
        }
    }
    return viewTextFromNotes(keptPhraseText, ws.locks, *shownText);
}

std::string StateTexts::drums() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    // In the order the text does not follow: bars, tempo, offset, then the three shown.
    std::array<float, 6> params;
    const uint32_t read[6] = {kBars, kTempo, kOffset, kDrumsLevel, kDrumsMute, kSensitivity};
    for (size_t i = 0; i < params.size(); ++i) params[i] = ws.params[read[i]].load();
    // The weak pointer names the audio without keeping replaced drums in memory.
    const bool sameAudio =
        !keptDrumsAudio.owner_before(ws.drums.audio) && !ws.drums.audio.owner_before(keptDrumsAudio);
    if (keptDrumsValid && sameAudio && std::memcmp(params.data(), keptDrumsParams.data(), sizeof params) == 0 &&
        keptDrumsHits == ws.drums.hits && keptDrumsEdits == ws.hitEdits && keptDrumsName == ws.drums.name &&
        keptDrumsSuggestion.detector == ws.drums.suggestion.detector &&
        keptDrumsSuggestion.sensitivity == ws.drums.suggestion.sensitivity)
        return keptDrumsText;

    const int bars = static_cast<int>(params[0]);
    const double tempo = params[1];
    const double offset = params[2];
    DrumsFields lane;
    lane.loopBeats = loopLength(ws.drums, bars, tempo);
    lane.params = {params[3], params[4], params[2], params[5]};
    // The marks are the hits in use; the detected hits the musician took away are drawn
    // apart, so that a click on one brings it back.
    lane.marks = drumGrid(withHitEdits(ws.drums, ws.hitEdits), bars, tempo, offset);
    if (!ws.hitEdits.empty()) {
        DrumLoop removed = ws.drums;
        removed.hits = removedHits(ws.drums.hits, ws.hitEdits);
        lane.removedMarks = drumGrid(removed, bars, tempo, offset);
    }
    lane.name = ws.drums.name;
    // Worked out after the drums were installed, the suggestion comes into a text of its own.
    lane.hasSuggestion = ws.drums.audio != nullptr && ws.drums.suggestion.detector >= 0;
    if (lane.hasSuggestion) {
        lane.suggestedDetector = ws.drums.suggestion.detector;
        lane.suggestedSensitivity = ws.drums.suggestion.sensitivity;
    }

    keptDrumsAudio = ws.drums.audio;
    keptDrumsHits = ws.drums.hits;
    keptDrumsEdits = ws.hitEdits;
    keptDrumsName = ws.drums.name;
    keptDrumsSuggestion = ws.drums.suggestion;
    keptDrumsParams = params;
    keptDrumsText = textFromDrums(lane);
    keptDrumsValid = true;
    return keptDrumsText;
}

}  // namespace trevola
