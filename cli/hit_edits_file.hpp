// The `--hit-edits FILE` option of the commands that detect hits: a file holding the
// text the plug-in keeps under "hitedits".
#pragma once

#include <string>

#include "ensemble/texts/hit_edits_text.hpp"

namespace ostinaro {

// The edits the file at `path` holds; a line feed may end it, as an editor leaves one.
// A file that cannot be read, or whose text is not edits, is refused: a line on
// standard error says which, then the plug-in's own refusal is thrown.
ensemble::HitEdits readHitEditsFile(const std::string& path);

}  // namespace ostinaro
