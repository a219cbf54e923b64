// Pointer input turned into parameter changes, state commands and file dialogs.
// The editor changes its own mirror at once and sends the change; the next mirror
// refresh brings back the plug-in's view of it.
#pragma once

#include <cstdint>
#include <string>

#include "ensemble/texts/hit_edits_text.hpp"
#include "ui/editor/control_table.hpp"
#include "ui/editor/editor_state.hpp"
#include "ui/editor/save_box.hpp"

namespace trevola::editor {

// What the controls ask of the framework: the editor window forwards these.
class EditorOutput {
public:
    virtual ~EditorOutput() = default;
    virtual void sendGesture(uint32_t index, bool started) = 0;
    virtual void sendParameter(uint32_t index, float value) = 0;
    virtual void sendState(const char* key, const char* value) = 0;
    // False when no dialog could be opened. An empty folder leaves the choice to the
    // desktop; `proposedName` is the file name a save dialog offers.
    virtual bool openDialog(const char* title, bool saving, const std::string& startFolder,
                            const std::string& proposedName) = 0;
    virtual void requestRepaint() = 0;
    // The files the plug-in's melody and drums came from; empty when unknown.
    virtual std::string melodyFile() = 0;
    virtual std::string drumsFile() = 0;
    // Typing goes to the editor's window from now on.
    virtual void takeKeyboard() = 0;
};

struct DialogSpec {
    const char* title;
    bool saving;
};

DialogSpec dialogSpec(Dialog dialog);

// Shown when the desktop gives no dialog to choose a file with.
extern const char* const kNoFileDialog;

// Design units per step of a parameter dragged with the pointer.
float dragStep(uint32_t index);

class EditorControls {
public:
    EditorControls(EditorState& state, EditorOutput& output) : s(state), out(output) {}

    // Changes one parameter in one gesture; clamped and rounded as the plug-in keeps it.
    void commitParameter(uint32_t index, float value);

    // Positions in design units; each returns whether the event was handled.
    bool press(int button, float x, float y);
    bool release();
    bool motion(float x, float y);
    bool scroll(float x, float y, float delta);

    // The path chosen in the last opened dialog, or null when it was cancelled.
    void fileSelected(const char* path);

    // Keyboard input; only the export box takes it, and it takes all of it while open.
    bool key(EditKey key);
    bool type(uint32_t character);

    // What the open file dialog is for, and whether a desktop dialog opened and has
    // not answered yet.
    Dialog pendingDialog() const { return dialog; }
    bool dialogWaiting() const { return waiting; }
    // The parameter a pointer drag is changing, or -1.
    int32_t draggedParam() const { return knob.param; }

private:
    void startDrag(uint32_t index, float y);
    void openDialog(Dialog purpose);
    void openExport();
    void openSaveBox(const std::string& folder);
    std::string userFolder();
    int shownSlot() const;
    void finish(const SaveOutcome& outcome);
    void act(const ButtonSpec& button, int32_t segment, float y);
    void cycle(uint32_t index);
    void toggle(uint32_t index);
    void clickTopLane(float x, float y);
    void clickHit(float x);
    void sendHitEdits(const ensemble::HitEdits& edits);

    EditorState& s;
    EditorOutput& out;
    Dialog dialog = Dialog::none;
    bool waiting = false;
    struct KnobDrag {
        int32_t param = -1;
        float startY = 0.0f;
        float startValue = 0.0f;
    } knob;
};

}  // namespace trevola::editor
