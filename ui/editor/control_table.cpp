/*
 * Describes the editor's buttons and knobs in two constant tables and finds an entry by its name.
 * A button entry joins a place in its row, an action with the parameter it works on, and a
 * function that builds label and highlight from the editor state at the moment it is called. No
 * face is stored here: a press changes the state elsewhere, and the next call of the face function
 * shows it. A segmented button takes its number of faces from its parameter's range, and a press's
 * segment is checked against that same number.
 */
#include "ui/editor/control_table.hpp"

#include "ui/editor/editor_texts.hpp"

namespace trevola::editor {

using namespace ensemble;

namespace {
using S = const EditorState&;
}  // namespace

// Entries of one row must stay together and run left to right. Most neighbouring faces lie
// kButtonGap apart: importMidi ends at 35 + 145 = 180 and record starts at 190, so widening one
// means moving those right of it. The count must match kButtonCount: one entry too many does not
// compile, one too few leaves a last entry with a null name and face, which buttonNamed() would
// compare with. A param of -1 goes with actions that do not use a parameter of their entry.
const ButtonSpec kButtons[kButtonCount] = {
    // name           action               param         x    y    width  reach
    // In the header: how the plug-in stands in the song.
    {"hostSync",    Action::toggle,      kHostSync,    600, 31,  150, Reach::face,
     [](S s, int32_t) { return ButtonFace{s.on(kHostSync) ? "SEGUIR DAW: SI" : "SEGUIR DAW: NO", s.on(kHostSync)}; }},
    {"midiOnly",    Action::toggle,      kMidiOnly,    760, 31,  140, Reach::face,
     [](S s, int32_t) { return ButtonFace{s.on(kMidiOnly) ? "SOLO MIDI: SI" : "SOLO MIDI: NO", s.on(kMidiOnly)}; }},

    {"importMidi",  Action::importMidi,  -1,           35,  110, 145, Reach::leftwards,
     [](S, int32_t) { return ButtonFace{"IMPORTAR .MID", false}; }},
    {"record",      Action::toggle,      kRecord,      190, 110, 150, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kRecord) ? "DETENER GRABACION" : "GRABAR MIDI", s.on(kRecord)}; }},
    {"mode",        Action::cycle,       kMode,        350, 110, 110, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{parameterValueName(kMode, s.param(kMode)), false}; }},
    {"bars",        Action::cycle,       kBars,        470, 110, 180, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{parameterValueName(kBars, s.param(kBars)), false}; }},
    {"gate",        Action::toggle,      kGate,        660, 110, 165, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kGate) ? "AJUSTAR COLAS: SI" : "AJUSTAR COLAS: NO", s.on(kGate)}; }},
    {"generate",    Action::generate,    -1,           835, 110, 210, Reach::leftwards,
     [](S, int32_t) { return ButtonFace{"GENERAR 3 PROPUESTAS", true}; }},

    // The drum file's name is drawn between the first two.
    {"loadDrums",   Action::loadDrums,   -1,           35,  146, 190, Reach::face,
     [](S, int32_t) { return ButtonFace{"CARGAR DRUMS WAV", false}; }},
    {"detector",    Action::cycle,       kDetector,    380, 146, 130, Reach::rightwards,
     [](S s, int32_t) {
         // The name is looked up from the current value, so the face also follows a detector set
         // without pressing this button, as when the loop's suggestion is taken.
         return ButtonFace{std::string("GOLPES: ") + parameterValueName(kDetector, s.param(kDetector)), false};
     }},
    {"offset",      Action::drag,        kOffset,      520, 146, 160, Reach::rightwards,
     [](S s, int32_t) { return ButtonFace{formatNumber("DESFASE %+.2f", s.param(kOffset)), false}; }},
    {"sensitivity", Action::drag,        kSensitivity, 690, 146, 135, Reach::rightwards,
     [](S s, int32_t) { return ButtonFace{formatNumber("DETECCION %.0f", s.param(kSensitivity)), false}; }},
    {"drumsLevel",  Action::drag,        kDrumsLevel,  835, 146, 105, Reach::rightwards,
     [](S s, int32_t) { return ButtonFace{formatNumber("DRUMS %+.0f dB", s.param(kDrumsLevel)), false}; }},
    {"editHits",    Action::editHits,    -1,           950, 146, 95,  Reach::rightwards,
     [](S s, int32_t) { return ButtonFace{"EDITAR GOLPES", s.editingHits}; }},

    {"maxShift",    Action::cycle,       kMaxShift,    35,  300, 175, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{std::string("MAX: ") + parameterValueName(kMaxShift, s.param(kMaxShift)), false}; }},
    {"tempo",       Action::dragOrWheel, kTempo,       220, 300, 150, Reach::leftwards,
     [](S s, int32_t) {
         // Following the song, the tempo is the DAW's whenever it reports one.
         return ButtonFace{formatNumber(s.tempoFromHost ? "TEMPO DAW %.0f" : "TEMPO %.0f BPM", s.param(kTempo)), false};
     }},
    {"sound",       Action::cycle,       kSound,       380, 300, 190, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{parameterValueName(kSound, s.param(kSound)), false}; }},
    {"seed",        Action::cycle,       kSeed,        580, 300, 145, Reach::leftwards,
     [](S, int32_t) { return ButtonFace{"OTRA VARIANTE", false}; }},
    {"rangeLock",   Action::armRange,    -1,           735, 300, 150, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.rangeArmed ? "ARRASTRA TRAMO" : "BLOQUEAR TRAMO", s.rangeArmed}; }},
    {"unlockAll",   Action::unlockAll,   -1,           895, 300, 150, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.editingHits ? "RESTAURAR GOLPES" : "DESBLOQUEAR TODO", false}; }},

    {"proposal",    Action::select,      kVariation,   35,  610, 247, Reach::segments,
     [](S s, int32_t i) {
         // The segment number is both the index into valueNames and the value it is compared with,
         // which relies on the parameter starting at 0; a press commits min + segment. With the
         // value at 2.0, segment 2 is lit. Nothing checks i here, so callers must keep it from 0
         // to faceCount() - 1.
         return ButtonFace{kParameters[kVariation].valueNames[i], i == static_cast<int32_t>(s.param(kVariation))};
     }},

    {"play",        Action::toggle,      kPlay,        35,  660, 145, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kPlay) ? "PAUSAR" : "ESCUCHAR", s.on(kPlay)}; }},
    {"rewind",      Action::rewind,      -1,           190, 660, 100, Reach::leftwards,
     [](S, int32_t) { return ButtonFace{"INICIO", false}; }},
    {"loop",        Action::toggle,      kLoop,        300, 660, 120, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kLoop) ? "REPETIR: SI" : "REPETIR: NO", s.on(kLoop)}; }},
    {"drumsMute",   Action::toggle,      kDrumsMute,   430, 660, 180, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kDrumsMute) ? "DRUMS: NO" : "DRUMS: SI", !s.on(kDrumsMute)}; }},
    {"exportMidi",  Action::exportMidi,  -1,           620, 660, 160, Reach::leftwards,
     [](S, int32_t) { return ButtonFace{"GUARDAR .MID", true}; }},
    {"level",       Action::dragOrWheel, kLevel,       790, 660, 150, Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{formatNumber("ESCUCHA %+.0f dB", s.param(kLevel)), false}; }},
    {"bypass",      Action::toggle,      kBypass,      950, 660, 95,  Reach::leftwards,
     [](S s, int32_t) { return ButtonFace{s.on(kBypass) ? "MUDO" : "SONIDO", s.on(kBypass)}; }},
};

// Centres are 210 apart and a knob reaches less than 50 to each side, so two knobs cannot claim
// the same press: the first ends before 170, the second begins after 280. Hit-testing hands back
// an index into this table, through which a press or the wheel finds the parameter.
const KnobSpec kKnobs[kKnobCount] = {
    {"strength", kStrength, 120.0f, "CONECTAR RITMO"},
    {"accent",   kAccent,   330.0f, "ACENTOS"},
    {"humanize", kHumanize, 540.0f, "HUMANIZAR"},
    {"length",   kLength,   750.0f, "DURACION"},
    {"preserve", kPreserve, 960.0f, "CONSERVAR IDEA"},
};

int32_t ButtonSpec::faceCount() const {
    // Returning here also keeps entries whose param is -1 from indexing kParameters.
    if (reach != Reach::segments) return 1;
    const ParameterInfo& info = kParameters[param];
    // Both ends of the range count, hence the + 1: a parameter from 0 to 2 has 2 - 0 + 1 = 3
    // faces, numbered 0 to 2. This holds for parameters that move in whole steps.
    return static_cast<int32_t>(info.max - info.min) + 1;
}

// Compares the text exactly, case included, and returns the first match, so a repeated name would
// hide the later entry. The pointer leads into the constant table: it stays valid and is not to be
// freed.
const ButtonSpec* buttonNamed(const std::string& name) {
    for (const ButtonSpec& b : kButtons)
        if (name == b.name) return &b;
    return nullptr;
}

// Knobs have names of their own, searched apart from the buttons: "strength" is found here and
// gives null from buttonNamed().
const KnobSpec* knobNamed(const std::string& name) {
    for (const KnobSpec& k : kKnobs)
        if (name == k.name) return &k;
    return nullptr;
}

}  // namespace trevola::editor
