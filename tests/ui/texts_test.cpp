// The texts the editor draws from its mirror.
#include <gtest/gtest.h>

#include <clocale>

#include "ui/editor_texts.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;

// Positions are compared exactly, which works because the tests use whole numbers that a float
// holds without rounding. The result refers into the vector passed in, so it must not be kept once
// that vector is replaced.
const ButtonView& button(const std::vector<ButtonView>& views, float x, float y) {
    for (const ButtonView& b : views)
        if (b.x == x && b.y == y) return b;
    throw std::runtime_error("no button there");
}

TEST(EditorTexts, ButtonLabelsFollowTheirValues) {
    EditorState s;
    std::vector<ButtonView> v = buttonViews(s);
    EXPECT_EQ(v.size(), 27u);
    EXPECT_EQ(button(v, 470, 110).label, "AUTO");
    EXPECT_EQ(button(v, 35, 300).label, "MAX: 1/16");
    EXPECT_EQ(button(v, 520, 146).label, "DESFASE +0.00");
    EXPECT_EQ(button(v, 835, 146).label, "DRUMS -15 dB");
    EXPECT_EQ(button(v, 220, 300).label, "TEMPO 100 BPM");
    EXPECT_EQ(button(v, 790, 660).label, "ESCUCHA -15 dB");
    EXPECT_EQ(button(v, 690, 146).label, "DETECCION 55");
    EXPECT_EQ(button(v, 430, 660).label, "DRUMS: SI");
    EXPECT_TRUE(button(v, 430, 660).active);
    EXPECT_TRUE(button(v, 35, 610).active);  // ORIGINAL
    // The proposal buttons stand 257 apart from x 35, so value 1 is at 292 and value 2 at 549.
    EXPECT_FALSE(button(v, 35 + 257, 610).active);

    s.params[kBars] = 3;
    s.params[kMaxShift] = 0;
    // -0.125 is exactly halfway between two hundredths and rounds to the even one, giving -0.12
    // and not -0.13.
    s.params[kOffset] = -0.125f;
    s.params[kRecord] = 1;
    // The button shows whether drums sound, the reverse of the parameter: mute 1 reads NO and is
    // inactive.
    s.params[kDrumsMute] = 1;
    s.params[kVariation] = 2;
    s.params[kSound] = 2;
    s.rangeArmed = true;
    v = buttonViews(s);
    EXPECT_EQ(button(v, 470, 110).label, "4 COMPASES");
    EXPECT_EQ(button(v, 35, 300).label, "MAX: 1/32");
    EXPECT_EQ(button(v, 520, 146).label, "DESFASE -0.12");
    EXPECT_EQ(button(v, 190, 110).label, "DETENER GRABACION");
    EXPECT_TRUE(button(v, 190, 110).active);
    EXPECT_EQ(button(v, 430, 660).label, "DRUMS: NO");
    EXPECT_FALSE(button(v, 430, 660).active);
    EXPECT_EQ(button(v, 35 + 257 * 2, 610).label, "2 / ALTERNATIVA");
    EXPECT_TRUE(button(v, 35 + 257 * 2, 610).active);
    EXPECT_EQ(button(v, 380, 300).label, "Seno suave");
    EXPECT_EQ(button(v, 735, 300).label, "ARRASTRA TRAMO");
}

TEST(EditorTexts, NumbersKeepTheirPointUnderAnyLocale) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Under these locales plain printf formatting would write "+0,25".
    EXPECT_EQ(formatNumber("DESFASE %+.2f", 0.25), "DESFASE +0.25");
    // The locale belongs to the whole process, so it is put back for later tests. EXPECT_EQ does
    // not end the test, so this runs even after a mismatch.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(EditorTexts, KnobValuesLaneTitlesAndDrumName) {
    EXPECT_EQ(knobValueText(kHumanize, 3.4f), "3 ms");
    // Values are rounded, not cut: 75.5 gives 76 here, and the position 37.5 below gives 38%.
    EXPECT_EQ(knobValueText(kStrength, 75.5f), "76%");
    EditorState s;
    s.lockedIds = {1, 5, 9};
    s.params[kPosition] = 37.5f;
    EXPECT_EQ(topLaneTitle(s), "TU ORIGINAL / clic en una nota para bloquearla / verde = protegida (3)");
    EXPECT_EQ(bottomLaneTitle(s), "RESULTADO / marcas naranjas: golpes de drums / 38%");
    EXPECT_EQ(drumsNameText(s), "Carga un loop de drums");
    // Forty characters are cut to the first 25, without an ellipsis; an empty label shows the
    // invitation to load a loop.
    s.drumsLabel = "0123456789012345678901234567890123456789";
    EXPECT_EQ(drumsNameText(s), "0123456789012345678901234");
}

// The pending flag passes through for each proposal value, but the request to generate replaces
// the status text only when pending is set and the variation is not 0. Clearing pending brings the
// plug-in's line back, as it was never overwritten.
TEST(EditorTexts, StatusLineAsksToGenerateOnlyWhileAProposalIsShown) {
    EditorState s;
    s.statusLine = " Listo.";
    s.pending = true;
    EXPECT_EQ(statusView(s).text, " Listo.");  // proposal 0: the status line, in the lock colour
    EXPECT_TRUE(statusView(s).pending);
    s.params[kVariation] = 1;
    EXPECT_EQ(statusView(s).text, "Ajustes pendientes: pulsa GENERAR para actualizar las propuestas.");
    EXPECT_TRUE(statusView(s).pending);
    s.pending = false;
    EXPECT_EQ(statusView(s).text, " Listo.");
    EXPECT_FALSE(statusView(s).pending);
}

}  // namespace
}  // namespace trevola::editor
