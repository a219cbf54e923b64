// What a list of files dropped onto the editor asks for: a melody or a drum loop, by
// the first file's extension, sent exactly as a choice in the melody or drum dialog is.
#pragma once

#include <string>
#include <vector>

namespace trevola::editor {

struct DropChoice {
    const char* key = nullptr;  // the state key the path goes to; null when refused
    std::string path;
    const char* refusal = nullptr;  // the status line's message when refused
};

// The MIDI reader's own words for a file that is not a melody: a drop of anything but
// a .mid or .wav file is refused with them, before anything is sent.
extern const char* const kNotAMelodyFile;

// The first URI decides: a local .mid or .midi file is a melody, a .wav or .wave file a
// drum loop (either in any case of letters); anything else is refused. The other
// URIs are left alone: one drop, one import. An empty list asks for nothing.
DropChoice chooseDrop(const std::vector<std::string>& uris);

}  // namespace trevola::editor
