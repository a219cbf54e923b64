// The names General MIDI gives to programs and the names of notes, as a musician reads them.
#pragma once

#include <string>

namespace ensemble {

// The channel General MIDI keeps for drums, as a file numbers channels (channel 10 to a musician).
constexpr int kGeneralMidiDrumChannel = 9;

// "Acoustic Grand Piano" for program 0 .. "Gunshot" for 127; empty for anything else.
const char* generalMidiProgramName(int program);

// "C4" for 60, "F#2" for 42, "G9" for 127: sharps, octaves so that middle C is C4.
std::string noteName(int pitch);

}  // namespace ensemble
