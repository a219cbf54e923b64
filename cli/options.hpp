// Pieces of command lines that several subcommands share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ostinaro {

// The whole of a notes text file, read no further than one byte past the largest text
// the reader accepts, so that an oversized file still meets the reader's own refusal.
std::string readNotesText(const std::string& path);

// "SYMBOL=VALUE" as the parameter's index and value; a usage error for an unknown
// symbol or a value that is not a number.
std::pair<uint32_t, float> parseParameterAssignment(const std::string& text);

// A whole-string decimal number; a usage error naming `option` otherwise.
double parseNumber(const std::string& option, const std::string& text);

}  // namespace ostinaro
