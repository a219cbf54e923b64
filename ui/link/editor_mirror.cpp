/*
 * On every third idle tick, pulls the plug-in's texts from the source and unpacks them into
 * EditorState. The readers fill a field struct, let the text parser overwrite it and write the
 * result back. The last raw info and view texts stay in the state, so an unchanged text costs one
 * comparison.
 */
#include "ui/link/editor_mirror.hpp"

#include <stdexcept>
#include <utility>

#include "ensemble/texts/drums_text.hpp"
#include "ensemble/texts/info_text.hpp"
#include "ensemble/texts/view_text.hpp"

namespace trevola::editor {

using namespace ensemble;

const char* const kViewUnreadable = "No se pudo leer la vista de notas.";

bool idleTick(EditorState& state, MirrorSource* source) {
    ++state.idleCount;
    // The count advances even without a source; with one, ticks 3, 6, 9 and so on read.
    if (state.idleCount % 3 != 0 || source == nullptr) return false;
    bool redraw = false;
    std::string info = source->infoText();
    if (info != state.lastInfoText) {
        // Stored before parsing, so a text that stops early is not parsed again until it changes.
        state.lastInfoText = std::move(info);
        readInfoText(state, state.lastInfoText);
        redraw = true;
    }
    std::string view = source->viewText();
    if (view != state.lastViewText) {
        state.lastViewText = std::move(view);
        // Runs after the info text, so the unreadable notice replaces a status line set in the
        // same tick.
        parseViewText(state, state.lastViewText);
        redraw = true;
    }
    // Its values show with the next drawing; it asks for none itself.
    readDrumsText(state, source->drumsText());
    const bool songTempo = source->tempoFromHost();
    if (songTempo != state.tempoFromHost) {
        state.tempoFromHost = songTempo;
        redraw = true;
    }
    std::string edits;
    if (source->hitEditsText(edits) && edits != state.hitEditsText) {
        state.hitEditsText = std::move(edits);
        redraw = true;
    }
    return redraw;
}

void readInfoText(EditorState& state, const std::string& text) {
    // The mirror's own values go in, so that those the text does not reach stay.
    InfoFields info;
    for (size_t i = 0; i < kInfoParameters.size(); ++i) info.params[i] = state.params[kInfoParameters[i]];
    const size_t read = infoFromText(text, info);
    // With the head incomplete, nothing is copied and the state stays as it was.
    if (read < kInfoHeadCount) return;
    for (size_t i = 0; i < kInfoParameters.size(); ++i) {
        state.params[kInfoParameters[i]] = info.params[i];
        // Only parameters the text really contained count as reported: with read at kInfoHeadCount
        // + 2, entries 0 and 1 do, while later ones keep their earlier report.
        if (kInfoHeadCount + i < read) state.reportedParams[kInfoParameters[i]] = info.params[i];
    }
    if (read < kInfoNumberCount) return;
    state.pending = info.dirty;
    state.statusCode = info.status;
    // Status 0 with nothing to say is an instance with nothing loaded, new or reopened:
    // it shows the opening hint, not an empty line.
    const bool nothingToSay = info.statusLine.find_first_not_of(' ') == std::string::npos;
    if (info.status == kStatusEmpty && nothingToSay) state.statusLine = kInitialStatusLine;
    else state.statusLine = std::move(info.statusLine);
}

void parseViewText(EditorState& state, const std::string& text) {
    // The moves empty the state's phrases and locks until they are moved back below. The exception
    // must therefore be caught here, or they would be lost.
    ViewFields view{std::move(state.originalPhrase), std::move(state.lockedIds), std::move(state.resultPhrase)};
    bool unreadable = false;
    try {
        viewFromText(text, view);
    } catch (const std::exception&) {
        unreadable = true;
    }
    state.originalPhrase = std::move(view.melody);
    state.lockedIds = std::move(view.locks);
    state.resultPhrase = std::move(view.shown);
    if (unreadable) state.statusLine = kViewUnreadable;
}

void readDrumsText(EditorState& state, const std::string& text) {
    DrumsFields drums;
    drums.loopBeats = state.drumLoopBeats;
    for (size_t i = 0; i < kDrumsTextParameters.size(); ++i) drums.params[i] = state.params[kDrumsTextParameters[i]];
    drums.marks = std::move(state.drumHits);
    drums.removedMarks = std::move(state.removedDrumHits);
    drums.name = std::move(state.drumsLabel);
    drumsFromText(text, drums);
    state.drumLoopBeats = drums.loopBeats;
    for (size_t i = 0; i < kDrumsTextParameters.size(); ++i) state.params[kDrumsTextParameters[i]] = drums.params[i];
    state.drumHits = std::move(drums.marks);
    state.removedDrumHits = std::move(drums.removedMarks);
    // Unlike the fields above, the suggestion is not seeded from the state: it comes from the
    // fresh struct and this text.
    state.hasSuggestion = drums.hasSuggestion;
    state.suggestedDetector = drums.suggestedDetector;
    state.suggestedSensitivity = drums.suggestedSensitivity;
    state.drumsLabel = std::move(drums.name);
}

}  // namespace trevola::editor
