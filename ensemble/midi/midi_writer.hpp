// A phrase written out as a Standard MIDI File: format 0, one track, 960 ticks per quarter.
#pragma once

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

// Which notes an export takes; any other value acts as kExportAll.
constexpr int kExportAll = 0;
constexpr int kExportUnmarked = 1;  // only notes whose `marked` is 0
constexpr int kExportMarked = 2;    // only notes whose `marked` is not 0

// The bytes of a complete file holding the phrase's tempo (limited to the tempo range), metre and
// the notes the export mode takes. Throws std::runtime_error with the message to show when
// a taken note is not valid or no note is taken. The phrase is not changed.
Bytes buildMidi(const Phrase& phrase, int exportMode);

}  // namespace ensemble
