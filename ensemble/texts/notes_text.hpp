// The notes text: one phrase as plain text, for the host's saved state and the editor.
#pragma once

#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// A header line "tempo numerator denominator count", then one line per note
// "start length pitch velocity channel id marked"; the notice is not written.
std::string textFromPhrase(const Phrase& phrase);

// The phrase of a notes text, with an empty notice. Throws std::runtime_error with the
// message to show when the text is too large, its header or one of its notes is invalid.
Phrase phraseFromText(const std::string& text);

}  // namespace ensemble
