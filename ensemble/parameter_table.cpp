/*
 * Holds the fixed description of every plug-in parameter and the three lookups that work on it.
 * Rows are found by position, so their order has to match ParameterIndex: a row inserted in the
 * middle would silently shift the meaning of every later index. A caller with a text symbol first
 * turns it into an index, then uses that index to bring a value into range or to find its label.
 * The table is constant and the functions keep no state, so calls may come in any order.
 */
#include "ensemble/parameter_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ensemble {

namespace {
// Each list is indexed by value minus the row's min, so it needs max - min + 1 entries; widening a
// range without adding a name would read past the end.
const char* const kModeNames[] = {"Seguir", "Responder", "Sincopar"};
// The value is a position in this list, not a bar count: 3 names four bars and 4 names eight.
const char* const kBarsNames[] = {"AUTO", "1 COMPAS", "2 COMPASES", "4 COMPASES", "8 COMPASES"};
const char* const kMaxShiftNames[] = {"1/32", "1/16", "1/8", "1/4"};
const char* const kSoundNames[] = {"Piano guia", "Pluck", "Seno suave"};
const char* const kVariationNames[] = {"ORIGINAL", "1 / CERCANA", "2 / ALTERNATIVA", "3 / EXPLORAR"};
const char* const kDetectorNames[] = {"BANDAS", "ESPECTRAL", "GRABACION"};
}  // namespace

// name, symbol, unit, min, max, default, integer, boolean, output, shapes proposals,
// value names
const ParameterInfo kParameters[kParameterCount] = {
    {"Modo", "mode", "", 0, 2, 0, true, false, false, true, kModeNames,
     "targets: follow the hits, answer between them, or syncopate"},
    {"Compases del loop", "bars", "", 0, 4, 0, true, false, false, true, kBarsNames,
     "loop length in bars of 4 beats; AUTO from the file's length and the tempo"},
    {"Conectar ritmo", "strength", "%", 0, 100, 75, false, false, false, true, nullptr,
     "how far note starts are pulled toward the drum hits"},
    {"Seguir acentos", "accent", "%", 0, 100, 45, false, false, false, true, nullptr,
     "how far velocities follow the hits' strength"},
    {"Humanizar", "humanize", "ms", 0, 20, 3, false, false, false, true, nullptr,
     "random timing jitter"},
    {"Duracion", "length", "%", 25, 175, 100, false, false, false, true, nullptr,
     "note lengths scaled"},
    {"Conservar idea", "preserve", "%", 0, 100, 65, false, false, false, true, nullptr,
     "how much of the melody stays as played (100 changes nothing)"},
    {"Movimiento maximo", "maxshift", "", 0, 3, 1, true, false, false, true, kMaxShiftNames,
     "largest move of a note start, as a note value (1/16 = a quarter beat)"},
    {"Ajustar colas", "gate", "", 0, 1, 1, true, true, false, true, nullptr,
     "cut note tails before the next drum hit"},
    {"Variacion", "seed", "", 0, 9999, 1, true, false, false, true, nullptr,
     "another random variant"},
    {"Tempo", "tempo", "BPM", 30, 240, 100, false, false, false, true, nullptr,
     "the loop's tempo: the drum grid is built at it"},
    {"Sonido guia", "sound", "", 0, 2, 0, true, false, false, false, kSoundNames,
     "guide synth sound"},
    {"Escucha melodia", "level", "dB", -36, 0, -15, false, false, false, false, nullptr,
     "guide synth level"},
    {"Propuesta", "variation", "", 0, 3, 0, true, false, false, false, kVariationNames,
     "the slot played and exported"},
    {"Escuchar", "play", "", 0, 1, 0, true, true, false, false, nullptr,
     "playing"},
    {"Repetir", "loop", "", 0, 1, 1, true, true, false, false, nullptr,
     "repeat playback"},
    {"Grabar MIDI", "record", "", 0, 1, 0, true, true, false, false, nullptr,
     "capture played notes"},
    {"Silenciar", "bypass", "", 0, 1, 0, true, true, false, false, nullptr,
     "mute the output"},
    {"Escucha drums", "drumslevel", "dB", -36, 0, -15, false, false, false, false, nullptr,
     "drums level"},
    {"Silenciar drums", "drumsmute", "", 0, 1, 0, true, true, false, false, nullptr,
     "mute the drums"},
    {"Desfase drums", "offset", "beats", -4, 4, 0, false, false, false, true, nullptr,
     "moves the drum loop against the melody"},
    {"Deteccion", "sensitivity", "%", 0, 100, 55, false, false, false, true, nullptr,
     "hit detection: higher finds softer hits"},
    {"Posicion", "position", "%", 0, 100, 0, false, false, true, false, nullptr,
     nullptr},
    {"Estado", "status", "", 0, 9, 0, false, false, true, false, nullptr,
     nullptr},
    {"Pendiente", "dirty", "", 0, 1, 1, false, false, true, false, nullptr,
     nullptr},
    {"Pico salida", "outpeak", "dB", -90, 12, -90, false, false, true, false, nullptr,
     nullptr},
    {"Detector", "detector", "", 0, 2, 0, true, false, false, true, kDetectorNames,
     "BANDAS for synthetic or programmed loops, ESPECTRAL for sampled kits, GRABACION for a drummer's recording"},
    {"Seguir DAW", "hostsync", "", 0, 1, 0, true, true, false, false, nullptr,
     "tempo from the host, and the preview locked to the host's transport while it rolls"},
    {"Solo MIDI", "midionly", "", 0, 1, 0, true, true, false, false, nullptr,
     "the preview's notes only on the MIDI output, for the instrument after the plug-in"},
};

// Exact, case-sensitive scan in table order; "tempo" gives 10, "Tempo" matches nothing. The symbol
// must not be null, since strcmp reads it.
uint32_t parameterIndexOf(const char* symbol) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kParameters[i].symbol, symbol) == 0) return i;
    // One past the last row, so callers must test for it before indexing the table or calling the
    // functions below, which do not check their index.
    return kParameterCount;
}

float conformParameter(uint32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    value = std::min(std::max(value, p.min), p.max);
    // Rounding after the clamp cannot leave the range, because integer rows have whole-number
    // bounds. For `maxshift`, 2.5 becomes 3 and 7 becomes 3.
    if (p.integer) value = std::round(value);  // std::round takes halves away from zero
    return value;
}

const char* parameterValueName(uint32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    if (p.valueNames == nullptr) return nullptr;
    const int last = int(p.max - p.min);
    // NaN and infinities take the first name, as converting NaN to int is undefined. Other values
    // are truncated, not rounded: a raw `maxshift` of 2.5 shows "1/8", while conformParameter
    // would store 3, which is "1/4".
    int i = std::isfinite(value) ? int(std::min(std::max(value, p.min), p.max) - p.min) : 0;
    if (i > last) i = last;
    return p.valueNames[i];
}

}  // namespace ensemble
