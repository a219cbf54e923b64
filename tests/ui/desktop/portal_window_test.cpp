// Saving through the desktop's own dialog: a session bus of the test's own with the
// XDG desktop portal and its GTK file chooser on it, the editor in a window of a
// virtual X server, and the dialog worked with the keyboard as a user would.
// A program of its own: the bus library reads the bus address once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "host/virtual_display.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/ui/desktop/session_bus.hpp"
#include "tests/note_builder.hpp"
#include "tests/ui/control_points.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/desktop/desktop_portal.hpp"
#include "tests/ui/x_keyboard.hpp"
#include "tests/ui/x_pointer.hpp"
#include "tests/ui/x_windows.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;
using fixtures::note;

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kChooser = "/usr/libexec/xdg-desktop-portal-gtk";
constexpr const char* kTitle = "Exportar MIDI (.mid)";

bool executable(const char* path) { return access(path, X_OK) == 0; }

TEST(DesktopPortal, GuardarMidSavesThroughTheDesktopsFileChooser) {
    if (!executable(kPortal) || !executable(kChooser))
        GTEST_SKIP() << "no xdg-desktop-portal with its GTK backend: run scripts/setup";

    std::unique_ptr<VirtualDisplay> display;
    const char* given = std::getenv("DISPLAY");
    if (given == nullptr || given[0] == '\0') display.reset(new VirtualDisplay);
    // What the portal and its chooser inherit from the bus: the GTK portal serves
    // this desktop, settings stay in memory, no accessibility bus is looked for.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    SessionBus bus;
    // As on a desktop, where the portal runs from the start of the session: the
    // first question starts it here, which may take longer than one click waits.
    bool portal = false;
    for (int i = 0; i < 20 && !portal; ++i) portal = editor::desktopDialogs() == editor::DesktopDialogs::portal;
    ASSERT_TRUE(portal) << "the portal on the test's bus offers no file chooser";

    OfflineHost host{48000.0, 512};
    host.activate();
    // A folder whose name the portal must hand back escaped, in a file URI.
    const std::string dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts/portal folder";
    mkdir((std::string(TREVOLA_BINARY_DIR) + "/test-artifacts").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string drums = dir + "/portal_drums.wav";
    wavfixture::writeFile(drums, wavfixture::wav(wavfixture::Format{}, wavfixture::drumPattern(48000, 96000)));
    host.setParameter(kTempo, 120);
    host.setState("drums", drums.c_str());
    ASSERT_TRUE(host.waitIdle());
    Phrase melody;
    for (uint32_t i = 0; i < 8; ++i) melody.notes.push_back(note(0.5 * i, 0.4, 60 + static_cast<int>(i % 4) * 3).id(i));
    host.setState("notes", textFromPhrase(melody).c_str());
    ASSERT_TRUE(host.waitIdle());
    host.setState("generate", "1");
    ASSERT_TRUE(host.waitIdle());
    ASSERT_EQ(host.parameter(kStatus), 3.0f) << host.plugin().infoText();
    host.setParameter(kVariation, 2);
    Phrase proposal;
    {
        Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        proposal = ws.published.load()->phrases[2];
    }

    // The chooser opens beside the drum file, not in the host's working folder, with
    // the proposal's name: Return alone saves it there.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_NE(std::string(here), dir);
    const std::string saved = dir + "/2-alternativa.mid";
    std::remove(saved.c_str());

    EditorHost editor(host);
    XPointer pointer;
    XKeyboard keyboard;
    editor.pump(9, 10);
    int wx = 0, wy = 0;
    editor.screenPosition(wx, wy);
    const fixtures::DesignPoint save = fixtures::controlCentre("exportMidi");  // "GUARDAR .MID"
    pointer.moveTo(wx + static_cast<int>(save.x * editor.width() / 1080), wy + static_cast<int>(save.y * editor.height() / 780));
    editor.pump(2, 5);
    pointer.button(1, true);
    editor.pump(2, 5);
    pointer.button(1, false);

    // The portal starts its chooser on demand; give it time to show.
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        editor.pump(1, 25);
        shown = focusWindowTitled(kTitle);
    }
    ASSERT_TRUE(shown) << "the desktop's save dialog never showed";
    editor.pump(20, 25);
    focusWindowTitled(kTitle);
    editor.pump(20, 25);
    keyboard.tap("Return");

    // The answer comes back on the bus and is read on the editor's idle ticks.
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
        editor.pump(1, 25);
        written = host.parameter(kStatus) == 5.0f;
    }
    ASSERT_TRUE(written) << host.plugin().infoText();

    const Phrase read = parseMidi(readMidiFile(saved));
    ASSERT_EQ(read.notes.size(), proposal.notes.size());
    for (size_t i = 0; i < read.notes.size(); ++i) {
        EXPECT_EQ(read.notes[i].pitch, proposal.notes[i].pitch) << i;
        EXPECT_NEAR(read.notes[i].start, proposal.notes[i].start, 1.0 / 960) << i;
    }
}

}  // namespace
}  // namespace trevola::testing
