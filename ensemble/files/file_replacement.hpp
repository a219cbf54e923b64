// Replacing files whole: the new bytes go to a temporary file beside the destination,
// which is then renamed onto it. A destination is either left as it was or replaced
// whole, and after a failure no temporary file of ours remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"

namespace ensemble {

// The messages of the three ways a replacement can fail.
struct ReplacementRefusals {
    const char* cannotCreate;  // the temporary file cannot be created
    const char* incomplete;    // writing or closing the temporary file failed
    const char* cannotFinish;  // renaming the temporary file onto the destination failed
};

// A replacement that failed. what() is the message to show; `path` names the destination
// that was not replaced and `systemError` the system's reason (an errno value, 0 when the
// system gave none), for whoever can show more than the message.
struct ReplacementError : std::runtime_error {
    ReplacementError(const char* message, std::string destination, int error)
        : std::runtime_error(message), path(std::move(destination)), systemError(error) {}
    std::string path;
    int systemError;
};

// The temporary name of one replacement: the destination followed by ".trevola-", the
// clock count in decimal and ".tmp". When that file name would pass `nameLimit` bytes, the
// destination's name is shortened in it, never inside a UTF-8 character.
std::string temporaryPathBeside(const std::string& destination, uint64_t clockCount, size_t nameLimit);

// The longest file name the folder of `path` takes.
size_t fileNameLimitBeside(const std::string& path);

// Replaces `destination` by `bytes`. Throws ReplacementError with one of `refusals`.
void replaceFile(const std::string& destination, const Bytes& bytes, const ReplacementRefusals& refusals);

// replaceFile with the temporary name given. Anything already at that name (file, link,
// dangling link) is refused, never followed, written or removed.
void replaceFileThrough(const std::string& destination, const Bytes& bytes, const std::string& temporaryPath,
                        const ReplacementRefusals& refusals);

// Replaces several destinations together: every one is written beside its destination
// before any is renamed, so that a failure to write (a full disk) changes none of them.
void replaceFiles(const std::vector<std::pair<std::string, Bytes>>& files, const ReplacementRefusals& refusals);

}  // namespace ensemble
