// The view text: what the editor's two note lanes show, the melody with its locks and the
// proposal chosen. The melody's notes text, "LOCKS ", the number of locks, a blank and the
// locks text, then "\nVIEW\n" and the shown proposal's notes text, or nothing when no
// proposal is shown.
#pragma once

#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

struct ViewFields {
    Phrase melody;
    LockSet locks;
    Phrase shown;  // an empty phrase when none is shown
};

// `shown` is null when no proposal is shown.
std::string textFromView(const Phrase& melody, const LockSet& locks, const Phrase* shown);

// The same text from the notes texts already written for the melody and for the shown
// proposal (empty when none is shown), for a writer that keeps them between calls.
std::string viewTextFromNotes(const std::string& melodyText, const LockSet& locks, const std::string& shownText);

// Reads into `view` in place. Returns false, leaving it untouched, for a text without
// both markers. Otherwise reads the melody, the locks, then the shown proposal, and
// throws the notes reader's std::runtime_error at the first phrase that is refused;
// what was read before it stays. The locks are read quietly: a count above kMaxNotes
// leaves them empty, and they end at the first id that is not a number.
bool viewFromText(const std::string& text, ViewFields& view);

}  // namespace ensemble
