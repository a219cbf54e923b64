// Dragging the shown phrase out of the lower lane, without a window system: when a
// press becomes a drag, what file it carries, and what is left once it ends. Also the
// export gate every export path asks, and what a drop onto the editor imports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ui/desktop/file_uri.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "tests/ensemble/refusal.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/editor/editor_texts.hpp"
#include "ui/editor/export_gate.hpp"
#include "ui/editor/file_drop.hpp"
#include "ui/editor/lane_drag.hpp"

namespace trevola::editor {
namespace {

namespace fs = std::filesystem;
using ensemble::Bytes;

// Runs a LaneDrag by hand against two fakes: a carrier that logs the calls it gets and a supply
// that makes up file bytes. Each drag test presses, moves, then releases or escapes, and reads the
// outcome from the carrier's log, the slots asked for, the shared EditorState and the files left
// in a folder of its own. After a release the drag stays open until the test ends the carrier and
// idle() collects that end. The last tests need neither fake: they check the export gate over a
// grid of states and the choice made for dropped URIs.
struct FakeCarrier : DragCarrier {
    std::vector<std::string> log;
    std::string uri;
    bool running = false;
    bool refuseStart = false;
    End end = End::none;
    // A refused start is logged too, but running stays false and uri keeps its earlier value.
    bool begin(const std::string& u) override {
        log.push_back("begin");
        if (refuseStart) return false;
        uri = u;
        running = true;
        return true;
    }
    void update() override { log.push_back("update"); }
    // Unlike cancel(), this leaves running true, so a test can look at the wait between letting go
    // and the target's answer.
    void release() override { log.push_back("release"); }
    void cancel() override {
        log.push_back("cancel");
        finish(End::cancelled);
    }
    bool active() const override { return running; }
    // Hands the end over once; a second call gets End::none until finish() is called again.
    End takeEnd() override {
        const End e = end;
        end = End::none;
        return e;
    }
    // Tests call this to play the target's part, after a release.
    void finish(End e) {
        running = false;
        end = e;
    }
};

struct FakeSupply : DragSupply {
    std::vector<int32_t> asked;
    const char* refusal = nullptr;
    // The slot is recorded before the throw, so asked also shows refused attempts. The slot number
    // goes into the bytes, so a file's content tells which slot it was made from.
    Bytes slotBytes(int32_t slot) override {
        asked.push_back(slot);
        if (refusal != nullptr) throw std::runtime_error(refusal);
        const std::string text = "MThd slot " + std::to_string(slot);
        return Bytes(text.begin(), text.end());
    }
    // The stem of this name comes back in the expected file names, such as tema-1-cercana.mid.
    std::string melodyFile() override { return "/music/tema.mid"; }
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LaneDragTest : public ::testing::Test {
protected:
    EditorState s;
    // Built from s, so s has to be declared above it: members are initialised in declaration
    // order.
    LaneDrag drag{s};
    FakeCarrier carrier;
    FakeSupply supply;
    std::string folder;
    const float laneX = 500.0f, laneY = kBottomLaneY + 50.0f;

    void SetUp() override {
        // Process id and test name keep tests running in parallel out of each other's folder; the
        // removal below clears leftovers if an id comes round again.
        folder = fs::temp_directory_path() / ("trevola-lane-drag-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // Start from a proposal that may be exported: slot 1, nothing pending. Tests of refusals
        // change this afterwards.
        s.pending = false;
        s.params[ensemble::kVariation] = 1;
    }
    void TearDown() override { fs::remove_all(folder); }

    // dx counts from the press point, not from the last motion: moveBy(100) after moveBy(20) means
    // 100 units in all.
    bool moveBy(float dx) { return drag.motion(laneX + dx, laneY, carrier, supply, folder); }
    // The iterator throws on a missing folder, hence the check first. Directories are not counted,
    // so an empty one left behind needs its own check.
    size_t filesLeft() const {
        if (!fs::exists(folder)) return 0;
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }
};

TEST_F(LaneDragTest, OnlyALeftPressOnTheLowerLaneArms) {
    // The lane's edges belong to it: its exact corners arm, one unit further left or below does
    // not.
    struct Case {
        int button;
        float x, y;
        bool arms;
    } cases[] = {
        {1, 500, kBottomLaneY + 50, true},      {1, kLaneLeft, kBottomLaneY, true},
        {1, kLaneRight, kBottomLaneY + kLaneHeight, true},
        {3, 500, kBottomLaneY + 50, false},     {1, 500, kTopLaneY + 50, false},
        {1, kLaneLeft - 1, kBottomLaneY + 50, false}, {1, 500, kBottomLaneY + kLaneHeight + 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(drag.press(c.button, c.x, c.y), c.arms) << c.button << " " << c.x << " " << c.y;
    s.saveBox.open = true;  // the box takes every press
    EXPECT_FALSE(drag.press(1, 500, kBottomLaneY + 50));
}

TEST_F(LaneDragTest, APressThatDoesNotMovePastTheThresholdStartsNothing) {
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    // True although nothing starts: the motion already belongs to the armed press.
    EXPECT_TRUE(moveBy(kDragThreshold - 1));
    EXPECT_TRUE(drag.release(carrier));
    EXPECT_TRUE(carrier.log.empty());
    EXPECT_TRUE(supply.asked.empty());
    EXPECT_EQ(filesLeft(), 0u);
    EXPECT_FALSE(moveBy(50));  // released: motion is no longer the drag's
}

TEST_F(LaneDragTest, PastTheThresholdTheShownSlotsFileIsOfferedAndKeptWhenDropped) {
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    // Exactly the threshold is enough; the test above stops one unit short.
    EXPECT_TRUE(moveBy(kDragThreshold));
    ASSERT_EQ(carrier.log, std::vector<std::string>{"begin"});
    EXPECT_EQ(supply.asked, std::vector<int32_t>{1});
    EXPECT_TRUE(s.laneDragging);
    const std::string path = ensemble::pathFromFileUri(carrier.uri);
    EXPECT_EQ(fs::path(path).filename(), "tema-1-cercana.mid");
    // The file lies one directory below folder, so two steps up from it lead back there.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(folder));
    EXPECT_EQ(readFile(path), "MThd slot 1");

    EXPECT_TRUE(moveBy(100));  // motion follows
    EXPECT_EQ(carrier.log.back(), "update");
    EXPECT_TRUE(drag.release(carrier));
    EXPECT_EQ(carrier.log.back(), "release");
    EXPECT_FALSE(drag.idle(carrier));  // still running: waits for the target
    carrier.finish(DragCarrier::End::dropped);
    EXPECT_TRUE(drag.idle(carrier));
    EXPECT_FALSE(s.laneDragging);
    EXPECT_EQ(readFile(path), "MThd slot 1");  // the host may read it later
}

TEST_F(LaneDragTest, ADragThatEndsWithoutADropLeavesNothingBehind) {
    // Both passes use the same drag, so the second also shows that it can be armed again after an
    // end.
    for (const bool escape : {false, true}) {
        ASSERT_TRUE(drag.press(1, laneX, laneY));
        moveBy(20);
        ASSERT_TRUE(s.laneDragging);
        ASSERT_EQ(filesLeft(), 1u);
        if (escape) {
            EXPECT_TRUE(drag.escape(carrier));
        } else {
            drag.release(carrier);
            // The fake's release() does not end anything, so the refusal is given here; its
            // cancel() finishes by itself.
            carrier.finish(DragCarrier::End::cancelled);
        }
        EXPECT_TRUE(drag.idle(carrier));
        EXPECT_FALSE(s.laneDragging);
        EXPECT_EQ(filesLeft(), 0u) << (escape ? "escape" : "refused");
        // The fake keeps uri after the end, which still leads to the file's own directory; that
        // must go as well.
        EXPECT_FALSE(fs::exists(fs::path(ensemble::pathFromFileUri(carrier.uri)).parent_path()));
    }
    EXPECT_FALSE(drag.escape(carrier));  // no drag: Escape is someone else's
}

TEST_F(LaneDragTest, APendingProposalStartsNoDragAndShowsTheWorkersRefusal) {
    s.pending = true;
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    moveBy(30);
    EXPECT_FALSE(s.laneDragging);
    // What the status line shows, not only what it holds: the reminder to generate
    // must not hide why nothing was dragged.
    EXPECT_EQ(statusView(s).text, "Genera de nuevo antes de exportar la propuesta.");
    EXPECT_TRUE(carrier.log.empty());
    // The gate refuses before the supply is asked for bytes.
    EXPECT_TRUE(supply.asked.empty());
    EXPECT_EQ(filesLeft(), 0u);

    // The melody itself is always exportable.
    s.params[ensemble::kVariation] = 0;
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    moveBy(30);
    EXPECT_TRUE(s.laneDragging);
    EXPECT_EQ(fs::path(ensemble::pathFromFileUri(carrier.uri)).filename(), "tema-original.mid");
}

TEST_F(LaneDragTest, ARefusedExportOrARefusedStartLeavesNoFileAndNoDrag) {
    // This time the gate lets the drag through and the supply throws; the exception's text has to
    // reach the status line.
    supply.refusal = "Esta seleccion no tiene notas para exportar.";
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    moveBy(30);
    EXPECT_FALSE(s.laneDragging);
    EXPECT_EQ(statusView(s).text, "Esta seleccion no tiene notas para exportar.");
    EXPECT_EQ(filesLeft(), 0u);

    supply.refusal = nullptr;
    carrier.refuseStart = true;
    ASSERT_TRUE(drag.press(1, laneX, laneY));
    moveBy(30);
    EXPECT_FALSE(s.laneDragging);
    EXPECT_EQ(filesLeft(), 0u);
}

TEST(ExportGate, RefusesAPendingProposalAndASlotThePluginHasNotTaken) {
    EditorState s;
    for (int slot = 0; slot < 4; ++slot)
        for (const bool pending : {false, true})
            for (const int32_t taken : {-1, 0, 1, 3}) {
                s.params[ensemble::kVariation] = static_cast<float>(slot);
                s.pending = pending;
                s.takenSlot = taken;
                const char* refusal = exportRefusal(s);
                // A slot not taken outranks a pending proposal: slot 2 pending with 1 taken gives
                // kChoiceNotTaken. A taken value of -1 skips this check, so slot 2 pending then
                // gets the reminder to generate.
                if (taken >= 0 && taken != slot)
                    EXPECT_STREQ(refusal, kChoiceNotTaken) << slot << " " << taken;
                else if (slot > 0 && pending)
                    EXPECT_STREQ(refusal, "Genera de nuevo antes de exportar la propuesta.");
                else
                    EXPECT_EQ(refusal, nullptr) << slot << " " << pending << " " << taken;
            }
}

// Case does not matter in the extension, %20 becomes a space and a localhost host is dropped. The
// last two cases mix both kinds in opposite order, so a later file cannot change the result.
TEST(FileDrop, TheFirstFileDecidesByItsExtension) {
    struct Case {
        std::vector<std::string> uris;
        const char* key;
        const char* path;
    } cases[] = {
        {{"file:///m/tema.mid"}, "source", "/m/tema.mid"},
        {{"file:///m/TEMA.MIDI"}, "source", "/m/TEMA.MIDI"},
        {{"file://localhost/d/loop%20uno.wav"}, "drums", "/d/loop uno.wav"},
        {{"file:///d/LOOP.Wave", "file:///m/tema.mid"}, "drums", "/d/LOOP.Wave"},
        {{"file:///m/tema.mid", "file:///d/loop.wav"}, "source", "/m/tema.mid"},
    };
    for (const Case& c : cases) {
        const DropChoice choice = chooseDrop(c.uris);
        ASSERT_NE(choice.key, nullptr) << c.uris.front();
        EXPECT_STREQ(choice.key, c.key);
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(choice.refusal, nullptr);
    }
    // The http address ends in .mid but is no file URI, and /m/mid has no dot, so its name does
    // not count as an extension.
    for (const char* refused : {"file:///m/song.mp3", "file:///m/project.ardour", "http://x.org/a.mid", "file:///m/mid"}) {
        const DropChoice choice = chooseDrop({refused});
        EXPECT_EQ(choice.key, nullptr) << refused;
        EXPECT_STREQ(choice.refusal, kNotAMelodyFile) << refused;
    }
    // An empty drop is a third outcome: no key and no refusal, so callers cannot take a null key
    // alone to mean that there is a message.
    const DropChoice none = chooseDrop({});
    EXPECT_EQ(none.key, nullptr);
    EXPECT_EQ(none.refusal, nullptr);
}

// Ties the constant to the parser's message: rewording one without the other fails here.
TEST(FileDrop, RefusesWithTheMidiReadersOwnWords) {
    const std::string text = "RIFF not a melody at all";
    EXPECT_EQ(ensemble::testing::refusalOf([&] { ensemble::parseMidi(Bytes(text.begin(), text.end())); }),
              kNotAMelodyFile);
}

}  // namespace
}  // namespace trevola::editor
