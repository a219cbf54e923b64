// Drag and drop between the editor and other applications, over X11: the shown
// phrase dragged out of the lower lane as a MIDI file, and melody or drum files
// dropped onto the editor. Everything runs on the editor's thread from its callbacks,
// on a connection of the editor's own (x_connection.hpp, xdnd_source.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/editor_state.hpp"
#include "ui/lane_drag.hpp"
#include "ui/x_connection.hpp"

namespace trevola::editor {

class XdndSource;
class XdndTarget;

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
    void pump();
    struct Carrier;

    EditorState& s;
    DragHost& host;
    std::unique_ptr<XConnection> connection;
    std::unique_ptr<XdndSource> source;
    std::unique_ptr<XdndTarget> target;
    std::unique_ptr<Carrier> carrier;
    LaneDrag lane;
    std::string folder;
};

}  // namespace trevola::editor
