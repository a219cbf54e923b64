#include "ui/editor/editor_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ensemble/texts/action_text.hpp"
#include "ensemble/texts/export_text.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "ensemble/texts/locks_text.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/editor/editor_texts.hpp"
#include "ui/editor/export_gate.hpp"

namespace trevola::editor {

using namespace ensemble;

namespace {
constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;
}  // namespace

const char* const kNoFileDialog = "No se pudo abrir el dialogo de archivos.";

DialogSpec dialogSpec(Dialog dialog) {
    switch (dialog) {
        case Dialog::importMidi: return {"Importar MIDI (.mid)", false};
        case Dialog::loadDrums: return {"Cargar drums WAV (hasta 60 segundos)", false};
        case Dialog::exportMidi: return {"Exportar MIDI (.mid)", true};
        case Dialog::none: break;
    }
    return {"", false};
}

float dragStep(uint32_t index) {
    switch (index) {
        case kTempo: return 1.0f;
        case kLevel: case kDrumsLevel: return 0.2f;
        case kOffset: return 0.01f;
        default: return (kParameters[index].max - kParameters[index].min) / 180.0f;
    }
}

void EditorControls::commitParameter(uint32_t index, float value) {
    out.sendGesture(index, true);
    if (!kParameters[index].output) {
        value = conformParameter(index, value);
        s.params[index] = value;
        s.hostParams[index] = value;
        out.sendParameter(index, value);
        if (kParameters[index].shapesProposals) s.pending = true;
        out.requestRepaint();
    }
    out.sendGesture(index, false);
}

void EditorControls::startDrag(uint32_t index, float y) {
    knob.param = static_cast<int32_t>(index);
    knob.startY = y;
    knob.startValue = s.params[index];
    out.sendGesture(index, true);  // open until the release
}

void EditorControls::openDialog(Dialog purpose) {
    dialog = purpose;
    const DialogSpec spec = dialogSpec(purpose);
    // Beside the user's files rather than wherever the host runs.
    waiting = out.openDialog(spec.title, spec.saving, userFolder(), std::string());
    if (!waiting) {
        s.statusLine = kNoFileDialog;
        out.requestRepaint();
    }
}

// The desktop's save dialog where one answers, else the editor's own box. A desktop
// dialog that never showed up must not leave the button dead: pressed again while
// that dialog is still awaited, the button opens the box.
void EditorControls::openExport() {
    // Refused before anything opens: a name chosen for nothing would be lost work.
    if (const char* refusal = exportRefusal(s)) {
        s.statusLine = refusal;
        s.statusCode = kStatusFailed;
        out.requestRepaint();
        return;
    }
    const std::string folder = userFolder();
    if (waiting && dialog == Dialog::exportMidi) {
        openSaveBox(folder);
        return;
    }
    // The purpose changes only when a dialog opens: a melody or drum dialog still
    // open beside the box keeps sending its choice where it belongs.
    const DialogSpec spec = dialogSpec(Dialog::exportMidi);
    const Dialog before = dialog;
    dialog = Dialog::exportMidi;
    if (out.openDialog(spec.title, spec.saving, folder, kSlotFileNames[shownSlot()])) {
        waiting = true;
        return;
    }
    dialog = before;
    openSaveBox(folder);
}

// Every dialog and the box start beside the user's own files rather than wherever
// the host happens to run.
std::string EditorControls::userFolder() {
    return startFolder(out.melodyFile(), out.drumsFile(), std::getenv("HOME"));
}

int EditorControls::shownSlot() const {
    return std::clamp(static_cast<int>(s.params[kVariation]), 0, kSlotCount - 1);
}

void EditorControls::openSaveBox(const std::string& folder) {
    SaveBoxEditor(s.saveBox).open(folder, kSlotFileNames[shownSlot()], out.melodyFile(), out.drumsFile());
    out.takeKeyboard();
    out.requestRepaint();
}

void EditorControls::finish(const SaveOutcome& outcome) {
    if (outcome.kind == SaveOutcome::confirmed) {
        // Exactly what a destination chosen in the desktop's dialog sends.
        dialog = Dialog::exportMidi;
        fileSelected(outcome.path.c_str());
        return;
    }
    out.requestRepaint();
}

bool EditorControls::key(EditKey key) {
    if (!s.saveBox.open) return false;
    finish(SaveBoxEditor(s.saveBox).key(key));
    return true;
}

bool EditorControls::type(uint32_t character) {
    if (!s.saveBox.open) return false;
    SaveBoxEditor(s.saveBox).type(character);
    out.requestRepaint();
    return true;
}

void EditorControls::cycle(uint32_t index) {
    const int lowest = static_cast<int>(kParameters[index].min);
    const int count = static_cast<int>(kParameters[index].max) - lowest + 1;
    commitParameter(index, static_cast<float>(lowest + (static_cast<int>(s.params[index]) - lowest + 1) % count));
}

void EditorControls::toggle(uint32_t index) { commitParameter(index, 1.0f - s.params[index]); }

bool EditorControls::press(int button, float x, float y) {
    if (s.saveBox.open) {  // the box is in front of everything until it closes
        if (button == kLeftButton) {
            // A click in the box says the user means to type there: ask for the keys
            // again, which the host or another window may have taken since it opened.
            out.takeKeyboard();
            finish(SaveBoxEditor(s.saveBox).press(x, y));
        }
        return true;
    }
    if (button != kLeftButton && button != kRightButton) return false;
    if (button == kLeftButton && onSuggestion(x, y) && !suggestionText(s).empty()) {
        // The loop's own suggestion: the detector and DETECCION in one go.
        commitParameter(kDetector, static_cast<float>(s.suggestedDetector));
        commitParameter(kSensitivity, s.suggestedSensitivity);
        return true;
    }
    using On = ControlHit::On;
    const ControlHit hit = controlAt(x, y);
    if (hit.on == On::knob) {
        const uint32_t param = static_cast<uint32_t>(kKnobs[hit.index].param);
        if (button == kRightButton)
            commitParameter(param, kParameters[param].def);
        else
            startDrag(param, y);
        return true;
    }
    if (button != kLeftButton) return false;
    switch (hit.on) {
        case On::nothing: return false;
        case On::knob: break;
        case On::button: act(*hit.button, hit.index, y); break;
        case On::band: knob.param = -1; break;
        case On::topLane: clickTopLane(x, y); break;
    }
    return true;
}

void EditorControls::act(const ButtonSpec& b, int32_t segment, float y) {
    const uint32_t param = static_cast<uint32_t>(b.param);
    switch (b.action) {
        case Action::importMidi: openDialog(Dialog::importMidi); break;
        case Action::loadDrums: openDialog(Dialog::loadDrums); break;
        case Action::exportMidi: openExport(); break;
        case Action::generate:
            out.sendState(kGenerateKey, "1");
            commitParameter(kPlay, 0.0f);
            break;
        case Action::rewind: out.sendState(kActionKey, textFromAction({EditorAction::rewind}).c_str()); break;
        case Action::armRange:
            s.rangeArmed = !s.rangeArmed;
            if (s.rangeArmed) s.editingHits = false;  // a range is of notes
            out.requestRepaint();
            break;
        case Action::unlockAll:
            if (s.editingHits) {
                sendHitEdits({});
                break;
            }
            out.sendState(kActionKey, textFromAction({EditorAction::unlockAll}).c_str());
            s.lockedIds.clear();
            s.pending = true;
            out.requestRepaint();
            break;
        case Action::editHits:
            s.editingHits = !s.editingHits;
            if (s.editingHits) s.rangeArmed = false;
            out.requestRepaint();
            break;
        case Action::toggle: toggle(param); break;
        case Action::cycle: cycle(param); break;
        case Action::drag:
        case Action::dragOrWheel: startDrag(param, y); break;
        case Action::select:
            if (segment >= 0 && segment < b.faceCount())
                commitParameter(param, kParameters[param].min + static_cast<float>(segment));
            break;
    }
}

void EditorControls::sendHitEdits(const HitEdits& edits) {
    const std::string text = textFromHitEdits(edits);
    if (text == s.hitEditsText) return;
    out.sendState(kHitEditsKey, text.c_str());
    // Shown at once; the plug-in's own text confirms it with the next refresh.
    s.hitEditsText = text;
    s.pending = true;
    out.requestRepaint();
}

// A click on a mark removes its hit, or brings back a removed one, or takes back a hit
// added by hand; a click where there is no mark adds a hit there.
void EditorControls::clickHit(float x) {
    if (s.drumLoopBeats <= 0.0 || (s.drumHits.empty() && s.removedDrumHits.empty())) return;
    HitEdits edits;
    if (!hitEditsFromText(s.hitEditsText, edits)) edits.clear();
    const double beats = laneBeats(s.originalPhrase, s.resultPhrase);
    const double tempo = s.param(kTempo), offset = s.param(kOffset);
    const auto timeOf = [&](double loopBeat) { return fileTimeOfLoopBeat(loopBeat, s.drumLoopBeats, tempo, offset); };
    // A removed hit's mark lies where it was: it comes first, so that it can come back.
    const int32_t removed = drumMarkAt(s.removedDrumHits, s.drumLoopBeats, beats, x);
    const int32_t kept = drumMarkAt(s.drumHits, s.drumLoopBeats, beats, x);
    if (removed >= 0) {
        sendHitEdits(toggledRemoval(edits, timeOf(s.removedDrumHits[size_t(removed)].beat)));
    } else if (kept >= 0) {
        const double time = timeOf(s.drumHits[size_t(kept)].beat);
        const HitEdits withoutIt = withoutAddition(edits, time);
        sendHitEdits(withoutIt.size() != edits.size() ? withoutIt : toggledRemoval(edits, time));
    } else {
        sendHitEdits(withAddition(edits, timeOf(loopBeatAt(x, s.drumLoopBeats, beats))));
    }
}

void EditorControls::clickTopLane(float x, float y) {
    if (s.editingHits) {
        clickHit(x);
        return;
    }
    if (s.rangeArmed) {
        s.rangeDragging = true;
        s.rangeStartX = s.rangeEndX = x;
        return;
    }
    const double beats = laneBeats(s.originalPhrase, s.resultPhrase);
    const int32_t index = noteAt(s.originalPhrase, beats, pitchRange(s.originalPhrase, s.resultPhrase), x, y);
    if (index < 0) return;
    const uint32_t id = s.originalPhrase.notes[static_cast<size_t>(index)].id;
    out.sendState(kActionKey, textFromAction({EditorAction::toggleLock, id}).c_str());
    if (s.lockedIds.erase(id) == 0) s.lockedIds.insert(id);
    s.pending = true;
    out.requestRepaint();
}

bool EditorControls::release() {
    if (knob.param >= 0) {
        out.sendGesture(static_cast<uint32_t>(knob.param), false);
        knob.param = -1;
        return true;
    }
    if (s.rangeDragging) {
        s.rangeDragging = false;
        const double beats = laneBeats(s.originalPhrase, s.resultPhrase);
        for (uint32_t id : idsInRange(s.originalPhrase, beats, s.rangeStartX, s.rangeEndX)) s.lockedIds.insert(id);
        out.sendState(kLocksKey, textFromLocks(s.lockedIds).c_str());
        s.pending = true;
        s.rangeArmed = false;
        out.requestRepaint();
        return true;
    }
    return false;
}

bool EditorControls::motion(float x, float y) {
    if (knob.param >= 0) {
        const uint32_t index = static_cast<uint32_t>(knob.param);
        const float value = conformParameter(index, knob.startValue + dragStep(index) * (knob.startY - y));
        s.params[index] = value;
        s.hostParams[index] = value;
        out.sendParameter(index, value);
        if (kParameters[index].shapesProposals) s.pending = true;
        out.requestRepaint();
        return true;
    }
    if (s.rangeDragging) {
        s.rangeEndX = std::min(std::max(x, kLaneLeft), kLaneRight);
        out.requestRepaint();
        return true;
    }
    return false;
}

bool EditorControls::scroll(float x, float y, float delta) {
    if (s.saveBox.open) return true;
    const int32_t knob = knobAt(x, y);
    uint32_t index;
    if (knob >= 0)
        index = static_cast<uint32_t>(kKnobs[knob].param);
    else if (const ButtonSpec* b = wheelButtonAt(x, y))
        index = static_cast<uint32_t>(b->param);
    else
        return false;
    commitParameter(index, s.params[index] + delta);
    return true;
}

void EditorControls::fileSelected(const char* path) {
    waiting = false;
    if (path == nullptr) return;  // cancelled: the purpose stays until the next dialog
    switch (dialog) {
        case Dialog::importMidi: out.sendState(kSourceKey, path); break;
        case Dialog::loadDrums:
            // Edits name times in the old loop: on another one they would hit anything.
            sendHitEdits({});
            out.sendState(kDrumsKey, path);
            break;
        case Dialog::exportMidi: out.sendState(kExportKey, textFromExport({kExportAll, exportPath(path)}).c_str()); break;
        case Dialog::none: break;
    }
    dialog = Dialog::none;
    out.requestRepaint();
}

}  // namespace trevola::editor
