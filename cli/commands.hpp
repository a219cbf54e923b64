// The subcommands of `ostinaro`, one file each.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ostinaro {

using Args = std::vector<std::string>;

// A malformed command line: reported with the usage text and exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each returns the exit status; refusals of the engine escape as std::runtime_error.
int commandInfo(const Args& args);
int commandNotes(const Args& args);
int commandHits(const Args& args);
int commandMidi(const Args& args);
int commandPropose(const Args& args);
int commandSnapshot(const Args& args);
int commandRender(const Args& args);
int commandCut(const Args& args);
int commandTracks(const Args& args);

// In the statically linked `ostinaro`, runs `command` in ostinaro-editor, which links
// the picture libraries, when its arguments ask for a picture (`--png`); returns when
// this program draws pictures itself.
void drawPicturesInTheEditorProgram(const char* command, const Args& args);

}  // namespace ostinaro
