/*
 * Turns the editor's mirror into the strings drawn on it. Each function builds its text from the
 * state or value passed in and keeps nothing between calls, so the text follows the mirror as it
 * changes. Values with a format go through formatNumber, which undoes the locale's decimal point.
 */
#include "ui/editor/editor_texts.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "ensemble/drums/hit_detectors.hpp"

namespace trevola::editor {

using namespace ensemble;

const char* const kHelpLine =
    "Importa MIDI + drums WAV, ajusta el tempo y genera. Exporta MIDI a tu instrumento; no exporta el audio de drums.";

std::string formatNumber(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // The host may have installed a locale with another decimal point.
    const char* point = std::localeconv()->decimal_point;
    // The point is a string and may be longer than one byte, so its full length is replaced: under
    // a comma locale "3,5" becomes "3.5".
    if (point != nullptr && std::strcmp(point, ".") != 0 && point[0] != '\0') {
        std::string text(buffer);
        const size_t at = text.find(point);
        if (at != std::string::npos) text.replace(at, std::strlen(point), ".");
        return text;
    }
    return buffer;
}

std::string knobValueText(uint32_t param, float value) {
    return formatNumber(param == kHumanize ? "%.0f ms" : "%.0f%%", value);
}

std::string drumsNameText(const EditorState& s) {
    return s.drumsLabel.empty() ? "Carga un loop de drums" : s.drumsLabel.substr(0, 22);
}

std::string suggestionText(const EditorState& s) {
    if (!s.hasSuggestion || s.drumsLabel.empty()) return {};
    const float detector = static_cast<float>(s.suggestedDetector);
    // The conformed value is both compared and shown, so the text names the very value that was
    // tested.
    const float sensitivity = conformParameter(kSensitivity, s.suggestedSensitivity);
    // Both settings must match for the suggestion to disappear; a difference in either keeps it in
    // sight.
    if (detectorOf(detector) == detectorOf(s.param(kDetector)) && sensitivity == s.param(kSensitivity)) return {};
    return std::string("SUGERIDO: ") + parameterValueName(kDetector, detector) +
           formatNumber(" %.0f", sensitivity);
}

std::string topLaneTitle(const EditorState& s) {
    if (s.editingHits)
        return "GOLPES / clic en una marca la quita o la recupera / clic sin marca agrega un golpe";
    return "TU ORIGINAL / clic en una nota para bloquearla / verde = protegida (" +
           std::to_string(s.lockedIds.size()) + ")";
}

std::string bottomLaneTitle(const EditorState& s) {
    return formatNumber("RESULTADO / marcas naranjas: golpes de drums / %.0f%%", s.param(kPosition));
}

StatusView statusView(const EditorState& s) {
    // A refusal says why something the user asked for did not happen: it stays in
    // sight over the reminder to generate, which would otherwise hide it.
    if (s.pending && s.param(kVariation) > 0.0f && s.statusCode != kStatusFailed)
        return {"Ajustes pendientes: pulsa GENERAR para actualizar las propuestas.", true};
    // With slot 0 chosen, pending settings do not replace the status line, yet they still set the
    // flag that colours it.
    return {s.statusLine, s.pending};
}

}  // namespace trevola::editor
