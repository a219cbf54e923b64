// Pointer input: what the editor changes in its mirror and what it sends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "tests/note_builder.hpp"
#include "tests/ui/control_points.hpp"
#include "ui/editor/editor_controls.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/editor/editor_texts.hpp"
#include "ui/editor/export_gate.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;
using fixtures::controlCentre;
using fixtures::DesignPoint;
using fixtures::note;

// Everything the controls ask of the framework, as one readable log.
struct Recorder : EditorOutput {
    std::vector<std::string> log;
    int repaints = 0;
    void sendGesture(uint32_t index, bool started) override {
        log.push_back((started ? "begin " : "end ") + std::to_string(index));
    }
    void sendParameter(uint32_t index, float value) override {
        char text[64];
        std::snprintf(text, sizeof text, "set %u %g", index, value);
        log.push_back(text);
    }
    void sendState(const char* key, const char* value) override { log.push_back(std::string(key) + "=" + value); }
    bool openDialog(const char* title, bool saving, const std::string& startFolder,
                    const std::string& proposedName) override {
        log.push_back(std::string(saving ? "save " : "open ") + title);
        lastStart = startFolder;
        lastName = proposedName;
        return dialogs;
    }
    void requestRepaint() override { ++repaints; }
    std::string melodyFile() override { return melody; }
    std::string drumsFile() override { return drums; }
    void takeKeyboard() override { log.push_back("keyboard"); }

    bool dialogs = true;  // whether the desktop gives dialogs
    std::string melody, drums;
    std::string lastStart;  // the folder the last dialog was asked to start in
    std::string lastName;   // the file name it was asked to offer
};

using Log = std::vector<std::string>;

class ControlsTest : public ::testing::Test {
protected:
    EditorState s;
    Recorder out;
    EditorControls controls{s, out};

    void click(float x, float y) {
        controls.press(1, x, y);
        controls.release();
    }
    void click(const char* control, int32_t segment = 0) {
        const DesignPoint p = controlCentre(control, segment);
        click(p.x, p.y);
    }
    bool press(int button, const char* control) {
        const DesignPoint p = controlCentre(control);
        return controls.press(button, p.x, p.y);
    }
};

TEST_F(ControlsTest, CommitClampsRoundsAndMarksGenerationSettingsPending) {
    s.pending = false;
    controls.commitParameter(kLevel, -50);
    EXPECT_EQ(out.log, (Log{"begin 12", "set 12 -36", "end 12"}));
    EXPECT_FALSE(s.pending);  // listening level is no generation setting
    controls.commitParameter(kSeed, 2.5f);
    EXPECT_FLOAT_EQ(s.params[kSeed], 3);  // halves away from zero
    EXPECT_TRUE(s.pending);
    out.log.clear();
    controls.commitParameter(kPosition, 50);  // an output: only the gesture
    EXPECT_EQ(out.log, (Log{"begin 22", "end 22"}));
    EXPECT_FLOAT_EQ(s.params[kPosition], 0);
}

TEST_F(ControlsTest, RightClickResetsAKnobInOneGesture) {
    const float defaults[] = {75, 45, 3, 100, 65};
    for (size_t i = 0; i < kKnobCount; ++i) {
        s.params[kKnobs[i].param] = 10;
        out.log.clear();
        EXPECT_TRUE(controls.press(3, kKnobs[i].x + 20, kKnobY - 20));
        const std::string p = std::to_string(kKnobs[i].param);
        char set[32];
        std::snprintf(set, sizeof set, "set %s %g", p.c_str(), defaults[i]);
        EXPECT_EQ(out.log, (Log{"begin " + p, set, "end " + p}));
    }
    out.log.clear();
    EXPECT_FALSE(press(3, "importMidi"));  // elsewhere the right button does nothing
    EXPECT_FALSE(press(2, "strength"));    // nor does the middle one on a knob
    EXPECT_TRUE(out.log.empty());
}

TEST_F(ControlsTest, KnobDragCovers180UnitsForTheWholeRangeInOneGesture) {
    s.params[kStrength] = 0;
    s.pending = false;
    const DesignPoint knob = controlCentre("strength");
    press(1, "strength");
    EXPECT_EQ(out.log, (Log{"begin 2"}));
    controls.motion(500, knob.y - 90);  // 90 units up: half the range, whatever x does
    EXPECT_FLOAT_EQ(s.params[kStrength], 50);
    EXPECT_TRUE(s.pending);
    controls.motion(500, knob.y - 180);
    EXPECT_FLOAT_EQ(s.params[kStrength], 100);
    controls.motion(500, knob.y - 240);  // beyond the top: clamped
    EXPECT_FLOAT_EQ(s.params[kStrength], 100);
    EXPECT_TRUE(controls.release());
    EXPECT_EQ(out.log.front(), "begin 2");
    EXPECT_EQ(out.log.back(), "end 2");
    EXPECT_EQ(std::count_if(out.log.begin(), out.log.end(), [](const std::string& l) { return l[0] == 'b'; }), 1);
    EXPECT_EQ(controls.draggedParam(), -1);
    EXPECT_FALSE(controls.motion(500, 100));  // no drag any more
}

TEST_F(ControlsTest, DragStepsOfTheOtherParameters) {
    struct Case {
        const char* control;
        uint32_t param;
        float start, up, expected;
    } cases[] = {
        {"humanize", kHumanize, 0, 9, 1},             // 20 ms over 180 units
        {"tempo", kTempo, 100, 7.5f, 107.5f},         // 1 BPM a unit, not rounded
        {"level", kLevel, -20, 10, -18},              // 0.2 dB a unit
        {"drumsLevel", kDrumsLevel, -20, -10, -22},
        {"offset", kOffset, 0, 25, 0.25f},            // 0.01 beat a unit
        {"sensitivity", kSensitivity, 50, 18, 60},    // 100 over 180 units
        {"length", kLength, 25, 18, 40},              // 150 over 180 units
    };
    for (const Case& c : cases) {
        s.params[c.param] = c.start;
        const DesignPoint p = controlCentre(c.control);
        controls.press(1, p.x, p.y);
        EXPECT_EQ(controls.draggedParam(), static_cast<int32_t>(c.param));
        controls.motion(p.x, p.y - c.up);
        controls.release();
        EXPECT_NEAR(s.params[c.param], c.expected, 1e-4) << c.param;
    }
}

TEST_F(ControlsTest, CyclingButtonsWrap) {
    s.params[kBars] = 2;
    click("bars");
    EXPECT_FLOAT_EQ(s.params[kBars], 3);
    s.params[kBars] = 4;
    click("bars");
    EXPECT_FLOAT_EQ(s.params[kBars], 0);
    s.params[kMaxShift] = 3;
    click("maxShift");
    EXPECT_FLOAT_EQ(s.params[kMaxShift], 0);
    s.params[kSeed] = 9999;
    click("seed");
    EXPECT_FLOAT_EQ(s.params[kSeed], 0);
    s.params[kMode] = 2;
    click("mode");
    EXPECT_FLOAT_EQ(s.params[kMode], 0);
    s.params[kSound] = 1;
    click("sound");
    EXPECT_FLOAT_EQ(s.params[kSound], 2);
}

TEST_F(ControlsTest, SwitchesToggle) {
    for (const auto& [control, param] : {std::pair<const char*, uint32_t>{"record", kRecord}, {"gate", kGate},
                                         {"play", kPlay}, {"loop", kLoop}, {"drumsMute", kDrumsMute},
                                         {"bypass", kBypass}}) {
        const float before = s.params[param];
        click(control);
        EXPECT_FLOAT_EQ(s.params[param], 1 - before) << param;
        click(control);
        EXPECT_FLOAT_EQ(s.params[param], before) << param;
    }
}

TEST_F(ControlsTest, GenerateSendsTheCommandThenStopsPlayback) {
    s.params[kPlay] = 1;
    click("generate");
    EXPECT_EQ(out.log, (Log{"generate=1", "begin 14", "set 14 0", "end 14"}));
}

TEST_F(ControlsTest, RewindAndUnlockAll) {
    s.lockedIds = {1, 2};
    s.pending = false;
    click("rewind");
    click("unlockAll");
    EXPECT_EQ(out.log, (Log{"action=start", "action=unlock"}));
    EXPECT_TRUE(s.lockedIds.empty());
    EXPECT_TRUE(s.pending);
}

TEST_F(ControlsTest, ProposalSelector) {
    click("proposal", 0);
    EXPECT_EQ(out.log, (Log{"begin 13", "set 13 0", "end 13"}));
    click("proposal", 3);
    EXPECT_FLOAT_EQ(s.params[kVariation], 3);
    const ButtonSpec& selector = *buttonNamed("proposal");
    const float middle = selector.y + kButtonHeight / 2;
    click(selector.faceX(2) + selector.width + kButtonGap / 2, middle);  // in the gap after the third button
    EXPECT_FLOAT_EQ(s.params[kVariation], 2);
    out.log.clear();
    // Past the last: handled, nothing sent.
    EXPECT_TRUE(controls.press(1, selector.faceX(3) + selector.width + kButtonGap + 5, middle));
    EXPECT_TRUE(out.log.empty());
}

class NoteClicks : public ControlsTest {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < 4; ++i) {
            s.originalPhrase.notes.push_back(note(i, 1, 60 + static_cast<int>(i)).velocity(90).id(10 + i));
        }
    }
    // The centre of a note's bar in the top lane.
    std::pair<float, float> centre(size_t i) {
        const Box b = noteBox(s.originalPhrase.notes[i], laneBeats(s.originalPhrase, s.resultPhrase),
                              pitchRange(s.originalPhrase, s.resultPhrase), kTopLaneY);
        return {b.x + b.width / 2, b.y + b.height / 2};
    }
};

TEST_F(NoteClicks, ClickingANoteTwiceLocksAndUnlocksIt) {
    s.pending = false;
    const auto [x, y] = centre(2);
    click(x, y);
    EXPECT_EQ(s.lockedIds, std::set<uint32_t>{12});
    EXPECT_TRUE(s.pending);
    click(x, y);
    EXPECT_TRUE(s.lockedIds.empty());
    EXPECT_EQ(out.log, (Log{"action=lock:12", "action=lock:12"}));
    out.log.clear();
    EXPECT_TRUE(controls.press(1, 1000, 365));  // in the lane, on no note: handled, nothing sent
    EXPECT_TRUE(out.log.empty());
}

TEST_F(NoteClicks, ArmedRangeLocksTheCoveredNotesAndSendsTheWholeSet) {
    s.lockedIds = {99};
    click("rangeLock");  // "BLOQUEAR TRAMO"
    EXPECT_TRUE(s.rangeArmed);
    const float beatWidth = 996.0f / 4;
    controls.press(1, kLaneLeft + 1.5f * beatWidth, 450);  // no note toggled while armed
    EXPECT_TRUE(s.rangeDragging);
    controls.motion(kLaneLeft + 2.5f * beatWidth, 300);  // y does not matter
    controls.motion(2000, 300);                           // clamped to the lane's end
    EXPECT_FLOAT_EQ(s.rangeEndX, kLaneRight);
    controls.motion(kLaneLeft + 2.5f * beatWidth, 300);
    EXPECT_TRUE(controls.release());
    EXPECT_EQ(s.lockedIds, (std::set<uint32_t>{11, 12, 99}));
    EXPECT_EQ(out.log.back(), "locks=11 12 99 ");
    EXPECT_FALSE(s.rangeArmed);
    EXPECT_FALSE(s.rangeDragging);

    // A press and release at one position locks the notes over that beat.
    out.log.clear();
    s.lockedIds.clear();
    click("rangeLock");
    click(kLaneLeft + 0.5f * beatWidth, 400);
    EXPECT_EQ(out.log, (Log{"locks=10 "}));
    // Nothing covered: the (empty) set is still sent.
    out.log.clear();
    s.lockedIds.clear();
    s.originalPhrase.notes.clear();
    click("rangeLock");
    click(500, 400);
    EXPECT_EQ(out.log, (Log{"locks="}));
}

TEST_F(NoteClicks, PressingTheRangeButtonAgainDisarms) {
    click("rangeLock");
    click("rangeLock");
    EXPECT_FALSE(s.rangeArmed);
    const auto [x, y] = centre(0);
    click(x, y);
    EXPECT_EQ(out.log, (Log{"action=lock:10"}));
}

TEST_F(ControlsTest, ScrollMovesKnobsTempoAndLevelByTheDelta) {
    const DesignPoint accent = controlCentre("accent");
    const ButtonSpec& tempo = *buttonNamed("tempo");
    const ButtonSpec& level = *buttonNamed("level");
    EXPECT_TRUE(controls.scroll(accent.x, accent.y, 2));
    EXPECT_FLOAT_EQ(s.params[kAccent], 47);
    EXPECT_TRUE(controls.scroll(tempo.x, tempo.y, -1));  // the face's edges are in
    EXPECT_FLOAT_EQ(s.params[kTempo], 99);
    EXPECT_TRUE(controls.scroll(level.right(), level.y + kButtonHeight, 20));
    EXPECT_FLOAT_EQ(s.params[kLevel], 0);  // clamped
    EXPECT_FALSE(controls.scroll(tempo.x - kButtonGap, tempo.y + kButtonHeight / 2, 1));  // the gap before it
    const DesignPoint offset = controlCentre("offset");
    EXPECT_FALSE(controls.scroll(offset.x, offset.y, 1));  // dragged, but not by the wheel
    EXPECT_EQ(out.log.size(), 9u);  // three single-step gestures
}

TEST_F(ControlsTest, FileDialogsAndWhereTheirPathsGo) {
    click("importMidi");
    EXPECT_EQ(controls.pendingDialog(), Dialog::importMidi);
    controls.fileSelected("/m/a.mid");
    EXPECT_EQ(controls.pendingDialog(), Dialog::none);
    click("loadDrums");
    controls.fileSelected("/d/loop.wav");
    click("exportMidi");
    controls.fileSelected("/x/out.MID");
    click("exportMidi");
    controls.fileSelected("/x/out.mid");
    click("exportMidi");
    controls.fileSelected("mid");
    EXPECT_EQ(out.log, (Log{"open Importar MIDI (.mid)", "source=/m/a.mid",
                            "open Cargar drums WAV (hasta 60 segundos)", "drums=/d/loop.wav",
                            "save Exportar MIDI (.mid)", "export=0|/x/out.MID.mid",
                            "save Exportar MIDI (.mid)", "export=0|/x/out.mid",
                            "save Exportar MIDI (.mid)", "export=0|mid.mid"}));
}

TEST_F(ControlsTest, ACancelledDialogSendsNothingAndKeepsItsPurpose) {
    click("loadDrums");
    out.log.clear();
    controls.fileSelected(nullptr);
    EXPECT_TRUE(out.log.empty());
    EXPECT_EQ(controls.pendingDialog(), Dialog::loadDrums);
}

TEST_F(ControlsTest, WithoutADesktopDialogImportSaysSoAndExportOpensTheBox) {
    out.dialogs = false;
    click("importMidi");
    EXPECT_EQ(s.statusLine, kNoFileDialog);
    EXPECT_FALSE(s.saveBox.open);

    out.melody = "/songs/riff.mid";
    s.params[kVariation] = 2;
    s.pending = false;
    out.log.clear();
    click("exportMidi");
    EXPECT_EQ(out.log, (Log{"save Exportar MIDI (.mid)", "keyboard"}));
    ASSERT_TRUE(s.saveBox.open);
    EXPECT_EQ(s.saveBox.folder, "/songs");
    EXPECT_EQ(s.saveBox.name, "2-alternativa.mid");
    EXPECT_EQ(s.saveBox.field, SaveField::name);
    // The melody dialog's purpose is not taken over by a box that is no dialog.
    EXPECT_EQ(controls.pendingDialog(), Dialog::importMidi);
}

TEST_F(ControlsTest, TheBoxTakesKeysAndPressesAndSendsWhatADialogChoiceSends) {
    char folder[] = "/tmp/trevola-box-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    out.dialogs = false;
    out.drums = std::string(folder) + "/loop.wav";
    EXPECT_FALSE(controls.key(EditKey::escape));  // keys belong to the host while the box is shut
    EXPECT_FALSE(controls.type('a'));
    click("exportMidi");
    ASSERT_TRUE(s.saveBox.open);
    out.log.clear();

    // Everything under the box is out of reach.
    EXPECT_TRUE(press(1, "generate"));
    EXPECT_TRUE(press(3, "strength"));
    const DesignPoint knob = controlCentre("strength");
    EXPECT_TRUE(controls.scroll(knob.x, knob.y, 5));
    EXPECT_EQ(out.log, Log{"keyboard"});  // a click in the box asks for the keys again, nothing more
    out.log.clear();

    for (int i = 0; i < 4; ++i) controls.key(EditKey::backspace);
    for (char c : std::string("-b")) EXPECT_TRUE(controls.type(static_cast<uint8_t>(c)));
    EXPECT_TRUE(controls.key(EditKey::enter));
    EXPECT_EQ(out.log, Log{"export=0|" + std::string(folder) + "/original-b.mid"});
    EXPECT_FALSE(s.saveBox.open);
    EXPECT_EQ(controls.pendingDialog(), Dialog::none);
    rmdir(folder);
}

TEST_F(ControlsTest, EscapeAndCancelCloseTheBoxSendingNothing) {
    out.dialogs = false;
    click("exportMidi");
    out.log.clear();
    EXPECT_TRUE(controls.key(EditKey::escape));
    EXPECT_FALSE(s.saveBox.open);
    click("exportMidi");
    click(saveBoxLayout::kCancelX + 10, saveBoxLayout::kButtonY + 10);
    EXPECT_FALSE(s.saveBox.open);
    EXPECT_EQ(out.log, (Log{"save Exportar MIDI (.mid)", "keyboard", "keyboard"}));
}

TEST_F(ControlsTest, ADesktopDialogThatNeverAnswersLeavesTheBoxOneClickAway) {
    out.melody = "/songs/riff.mid";
    click("importMidi");
    EXPECT_EQ(out.lastStart, "/songs");  // every dialog starts beside the user's files
    out.log.clear();
    click("exportMidi");
    EXPECT_EQ(out.lastStart, "/songs");  // the export starts beside the melody, as the box does
    EXPECT_EQ(out.lastName, "original.mid");  // and offers the name of what it exports
    EXPECT_FALSE(s.saveBox.open);
    click("exportMidi");  // still waiting for the desktop
    EXPECT_TRUE(s.saveBox.open);
    controls.key(EditKey::escape);
    controls.fileSelected(nullptr);  // the desktop's dialog closed after all
    click("exportMidi");
    EXPECT_FALSE(s.saveBox.open);
    EXPECT_EQ(out.log, (Log{"save Exportar MIDI (.mid)", "keyboard", "save Exportar MIDI (.mid)"}));
}

TEST(ExportGate, RefusesAProposalOnlyWhileTheSettingsArePending) {
    struct Case {
        float variation;
        bool pending;
        bool refused;
    } cases[] = {
        {0, false, false}, {0, true, false},  // the melody is always exportable
        {1, false, false}, {1, true, true}, {2, true, true}, {3, true, true}, {3, false, false},
    };
    for (const Case& c : cases) {
        EditorState s;
        s.params[kVariation] = c.variation;
        s.pending = c.pending;
        const char* refusal = exportRefusal(s);
        EXPECT_EQ(refusal != nullptr, c.refused) << c.variation << " " << c.pending;
        if (refusal != nullptr) {
            EXPECT_STREQ(refusal, "Genera de nuevo antes de exportar la propuesta.");
        }
    }
}

// Nothing opens for an export the plug-in would refuse: no desktop dialog, no box,
// nothing sent; the status line says why, over the reminder to generate.
TEST_F(ControlsTest, GuardarMidRefusesAtOnceWhileAProposalIsOutOfDate) {
    for (const bool desktop : {true, false}) {
        EditorState fresh;
        s = fresh;
        // Controls of their own: the last round's dialog is still awaited by the others.
        EditorControls controls{s, out};
        const DesignPoint button = controlCentre("exportMidi");
        const auto click = [&] {
            controls.press(1, button.x, button.y);
            controls.release();
        };
        out.dialogs = desktop;
        out.log.clear();
        s.params[kVariation] = 1;
        s.pending = true;
        click();
        EXPECT_TRUE(out.log.empty()) << desktop;
        EXPECT_FALSE(s.saveBox.open);
        EXPECT_FALSE(controls.dialogWaiting());
        EXPECT_EQ(statusView(s).text, "Genera de nuevo antes de exportar la propuesta.");

        // The original is always exportable.
        s.params[kVariation] = 0;
        click();
        EXPECT_FALSE(out.log.empty());
    }
}

// With EDITAR GOLPES on, the top lane's clicks edit the hits: on a mark they remove its
// hit and bring a removed one back, away from marks they add one, and the button that
// unlocks the notes restores every hit. Notes are locked again once the mode is off.
TEST_F(ControlsTest, EditingHitsRemovesRestoresAndAddsHitsWhereTheClicksFall) {
    // A loop of 4 beats at 120 BPM (two seconds), hits on beats 0 and 2, moved by half
    // a beat: the marks are at beats 0.5 and 2.5 of each loop across the lane.
    s.originalPhrase.notes = {note(0.0, 1.0, 60).id(0), note(4.0, 4.0, 64).id(1)};  // 8 beats across
    s.params[kTempo] = 120;
    s.params[kOffset] = 0.5f;
    s.drumLoopBeats = 4.0;
    s.drumHits = {{0.5, 1.0f, 0}, {2.5, 0.6f, 2}};
    const double beats = laneBeats(s.originalPhrase, s.resultPhrase);
    const auto xOf = [&](double beat) { return beatX(beat, beats); };
    const float laneY = kTopLaneY + kLaneHeight / 2;

    click("editHits");
    EXPECT_TRUE(s.editingHits);
    EXPECT_EQ(buttonNamed("unlockAll")->face(s, 0).label, "RESTAURAR GOLPES");
    out.log.clear();

    // The second loop's mark of the hit at 1 s (beat 2 of the file, 2.5 on the grid).
    click(xOf(6.5) + 2, laneY);
    ASSERT_EQ(out.log, Log{"hitedits=-1.000000 "});
    EXPECT_TRUE(s.pending);
    // The plug-in now reports that hit as removed: a click on its place brings it back.
    s.removedDrumHits = {s.drumHits[1]};
    s.drumHits.pop_back();
    click(xOf(2.5), laneY);
    EXPECT_EQ(out.log.back(), "hitedits=");

    // Away from any mark: a hit added at the file time under the pointer (beat 1.5 of
    // the grid is beat 1 of the file: half a second).
    s.hitEditsText.clear();
    s.drumHits = {{0.5, 1.0f, 0}, {2.5, 0.6f, 2}};
    s.removedDrumHits.clear();
    click(xOf(1.5), laneY);
    EXPECT_EQ(out.log.back(), "hitedits=+0.500000 ");
    // Its mark clicked takes the addition back.
    s.drumHits = {{0.5, 1.0f, 0}, {1.5, 1.0f, 0}, {2.5, 0.6f, 2}};
    click(xOf(1.5), laneY);
    EXPECT_EQ(out.log.back(), "hitedits=");

    s.hitEditsText = "-1.000000 ";
    click("unlockAll");
    EXPECT_EQ(out.log.back(), "hitedits=");
    EXPECT_EQ(s.lockedIds.size(), 0u);

    // Another loop: the edits named times in this one, and go before it comes.
    s.hitEditsText = "-1.000000 ";
    click("loadDrums");
    controls.fileSelected("/d/other.wav");
    ASSERT_GE(out.log.size(), 2u);
    EXPECT_EQ(out.log[out.log.size() - 2], "hitedits=");
    EXPECT_EQ(out.log.back(), "drums=/d/other.wav");

    // Back to notes: the same lane locks the note under the pointer.
    click("editHits");
    EXPECT_FALSE(s.editingHits);
    out.log.clear();
    const Box b = noteBox(s.originalPhrase.notes[0], beats, pitchRange(s.originalPhrase, s.resultPhrase), kTopLaneY);
    click(b.x + b.width / 2, b.y + b.height / 2);
    ASSERT_EQ(out.log.size(), 1u);
    EXPECT_EQ(out.log[0].rfind("action=", 0), 0u) << out.log[0];
}

// The setting the loop suggests shows under the drum file's name while it differs from
// the current one; a click there applies the detector and DETECCION together.
TEST_F(ControlsTest, TheLoopsSuggestionIsAppliedByAClickUnderTheDrumName) {
    const float x = (kSuggestionLeft + kSuggestionRight) / 2, y = (kSuggestionTop + kSuggestionBottom) / 2;
    s.drumsLabel = "beat.wav";
    click(x, y);
    EXPECT_TRUE(out.log.empty()) << "no suggestion: the place is the name's";

    s.hasSuggestion = true;
    s.suggestedDetector = 2;
    s.suggestedSensitivity = 70;
    EXPECT_EQ(suggestionText(s), "SUGERIDO: GRABACION 70");
    click(x, y);
    EXPECT_EQ(out.log, (Log{"begin " + std::to_string(kDetector), "set " + std::to_string(kDetector) + " 2",
                            "end " + std::to_string(kDetector), "begin " + std::to_string(kSensitivity),
                            "set " + std::to_string(kSensitivity) + " 70", "end " + std::to_string(kSensitivity)}));
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(suggestionText(s), "") << "applied, it is the current setting";
    out.log.clear();
    click(x, y);
    EXPECT_TRUE(out.log.empty());
}

}  // namespace
}  // namespace trevola::editor
