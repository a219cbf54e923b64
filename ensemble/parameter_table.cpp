/*
 * Describes every parameter in one table and answers questions from it: which index a symbol has,
 * which value is allowed, what a value is called and what the defaults are. A parameter's index is
 * its row, and Settings::values is filled by the same index, so moving a row changes what a stored
 * index means. Callers that start from a symbol get the index from parameterIndexOf first and hand
 * it to the other functions, which do not check it.
 */
#include "ensemble/parameter_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ensemble/records.hpp"

namespace ensemble {

namespace {
// Each list holds one name for every whole value from the parameter's min to its max, in order. A
// wider range in the table needs more names here, or parameterValueName would read past the list's
// end.
const char* const kModeNames[] = {"Seguir", "Responder", "Sincopar"};
const char* const kBarsNames[] = {"AUTO", "1 COMPAS", "2 COMPASES", "4 COMPASES", "8 COMPASES"};
// The default of 1 for "maxshift" picks "1/16".
const char* const kMaxShiftNames[] = {"1/32", "1/16", "1/8", "1/4"};
const char* const kSoundNames[] = {"Piano guia", "Pluck", "Seno suave"};
const char* const kVariationNames[] = {"ORIGINAL", "1 / CERCANA", "2 / ALTERNATIVA", "3 / EXPLORAR"};
const char* const kDetectorNames[] = {"BANDAS", "ESPECTRAL"};
}  // namespace

// name, symbol, unit, min, max, default, integer, boolean, output, shapes proposals,
// value names
const ParameterInfo kParameters[kParameterCount] = {
    {"Modo", "mode", "", 0, 2, 0, true, false, false, true, kModeNames},
    {"Compases del loop", "bars", "", 0, 4, 0, true, false, false, true, kBarsNames},
    {"Conectar ritmo", "strength", "%", 0, 100, 75, false, false, false, true, nullptr},
    {"Seguir acentos", "accent", "%", 0, 100, 45, false, false, false, true, nullptr},
    {"Humanizar", "humanize", "ms", 0, 20, 3, false, false, false, true, nullptr},
    {"Duracion", "length", "%", 25, 175, 100, false, false, false, true, nullptr},
    {"Conservar idea", "preserve", "%", 0, 100, 65, false, false, false, true, nullptr},
    {"Movimiento maximo", "maxshift", "", 0, 3, 1, true, false, false, true, kMaxShiftNames},
    {"Ajustar colas", "gate", "", 0, 1, 1, true, true, false, true, nullptr},
    {"Variacion", "seed", "", 0, 9999, 1, true, false, false, true, nullptr},
    {"Tempo", "tempo", "BPM", 30, 240, 100, false, false, false, true, nullptr},
    {"Sonido guia", "sound", "", 0, 2, 0, true, false, false, false, kSoundNames},
    {"Escucha melodia", "level", "dB", -36, 0, -15, false, false, false, false, nullptr},
    {"Propuesta", "variation", "", 0, 3, 0, true, false, false, false, kVariationNames},
    {"Escuchar", "play", "", 0, 1, 0, true, true, false, false, nullptr},
    {"Repetir", "loop", "", 0, 1, 1, true, true, false, false, nullptr},
    {"Grabar MIDI", "record", "", 0, 1, 0, true, true, false, false, nullptr},
    {"Silenciar", "bypass", "", 0, 1, 0, true, true, false, false, nullptr},
    {"Escucha drums", "drumslevel", "dB", -36, 0, -15, false, false, false, false, nullptr},
    {"Silenciar drums", "drumsmute", "", 0, 1, 0, true, true, false, false, nullptr},
    {"Desfase drums", "offset", "beats", -4, 4, 0, false, false, false, true, nullptr},
    {"Deteccion", "sensitivity", "%", 0, 100, 55, false, false, false, true, nullptr},
    {"Posicion", "position", "%", 0, 100, 0, false, false, true, false, nullptr},
    {"Estado", "status", "", 0, 9, 0, false, false, true, false, nullptr},
    {"Pendiente", "dirty", "", 0, 1, 1, false, false, true, false, nullptr},
    {"Pico salida", "outpeak", "dB", -90, 12, -90, false, false, true, false, nullptr},
    {"Detector", "detector", "", 0, 1, 0, true, false, false, true, kDetectorNames},
};

// The match is exact, case included: "tempo" gives 10. An unknown symbol gives kParameterCount,
// one past the last row, so the result must be compared with it before use as an index.
uint32_t parameterIndexOf(const char* symbol) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kParameters[i].symbol, symbol) == 0) return i;
    return kParameterCount;
}

// Limits first and rounds after; whole parameters have whole bounds, so rounding cannot leave the
// range. For "bars", 7 becomes 4 and 2.5 becomes 3. An infinity ends at a bound, while NaN comes
// back as NaN.
float conformParameter(uint32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    value = std::min(std::max(value, p.min), p.max);
    if (p.integer) value = std::round(value);  // std::round takes halves away from zero
    return value;
}

// Gives nullptr for a parameter without named values. A fraction is cut off, not rounded: 1.9 for
// "mode" is "Responder", though conformParameter would make it 2, "Sincopar".
const char* parameterValueName(uint32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    if (p.valueNames == nullptr) return nullptr;
    const int last = int(p.max - p.min);
    // Converting NaN or an infinity to int is undefined, so those take the first name; other
    // values are limited before the conversion.
    int i = std::isfinite(value) ? int(std::min(std::max(value, p.min), p.max) - p.min) : 0;
    if (i > last) i = last;
    return p.valueNames[i];
}

// Output parameters get their defaults too. The table's defaults already lie in range and are
// whole where they must be, so they are copied as they are.
Settings defaultSettings() {
    Settings s;
    for (uint32_t i = 0; i < kParameterCount; ++i) s.values[i] = kParameters[i].def;
    return s;
}

}  // namespace ensemble
