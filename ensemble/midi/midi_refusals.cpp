/*
 * Ends a MIDI reading by throwing the refusal's text.
 */
#include "ensemble/midi/midi_refusals.hpp"

#include <stdexcept>

namespace ensemble::midirefusal {

// The exception copies `message`, which must not be null.
void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace ensemble::midirefusal
