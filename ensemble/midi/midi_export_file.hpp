// The file steps of a MIDI export: the destination is either left as it was or replaced whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"

namespace ensemble {

// What an export says when the destination cannot be written.
inline constexpr char kMidiSaveRefusal[] = "No se pudo guardar el MIDI.";

// Writes the bytes to a new temporary file beside the destination and renames it onto the
// destination. Throws std::runtime_error with the message to show on failure; after a failure
// the destination is untouched and no temporary file of ours remains.
void saveMidiFile(const std::string& destination, const Bytes& bytes);

// Saves several files together: when one cannot be written, none is changed.
void saveMidiFiles(const std::vector<std::pair<std::string, Bytes>>& files);

// True when both paths are non-empty and name the same file (equal paths, or the same device
// and inode, so links to one file count as that file).
bool sameFile(const std::string& pathA, const std::string& pathB);

// The temporary name of one export: the destination followed by ".trevola-", the clock count
// in decimal and ".tmp", with the destination's name shortened in it when the whole would
// pass the usual file name limit.
std::string temporaryMidiPath(const std::string& destination, uint64_t clockCount);

// saveMidiFile with the temporary name given, so that a name already taken can be tested.
// Anything already at that name (file, link, dangling link) is refused, never followed,
// written or removed.
void saveMidiFileThrough(const std::string& destination, const Bytes& bytes,
                         const std::string& temporaryPath);

}  // namespace ensemble
