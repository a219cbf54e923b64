// Drag and drop between the editor and other applications: the shown phrase dragged
// out of the lower lane as a MIDI file, and melody or drum files dropped onto the
// editor, through the desktop's file exchange (ui/desktop/file_exchange.hpp). It runs
// on the editor's thread from its callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/desktop/file_exchange.hpp"
#include "ui/editor/editor_state.hpp"
#include "ui/editor/lane_drag.hpp"

namespace trevola::editor {

// What the editor window gives drag and drop.
class DragHost : public DragSupply {
public:
    virtual void sendState(const char* key, const char* value) = 0;
    virtual void requestRepaint() = 0;
};

class DragAndDrop {
public:
    DragAndDrop(EditorState& state, DragHost& host);
    // Ends a drag that still runs (the target is told it left) and stops taking drops.
    ~DragAndDrop();
    DragAndDrop(const DragAndDrop&) = delete;
    DragAndDrop& operator=(const DragAndDrop&) = delete;

    // Once the editor's window exists; `framework` is the framework's connection
    // (null when unknown: then no drops are taken).
    void attach(Display* framework, uintptr_t editorWindow);

    // Pointer and keyboard, positions in design units; each true when taken.
    bool press(int button, float x, float y);
    bool motion(float x, float y);
    bool release();
    bool escape();
    void idle();

private:
    struct Carrier;

    EditorState& s;
    DragHost& host;
    FileExchange exchange;
    std::unique_ptr<Carrier> carrier;  // once attached to a display
    LaneDrag lane;
    std::string folder;
};

}  // namespace trevola::editor
