// What the MIDI file reader says when it refuses a file, one sentence per fault; each step of
// the reading raises its own.
#pragma once


namespace ensemble::midirefusal {

inline constexpr char kCannotOpen[] = "No se pudo abrir el MIDI.";
inline constexpr char kCannotRead[] = "No se pudo leer todo el MIDI.";
inline constexpr char kTooBig[] = "MIDI demasiado grande (maximo 4 MB).";
inline constexpr char kNotMidi[] = "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW.";
inline constexpr char kBadHeader[] = "Cabecera MIDI no valida.";
inline constexpr char kUnsupported[] = "Admite MIDI tipo 0/1, hasta 64 pistas y tiempo PPQ (no SMPTE).";
inline constexpr char kEventCut[] = "Evento MIDI incompleto.";
inline constexpr char kMissingTrack[] = "Falta una pista MIDI.";
inline constexpr char kBadLength[] = "Longitud MIDI incorrecta.";
inline constexpr char kBadDelta[] = "Delta MIDI no valido.";
inline constexpr char kTrackTooLong[] = "Pista demasiado larga.";
inline constexpr char kBadRunningStatus[] = "Running status MIDI invalido.";
inline constexpr char kMetaCut[] = "Meta evento incompleto.";
inline constexpr char kBadTempo[] = "Tempo MIDI invalido.";
inline constexpr char kSystemEvent[] = "Evento de sistema no compatible en MIDI.";
inline constexpr char kBadData[] = "Datos MIDI invalidos.";
inline constexpr char kTooManyOverlapping[] = "Demasiadas notas superpuestas.";
inline constexpr char kPhraseTooLong[] = "Trabaja por frases de hasta 256 pulsos.";
inline constexpr char kTooManyNotes[] = "Maximo 8192 notas por frase.";
inline constexpr char kNoMelody[] = "No hay notas melodicas. El canal 10 de bateria se omite.";
inline constexpr char kMalformed[] = "MIDI incompleto o mal formado.";

// The warnings of what a melody import skipped.
inline constexpr char kSkippedWarning[] = "Solo notas: se omiten pedal, CC, bend, programas y SysEx. ";
inline constexpr char kTempoWarning[] = "Mapa de tempo reducido al primer tempo. ";
inline constexpr char kDrumsWarning[] = "Bateria del canal 10 omitida. ";

// Throws std::runtime_error with `message`; out of line, so that the reader's loops stay small.
[[noreturn]] void fail(const char* message);

}  // namespace ensemble::midirefusal
