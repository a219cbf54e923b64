/*
 * Supplies the starting parameter values from the kParameters table and sorts parameter indices
 * into kinds.
 */
#include "ui/editor_state.hpp"

namespace trevola::editor {

using namespace ensemble;

const char* const kInitialStatusLine = "Importa .mid o graba tu teclado MIDI. Carga tambien un WAV de drums.";

std::array<float, kParameterCount> EditorState::defaultParams() {
    std::array<float, kParameterCount> values{};
    for (uint32_t i = 0; i < kParameterCount; ++i) values[i] = kParameters[i].def;
    return values;
}

bool isIntegerParameter(uint32_t index) {
    switch (index) {
        case kMode: case kBars: case kMaxShift: case kGate: case kSeed: case kSound:
        case kVariation: case kPlay: case kLoop: case kRecord: case kBypass: case kDrumsMute:
            return true;
        default:
            return false;
    }
}

bool isGenerationSetting(uint32_t index) {
    // Depends on the order of the indices: a parameter inserted before kTempo becomes a generation
    // setting too.
    return index <= kTempo || index == kOffset || index == kSensitivity;
}

}  // namespace trevola::editor
