/*
 * Joins the lane's outgoing drag and the files coming in from other applications to the editor's
 * state and its host. Until attach() succeeds there is no carrier, and pointer, key and idle calls
 * do nothing. After that, pointer and key calls go to the lane, which drives the exchange through
 * the carrier, while idle() moves the drag on, refreshes the hover mark and passes a completed
 * drop to the host as a state.
 */
#include "ui/editor/drag_and_drop.hpp"

#include <cstdlib>
#include <cstring>

#include "ensemble/texts/state_keys.hpp"
#include "ui/desktop/drag_file.hpp"
#include "ui/editor/file_drop.hpp"

namespace trevola::editor {

namespace {

// Where the drop of the files hovering over the editor would go, decided exactly as
// the drop itself is.
DropHover hoverOf(const FileExchange::Hover& hover) {
    using State = FileExchange::Hover::State;
    if (hover.state == State::none) return DropHover::none;
    if (hover.state == State::asking) return DropHover::none;  // a moment, not to flash the whole editor
    if (hover.state == State::unknown) return DropHover::unknown;
    const DropChoice choice = chooseDrop(hover.uris);
    // Files that would be refused show no mark; the test must also come before strcmp, which
    // cannot take null.
    if (choice.key == nullptr) return DropHover::none;
    if (std::strcmp(choice.key, ensemble::kSourceKey) == 0) return DropHover::melody;
    if (std::strcmp(choice.key, ensemble::kDrumsKey) == 0) return DropHover::drums;
    return DropHover::none;
}

}  // namespace

// Lets the lane drive the exchange through the DragCarrier interface. It only refers to the
// exchange, which is declared before the carrier in DragAndDrop and so is destroyed after it.
struct DragAndDrop::Carrier final : DragCarrier {
    FileExchange& exchange;
    explicit Carrier(FileExchange& e) : exchange(e) {}
    bool begin(const std::string& uri) override { return exchange.offer(uri); }
    void update() override { exchange.follow(); }
    void release() override { exchange.release(); }
    void cancel() override { exchange.cancel(); }
    bool active() const override { return exchange.offering(); }
    End takeEnd() override {
        switch (exchange.takeOfferEnd()) {
            case FileExchange::OfferEnd::dropped: return End::dropped;
            case FileExchange::OfferEnd::cancelled: return End::cancelled;
            case FileExchange::OfferEnd::none: break;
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
        // The lane gets one more turn to see the cancelled drag, as no further idle() will come.
        lane.idle(*carrier);
    }
}

void DragAndDrop::attach(Display* framework, uintptr_t editorWindow) {
    // A second call after success changes nothing, while a failed one leaves the carrier null and
    // can be repeated.
    if (carrier != nullptr || editorWindow == 0) return;
    if (exchange.attach(framework, editorWindow)) carrier.reset(new Carrier(exchange));
}

bool DragAndDrop::press(int button, float x, float y) {
    if (carrier == nullptr) return false;
    return lane.press(button, x, y);
}

bool DragAndDrop::motion(float x, float y) {
    if (carrier == nullptr) return false;
    exchange.listen();
    const bool wasDragging = s.laneDragging;
    // A copy, since the lane works on the same state and may change the line during the call.
    const std::string statusBefore = s.statusLine;
    const bool taken = lane.motion(x, y, *carrier, host, folder);
    if (s.laneDragging != wasDragging || s.statusLine != statusBefore) host.requestRepaint();
    return taken;
}

bool DragAndDrop::release() {
    if (carrier == nullptr) return false;
    exchange.listen();
    return lane.release(*carrier);
}

bool DragAndDrop::escape() {
    if (carrier == nullptr) return false;
    return lane.escape(*carrier);
}

void DragAndDrop::idle() {
    if (carrier == nullptr) return;
    exchange.listen();
    if (lane.idle(*carrier)) host.requestRepaint();
    exchange.update();
    const DropHover hover = hoverOf(exchange.hovering());
    // idle() runs again and again, so a repaint is asked for only when the mark changes.
    if (hover != s.dropHover) {
        s.dropHover = hover;
        host.requestRepaint();
    }
    const DropChoice choice = chooseDrop(exchange.takeDrop());
    if (choice.key != nullptr) {
        // Edits name times in the old loop, as for a loop chosen with its button.
        if (std::strcmp(choice.key, ensemble::kDrumsKey) == 0 && !s.hitEditsText.empty()) {
            // Sent before the new loop's path, in the order fileSelected() uses. The local text
            // goes too, or the next click on a hit would build on the old edits.
            host.sendState(ensemble::kHitEditsKey, "");
            s.hitEditsText.clear();
        }
        host.sendState(choice.key, choice.path.c_str());
        host.requestRepaint();
    } else if (choice.refusal != nullptr) {
        s.statusLine = choice.refusal;
        host.requestRepaint();
    }
}

}  // namespace trevola::editor
