/*
 * Keeps the editor's copy of the plug-in's state up to date by polling three texts from a
 * MirrorSource and parsing them into EditorState. idleTick drives it: the info and view texts are
 * parsed only when they differ from the last ones seen, the drums text on every polling tick. Each
 * reader can also be called alone on a text.
 */
#include "ui/editor_mirror.hpp"

#include <locale>
#include <sstream>
#include <stdexcept>

#include "ensemble/notes_text.hpp"

namespace trevola::editor {

using namespace ensemble;

const char* const kViewUnreadable = "No se pudo leer la vista de notas.";

namespace {

// A larger count leaves the hit list empty; it is not cut down to this many.
constexpr size_t kMaxDrumMarksRead = 2048;

// The texts use the classic number format whatever locale the host installed.
struct TextReader : std::istringstream {
    explicit TextReader(const std::string& text) : std::istringstream(text) { imbue(std::locale::classic()); }
};

}  // namespace

// Polls on one call in three; the counter advances even without a source.
bool idleTick(EditorState& state, MirrorSource* source) {
    ++state.idleCount;
    if (state.idleCount % 3 != 0 || source == nullptr) return false;
    bool redraw = false;
    std::string info = source->infoText();
    if (info != state.lastInfoText) {
        // Stored before parsing, so a malformed text is not parsed again until it changes.
        state.lastInfoText = std::move(info);
        readInfoText(state, state.lastInfoText);
        redraw = true;
    }
    // Read after the info text, so that kViewUnreadable is not overwritten by a status line from
    // the same tick.
    std::string view = source->viewText();
    if (view != state.lastViewText) {
        state.lastViewText = std::move(view);
        parseViewText(state, state.lastViewText);
        redraw = true;
    }
    // Its values show with the next drawing; it asks for none itself.
    readDrumsText(state, source->drumsText());
    return redraw;
}

void readInfoText(EditorState& state, const std::string& text) {
    TextReader in(text);
    int status = 0, dirty = 0;
    unsigned noteCount = 0;
    if (!(in >> status >> dirty >> noteCount)) return;
    // The order of this list is the order of the values in the text. Values before an unreadable
    // one are already stored, while pending and the status line keep their old state.
    for (uint32_t index : {kPosition, kMode, kBars, kTempo, kRecord, kPlay}) {
        if (!(in >> state.params[index])) return;
        state.reportedParams[index] = state.params[index];
    }
    state.pending = dirty != 0;
    std::string rest;
    std::getline(in, rest);
    state.statusLine = rest;
}

void parseViewText(EditorState& state, const std::string& text) {
    if (text.size() < 6) return;
    const size_t locksAt = text.find("LOCKS ");
    const size_t viewAt = text.find("\nVIEW\n");
    if (locksAt == std::string::npos || viewAt == std::string::npos) return;
    try {
        // Each part is stored as soon as it is parsed: if the last phrase throws, the new melody
        // and locks stay beside the old result.
        state.originalPhrase = phraseFromText(text.substr(0, locksAt));

        // Six is the length of "LOCKS ", and also of "\nVIEW\n" further down. "LOCKS 2 5 9" locks
        // ids 5 and 9.
        const size_t listAt = locksAt + 6;
        state.lockedIds.clear();
        TextReader locks(text.substr(listAt, viewAt - listAt));
        unsigned count = 0;
        if (locks >> count && count <= kMaxNotes) {
            for (unsigned i = 0; i < count; ++i) {
                uint32_t id = 0;
                if (!(locks >> id)) break;
                state.lockedIds.insert(id);
            }
        }

        const size_t shownAt = viewAt + 6;
        if (shownAt < text.size()) {
            state.resultPhrase = phraseFromText(text.substr(shownAt));
        } else {
            state.resultPhrase = Phrase();
        }
    } catch (const std::exception&) {
        state.statusLine = kViewUnreadable;
    }
}

void readDrumsText(EditorState& state, const std::string& text) {
    TextReader in(text);
    unsigned count = 0;
    in >> state.drumLoopBeats;
    if (in) in >> count;
    for (uint32_t index : {kDrumsLevel, kDrumsMute, kOffset, kSensitivity})
        if (in) in >> state.params[index];
    // Leaves before the list is cleared, so a text with a broken head keeps the previous hits.
    if (!in) return;
    state.drumHits.clear();
    if (count >= 1 && count <= kMaxDrumMarksRead) {
        for (unsigned i = 0; i < count; ++i) {
            GridHit hit;
            unsigned band = 0;
            // The hits before a broken one stay, and the failed stream then leaves the drums label
            // as it was.
            if (!(in >> hit.beat >> hit.strength >> band)) break;
            hit.band = static_cast<int32_t>(band);
            state.drumHits.push_back(hit);
        }
    }
    // Takes what is left of the numbers' line; without it the label would be read from there, not
    // from the next line.
    std::string rest;
    std::getline(in, rest);
    std::getline(in, state.drumsLabel);
}

}  // namespace trevola::editor
