// A melody, drums and settings handed to the real plug-in the way a host and the
// editor would, shared by the commands that show or play the result.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "host/offline_host.hpp"

namespace ostinaro {

struct SessionOptions {
    std::string notesPath, melodyPath, drumsPath, locks, hitEditsPath;
    bool haveLocks = false;
    std::vector<std::pair<uint32_t, float>> params;
    int variation = 0;
};

// Takes the option at args[i] and its value when it is one of --notes, --melody,
// --drums, --param, --locks, --hit-edits and --variation, moving i past the value;
// false otherwise.
bool takeSessionOption(const Args& args, size_t& i, SessionOptions& options);

// A usage error unless exactly one melody source was given.
void requireOneMelody(const SessionOptions& options, const std::string& command);

// The hit edits (refused before anything else), drums, then the melody, the parameters, the locks and a generation, each
// waited for; then the slot to show. Throws the plug-in's status text if it refuses.
void prepareSession(trevola::OfflineHost& host, const SessionOptions& options);

// The tempo the plug-in works at now, said on standard error (see tellTempo).
void tellSessionTempo(trevola::OfflineHost& host, const SessionOptions& options);

}  // namespace ostinaro
