/*
 * Ties the drag out of the lower lane and the drops onto the editor to one X connection of their
 * own. attach must come first: it builds the source, the target and the Carrier through which
 * LaneDrag drives the source, and until it succeeds the pointer handlers take nothing. pump drains
 * the X events, and motion, release and idle call it before they act. idle also refreshes the drop
 * highlight and passes a finished drop to the host as a state key and a path.
 */
#include "ui/drag_and_drop.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "ensemble/midi/drag_file.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "ui/file_drop.hpp"
#include "ui/xdnd_source.hpp"
#include "ui/xdnd_target.hpp"

namespace trevola::editor {

namespace {

// Where the drop of the files hovering over the editor would go, decided exactly as
// the drop itself is.
DropHover hoverOf(const XdndTarget& target) {
    if (!target.hovering()) return DropHover::none;
    if (target.hoverAsking()) return DropHover::none;  // a moment, not to flash the whole editor
    // Files hover but their list cannot be told yet, which is shown differently from files that
    // would be refused.
    if (!target.hoverKnown()) return DropHover::unknown;
    const DropChoice choice = chooseDrop(target.hoveredUris());
    if (choice.key == nullptr) return DropHover::none;
    if (std::strcmp(choice.key, ensemble::kSourceKey) == 0) return DropHover::melody;
    if (std::strcmp(choice.key, ensemble::kDrumsKey) == 0) return DropHover::drums;
    return DropHover::none;
}

}  // namespace

// Lets LaneDrag work against the DragCarrier interface without knowing X11. It borrows the source,
// so it must not be used once the source is gone; begin refuses while no window is set.
struct DragAndDrop::Carrier final : DragCarrier {
    XdndSource& source;
    XID window = 0;
    explicit Carrier(XdndSource& s) : source(s) {}
    bool begin(const std::string& uri) override { return window != 0 && source.begin(window, uri); }
    void update() override { source.update(); }
    void release() override { source.release(); }
    void cancel() override { source.cancel(); }
    bool active() const override { return source.active(); }
    End takeEnd() override {
        switch (source.takeEnd()) {
            case XdndSource::End::dropped: return End::dropped;
            case XdndSource::End::cancelled: return End::cancelled;
            case XdndSource::End::none: break;
        }
        return End::none;
    }
};

DragAndDrop::DragAndDrop(EditorState& state, DragHost& h) : s(state), host(h), lane(state) {
    folder = ensemble::dragFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

DragAndDrop::~DragAndDrop() {
    // The source tells a target the drag left; a file no drop took goes with it.
    if (carrier != nullptr && s.laneDragging) {
        carrier->cancel();
        lane.idle(*carrier);
    }
    // Both were built on the connection, so they go while it is still open.
    target.reset();
    source.reset();
}

void DragAndDrop::attach(Display* framework, uintptr_t editorWindow) {
    // Attaches once: after a failed connection the pointer is still set, so later calls return
    // here and drag and drop stays off.
    if (connection != nullptr || editorWindow == 0) return;
    connection.reset(new XConnection);
    if (!connection->ok()) return;
    source.reset(new XdndSource(*connection));
    carrier.reset(new Carrier(*source));
    carrier->window = editorWindow;
    target.reset(new XdndTarget(*connection));
    target->attach(framework, editorWindow);
}

void DragAndDrop::pump() {
    if (connection == nullptr || !connection->ok()) return;
    _XEvent event;
    // The source sees each event first, and the target gets only those the source did not handle.
    while (connection->nextEvent(event))
        if (!source->handle(event)) target->handle(event);
}

bool DragAndDrop::press(int button, float x, float y) {
    if (carrier == nullptr) return false;
    return lane.press(button, x, y);
}

bool DragAndDrop::motion(float x, float y) {
    if (carrier == nullptr) return false;
    // Takes in the other application's latest messages before the lane decides on this movement.
    pump();
    const bool wasDragging = s.laneDragging;
    // A copy, because lane.motion may change the line. Comparing afterwards limits repaints to
    // movements that changed something visible.
    const std::string statusBefore = s.statusLine;
    const bool taken = lane.motion(x, y, *carrier, host, folder);
    if (s.laneDragging != wasDragging || s.statusLine != statusBefore) host.requestRepaint();
    return taken;
}

bool DragAndDrop::release() {
    if (carrier == nullptr) return false;
    pump();
    return lane.release(*carrier);
}

bool DragAndDrop::escape() {
    if (carrier == nullptr) return false;
    return lane.escape(*carrier);
}

// The events are pumped again after target->update(), so what arrived in the meantime already
// counts for the hover and the drop below.
void DragAndDrop::idle() {
    if (carrier == nullptr) return;
    pump();
    if (lane.idle(*carrier)) host.requestRepaint();
    if (target == nullptr) return;
    target->update();
    pump();
    const DropHover hover = hoverOf(*target);
    if (hover != s.dropHover) {
        s.dropHover = hover;
        host.requestRepaint();
    }
    // A drop yields either a key with its path or a refusal text for the status line. With
    // neither, nothing is sent or repainted.
    const DropChoice choice = chooseDrop(target->takeDrop());
    if (choice.key != nullptr) {
        host.sendState(choice.key, choice.path.c_str());
        host.requestRepaint();
    } else if (choice.refusal != nullptr) {
        s.statusLine = choice.refusal;
        host.requestRepaint();
    }
}

}  // namespace trevola::editor
