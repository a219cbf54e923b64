// What `ostinaro --help`, `ostinaro help [COMMAND]` and `COMMAND --help` print.
#pragma once

#include <cstdint>
#include <string>

namespace ostinaro {

// The tool's commands, one line each, and how to ask for more.
std::string overviewHelp();

// "ostinaro VERSION", what `ostinaro --version` prints.
std::string versionText();

// The one command's full text (what it does, its options and the values each takes),
// or an empty text for a name that is no command.
std::string commandHelp(const std::string& command);

// The short form of a command's line, for usage errors.
std::string commandSynopsis(const std::string& command);

// "0 Seguir, 1 Responder, 2 Sincopar" for an enumerated parameter, "0 off, 1 on" for a
// switch, empty for the others.
std::string valueList(uint32_t index);

// The input parameters a --param can set: range, unit, default and value names.
std::string parameterHelp();

}  // namespace ostinaro
