#include "ensemble/parameter_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ensemble/records.hpp"

namespace ensemble {

// name, symbol, unit, min, max, default, integer, boolean, output
const ParameterInfo kParameters[kParameterCount] = {
    {"Modo", "mode", "", 0, 2, 0, true, false, false},
    {"Compases del loop", "bars", "", 0, 4, 0, true, false, false},
    {"Conectar ritmo", "strength", "%", 0, 100, 75, false, false, false},
    {"Seguir acentos", "accent", "%", 0, 100, 45, false, false, false},
    {"Humanizar", "humanize", "ms", 0, 20, 3, false, false, false},
    {"Duracion", "length", "%", 25, 175, 100, false, false, false},
    {"Conservar idea", "preserve", "%", 0, 100, 65, false, false, false},
    {"Movimiento maximo", "maxshift", "", 0, 3, 1, true, false, false},
    {"Ajustar colas", "gate", "", 0, 1, 1, true, true, false},
    {"Variacion", "seed", "", 0, 9999, 1, true, false, false},
    {"Tempo", "tempo", "BPM", 30, 240, 100, false, false, false},
    {"Sonido guia", "sound", "", 0, 2, 0, true, false, false},
    {"Escucha melodia", "level", "dB", -36, 0, -15, false, false, false},
    {"Propuesta", "variation", "", 0, 3, 0, true, false, false},
    {"Escuchar", "play", "", 0, 1, 0, true, true, false},
    {"Repetir", "loop", "", 0, 1, 1, true, true, false},
    {"Grabar MIDI", "record", "", 0, 1, 0, true, true, false},
    {"Silenciar", "bypass", "", 0, 1, 0, true, true, false},
    {"Escucha drums", "drumslevel", "dB", -36, 0, -15, false, false, false},
    {"Silenciar drums", "drumsmute", "", 0, 1, 0, true, true, false},
    {"Desfase drums", "offset", "beats", -4, 4, 0, false, false, false},
    {"Deteccion", "sensitivity", "%", 0, 100, 55, false, false, false},
    {"Posicion", "position", "%", 0, 100, 0, false, false, true},
    {"Estado", "status", "", 0, 9, 0, false, false, true},
    {"Pendiente", "dirty", "", 0, 1, 1, false, false, true},
    {"Pico salida", "outpeak", "dB", -90, 12, -90, false, false, true},
};

uint32_t parameterIndexOf(const char* symbol) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kParameters[i].symbol, symbol) == 0) return i;
    return kParameterCount;
}

float conformParameter(uint32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    value = std::min(std::max(value, p.min), p.max);
    if (p.integer) value = std::round(value);  // std::round takes halves away from zero
    return value;
}

Settings defaultSettings() {
    Settings s;
    for (uint32_t i = 0; i < kParameterCount; ++i) s.values[i] = kParameters[i].def;
    return s;
}

}  // namespace ensemble
