// The export text: the editor's request, under the "export" key, to write the proposal
// shown to a MIDI file. The export mode (one of midi_writer.hpp's) in decimal, a bar and
// the file's path.
#pragma once

#include <string>

#include "ensemble/midi/midi_writer.hpp"

namespace ensemble {

struct ExportRequest {
    int mode = kExportAll;
    std::string path;
};

// The mode is written as given; only kExportAll..kExportMarked are read back.
std::string textFromExport(const ExportRequest& request);

// Reads into `request`. Returns false, leaving it untouched, unless the text is a mode
// digit from kExportAll to kExportMarked, a bar, and a path of at least one character;
// the path is taken as it is, bars and all.
bool exportFromText(const std::string& text, ExportRequest& request);

// Why a proposal is not exported while the settings changed after it was generated:
// the file would not be what the user hears once the proposals catch up.
extern const char* const kExportNeedsGeneration;

}  // namespace ensemble
