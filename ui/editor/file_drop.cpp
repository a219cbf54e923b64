/*
 * Sorts a drop by the ending of its first path into a state key or a refusal. A non-empty list
 * sets exactly one of the two; an empty list sets neither.
 */
#include "ui/editor/file_drop.hpp"

#include <cctype>

#include "ui/desktop/file_uri.hpp"
#include "ensemble/texts/state_keys.hpp"

namespace trevola::editor {

const char* const kNotAMelodyFile = "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW.";

namespace {

// Lowers the text alone, so `suffix` must be given in lower case.
bool endsWithNoCase(const std::string& text, const char* suffix) {
    const std::string end(suffix);
    // A shorter text would make the unsigned index below wrap around.
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

}  // namespace

DropChoice chooseDrop(const std::vector<std::string>& uris) {
    DropChoice choice;
    if (uris.empty()) return choice;
    choice.path = ensemble::pathFromFileUri(uris.front());
    if (endsWithNoCase(choice.path, ".mid") || endsWithNoCase(choice.path, ".midi"))
        choice.key = ensemble::kSourceKey;
    else if (endsWithNoCase(choice.path, ".wav") || endsWithNoCase(choice.path, ".wave"))
        choice.key = ensemble::kDrumsKey;
    else
        choice.refusal = kNotAMelodyFile;
    return choice;
}

}  // namespace trevola::editor
