// Any bytes given as a melody file: either a clean refusal or a phrase that keeps its promises.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ensemble::Bytes bytes(data, data + size);
    ensemble::Phrase p;
    try {
        p = ensemble::parseMidi(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    check(!p.notes.empty() && p.notes.size() <= ensemble::kMaxNotes);
    check(std::isfinite(p.tempo) && p.tempo > 0.0);
    check(p.numerator >= 1 && p.numerator <= 32);
    check(p.denominator >= 1 && p.denominator <= 32 && (p.denominator & (p.denominator - 1)) == 0);
    for (size_t i = 0; i < p.notes.size(); ++i) {
        const ensemble::Note& n = p.notes[i];
        check(n.id == i && n.marked == 0);
        check(i == 0 || p.notes[i - 1].start <= n.start);
        check(n.start >= 0.0 && n.length > 0.0 && n.start + n.length <= ensemble::kMaxPhraseBeats);
        check(n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127);
        check(n.channel >= 0 && n.channel <= 15 && n.channel != 9);
    }

    // An imported melody is saved with the project as a notes text and must come back from it
    // (the import limits the tempo first). A refusal here escapes and counts as a crash.
    ensemble::Phrase saved = p;
    saved.tempo = std::clamp(p.tempo, ensemble::minTempo(), ensemble::maxTempo());
    const ensemble::Phrase back = ensemble::phraseFromText(ensemble::textFromPhrase(saved));
    check(back.notes.size() == p.notes.size());
    for (size_t i = 0; i < p.notes.size(); ++i) {
        const ensemble::Note& a = p.notes[i];
        const ensemble::Note& b = back.notes[i];
        check(a.pitch == b.pitch && a.velocity == b.velocity && a.channel == b.channel && a.id == b.id);
        check(std::fabs(a.start - b.start) <= 1e-9 && std::fabs(a.length - b.length) <= 2e-9);
    }
    return 0;
}
