// The one way tests make a note: where it sits and its pitch first, then only the
// fields a test cares about, by name, so that no two helpers can disagree on an order:
//     note(1.0, 0.5, 62).velocity(90).channel(1).id(3).marked()
#pragma once

#include <cstdint>

#include "ensemble/records.hpp"

namespace fixtures {

class NoteBuilder {
public:
    NoteBuilder(double start, double length, int32_t pitch) {
        note_.start = start;
        note_.length = length;
        note_.pitch = pitch;
        note_.velocity = 100;  // a played note unless the test says otherwise
    }

    NoteBuilder& velocity(int32_t value) { note_.velocity = value; return *this; }
    NoteBuilder& channel(int32_t value) { note_.channel = value; return *this; }
    NoteBuilder& id(uint32_t value) { note_.id = value; return *this; }
    NoteBuilder& marked(uint32_t value = 1) { note_.marked = value; return *this; }

    operator ensemble::Note() const { return note_; }

private:
    ensemble::Note note_;
};

inline NoteBuilder note(double start, double length, int32_t pitch) { return {start, length, pitch}; }

}  // namespace fixtures
