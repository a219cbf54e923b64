/*
 * Packs a melody, its locks and the shown proposal into one text and takes them apart again. The
 * phrases go through the notes text functions, and two markers separate the parts. The reader
 * looks for both markers before it changes a field, then fills melody, locks and proposal in that
 * order.
 */
#include "ensemble/texts/view_text.hpp"

#include <locale>
#include <sstream>

#include "ensemble/texts/locks_text.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace ensemble {

namespace {

const char kLocksMarker[] = "LOCKS ";
const char kViewMarker[] = "\nVIEW\n";
// If a marker changes length, the offsets built on this cut the text in the wrong place.
constexpr size_t kMarkerLength = 6;  // of either marker

}  // namespace

std::string viewTextFromNotes(const std::string& melodyText, const LockSet& locks, const std::string& shownText) {
    std::string text = melodyText;
    text += kLocksMarker;
    text += std::to_string(locks.size());
    text += ' ';
    text += textFromLocks(locks);
    text += kViewMarker;
    text += shownText;
    return text;
}

std::string textFromView(const Phrase& melody, const LockSet& locks, const Phrase* shown) {
    return viewTextFromNotes(textFromPhrase(melody), locks, shown != nullptr ? textFromPhrase(*shown) : std::string());
}

bool viewFromText(const std::string& text, ViewFields& view) {
    if (text.size() < kMarkerLength) return false;
    const size_t locksAt = text.find(kLocksMarker);
    const size_t viewAt = text.find(kViewMarker);
    if (locksAt == std::string::npos || viewAt == std::string::npos) return false;

    view.melody = phraseFromText(text.substr(0, locksAt));

    const size_t listAt = locksAt + kMarkerLength;
    view.locks.clear();
    std::istringstream locks(text.substr(listAt, viewAt - listAt));
    locks.imbue(std::locale::classic());
    unsigned count = 0;
    // Not read with locksFromText, which throws for an id above kMaxNoteId; this loop keeps such
    // an id.
    if (locks >> count && count <= kMaxNotes) {
        for (unsigned i = 0; i < count; ++i) {
            uint32_t id = 0;
            if (!(locks >> id)) break;
            view.locks.insert(id);
        }
    }

    const size_t shownAt = viewAt + kMarkerLength;
    // Nothing after the marker means no proposal; phraseFromText would refuse an empty text.
    view.shown = shownAt < text.size() ? phraseFromText(text.substr(shownAt)) : Phrase();
    return true;
}

}  // namespace ensemble
