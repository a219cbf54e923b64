// Dragging the shown phrase out of the lower lane as a MIDI file: a press on the lane
// that moves past a small threshold writes the file and hands it to the carrier (the
// X11 drag source); a press that does not move means nothing, as before. Kept apart
// from the window system so that its rules can be tested without one.
#pragma once

#include <cstdint>
#include <string>

#include "ensemble/files/byte_buffer.hpp"
#include "ui/desktop/drag_file.hpp"
#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

// What carries a file to another application.
class DragCarrier {
public:
    enum class End { none, dropped, cancelled };
    virtual ~DragCarrier() = default;
    // Offers the file of this URI; false when no drag could start.
    virtual bool begin(const std::string& uri) = 0;
    // Follows the pointer; called on motion and on idle while a drag runs.
    virtual void update() = 0;
    virtual void release() = 0;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
    // How the last drag ended, once.
    virtual End takeEnd() = 0;
};

// What a drag carries: the bytes GUARDAR .MID writes for a slot (throwing the
// export's refusal), and the melody's file, which names the dragged one.
class DragSupply {
public:
    virtual ~DragSupply() = default;
    virtual ensemble::Bytes slotBytes(int32_t slot) = 0;
    virtual std::string melodyFile() = 0;
};

// How far a press must move, in design units, before it becomes a drag.
constexpr float kDragThreshold = 8.0f;

class LaneDrag {
public:
    explicit LaneDrag(EditorState& state) : s(state) {}

    // A left press on the lower lane arms a drag; returns whether it did.
    bool press(int button, float x, float y);
    // Motion: past the threshold an armed press starts the drag; true while the
    // motion is the drag's. `folder` is where drag files go (dragFolder()).
    bool motion(float x, float y, DragCarrier& carrier, DragSupply& supply, const std::string& folder);
    // The button came up; true when it was the drag's.
    bool release(DragCarrier& carrier);
    // Escape; true when it ended a drag.
    bool escape(DragCarrier& carrier);
    // Keeps the carrier going; once the drag ended, its file goes unless it was
    // dropped. True when the window must be redrawn.
    bool idle(DragCarrier& carrier);

    bool armed() const { return pressed; }

private:
    void start(DragCarrier& carrier, DragSupply& supply, const std::string& folder);
    void refuse(const char* message);

    EditorState& s;
    bool pressed = false;
    float startX = 0.0f, startY = 0.0f;
    ensemble::DragFile file;
};

}  // namespace trevola::editor
