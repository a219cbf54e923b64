// Pieces of command lines that several subcommands share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ensemble/records.hpp"

namespace ostinaro {

// The whole of a notes text file, read no further than one byte past the largest text
// the reader accepts, so that an oversized file still meets the reader's own refusal.
std::string readNotesText(const std::string& path);

// What refuses an output that would replace an input of any kind, and one that would replace
// the melody's MIDI file.
inline constexpr char kKeepInput[] = "Elige otro nombre para conservar el archivo de entrada.";
inline constexpr char kKeepMidi[] = "Elige otro nombre para conservar el MIDI original.";

// Refuses an output file that is one of the inputs, by whatever name it is reached: a line
// on standard error names both, then `message` is thrown.
void refuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs,
                         const char* message = kKeepInput);

// "SYMBOL=VALUE" as the parameter's index and value as given; a usage error for an unknown
// symbol or a value that is not a number. A value the plug-in would not store as given
// is said on standard error (see takeParameterValue).
std::pair<uint32_t, float> parseParameterAssignment(const std::string& text);

// What the plug-in's setter stores for `value` (clamped, rounded when whole numbers are
// wanted), or `unchanged` when the setter ignores it (not finite). When that is not
// `value` itself, one line on standard error says what `given` was taken as.
float takeParameterValue(uint32_t index, float value, float unchanged, const std::string& given);

// One line on standard error: the tempo a proposal or preview was made at, and what length
// the drum loop (`loopSeconds`, 0 when there are no drums) has at it. The grid is built at
// that tempo, so a user who did not set it (`given` false) is told how to.
void tellTempo(float tempo, bool given, double loopSeconds);

// The melody file read as the plug-in imports it. When it is refused for being longer or
// fuller than a phrase (a whole song), a line on standard error first says how to take a
// phrase out of it.
ensemble::Phrase readMelodyFile(const std::string& path);

// Prints the plug-in's info text on standard output, then, on standard error, the same line
// with each number named, for whoever reads it in a terminal.
void printInfoLine(const std::string& info);

// A whole-string decimal number; a usage error naming `option` otherwise.
double parseNumber(const std::string& option, const std::string& text);

}  // namespace ostinaro
