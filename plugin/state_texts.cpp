// The texts the editor and the host read: status line, note lanes, drum lane.
// Each is built under the workspace lock so that it shows one consistent moment.
#include <array>
#include <cstring>

#include "ensemble/drum_grid.hpp"
#include "ensemble/drums_text.hpp"
#include "ensemble/info_text.hpp"
#include "ensemble/notes_text.hpp"
#include "ensemble/view_text.hpp"
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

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

std::string TrevolaPlugin::infoText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    InfoFields info;
    info.status = ws.status.load();
    info.dirty = ws.dirty.load();
    info.noteCount = static_cast<uint32_t>(ws.phrase.notes.size());
    for (size_t i = 0; i < kInfoParameters.size(); ++i) info.params[i] = ws.params[kInfoParameters[i]].load();
    info.statusLine = ' ' + ws.statusText;
    return textFromInfo(info);
}

std::string TrevolaPlugin::melodyFilePath() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return ws.sourcePath;
}

std::string TrevolaPlugin::drumsFilePath() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return ws.drumsPath;
}

// The editor asks for the view and drums texts a few times a second, and a large
// melody or grid takes far longer to write than to compare: what was written last is
// kept while what it was written from stays the same, to the bit.
std::string TrevolaPlugin::viewText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    TextCache& c = textCache;
    if (!sameToTheBit(c.phrase, ws.phrase) || c.phraseText.empty()) {
        c.phrase = ws.phrase;
        c.phraseText = textFromPhrase(ws.phrase);
    }
    const std::string noProposal;
    const std::string* shownText = &noProposal;
    // Only the worker deletes sets, and only under this lock: the set stays valid here.
    if (const ProposalSet* set = ws.published.load()) {
        const int slot = static_cast<int>(ws.params[kVariation].load());
        if (slot >= 0 && slot < kSlotCount) {
            // A published set never changes; a new one comes with a new publication count.
            if (c.slotPublication != ws.publications || c.slot != slot) {
                c.slotText = textFromPhrase(set->phrases[slot]);
                c.slotPublication = ws.publications;
                c.slot = slot;
            }
            shownText = &c.slotText;
        }
    }
    return viewTextFromNotes(c.phraseText, ws.locks, *shownText);
}

std::string TrevolaPlugin::drumsText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    TextCache& c = textCache;
    // In the order the text does not follow: bars, tempo, offset, then the three shown.
    std::array<float, 6> params;
    const uint32_t read[6] = {kBars, kTempo, kOffset, kDrumsLevel, kDrumsMute, kSensitivity};
    for (size_t i = 0; i < params.size(); ++i) params[i] = ws.params[read[i]].load();
    // The weak pointer names the audio without keeping replaced drums in memory.
    const bool sameAudio = !c.drumsAudio.owner_before(ws.drums.audio) && !ws.drums.audio.owner_before(c.drumsAudio);
    if (c.drumsValid && sameAudio && std::memcmp(params.data(), c.drumsParams.data(), sizeof params) == 0 &&
        c.drumsHits == ws.drums.hits && c.drumsName == ws.drums.name)
        return c.drumsText;

    const int bars = static_cast<int>(params[0]);
    const double tempo = params[1];
    const double offset = params[2];
    DrumsFields lane;
    lane.loopBeats = loopLength(ws.drums, bars, tempo);
    lane.params = {params[3], params[4], params[2], params[5]};
    lane.marks = drumGrid(ws.drums, bars, tempo, offset);
    lane.name = ws.drums.name;

    c.drumsAudio = ws.drums.audio;
    c.drumsHits = ws.drums.hits;
    c.drumsName = ws.drums.name;
    c.drumsParams = params;
    c.drumsText = textFromDrums(lane);
    c.drumsValid = true;
    return c.drumsText;
}

END_NAMESPACE_DISTRHO
