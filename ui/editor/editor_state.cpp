/*
 * Fills the starting values of the three parameter arrays in EditorState from the `def` of each
 * kParameters entry, in index order.
 */
#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

using namespace ensemble;

const char* const kInitialStatusLine = "Importa .mid o graba tu teclado MIDI. Carga tambien un WAV de drums.";

std::array<float, kParameterCount> EditorState::defaultParams() {
    std::array<float, kParameterCount> values{};
    for (uint32_t i = 0; i < kParameterCount; ++i) values[i] = kParameters[i].def;
    return values;
}

}  // namespace trevola::editor
