// The info text: the plug-in's status and a few of its parameters, for the editor's status
// line and transport. One line of blank-separated numbers, in the classic number format
// whatever the locale, "status dirty notes position mode bars tempo record play", then
// the status line as it is to the end of the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ensemble/parameter_table.hpp"

namespace ensemble {

// The parameters the info text carries, in its order.
inline constexpr std::array<uint32_t, 6> kInfoParameters = {kPosition, kMode, kBars, kTempo, kRecord, kPlay};

// The numbers before the status line: status, dirty, notes, then the parameters.
inline constexpr size_t kInfoHeadCount = 3;
inline constexpr size_t kInfoNumberCount = kInfoHeadCount + kInfoParameters.size();

struct InfoFields {
    int32_t status = 0;
    bool dirty = false;  // read as a number: any but 0 is dirty
    uint32_t noteCount = 0;
    std::array<float, kInfoParameters.size()> params{};  // in the order of kInfoParameters
    // Everything after the last number up to the line's end. It begins with a blank, so
    // that it never runs on from the number: the plug-in writes one and then its message,
    // and the editor shows the line with that blank.
    std::string statusLine;
};

std::string textFromInfo(const InfoFields& info);

// Reads into `info` in place, in the order of the text, and stops at the first number
// that fails: a parameter that failed on what was there holds what the number reader left
// in it (0, or the limit it passed), and every field after it stays as it was, as does a
// field the text ends before. Returns how many numbers
// were read; the status line is read only when all kInfoNumberCount were.
size_t infoFromText(const std::string& text, InfoFields& info);

}  // namespace ensemble
