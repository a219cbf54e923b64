// The editor's and the drag's benchmarks work on the longest phrase there can be:
// `count` notes spread evenly over the whole phrase, pitches stepping by fifths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ensemble/records.hpp"
#include "tests/note_builder.hpp"

namespace benchinputs {

inline ensemble::Phrase spreadMelody(size_t count) {
    ensemble::Phrase p;
    const double step = ensemble::kMaxPhraseBeats / static_cast<double>(count);
    for (size_t i = 0; i < count; ++i)
        p.notes.push_back(fixtures::note(step * static_cast<double>(i), step * 0.9, 40 + static_cast<int32_t>((i * 7) % 48))
                              .velocity(90)
                              .id(static_cast<uint32_t>(i)));
    return p;
}

}  // namespace benchinputs
