// Where a test presses a control: the centre of its face (of one segment for a
// segmented button) or of its knob, found by name in the editor's tables.
#pragma once

#include <stdexcept>
#include <string>

#include "ui/control_table.hpp"

namespace fixtures {

struct DesignPoint {
    float x, y;
};

inline DesignPoint controlCentre(const std::string& name, int32_t segment = 0) {
    using namespace trevola::editor;
    if (const ButtonSpec* b = buttonNamed(name)) {
        if (segment < 0 || segment >= b->faceCount()) throw std::out_of_range(name + " has no such segment");
        return {b->faceX(segment) + b->width / 2, b->y + kButtonHeight / 2};
    }
    if (const KnobSpec* k = knobNamed(name)) return {k->x, kKnobY};
    throw std::invalid_argument("no control named " + name);
}

}  // namespace fixtures
