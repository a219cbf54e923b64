// Where a test presses a control or looks at it: the centre of its face (of one segment
// for a segmented button) or of its knob, and the parts of a button's face, found by
// name in the editor's tables.
#pragma once

#include <stdexcept>
#include <string>

#include "ui/editor/control_table.hpp"

namespace fixtures {

struct DesignPoint {
    float x, y;
};

struct DesignRect {
    float left, top, right, bottom;
};

// The face of a button, or of one segment of a segmented button.
inline DesignRect buttonFace(const std::string& name, int32_t segment = 0) {
    using namespace trevola::editor;
    const ButtonSpec* b = buttonNamed(name);
    if (b == nullptr) throw std::invalid_argument("no button named " + name);
    if (segment < 0 || segment >= b->faceCount()) throw std::out_of_range(name + " has no such segment");
    const float x = b->faceX(segment);
    return {x, b->y, x + b->width, b->y + kButtonHeight};
}

inline DesignPoint controlCentre(const std::string& name, int32_t segment = 0) {
    using namespace trevola::editor;
    if (buttonNamed(name) != nullptr) {
        const DesignRect face = buttonFace(name, segment);
        return {(face.left + face.right) / 2, (face.top + face.bottom) / 2};
    }
    if (const KnobSpec* k = knobNamed(name)) return {k->x, kKnobY};
    throw std::invalid_argument("no control named " + name);
}

// Faces have rounded corners and a label centred in 11-unit type: this far in from the
// left and down from the top, the face's own colour shows whatever the label says.
constexpr float kFillInset = 15.0f;
constexpr float kFillDrop = 3.0f;

inline DesignPoint buttonFill(const std::string& name, int32_t segment = 0) {
    const DesignRect face = buttonFace(name, segment);
    return {face.left + kFillInset, face.top + kFillDrop};
}

// The band of a face its label is drawn in, clear of the face's rounded ends.
inline DesignRect labelBand(const std::string& name, int32_t segment = 0) {
    const DesignRect face = buttonFace(name, segment);
    const float middle = (face.top + face.bottom) / 2;
    return {face.left + kFillInset, middle - 6, face.right - kFillInset, middle + 6};
}

}  // namespace fixtures
