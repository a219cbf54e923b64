/*
 * Builds the labels, titles and status text from EditorState, without changing it. Labels with a
 * number go through formatNumber, which undoes the host's decimal point, and those of stepped
 * parameters come from parameterValueName. buttonViews also fixes where each button is drawn, and
 * controlAt must agree with it.
 */
#include "ui/editor_texts.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace trevola::editor {

using namespace ensemble;

const char* const kHelpLine =
    "Importa MIDI + drums WAV, ajusta el tempo y genera. Exporta MIDI a tu instrumento; no exporta el audio de drums.";

// The format must take exactly one double. Text and number share the buffer, so a label is cut at
// 63 bytes; the longest here, in bottomLaneTitle, needs about 50.
std::string formatNumber(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // The host may have installed a locale with another decimal point.
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strcmp(point, ".") != 0 && point[0] != '\0') {
        std::string text(buffer);
        // Only the first match is replaced: "DESFASE +0,25" becomes "DESFASE +0.25". A label must
        // therefore not hold the locale's point ahead of its number.
        const size_t at = text.find(point);
        if (at != std::string::npos) text.replace(at, std::strlen(point), ".");
        return text;
    }
    return buffer;
}

std::vector<ButtonView> buttonViews(const EditorState& s) {
    const bool rec = s.on(kRecord);
    // Each entry is label, lit or not, x, y and width. A button moved here needs its limits in
    // controlAt moved as well.
    std::vector<ButtonView> b = {
        {"IMPORTAR .MID", false, 35, 110, 145},
        {rec ? "DETENER GRABACION" : "GRABAR MIDI", rec, 190, 110, 150},
        {parameterValueName(kMode, s.param(kMode)), false, 350, 110, 110},
        {parameterValueName(kBars, s.param(kBars)), false, 470, 110, 180},
        {s.on(kGate) ? "AJUSTAR COLAS: SI" : "AJUSTAR COLAS: NO", s.on(kGate), 660, 110, 165},
        {"GENERAR 3 PROPUESTAS", true, 835, 110, 210},
        {"CARGAR DRUMS WAV", false, 35, 146, 190},
        {formatNumber("DESFASE %+.2f", s.param(kOffset)), false, 520, 146, 160},
        {formatNumber("DETECCION %.0f", s.param(kSensitivity)), false, 690, 146, 135},
        {formatNumber("DRUMS %+.0f dB", s.param(kDrumsLevel)), false, 835, 146, 210},
        {std::string("MAX: ") + parameterValueName(kMaxShift, s.param(kMaxShift)), false, 35, 300, 175},
        {formatNumber("TEMPO %.0f BPM", s.param(kTempo)), false, 220, 300, 150},
        {parameterValueName(kSound, s.param(kSound)), false, 380, 300, 190},
        {"OTRA VARIANTE", false, 580, 300, 145},
        {s.rangeArmed ? "ARRASTRA TRAMO" : "BLOQUEAR TRAMO", s.rangeArmed, 735, 300, 150},
        {"DESBLOQUEAR TODO", false, 895, 300, 150},
    };
    // The four selector buttons start at x 35, 292, 549 and 806, and the one whose position equals
    // kVariation is lit.
    const int shown = static_cast<int>(s.param(kVariation));
    for (int i = 0; i < 4; ++i)
        b.push_back({kParameters[kVariation].valueNames[i], i == shown, 35.0f + 257.0f * static_cast<float>(i), 610, 247});
    const bool play = s.on(kPlay), loop = s.on(kLoop), mute = s.on(kDrumsMute), bypass = s.on(kBypass);
    b.push_back({play ? "PAUSAR" : "ESCUCHAR", play, 35, 660, 145});
    b.push_back({"INICIO", false, 190, 660, 100});
    b.push_back({loop ? "REPETIR: SI" : "REPETIR: NO", loop, 300, 660, 120});
    // Lit while the drums sound, so the flag is the reverse of the parameter.
    b.push_back({mute ? "DRUMS: NO" : "DRUMS: SI", !mute, 430, 660, 180});
    b.push_back({"GUARDAR .MID", true, 620, 660, 160});
    b.push_back({formatNumber("ESCUCHA %+.0f dB", s.param(kLevel)), false, 790, 660, 150});
    b.push_back({bypass ? "MUDO" : "SONIDO", bypass, 950, 660, 95});
    return b;
}

std::string knobValueText(uint32_t param, float value) {
    return formatNumber(param == kHumanize ? "%.0f ms" : "%.0f%%", value);
}

std::string drumsNameText(const EditorState& s) {
    return s.drumsLabel.empty() ? "Carga un loop de drums" : s.drumsLabel.substr(0, 25);
}

std::string topLaneTitle(const EditorState& s) {
    return "TU ORIGINAL / clic en una nota para bloquearla / verde = protegida (" +
           std::to_string(s.lockedIds.size()) + ")";
}

std::string bottomLaneTitle(const EditorState& s) {
    return formatNumber("RESULTADO / marcas naranjas: golpes de drums / %.0f%%", s.param(kPosition));
}

StatusView statusView(const EditorState& s) {
    // Only a generated proposal can be out of date, so with slot 0 shown the plug-in's own status
    // line stays, though still flagged as pending.
    if (s.pending && s.param(kVariation) > 0.0f)
        return {"Ajustes pendientes: pulsa GENERAR para actualizar las propuestas.", true};
    return {s.statusLine, s.pending};
}

}  // namespace trevola::editor
