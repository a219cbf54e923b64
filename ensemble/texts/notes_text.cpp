#include "ensemble/texts/notes_text.hpp"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ensemble {

namespace {

constexpr size_t kMaxTextLength = 2000000;
// Twelve significant digits move a start and a length below 256 by at most 5e-10 each, so a
// note that ended exactly on the last beat can come back a hair past it, and a short note that
// began a hair before the last beat can come back beginning on it. Such a note is taken back as
// ending on the last beat, or a phrase we wrote ourselves could not be restored.
constexpr double kWritingSlack = 2e-9;

// 12 significant digits in the general format, as the classic streams would write them;
// to_chars never looks at the locale.
void appendReal12(std::string& out, double value) {
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    out.append(buffer, r.ptr);
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

bool endsWithinWritingSlack(const Note& n) {
    const double end = n.start + n.length;
    return n.length > 0.0 && end > kMaxPhraseBeats && end <= kMaxPhraseBeats + kWritingSlack;
}

// The note moved onto the last beat: shortened when it begins before it, else begun earlier.
void endOnLastBeat(Note& n) {
    if (n.start < kMaxPhraseBeats) {
        n.length = kMaxPhraseBeats - n.start;
        while (n.start + n.length > kMaxPhraseBeats) n.length = std::nextafter(n.length, 0.0);
    } else {
        n.start = kMaxPhraseBeats - n.length;
        while (n.start + n.length > kMaxPhraseBeats) n.start = std::nextafter(n.start, 0.0);
    }
}

bool isPowerOfTwoUpTo32(int value) {
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32;
}

}  // namespace

std::string textFromPhrase(const Phrase& phrase) {
    std::string out;
    out.reserve(32 + phrase.notes.size() * 48);
    appendReal12(out, phrase.tempo);
    out += ' ';
    appendInteger(out, phrase.numerator);
    out += ' ';
    appendInteger(out, phrase.denominator);
    out += ' ';
    appendInteger(out, phrase.notes.size());
    out += '\n';
    for (const Note& n : phrase.notes) {
        appendReal12(out, n.start);
        out += ' ';
        appendReal12(out, n.length);
        out += ' ';
        appendInteger(out, n.pitch);
        out += ' ';
        appendInteger(out, n.velocity);
        out += ' ';
        appendInteger(out, n.channel);
        out += ' ';
        appendInteger(out, n.id);
        out += ' ';
        appendInteger(out, n.marked);
        out += '\n';
    }
    return out;
}

Phrase phraseFromText(const std::string& text) {
    if (text.size() > kMaxTextLength) throw std::runtime_error("Estado demasiado grande.");

    std::istringstream in(text);
    in.imbue(std::locale::classic());

    Phrase phrase;
    double tempo = 0.0;
    int numerator = 0;
    int denominator = 0;
    uint64_t count = 0;
    in >> tempo >> numerator >> denominator >> count;
    if (in.fail() || !std::isfinite(tempo) || tempo < minTempo() || tempo > maxTempo() ||
        count > kMaxNotes || numerator < 1 || numerator > 32 || !isPowerOfTwoUpTo32(denominator))
        throw std::runtime_error("Estado MIDI no valido.");
    phrase.tempo = tempo;
    phrase.numerator = numerator;
    phrase.denominator = denominator;

    phrase.notes.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        Note n;
        in >> n.start >> n.length >> n.pitch >> n.velocity >> n.channel >> n.id >> n.marked;
        if (!in.fail() && endsWithinWritingSlack(n)) endOnLastBeat(n);
        // Pitch and channel compared as unsigned: negative values fall out of range too.
        if (in.fail() || !std::isfinite(n.start) || !std::isfinite(n.length) || !(n.start >= 0.0) ||
            !(n.length > 0.0) || !(n.start + n.length <= kMaxPhraseBeats) || uint32_t(n.pitch) > 127 ||
            n.velocity < 1 || n.velocity > 127 || uint32_t(n.channel) > 15 || n.id > kMaxNoteId ||
            n.marked > 1)
            throw std::runtime_error("Nota de estado no valida.");
        phrase.notes.push_back(n);
    }
    return phrase;
}

}  // namespace ensemble
