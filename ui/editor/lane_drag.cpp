/*
 * Takes the lower lane's phrase through a drag: press arms it, motion past the threshold disarms
 * it and calls start, and release, escape and idle see it to its end. `pressed` means armed and
 * `s.laneDragging` means running. Release and escape just tell the carrier; idle does the clean-up
 * once the carrier is inactive, so it must keep being called, or the flag stays set and no new
 * press can arm.
 */
#include "ui/editor/lane_drag.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/desktop/file_uri.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/editor/export_gate.hpp"

namespace trevola::editor {

namespace {
constexpr int kLeftButton = 1;
}  // namespace

bool LaneDrag::press(int button, float x, float y) {
    pressed = button == kLeftButton && !s.saveBox.open && !s.laneDragging && x >= kLaneLeft && x <= kLaneRight &&
              y >= kBottomLaneY && y <= kBottomLaneY + kLaneHeight;
    startX = x;
    startY = y;
    return pressed;
}

bool LaneDrag::motion(float x, float y, DragCarrier& carrier, DragSupply& supply, const std::string& folder) {
    if (s.laneDragging) {
        carrier.update();
        return true;
    }
    if (!pressed) return false;
    // Measured from the press, so slow moves add up: 6 across and 6 down is about 8.49 and starts
    // the drag. Shorter moves are still taken as the drag's own.
    if (std::hypot(x - startX, y - startY) < kDragThreshold) return true;
    // Disarmed before the start, so that a refused one is not tried again on each further motion.
    pressed = false;
    start(carrier, supply, folder);
    return true;
}

void LaneDrag::refuse(const char* message) {
    // Marked as a refusal, as GUARDAR .MID marks its own, so that it stays in sight
    // over the reminder to generate.
    s.statusLine = message;
    s.statusCode = ensemble::kStatusFailed;
}

void LaneDrag::start(DragCarrier& carrier, DragSupply& supply, const std::string& folder) {
    if (const char* refusal = exportRefusal(s)) {
        refuse(refusal);
        return;
    }
    const int32_t slot = std::clamp(static_cast<int32_t>(s.param(ensemble::kVariation)), 0, ensemble::kSlotCount - 1);
    try {
        const ensemble::Bytes bytes = supply.slotBytes(slot);
        file = ensemble::writeDragFile(folder, ensemble::dragFileName(supply.melodyFile(), ensemble::kSlotFileNames[slot]),
                                       bytes);
    } catch (const std::runtime_error& e) {
        refuse(e.what());
        return;
    }
    // With no drag running, idle would never discard the file, so it goes here.
    if (!carrier.begin(ensemble::fileUri(file.path))) {
        ensemble::discardDragFile(file);
        file = ensemble::DragFile();
        return;
    }
    s.laneDragging = true;
}

bool LaneDrag::release(DragCarrier& carrier) {
    const bool wasArmed = pressed;
    pressed = false;
    if (!s.laneDragging) return wasArmed;
    carrier.release();
    return true;
}

bool LaneDrag::escape(DragCarrier& carrier) {
    pressed = false;
    if (!s.laneDragging || !carrier.active()) return false;
    carrier.cancel();
    return true;
}

bool LaneDrag::idle(DragCarrier& carrier) {
    if (!s.laneDragging) return false;
    carrier.update();
    // The end is asked for after the carrier stops, since it decides whether the file is kept.
    if (carrier.active()) return false;
    // A file that was dropped stays: the host may read it now or much later.
    if (carrier.takeEnd() != DragCarrier::End::dropped) ensemble::discardDragFile(file);
    file = ensemble::DragFile();
    s.laneDragging = false;
    return true;
}

}  // namespace trevola::editor
