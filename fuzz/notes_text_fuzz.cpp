// Any text handed back as a saved melody: either one of the reader's refusals, or a phrase
// that keeps its promises and that, saved again, comes back as the same phrase.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ensemble/texts/notes_text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isRefusal(const char* message) {
    return std::strcmp(message, "Estado demasiado grande.") == 0 || std::strcmp(message, "Estado MIDI no valido.") == 0 ||
           std::strcmp(message, "Nota de estado no valida.") == 0;
}

void checkKeepsPromises(const ensemble::Phrase& p) {
    check(std::isfinite(p.tempo) && p.tempo >= ensemble::minTempo() && p.tempo <= ensemble::maxTempo());
    check(p.numerator >= 1 && p.numerator <= 32);
    check(p.denominator >= 1 && p.denominator <= 32 && (p.denominator & (p.denominator - 1)) == 0);
    check(p.notes.size() <= ensemble::kMaxNotes && p.notice.empty());
    for (const ensemble::Note& n : p.notes) {
        check(std::isfinite(n.start) && std::isfinite(n.length) && n.start >= 0.0 && n.length > 0.0);
        check(n.start + n.length <= ensemble::kMaxPhraseBeats);
        check(n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127);
        check(n.channel >= 0 && n.channel <= 15 && n.id <= 65535 && n.marked <= 1);
    }
}

// Twelve significant digits: half a unit of the twelfth digit at most.
bool closeTo12Digits(double a, double b) { return std::fabs(a - b) <= 5.0000001e-12 * std::fabs(a); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ensemble::Phrase read;
    try {
        read = ensemble::phraseFromText(text);
    } catch (const std::runtime_error& e) {
        check(isRefusal(e.what()));
        return 0;
    }
    checkKeepsPromises(read);

    // What the plug-in accepted it saves with the project; that text must be accepted
    // again (a refusal escapes and counts as a crash) and give back the same phrase, to the
    // twelve digits the text keeps. Only a note pulled back onto the last beat may move more.
    const std::string saved = ensemble::textFromPhrase(read);
    const ensemble::Phrase back = ensemble::phraseFromText(saved);
    checkKeepsPromises(back);
    check(back.numerator == read.numerator && back.denominator == read.denominator);
    check(closeTo12Digits(read.tempo, back.tempo));
    check(back.notes.size() == read.notes.size());
    for (size_t i = 0; i < read.notes.size(); ++i) {
        const ensemble::Note& a = read.notes[i];
        const ensemble::Note& b = back.notes[i];
        check(a.pitch == b.pitch && a.velocity == b.velocity && a.channel == b.channel && a.id == b.id &&
              a.marked == b.marked);
        check(closeTo12Digits(a.start, b.start));
        const bool pulledBack = b.start + b.length == ensemble::kMaxPhraseBeats;
        check(closeTo12Digits(a.length, b.length) || (pulledBack && std::fabs(a.length - b.length) <= 3e-9));
    }

    // Saved once more, the text stays the same: saving is settled after one round.
    const std::string again = ensemble::textFromPhrase(back);
    check(ensemble::textFromPhrase(ensemble::phraseFromText(again)) == again);
    return 0;
}
