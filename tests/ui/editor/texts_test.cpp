// The texts the editor draws from its mirror, on its buttons and around them.
#include <gtest/gtest.h>

#include <clocale>

#include "ui/editor/control_table.hpp"
#include "ui/link/editor_mirror.hpp"
#include "ui/editor/editor_texts.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;

// Finds a button by name and asks it for its label and active state in the given editor state.
// `segment` picks one part of a button that has several. An unknown name throws, so a misspelling
// fails the test with the name in the message instead of following a null pointer.
ButtonFace face(const char* name, const EditorState& s, int32_t segment = 0) {
    const ButtonSpec* b = buttonNamed(name);
    if (b == nullptr) throw std::runtime_error(std::string("no button ") + name);
    return b->face(s, segment);
}

TEST(EditorTexts, ButtonLabelsFollowTheirValues) {
    EditorState s;
    size_t faces = 0;
    // A button with several segments counts once for each, so adding or removing a button or a
    // segment changes this total.
    for (const ButtonSpec& b : kButtons) faces += static_cast<size_t>(b.faceCount());
    EXPECT_EQ(faces, 31u);  // EDITAR GOLPES, SEGUIR DAW and SOLO MIDI among them
    EXPECT_EQ(face("detector", s).label, "GOLPES: BANDAS");
    EXPECT_EQ(face("bars", s).label, "AUTO");
    EXPECT_EQ(face("maxShift", s).label, "MAX: 1/16");
    EXPECT_EQ(face("offset", s).label, "DESFASE +0.00");
    EXPECT_EQ(face("drumsLevel", s).label, "DRUMS -15 dB");
    EXPECT_EQ(face("tempo", s).label, "TEMPO 100 BPM");
    EXPECT_EQ(face("level", s).label, "ESCUCHA -15 dB");
    EXPECT_EQ(face("sensitivity", s).label, "DETECCION 55");
    // The label tells whether the drums are heard, the reverse of the parameter: kDrumsMute at 0
    // reads SI and lights the button, and at 1 it reads NO.
    EXPECT_EQ(face("drumsMute", s).label, "DRUMS: SI");
    EXPECT_TRUE(face("drumsMute", s).active);
    EXPECT_TRUE(face("proposal", s, 0).active);  // ORIGINAL
    EXPECT_FALSE(face("proposal", s, 1).active);
    EXPECT_EQ(face("hostSync", s).label, "SEGUIR DAW: NO");
    EXPECT_EQ(face("midiOnly", s).label, "SOLO MIDI: NO");

    // An index into the choices, not a number of bars: 3 gives "4 COMPASES".
    s.params[kBars] = 3;
    s.params[kMaxShift] = 0;
    // Exactly halfway between two hundredths and exact in binary, so printf-style rounding goes to
    // the even digit: -0.12 and not -0.13.
    s.params[kOffset] = -0.125f;
    s.params[kRecord] = 1;
    s.params[kDrumsMute] = 1;
    s.params[kVariation] = 2;
    s.params[kSound] = 2;
    s.params[kDetector] = 1;
    s.params[kHostSync] = 1;
    s.params[kMidiOnly] = 1;
    s.params[kTempo] = 128;
    // Checked before `tempoFromHost` is set: following the host is not enough to change this
    // label, which needs a tempo that really came from it.
    EXPECT_EQ(face("tempo", s).label, "TEMPO 128 BPM") << "a host that reports no tempo leaves the typed one";
    s.tempoFromHost = true;
    s.rangeArmed = true;
    EXPECT_EQ(face("hostSync", s).label, "SEGUIR DAW: SI");
    EXPECT_TRUE(face("hostSync", s).active);
    EXPECT_EQ(face("midiOnly", s).label, "SOLO MIDI: SI");
    EXPECT_EQ(face("tempo", s).label, "TEMPO DAW 128");
    EXPECT_EQ(face("bars", s).label, "4 COMPASES");
    EXPECT_EQ(face("maxShift", s).label, "MAX: 1/32");
    EXPECT_EQ(face("offset", s).label, "DESFASE -0.12");
    EXPECT_EQ(face("record", s).label, "DETENER GRABACION");
    EXPECT_TRUE(face("record", s).active);
    EXPECT_EQ(face("drumsMute", s).label, "DRUMS: NO");
    EXPECT_FALSE(face("drumsMute", s).active);
    EXPECT_EQ(face("proposal", s, 2).label, "2 / ALTERNATIVA");
    EXPECT_TRUE(face("proposal", s, 2).active);
    EXPECT_EQ(face("sound", s).label, "Seno suave");
    EXPECT_EQ(face("detector", s).label, "GOLPES: ESPECTRAL");
    EXPECT_EQ(face("rangeLock", s).label, "ARRASTRA TRAMO");
}

TEST(EditorTexts, NumbersKeepTheirPointUnderAnyLocale) {
    // The second locale is tried only if the first is missing. A failed setlocale changes nothing,
    // so skipping here leaves the locale as it was.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Plain printf formatting would follow the locale and give "+0,25".
    EXPECT_EQ(formatNumber("DESFASE %+.2f", 0.25), "DESFASE +0.25");
    // The locale is shared by the whole process, so it goes back to "C" for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(EditorTexts, KnobValuesLaneTitlesAndDrumName) {
    EXPECT_EQ(knobValueText(kHumanize, 3.4f), "3 ms");
    EXPECT_EQ(knobValueText(kStrength, 75.5f), "76%");
    EditorState s;
    // The state holds no notes with these ids: the count in the title comes from the list of
    // locked ids alone.
    s.lockedIds = {1, 5, 9};
    s.params[kPosition] = 37.5f;
    EXPECT_EQ(topLaneTitle(s), "TU ORIGINAL / clic en una nota para bloquearla / verde = protegida (3)");
    EXPECT_EQ(bottomLaneTitle(s), "RESULTADO / marcas naranjas: golpes de drums / 38%");
    EXPECT_EQ(drumsNameText(s), "Carga un loop de drums");
    // Forty characters, of which the first 22 are kept.
    s.drumsLabel = "0123456789012345678901234567890123456789";
    EXPECT_EQ(drumsNameText(s), "0123456789012345678901");  // what fits before the detector
}

TEST(EditorTexts, StatusLineAsksToGenerateOnlyWhileAProposalIsShown) {
    EditorState s;
    s.statusLine = " Listo.";
    s.pending = true;
    EXPECT_EQ(statusView(s).text, " Listo.");  // proposal 0: the status line, in the lock colour
    EXPECT_TRUE(statusView(s).pending);
    // `pending` has not changed since the checks above. Showing a proposal instead of the original
    // is what replaces the status line with the reminder.
    s.params[kVariation] = 1;
    EXPECT_EQ(statusView(s).text, "Ajustes pendientes: pulsa GENERAR para actualizar las propuestas.");
    EXPECT_TRUE(statusView(s).pending);
    s.pending = false;
    EXPECT_EQ(statusView(s).text, " Listo.");
    EXPECT_FALSE(statusView(s).pending);
}

// The plug-in refused an export of a proposal whose settings changed: the user must
// read why no file was written, not the reminder that would hide it.
TEST(EditorTexts, ARefusalIsNeverHiddenByThePendingReminder) {
    EditorState s;
    // Nine numbers come first and the rest of the line is the message. The space after the last
    // number stays in the text, which is why the expected string starts with one.
    readInfoText(s, "6 1 8 0 0 0 120 0 0 Genera de nuevo antes de exportar la propuesta.");
    // With a proposal shown, pending settings would normally bring up the reminder, so this is the
    // case where the refusal has to win.
    s.params[kVariation] = 2;
    EXPECT_EQ(statusView(s).text, " Genera de nuevo antes de exportar la propuesta.");
    EXPECT_TRUE(statusView(s).pending);
    // The next job's line brings the reminder back.
    readInfoText(s, "3 1 8 0 0 0 120 0 0 Tres propuestas ritmicas listas. ");
    // The variation is still 2 and only the info line was replaced, so a refusal lasts no longer
    // than the line that brought it.
    EXPECT_EQ(statusView(s).text, "Ajustes pendientes: pulsa GENERAR para actualizar las propuestas.");
}

}  // namespace
}  // namespace trevola::editor
