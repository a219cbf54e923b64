// The real editor in a real window: opened through the framework around a real
// plug-in, fed a melody, drums and proposals, looked at on the screen and worked
// with the X server's own pointer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "host/png_writer.hpp"
#include "host/virtual_display.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/ui/scoped_env.hpp"
#include "tests/note_builder.hpp"
#include "tests/ui/control_points.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/link/editor_mirror.hpp"
#include "ui/editor/palette.hpp"
#include "tests/ui/x_keyboard.hpp"
#include "tests/ui/x_pointer.hpp"
#include "tests/ui/x_windows.hpp"

#include <X11/Xlib.h>

namespace trevola::editor {
// Colours in failure messages.
std::ostream& operator<<(std::ostream& out, Rgb c) { return out << int(c.r) << "," << int(c.g) << "," << int(c.b); }
}  // namespace trevola::editor

namespace trevola::testing {
namespace {

using namespace ensemble;
using fixtures::buttonFill;
using fixtures::controlCentre;
using fixtures::labelBand;
using fixtures::note;
using editor::Rgb;
namespace palette = editor::palette;

std::unique_ptr<VirtualDisplay> gDisplay;

class EditorWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') gDisplay.reset(new VirtualDisplay);
    }
    static void TearDownTestSuite() { gDisplay.reset(); }

    OfflineHost host{48000.0, 512};
    std::unique_ptr<EditorHost> editor;
    std::unique_ptr<XPointer> pointer;

    void SetUp() override {
        host.activate();
        const std::string dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts";
        mkdir(dir.c_str(), 0755);
        // Two seconds of drums at 120 BPM: one bar, a hit on every eighth. Each test has its
        // own file: ctest runs these tests in parallel, and one rewriting a file another is
        // reading would hand it half a WAV.
        const std::string drums = dir + "/editor_window_drums_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        wavfixture::writeFile(drums, wavfixture::wav(wavfixture::Format{}, wavfixture::drumPattern(48000, 96000)));
        host.setParameter(kTempo, 120);
        host.setState("drums", drums.c_str());
        // A melody arriving while the drums are read would make that import stale.
        ASSERT_TRUE(host.waitIdle());
        Phrase melody;
        for (uint32_t i = 0; i < 8; ++i) {
            melody.notes.push_back(note(0.5 * i, 0.4, 60 + static_cast<int>(i % 4) * 3).id(i));
        }
        host.setState("notes", textFromPhrase(melody).c_str());
        ASSERT_TRUE(host.waitIdle());
        host.setState("locks", "1 ");
        ASSERT_TRUE(host.waitIdle());
        host.setState("generate", "1");
        ASSERT_TRUE(host.waitIdle());
        ASSERT_EQ(host.parameter(kStatus), 3.0f) << host.plugin().infoText();
        host.setParameter(kVariation, 1);

        editor.reset(new EditorHost(host));
        pointer.reset(new XPointer);
        refresh();
    }

    void TearDown() override {
        pointer.reset();
        editor.reset();
    }

    // Enough idle ticks for the mirror to read the plug-in's texts and be drawn.
    void refresh() { editor->pump(9, 10); }

    // The editor's own reading of the plug-in, to know where things are drawn.
    editor::EditorState mirror() {
        editor::EditorState s;
        editor::parseViewText(s, host.plugin().viewText());
        return s;
    }

    int px(float designX) const { return static_cast<int>(std::lround(designX * editor->width() / 1080.0f)); }
    int py(float designY) const { return static_cast<int>(std::lround(designY * editor->height() / 780.0f)); }

    Picture shot(const std::string& name) {
        Picture picture = editor->screenshot();
        writePng(picture, std::string(TREVOLA_BINARY_DIR) + "/test-artifacts/" + name + ".png");
        return picture;
    }

    static bool near(const uint8_t* p, Rgb c, int tolerance) {
        return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
               std::abs(p[2] - c.b) <= tolerance;
    }

    // Pixels of about this colour inside a rectangle of design units.
    int count(const Picture& picture, Rgb c, float x0, float y0, float x1, float y1, int tolerance = 12) {
        int n = 0;
        for (int y = py(y0); y <= py(y1); ++y)
            for (int x = px(x0); x <= px(x1); ++x)
                if (near(picture.at(x, y), c, tolerance)) ++n;
        return n;
    }

    // Pixels of text or thin lines in `ink` on `paper` inside a rectangle of design
    // units: they are smoothed, so a pixel counts when it lies on the way from paper
    // to ink, at least `share` of it.
    int ink(const Picture& picture, Rgb ink, Rgb paper, float x0, float y0, float x1, float y1,
            double share = 0.5) {
        const double d[3] = {double(ink.r) - paper.r, double(ink.g) - paper.g, double(ink.b) - paper.b};
        const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        int n = 0;
        for (int y = py(y0); y <= py(y1); ++y)
            for (int x = px(x0); x <= px(x1); ++x) {
                const uint8_t* p = picture.at(x, y);
                const double v[3] = {double(p[0]) - paper.r, double(p[1]) - paper.g, double(p[2]) - paper.b};
                const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length2;
                double off = 0;
                for (int c = 0; c < 3; ++c) off += (v[c] - t * d[c]) * (v[c] - t * d[c]);
                if (t >= share && std::sqrt(off) <= 20) ++n;
            }
        return n;
    }

    int ink(const Picture& picture, Rgb ink, Rgb paper, const fixtures::DesignRect& r) {
        return this->ink(picture, ink, paper, r.left, r.top, r.right, r.bottom);
    }

    Rgb colourAt(const Picture& picture, float x, float y) {
        const uint8_t* p = picture.at(px(x), py(y));
        return {p[0], p[1], p[2]};
    }

    Rgb colourAt(const Picture& picture, fixtures::DesignPoint p) { return colourAt(picture, p.x, p.y); }

    // The centre of a note's bar in the top lane, in design units.
    std::pair<float, float> noteCentre(uint32_t id) {
        const editor::EditorState s = mirror();
        for (const Note& n : s.originalPhrase.notes) {
            if (n.id != id) continue;
            const editor::Box b = editor::noteBox(n, editor::laneBeats(s.originalPhrase, s.resultPhrase),
                                                  editor::pitchRange(s.originalPhrase, s.resultPhrase),
                                                  editor::kTopLaneY);
            return {b.x + b.width / 2, b.y + b.height / 2};
        }
        ADD_FAILURE() << "no note " << id;
        return {0, 0};
    }

    void movePointer(float x, float y) {
        int wx = 0, wy = 0;
        editor->screenPosition(wx, wy);
        pointer->moveTo(wx + px(x), wy + py(y));
        editor->pump(2, 5);
    }

    void click(float x, float y) {
        movePointer(x, y);
        pointer->button(1, true);
        editor->pump(2, 5);
        pointer->button(1, false);
        editor->pump(2, 5);
    }

    // The middle of a control's face, as the editor's tables place it.
    void click(const char* control) {
        const fixtures::DesignPoint p = controlCentre(control);
        click(p.x, p.y);
    }

    LockSet pluginLocks() {
        Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        return ws.locks;
    }
};

TEST_F(EditorWindow, OpensAtItsSizeWithItsConstraints) {
    EXPECT_EQ(editor->width(), 840u);
    EXPECT_EQ(editor->height(), 607u);
    uint32_t w = 0, h = 0;
    bool keep = false;
    editor->geometryConstraints(w, h, keep);
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 520u);
    EXPECT_TRUE(keep);
}

TEST_F(EditorWindow, ShowsWhatThePluginHolds) {
    const Picture picture = shot("editor_window");
    ASSERT_EQ(picture.width, 840u);

    EXPECT_EQ(colourAt(picture, 15, 15), palette::background);
    EXPECT_EQ(colourAt(picture, 1060, 770), palette::background);
    // Button faces: "IMPORTAR .MID" never active, "GENERAR 3 PROPUESTAS" always.
    EXPECT_EQ(colourAt(picture, buttonFill("importMidi")), palette::faceInactive);
    EXPECT_EQ(colourAt(picture, buttonFill("generate")), palette::faceActive);
    // Their labels: light text on the first, accent on the second, never the other way.
    EXPECT_GT(ink(picture, palette::text, palette::faceInactive, labelBand("importMidi")), 20);
    EXPECT_EQ(ink(picture, palette::accent, palette::faceInactive, labelBand("importMidi")), 0);
    EXPECT_GT(ink(picture, palette::accent, palette::faceActive, labelBand("generate")), 20);
    EXPECT_EQ(ink(picture, palette::text, palette::faceActive, labelBand("generate")), 0);
    // The proposal shown is the active one of the selector.
    EXPECT_EQ(colourAt(picture, buttonFill("proposal", 1)), palette::faceActive);
    EXPECT_EQ(colourAt(picture, buttonFill("proposal", 0)), palette::faceInactive);

    // Note 1 is locked: drawn in the lock colour; note 2 is not.
    const auto [lx, ly] = noteCentre(1);
    EXPECT_EQ(colourAt(picture, lx, ly), palette::lock);
    const auto [ux, uy] = noteCentre(2);
    EXPECT_EQ(colourAt(picture, ux, uy), palette::noteUnlocked);
    EXPECT_EQ(count(picture, palette::lock, 42, 360, 1038, 460, 4), count(picture, palette::lock, lx - 60, ly - 6, lx + 60, ly + 6, 4));

    // The bottom lane shows the proposal's notes, in its two colours only.
    const int shown = count(picture, palette::accent, 42, 495, 1038, 595, 4) +
                      count(picture, palette::noteMarked, 42, 495, 1038, 595, 4);
    EXPECT_GT(shown, 8 * 20);

    // Drum marks hang from the top of both lanes, one every half beat across 4 beats;
    // a line thinner than a pixel shares its colour between two.
    for (float laneY : {editor::kTopLaneY, editor::kBottomLaneY}) {
        int marks = 0;
        bool inMark = false;
        for (int x = px(60); x <= px(1030); ++x) {
            const bool orange = ink(picture, palette::drumMark, palette::lane, x * 1080.0f / editor->width(), laneY + 3,
                                    x * 1080.0f / editor->width(), laneY + 3, 0.25) > 0;
            if (orange && !inMark) ++marks;
            inMark = orange;
        }
        EXPECT_GE(marks, 6) << laneY;
    }

    // The status line, in the muted colour since nothing is pending.
    EXPECT_GT(ink(picture, palette::muted, palette::background, 35, 711, 500, 727), 30);
    EXPECT_EQ(ink(picture, palette::lock, palette::background, 35, 711, 1045, 727), 0);
}

// A host that keeps the editor apart from the plug-in object can only hand on the
// plug-in's texts as state values. With them the editor shows what it shows with the
// object; before them, only what the parameters carry.
TEST_F(EditorWindow, ApartFromThePluginObjectShowsTheTextsTheHostHandsOn) {
    const Picture direct = shot("editor_window_direct");
    editor.reset(new EditorHost(host, EditorHost::Access::announced));
    refresh();
    const Picture bare = shot("editor_window_apart_bare");
    EXPECT_NE(bare.rgb, direct.rgb);
    for (const char* key : {"info", "view", "drumsview"}) editor->showState(key, host.state(key).c_str());
    // The drums path is handed on as well, last here, so that taking it for the drums
    // text would show in the picture.
    editor->showState("drums", host.state("drums").c_str());
    refresh();
    const Picture apart = shot("editor_window_apart");
    ASSERT_EQ(apart.width, direct.width);
    size_t differing = 0;
    for (size_t i = 0; i < apart.rgb.size(); ++i) differing += apart.rgb[i] != direct.rgb[i];
    EXPECT_EQ(differing, 0u);
}

TEST_F(EditorWindow, ClickingANoteLocksItInThePlugin) {
    const auto [x, y] = noteCentre(3);
    click(x, y);
    EXPECT_EQ(pluginLocks(), (LockSet{1, 3}));
    ASSERT_TRUE(host.waitIdle());
    refresh();
    const auto [nx, ny] = noteCentre(3);
    EXPECT_EQ(colourAt(shot("editor_note_locked"), nx, ny), palette::lock);

    click(nx, ny);
    EXPECT_EQ(pluginLocks(), LockSet{1});
    ASSERT_TRUE(host.waitIdle());
    refresh();
    EXPECT_EQ(colourAt(editor->screenshot(), nx, ny), palette::noteUnlocked);
}

// EDITAR GOLPES: a click on a drum mark takes its hit away (the proposals change once
// generated again), a second click brings it back, and a click between marks adds a
// hit there; RESTAURAR GOLPES undoes every edit. The top lane locks notes again after.
TEST_F(EditorWindow, EditingHitsRemovesRestoresAndAddsHitsThatTheProposalsFollow) {
    const editor::EditorState before = mirror();
    const std::string proposalBefore = host.plugin().viewText();
    editor::EditorState shown;
    editor::readDrumsText(shown, host.plugin().drumsText());
    ASSERT_GE(shown.drumHits.size(), 4u);
    const double beats = editor::laneBeats(before.originalPhrase, before.resultPhrase);
    const float laneY = editor::kTopLaneY + editor::kLaneHeight - 4;  // below the marks' reach of notes
    const auto markX = [&](size_t i) { return editor::beatX(shown.drumHits[i].beat, beats); };

    click("editHits");
    click(markX(2), laneY);
    ASSERT_TRUE(host.waitIdle());
    const std::string removed = host.state("hitedits");
    EXPECT_EQ(removed.rfind("-", 0), 0u) << removed;
    EXPECT_EQ(host.parameter(kDirty), 1.0f) << "an edited hit leaves the proposals pending";
    EXPECT_EQ(pluginLocks(), LockSet{1}) << "the click edited a hit, not a lock";
    host.setState("generate", "1");
    ASSERT_TRUE(host.waitIdle());
    EXPECT_NE(host.plugin().viewText(), proposalBefore) << "the proposal ignores the removed hit";
    refresh();
    editor::EditorState after;
    editor::readDrumsText(after, host.plugin().drumsText());
    EXPECT_EQ(after.drumHits.size(), shown.drumHits.size() - 1);
    ASSERT_EQ(after.removedDrumHits.size(), 1u);
    shot("editor_hit_removed");

    click(markX(2), laneY);  // its crossed mark: the hit comes back
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.state("hitedits"), "");
    host.setState("generate", "1");
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().viewText(), proposalBefore);

    // Between the first two marks: a hit added there, restored away with the rest.
    refresh();
    click((markX(0) + markX(1)) / 2, laneY);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.state("hitedits").rfind("+", 0), 0u) << host.state("hitedits");
    refresh();
    click("unlockAll");
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.state("hitedits"), "");

    click("editHits");
    const auto [x, y] = noteCentre(3);
    click(x, y);
    EXPECT_EQ(pluginLocks(), (LockSet{1, 3}));
}

TEST_F(EditorWindow, GenerateMakesTheProposalsAndStopsPlayback) {
    host.setParameter(kStrength, 20);  // proposals out of date
    host.setParameter(kPlay, 1);
    refresh();
    EXPECT_TRUE(host.plugin().workspace().dirty.load());
    click("generate");
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.parameter(kStatus), 3.0f);
    EXPECT_FALSE(host.plugin().workspace().dirty.load());
    refresh();
    const Picture picture = shot("editor_generated");
    EXPECT_EQ(colourAt(picture, buttonFill("play")), palette::faceInactive);  // "ESCUCHAR", not playing
}

TEST_F(EditorWindow, KnobDragChangesItsParameterAndMarksTheProposalsPending) {
    ASSERT_FALSE(host.plugin().workspace().dirty.load());
    const fixtures::DesignPoint knob = controlCentre("strength");
    movePointer(knob.x, knob.y);
    int wx = 0, wy = 0;
    editor->screenPosition(wx, wy);
    const int startY = py(knob.y);
    pointer->button(1, true);
    editor->pump(2, 5);
    for (int step = 1; step <= 4; ++step) {
        pointer->moveTo(wx + px(knob.x), wy + startY - 7 * step);
        editor->pump(2, 5);
    }
    pointer->button(1, false);
    editor->pump(2, 5);

    const float units = 28.0f * 780.0f / static_cast<float>(editor->height());
    EXPECT_NEAR(host.parameter(kStrength), 75 + units * 100 / 180, 0.01);
    EXPECT_TRUE(host.plugin().workspace().dirty.load());
    const std::vector<Gesture>& g = editor->gestures();
    ASSERT_GE(g.size(), 2u);
    EXPECT_TRUE(g.front().index == kStrength && g.front().started);
    EXPECT_TRUE(g.back().index == kStrength && !g.back().started);

    refresh();
    // A proposal is shown: the status line asks to generate, in the lock colour.
    const Picture picture = shot("editor_pending");
    EXPECT_GT(ink(picture, palette::lock, palette::background, 35, 711, 700, 727), 30);
    EXPECT_EQ(ink(picture, palette::muted, palette::background, 35, 711, 1045, 727), 0);
}

TEST_F(EditorWindow, TheMelodyButtonOpensTheImportDialog) {
    EXPECT_FALSE(windowTitled("Importar MIDI (.mid)"));
    click("importMidi");
    editor->pump(10, 10);
    EXPECT_TRUE(windowTitled("Importar MIDI (.mid)"));
}

using fixtures::ScopedEnv;

// The status line's pixels, to tell one text from another.
std::vector<uint8_t> statusPixels(const Picture& p, uint32_t top, uint32_t bottom) {
    std::vector<uint8_t> rows;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = 0; x < p.width; ++x) rows.insert(rows.end(), p.at(x, y), p.at(x, y) + 3);
    return rows;
}

// With the settings changed after the proposals were made, exporting one is refused
// at once: nothing opens, nothing is written, and the status line says why instead
// of the reminder to generate. The plug-in's own refusal shows the same way.
TEST_F(EditorWindow, GuardarMidWhileTheProposalsAreOutOfDateSaysWhyAndOpensNothing) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevola-no-session-bus");
    host.setParameter(kStrength, 20);
    refresh();
    const uint32_t top = static_cast<uint32_t>(py(709)), bottom = static_cast<uint32_t>(py(729));
    const Picture reminder = shot("editor_export_pending");
    click("exportMidi");
    editor->pump(4, 10);
    const Picture refused = shot("editor_export_refused");
    EXPECT_EQ(colourAt(refused, buttonFill("importMidi")), palette::faceInactive);  // no box in front
    EXPECT_NE(statusPixels(refused, top, bottom), statusPixels(reminder, top, bottom));
    EXPECT_GT(ink(refused, palette::lock, palette::background, 35, 711, 500, 727), 30);
    EXPECT_TRUE(host.waitIdle());
    EXPECT_NE(host.parameter(kStatus), 4.0f);
    EXPECT_NE(host.parameter(kStatus), 5.0f);

    // An export request that reaches the plug-in anyway is refused there, and shown.
    const std::string path = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts/refused.mid";
    std::remove(path.c_str());  // a file left by an earlier run would pass for a written one
    host.setState("export", ("0|" + path).c_str());
    ASSERT_TRUE(host.waitIdle());
    ASSERT_EQ(host.parameter(kStatus), 6.0f);
    refresh();
    const Picture plugin = shot("editor_export_refused_by_plugin");
    EXPECT_NE(statusPixels(plugin, top, bottom), statusPixels(reminder, top, bottom));
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

// What the process writes to its error stream meanwhile, where the framework and
// NanoVG report failed assertions.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        file = std::tmpfile();
        dup2(fileno(file), STDERR_FILENO);
    }
    ~StderrCapture() { text(); std::fclose(file); }
    std::string text() {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            saved = -1;
        }
        std::string all;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) all.append(buffer, n);
        return all;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

// An emptied field of the save box is drawn without a word in the host's log.
TEST_F(EditorWindow, EmptyFieldsOfTheSaveBoxDrawWithoutAssertions) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevola-no-session-bus");
    XKeyboard keyboard;
    click("exportMidi");
    editor->pump(4, 10);
    StderrCapture log;
    for (int i = 0; i < 20; ++i) keyboard.tap("BackSpace");
    editor->pump(4, 10);  // drawn empty with the cursor in it
    keyboard.tap("Tab");
    editor->pump(4, 10);
    const Picture picture = shot("editor_save_box_empty");
    namespace box = editor::saveBoxLayout;
    EXPECT_EQ(ink(picture, palette::text, palette::lane, box::kFieldX + 20, box::kNameY + 4, box::kFieldX + 300,
                  box::kNameY + 28),
              0);  // the name is gone
    const std::string written = log.text();
    EXPECT_EQ(written.find("assertion"), std::string::npos) << written;
    keyboard.tap("Escape");
    editor->pump(2, 10);
}

// A window of another program, here the host's own, that can take the keyboard.
class OtherWindow {
public:
    explicit OtherWindow(const char* title) : d(XOpenDisplay(nullptr)) {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 120, 80, 0, 0, 0);
        XStoreName(d, w, title);
        XMapWindow(d, w);
        XSync(d, False);
    }
    ~OtherWindow() {
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
    bool hasKeyboard() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == w;
    }

private:
    Display* d;
    Window w = 0;
};

// Where a host keeps the keys for itself, the proposed name is saved with the pointer
// alone, a file replaced too; a click in the box takes the keys back for typing.
TEST_F(EditorWindow, ExportingWorksWithThePointerAloneAndAClickInTheBoxTakesTheKeys) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevola-no-session-bus");
    namespace box = editor::saveBoxLayout;
    const std::string dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts";
    // A proposal of its own: the other tests save the first one beside the same drums.
    host.setParameter(kVariation, 3);
    refresh();
    const std::string proposed = dir + "/3-explorar.mid";
    const std::string typed = dir + "/pointer-back.mid";
    std::remove(proposed.c_str());
    std::remove(typed.c_str());
    OtherWindow hostWindow("Trevola test host");
    XKeyboard keyboard;
    const auto giveKeysToHost = [&] {
        ASSERT_TRUE(focusWindowTitled("Trevola test host"));
        editor->pump(2, 10);
        ASSERT_TRUE(hostWindow.hasKeyboard());
    };
    const auto exported = [&](const std::string& path) {
        EXPECT_TRUE(host.waitIdle());
        EXPECT_EQ(host.parameter(kStatus), 5.0f) << host.plugin().infoText();
        struct stat st;
        return stat(path.c_str(), &st) == 0 && st.st_size > 0;
    };
    const float saveX = box::kConfirmX + box::kButtonWidth / 2, buttonY = box::kButtonY + box::kFieldHeight / 2;

    click("exportMidi");
    editor->pump(4, 10);
    giveKeysToHost();
    click(saveX, buttonY);
    EXPECT_TRUE(exported(proposed));

    { std::ofstream(proposed, std::ios::binary) << "not a MIDI file"; }
    host.setParameter(kStrength, 30);
    host.setState("generate", "1");
    ASSERT_TRUE(host.waitIdle());
    refresh();
    click("exportMidi");
    editor->pump(4, 10);
    giveKeysToHost();
    click(saveX, buttonY);  // asks first
    EXPECT_TRUE(host.waitIdle());
    EXPECT_THROW(parseMidi(readMidiFile(proposed)), std::runtime_error);
    click(saveX, buttonY);  // "REEMPLAZAR"
    EXPECT_TRUE(exported(proposed));
    EXPECT_NO_THROW(parseMidi(readMidiFile(proposed)));

    // Keys typed while the host has them are the host's; a click on the name brings
    // them back to the box.
    click("exportMidi");
    editor->pump(4, 10);
    giveKeysToHost();
    click(box::kFieldX + 40, box::kNameY + box::kFieldHeight / 2);
    EXPECT_FALSE(hostWindow.hasKeyboard());
    keyboard.tap("End");
    for (int i = 0; i < 14; ++i) keyboard.tap("BackSpace");
    keyboard.type("pointer-back");
    editor->pump(4, 10);
    click(saveX, buttonY);
    EXPECT_TRUE(exported(typed));
}

// A host whose engine is down runs no audio block, and hosts that pass the editor's
// parameter changes on only with a block then never pass them on (the framework's
// CLAP wrapper in Qtractor without its sequencer): the chosen proposal must still be
// what the lower lane shows and what GUARDAR .MID and a drag write under its name.
TEST_F(EditorWindow, AHostThatRunsNoBlocksStillExportsTheChosenProposalUnderItsName) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevola-no-session-bus");
    namespace box = editor::saveBoxLayout;
    const std::string dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts";
    host.setParameter(kVariation, 0);
    editor.reset(new EditorHost(host, EditorHost::Access::direct, 1.0, EditorHost::Engine::stopped));
    refresh();
    const uint64_t blocks = host.plugin().blocksRun();

    click(controlCentre("proposal", 2).x, controlCentre("proposal", 2).y);
    editor->pump(40, 10);  // longer than a running host takes to pass a choice on
    EXPECT_EQ(host.plugin().blocksRun(), blocks) << "the host ran a block: this test proves nothing";
    EXPECT_EQ(host.parameter(kVariation), 2.0f) << "the plug-in did not take the editor's choice";
    // The lower lane shows the plug-in's view, whose text keeps the starts to a few digits.
    const std::vector<Note> shown = mirror().resultPhrase.notes, chosen = host.plugin().workspace().published.load()->phrases[2].notes;
    ASSERT_EQ(shown.size(), chosen.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].start, chosen[i].start, 1e-6) << "the lower lane does not show the chosen proposal";

    const std::string proposed = dir + "/2-alternativa.mid";
    std::remove(proposed.c_str());
    click("exportMidi");
    editor->pump(4, 10);
    click(box::kConfirmX + box::kButtonWidth / 2, box::kButtonY + box::kFieldHeight / 2);
    ASSERT_TRUE(host.waitIdle());
    ASSERT_EQ(host.parameter(kStatus), 5.0f) << host.plugin().infoText();
    const Bytes written = readMidiFile(proposed);
    EXPECT_EQ(written, host.plugin().exportBytes(2)) << "the file named for proposal 2 holds something else";
    EXPECT_NE(written, host.plugin().exportBytes(0));
}

TEST_F(EditorWindow, SavingWithoutADesktopDialogGoesThroughTheEditorsOwnBox) {
    // No session bus, so no desktop portal to give a save dialog.
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevola-no-session-bus");
    namespace box = editor::saveBoxLayout;
    const std::string dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts";
    const std::string proposed = dir + "/1-cercana.mid";
    const std::string typed = dir + "/take-one.mid";
    std::remove(proposed.c_str());
    std::remove(typed.c_str());
    XKeyboard keyboard;
    const auto openBox = [&] {
        click("exportMidi");
        editor->pump(4, 10);
    };
    const auto exported = [&](const std::string& path) {
        EXPECT_TRUE(host.waitIdle());
        EXPECT_EQ(host.parameter(kStatus), 5.0f) << host.plugin().infoText();
        Phrase read;
        try {
            read = parseMidi(readMidiFile(path));
        } catch (const std::exception& e) {
            ADD_FAILURE() << path << ": " << e.what();
        }
        return read;
    };
    Phrase proposal;
    {
        Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        proposal = ws.published.load()->phrases[1];
    }
    ASSERT_FALSE(proposal.notes.empty());

    // Opened beside the drum file, named for the proposal shown: Enter saves it there.
    openBox();
    Picture picture = shot("editor_save_box");
    EXPECT_FALSE(colourAt(picture, buttonFill("importMidi")) == palette::faceInactive);  // the editor dimmed behind the box
    EXPECT_EQ(colourAt(picture, box::kBoxLeft + 12, box::kBoxTop + box::kBoxHeight - 12), palette::faceInactive);
    EXPECT_GT(ink(picture, palette::text, palette::lane, box::kFieldX, box::kNameY + 4, box::kFieldX + 200,
                  box::kNameY + 28),
              10);
    keyboard.tap("Return");
    editor->pump(4, 10);
    const Phrase first = exported(proposed);
    ASSERT_EQ(first.notes.size(), proposal.notes.size());
    for (size_t i = 0; i < proposal.notes.size(); ++i) {
        EXPECT_EQ(first.notes[i].pitch, proposal.notes[i].pitch) << i;
        EXPECT_NEAR(first.notes[i].start, proposal.notes[i].start, 1.0 / 960) << i;
        EXPECT_NEAR(first.notes[i].length, proposal.notes[i].length, 1.0 / 960) << i;
        EXPECT_EQ(first.notes[i].velocity, proposal.notes[i].velocity) << i;
    }
    EXPECT_EQ(first.tempo, 120.0);
    refresh();
    EXPECT_EQ(colourAt(shot("editor_save_box_closed"), buttonFill("importMidi")), palette::faceInactive);

    // A name typed over the proposed one; ".mid" is added.
    openBox();
    for (int i = 0; i < 13; ++i) keyboard.tap("BackSpace");
    keyboard.type("take-one");
    keyboard.tap("Return");
    editor->pump(4, 10);
    EXPECT_EQ(exported(typed).notes.size(), proposal.notes.size());

    // The same name again: nothing is replaced until the user says so.
    { std::ofstream(typed, std::ios::binary) << "not a MIDI file"; }
    openBox();
    for (int i = 0; i < 13; ++i) keyboard.tap("BackSpace");
    keyboard.type("take-one.mid");
    keyboard.tap("Return");
    editor->pump(4, 10);
    picture = shot("editor_save_box_replace");
    EXPECT_GT(ink(picture, palette::drumMark, palette::faceInactive, box::kFieldX, box::kNameY + 45,
                  box::kFieldX + 300, box::kNameY + 65),
              30);  // the question
    EXPECT_TRUE(host.waitIdle());
    EXPECT_THROW(parseMidi(readMidiFile(typed)), std::runtime_error);
    keyboard.tap("Return");
    editor->pump(4, 10);
    EXPECT_EQ(exported(typed).notes.size(), proposal.notes.size());

    // Escape leaves without sending anything.
    host.setParameter(kStrength, 30);  // the status moves away from "exported"
    openBox();
    keyboard.tap("Escape");
    editor->pump(4, 10);
    EXPECT_TRUE(host.waitIdle());
    EXPECT_NE(host.parameter(kStatus), 4.0f);
    EXPECT_EQ(colourAt(shot("editor_save_box_cancelled"), buttonFill("importMidi")), palette::faceInactive);
}

}  // namespace
}  // namespace trevola::testing
