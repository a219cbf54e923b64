// Drag and drop between the real editor, in a real window, and another X client of
// the test's own: the shown phrase dragged out of the lower lane with the X server's
// own pointer onto a window that takes drops, and files dropped onto the editor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/desktop/file_uri.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "host/virtual_display.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/ui/desktop/scratch_mount.hpp"
#include "tests/note_builder.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/editor/control_table.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/desktop/xdnd_target.hpp"
#include "tests/ui/x_pointer.hpp"
#include "tests/ui/desktop/xdnd_peer.hpp"

// Last: its macros clash with the project's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace trevola::testing {
namespace {

using namespace ensemble;
using fixtures::note;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::unique_ptr<VirtualDisplay> gDisplay;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DragWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') gDisplay.reset(new VirtualDisplay);
    }
    static void TearDownTestSuite() { gDisplay.reset(); }

    OfflineHost host{48000.0, 512};
    std::unique_ptr<EditorHost> editor;
    std::unique_ptr<XPointer> pointer;
    std::unique_ptr<XdndPeer> peer;
    std::string dir;    // this test's own files
    std::string cache;  // where the editor's drag files go
    Clock::time_point melodyRestored;

    void SetUp() override {
        host.activate();
        dir = std::string(TREVOLA_BINARY_DIR) + "/test-artifacts/drag_window_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        cache = dir + "/cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);

        const std::string drums = dir + "/drums.wav";
        wavfixture::writeFile(drums, wavfixture::wav(wavfixture::Format{}, wavfixture::drumPattern(48000, 96000)));
        host.setParameter(kTempo, 120);
        host.setState("drums", drums.c_str());
        ASSERT_TRUE(host.waitIdle());
        Phrase melody;
        for (uint32_t i = 0; i < 8; ++i) melody.notes.push_back(note(0.5 * i, 0.4, 60 + int(i % 4) * 3).id(i));
        host.setState("notes", textFromPhrase(melody).c_str());
        melodyRestored = Clock::now();
        ASSERT_TRUE(host.waitIdle());
        host.setState("generate", "1");
        ASSERT_TRUE(host.waitIdle());
        ASSERT_EQ(host.parameter(kStatus), 3.0f) << host.plugin().infoText();
        host.setParameter(kVariation, 1);

        editor.reset(new EditorHost(host));
        pointer.reset(new XPointer);
        peer.reset(new XdndPeer);
        tick(9);
    }

    void TearDown() override {
        pointer.reset();
        editor.reset();
        peer.reset();
        unsetenv("XDG_CACHE_HOME");
    }

    // The editor's loop and the other application's, side by side.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            editor->pump(1, 5);
            peer->service();
        }
    }

    template <typename Done>
    bool tickUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto until = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > until) return false;
            tick();
        }
        return true;
    }

    void screenPoint(float designX, float designY, int& x, int& y) {
        int wx = 0, wy = 0;
        editor->screenPosition(wx, wy);
        x = wx + int(std::lround(designX * editor->width() / 1080.0f));
        y = wy + int(std::lround(designY * editor->height() / 780.0f));
    }

    // Press on the lower lane and move in steps to a point of the screen, button down.
    void dragTo(int toX, int toY) {
        int x = 0, y = 0;
        screenPoint(500, editor::kBottomLaneY + 50, x, y);
        pointer->moveTo(x, y);
        tick(2);
        pointer->button(1, true);
        tick(2);
        for (int step = 1; step <= 10; ++step) {
            pointer->moveTo(x + (toX - x) * step / 10, y + (toY - y) * step / 10);
            tick();
        }
        tick(3);
    }

    // The editor's files in the cache (the drawing library keeps its own there too).
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> files;
        const std::string ours = cache + "/trevola-ostinaro";
        if (fs::exists(ours))
            for (const auto& entry : fs::recursive_directory_iterator(ours))
                if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    }

    // A melody file of three notes from `pitch` up, in this test's folder.
    std::string writeTune(const std::string& name, int pitch) {
        Phrase tune;
        for (uint32_t i = 0; i < 3; ++i) tune.notes.push_back(note(1.0 * i, 0.5, pitch + int(i)));
        const std::string path = dir + "/" + name;
        const Bytes bytes = buildMidi(tune, kExportAll);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   std::streamsize(bytes.size()));
        return path;
    }

    // What GUARDAR .MID writes for the shown slot, through the plug-in's own export.
    std::string exported() {
        const std::string path = dir + "/exported.mid";
        host.setState("export", ("0|" + path).c_str());
        EXPECT_TRUE(host.waitIdle());
        return readFile(path);
    }
};

TEST_F(DragWindow, ADropDeliversTheExportOfTheShownSlotByteForByte) {
    for (const XdndPeer::Manner manner : {XdndPeer::Manner::accepting, XdndPeer::Manner::askingEarly}) {
        SCOPED_TRACE(manner == XdndPeer::Manner::accepting ? "asks after the drop" : "asks while moving");
        peer.reset(new XdndPeer);
        peer->openDropWindow(manner, 900, 100, 300, 300);
        tick(2);
        dragTo(1050, 250);
        ASSERT_EQ(peer->enters, 1);
        EXPECT_GE(peer->positions, 1);
        EXPECT_EQ(peer->offeredTypes, (std::vector<std::string>{"text/uri-list", "text/plain"}));
        pointer->button(1, false);
        ASSERT_TRUE(tickUntil([&] { return peer->drops == 1 && !peer->received.empty(); }));
        tick(5);

        EXPECT_EQ(peer->receivedType, "text/uri-list");
        ASSERT_EQ(peer->received.substr(peer->received.size() - 2), "\r\n");
        const std::string path = pathFromFileUri(peer->received.substr(0, peer->received.size() - 2));
        EXPECT_EQ(fs::path(path).filename(), "1-cercana.mid");
        EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(cache) / "trevola-ostinaro");
        const std::string dragged = readFile(path);
        EXPECT_EQ(dragged, exported());
        EXPECT_EQ(dragged.substr(0, 4), "MThd");
        EXPECT_EQ(peer->leaves, 0);
        // A dropped file stays: the host may refer to it long after.
        EXPECT_EQ(cacheFiles(), std::vector<std::string>{path});
    }
}

// A host that asks for the data and waits for it in the very thread that runs the
// editor (Qt does, for the editors Qtractor opens in its own process) stops the
// editor's loop until the answer comes: the answer must not need that loop.
TEST_F(DragWindow, ATargetWaitingForTheDataInTheEditorsOwnThreadGetsItAndTheDrop) {
    peer->openDropWindow(XdndPeer::Manner::waitingInPlace, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    EXPECT_EQ(peer->receivedType, "text/uri-list");
    pointer->button(1, false);
    ASSERT_TRUE(tickUntil([&] { return peer->drops == 1; })) << "the data came: " << peer->received;
    tick(5);
    ASSERT_GT(peer->received.size(), 2u);
    const std::string path = pathFromFileUri(peer->received.substr(0, peer->received.size() - 2));
    EXPECT_EQ(fs::path(path).filename(), "1-cercana.mid");
    EXPECT_EQ(readFile(path), exported());
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{path});
}

TEST_F(DragWindow, ARefusingTargetGetsNoDropAndNothingIsLeftBehind) {
    peer->openDropWindow(XdndPeer::Manner::refusing, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    EXPECT_EQ(cacheFiles().size(), 1u);  // written before it was offered
    pointer->button(1, false);
    ASSERT_TRUE(tickUntil([&] { return peer->leaves == 1; }));
    tick(5);
    EXPECT_EQ(peer->drops, 0);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DragWindow, ASilentTargetIsGivenUpWithinItsLimitAndTheEditorStaysResponsive) {
    peer->openDropWindow(XdndPeer::Manner::silent, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    EXPECT_EQ(peer->positions, 1);  // the next waits for an answer that never comes
    pointer->button(1, false);
    const auto released = Clock::now();
    // Every pass of the editor's loop returns at once while it waits.
    auto slowest = Clock::duration::zero();
    while (peer->leaves == 0 && Clock::now() - released < std::chrono::seconds(5)) {
        const auto before = Clock::now();
        editor->idle();
        slowest = std::max(slowest, Clock::now() - before);
        peer->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(peer->leaves, 1);
    EXPECT_LT(Clock::now() - released, std::chrono::milliseconds(2000));
    EXPECT_LT(slowest, std::chrono::milliseconds(100));
    EXPECT_EQ(peer->drops, 0);
    tick(3);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DragWindow, ATargetAnsweringNonsenseGetsNoDropAndTheNextDragStillWorks) {
    peer->openDropWindow(XdndPeer::Manner::garbage, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    pointer->button(1, false);
    ASSERT_TRUE(tickUntil([&] { return peer->leaves == 1; }));
    tick(5);
    EXPECT_EQ(peer->drops, 0);
    EXPECT_TRUE(cacheFiles().empty());
    peer->closeDropWindow();
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    pointer->button(1, false);
    EXPECT_TRUE(tickUntil([&] { return peer->drops == 1 && !peer->received.empty(); }));
}

TEST_F(DragWindow, EscapeCancelsTheDrag) {
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    // Held for a moment, as a finger does, over the other application's window: the
    // editor's window has no keyboard focus, as inside most hosts.
    Display* keys = XOpenDisplay(nullptr);
    XTestFakeKeyEvent(keys, XKeysymToKeycode(keys, XK_Escape), True, CurrentTime);
    XSync(keys, False);
    tick(6);
    XTestFakeKeyEvent(keys, XKeysymToKeycode(keys, XK_Escape), False, CurrentTime);
    XSync(keys, False);
    XCloseDisplay(keys);
    tick(3);
    pointer->button(1, false);
    tick(5);
    EXPECT_EQ(peer->leaves, 1);
    EXPECT_EQ(peer->drops, 0);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DragWindow, APressThatDoesNotMoveOrAPendingProposalStartsNoDrag) {
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    int x = 0, y = 0;
    screenPoint(500, editor::kBottomLaneY + 50, x, y);
    pointer->moveTo(x, y);
    tick(2);
    pointer->button(1, true);
    tick(2);
    pointer->moveTo(x + 2, y + 1);
    tick(2);
    pointer->button(1, false);
    tick(3);
    EXPECT_EQ(peer->enters, 0);
    EXPECT_TRUE(cacheFiles().empty());

    host.setParameter(kStrength, 20);  // the proposals are out of date now
    tick(9);
    dragTo(1050, 250);
    pointer->button(1, false);
    tick(3);
    EXPECT_EQ(peer->enters, 0);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DragWindow, ATargetWindowThatVanishesBeforeTheDropNeitherEndsTheHostNorKeepsTheFile) {
    // The target accepted and then went away: the drop, sent when the editor hears
    // the release, is to a window that no longer exists. Xlib's default answer to that
    // error ends the whole process, host and all.
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    tick(5);
    peer->closeDropWindow();
    pointer->button(1, false);
    tick(10);
    EXPECT_EQ(peer->drops, 0);
    ASSERT_TRUE(tickUntil([&] { return cacheFiles().empty(); }));
    // The editor goes on: another drag reaches another target.
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    pointer->button(1, false);
    EXPECT_TRUE(tickUntil([&] { return peer->drops == 1 && !peer->received.empty(); }));
}

TEST_F(DragWindow, AnEditorClosedInTheMiddleOfADragTellsTheTargetItLeft) {
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    dragTo(1050, 250);
    ASSERT_EQ(peer->enters, 1);
    editor.reset();
    peer->service();
    pointer->button(1, false);
    peer->service();
    EXPECT_EQ(peer->leaves, 1);
    EXPECT_EQ(peer->drops, 0);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DragWindow, FilesDroppedOntoTheEditorAreImportedAsIfChosenInTheirDialog) {
    int x = 0, y = 0;
    screenPoint(540, 400, x, y);
    ASSERT_EQ(peer->awareWindowAt(x, y), editor->nativeWindow());

    Phrase tune;
    for (uint32_t i = 0; i < 5; ++i) tune.notes.push_back(note(1.0 * i, 0.5, 70 + int(i)));
    const std::string melodyPath = dir + "/otra melodia.mid";
    {
        const Bytes bytes = buildMidi(tune, kExportAll);
        std::ofstream(melodyPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    }
    // The plug-in takes the first melody path within a second of a restored melody for
    // the restored one's own (as a host reopening a project hands it back).
    std::this_thread::sleep_until(melodyRestored + std::chrono::milliseconds(1100));
    EXPECT_TRUE(peer->dropFiles(fileUri(melodyPath) + "\r\n", x, y, [&] { tick(); }));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().melodyFilePath(), melodyPath);
    {
        Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        ASSERT_EQ(ws.phrase.notes.size(), 5u);
        EXPECT_EQ(ws.phrase.notes[0].pitch, 70);
    }

    const std::string drumsPath = dir + "/otros drums.WAV";
    wavfixture::writeFile(drumsPath, wavfixture::wav(wavfixture::Format{}, wavfixture::drumPattern(48000, 48000)));
    EXPECT_TRUE(peer->dropFiles(fileUri(drumsPath) + "\r\n", x, y, [&] { tick(); }));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().drumsFilePath(), drumsPath);

    // Anything else is refused before it reaches the plug-in.
    const std::string info = host.plugin().infoText();
    EXPECT_TRUE(peer->dropFiles(fileUri(dir + "/cancion.mp3") + "\r\n", x, y, [&] { tick(); }));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().melodyFilePath(), melodyPath);
    EXPECT_EQ(host.plugin().drumsFilePath(), drumsPath);
    EXPECT_EQ(host.plugin().infoText(), info);
}

TEST_F(DragWindow, AnAnswerPastTheDropsLimitIsNotImportedAndTheNextDragOutStillWorks) {
    // The source hands its files over after the editor gave the drop up: whatever it
    // left on the editor's window must neither end the process (Xlib's default answer
    // to an error) nor stand in the way of the next drag out.
    const std::string melodyPath = writeTune("tarde.mid", 64);
    std::this_thread::sleep_until(melodyRestored + std::chrono::milliseconds(1100));
    const struct {
        const char* name;
        XdndPeer::Answer answer;
    } cases[] = {
        {"text/uri-list", XdndPeer::Answer::uriList},
        {"16-bit items", XdndPeer::Answer::words},
        {"atoms", XdndPeer::Answer::atoms},
        {"INCR", XdndPeer::Answer::incr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.reset(new XdndPeer);
        peer->offer.delay = editor::XdndTarget::kDataLimit + std::chrono::milliseconds(500);
        peer->offer.answer = c.answer;
        int x = 0, y = 0;
        screenPoint(540, 400, x, y);
        EXPECT_FALSE(peer->dropFiles(fileUri(melodyPath) + "\r\n", x, y, [&] { tick(); }));
        ASSERT_TRUE(tickUntil([&] { return !peer->answering(); }));
        tick(5);
        ASSERT_TRUE(host.waitIdle());
        EXPECT_EQ(host.plugin().melodyFilePath(), "");

        peer->offer = XdndPeer::Offer();
        peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
        tick(2);
        dragTo(1050, 250);
        ASSERT_EQ(peer->enters, 1);
        pointer->button(1, false);
        ASSERT_TRUE(tickUntil([&] { return peer->drops == 1 && !peer->received.empty(); }));
        tick(3);
        EXPECT_EQ(readFile(pathFromFileUri(peer->received.substr(0, peer->received.size() - 2))), exported());
        peer->closeDropWindow();
        tick(2);
    }
}

TEST_F(DragWindow, AnAnswerPastItsLimitCannotPassForTheNextDropsAnswer) {
    const std::string paths[] = {writeTune("primera.mid", 60), writeTune("segunda.mid", 67)};
    std::this_thread::sleep_until(melodyRestored + std::chrono::milliseconds(1100));
    int x = 0, y = 0;
    screenPoint(540, 400, x, y);
    // The first drop's files come half a second after it was given up, while the
    // second drop, started at once, still waits for its own.
    peer->offer.delay = editor::XdndTarget::kDataLimit + std::chrono::milliseconds(500);
    EXPECT_FALSE(peer->dropFiles(fileUri(paths[0]) + "\r\n", x, y, [&] { tick(); }));
    peer->offer.delay = std::chrono::milliseconds(1500);
    EXPECT_TRUE(peer->dropFiles(fileUri(paths[1]) + "\r\n", x, y, [&] { tick(); }));
    ASSERT_TRUE(tickUntil([&] { return !peer->answering(); }));
    tick(5);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().melodyFilePath(), paths[1]);
}

TEST_F(DragWindow, ASourceListingItsFilesAfterManyOtherTypesIsTaken) {
    const std::string melodyPath = writeTune("lista.mid", 64);
    std::this_thread::sleep_until(melodyRestored + std::chrono::milliseconds(1100));
    int x = 0, y = 0;
    screenPoint(540, 400, x, y);
    peer->offer.typesBefore = 300;
    EXPECT_TRUE(peer->dropFiles(fileUri(melodyPath) + "\r\n", x, y, [&] { tick(); }));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().melodyFilePath(), melodyPath);
}

TEST_F(DragWindow, ADragWhoseFileCannotBeWrittenOffersNothingAndLeavesNothing) {
    using ensemble::testing::ScratchMount;
    peer->openDropWindow(XdndPeer::Manner::accepting, 900, 100, 300, 300);
    tick(2);
    for (const ScratchMount::State state : {ScratchMount::State::full, ScratchMount::State::readOnly}) {
        SCOPED_TRACE(state == ScratchMount::State::full ? "full" : "read-only");
        const ScratchMount mount(cache + "/trevola-ostinaro", state);
        if (!mount.ok()) GTEST_SKIP() << "no file system of the test's own: " << mount.why();
        dragTo(1050, 250);
        pointer->button(1, false);
        tick(5);
        EXPECT_EQ(peer->enters, 0);
        EXPECT_EQ(mount.entries(), std::vector<std::string>{});
    }
}

TEST_F(DragWindow, AMelodyFileHoveringOverTheEditorOutlinesWhereItWouldGoUntilItLeaves) {
    int x = 0, y = 0;
    screenPoint(540, 400, x, y);
    tick(5);
    const Picture before = editor->screenshot();
    // Pixels of `now` unlike `before` inside a rectangle of design units.
    const auto changed = [&](const Picture& now, float x0, float y0, float x1, float y1) {
        const auto px = [&](float v) { return uint32_t(std::lround(v * before.width / 1080.0f)); };
        const auto py = [&](float v) { return uint32_t(std::lround(v * before.height / 780.0f)); };
        int count = 0;
        for (uint32_t j = py(y0); j < py(y1); ++j)
            for (uint32_t i = px(x0); i < px(x1); ++i)
                count += std::memcmp(now.at(i, j), before.at(i, j), 3) != 0 ? 1 : 0;
        return count;
    };
    const float lift = editor::kButtonHeight;
    // Just left of "IMPORTAR .MID" (35, 110), of the upper lane, and of "CARGAR DRUMS WAV" (35, 146).
    const auto importEdge = [&](const Picture& p) { return changed(p, 29, 114, 35, 110 + lift - 4); };
    const auto laneEdge = [&](const Picture& p) { return changed(p, editor::kLaneLeft - 2, editor::kTopLaneY + 10,
                                                                 editor::kLaneLeft + 3, editor::kTopLaneY + 90); };
    const auto drumsEdge = [&](const Picture& p) { return changed(p, 29, 150, 35, 146 + lift - 4); };

    ASSERT_TRUE(peer->hoverFiles(fileUri(dir + "/otra melodia.mid") + "\r\n", x, y, [&] { tick(); }));
    Picture hovering;
    EXPECT_TRUE(tickUntil([&] {
        hovering = editor->screenshot();
        return importEdge(hovering) > 0 && laneEdge(hovering) > 0;
    })) << importEdge(hovering) << " " << laneEdge(hovering);
    EXPECT_EQ(drumsEdge(hovering), 0);

    peer->leaveFiles();
    EXPECT_TRUE(tickUntil([&] { return editor->screenshot().rgb == before.rgb; }));
    EXPECT_EQ(host.plugin().melodyFilePath(), "");
}

TEST_F(DragWindow, AnEditorClosedBesideAnotherInstancesLeavesThatOneTakingDrops) {
    // Two instances in one host, each editor with its own connection of the framework;
    // the first closes, then a third opens, perhaps where the first's connection was.
    OfflineHost second{48000.0, 512}, third{48000.0, 512};
    second.activate();
    third.activate();
    std::unique_ptr<EditorHost> secondEditor(new EditorHost(second));
    tick(5);
    editor.reset();
    const std::string melodyPath = dir + "/otra.mid";
    {
        Phrase tune;
        for (uint32_t i = 0; i < 3; ++i) tune.notes.push_back(note(1.0 * i, 0.5, 64 + int(i)));
        const Bytes bytes = buildMidi(tune, kExportAll);
        std::ofstream(melodyPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    }
    const auto dropOnto = [&](EditorHost& onto, OfflineHost& owner) {
        int wx = 0, wy = 0;
        onto.screenPosition(wx, wy);
        const int x = wx + int(onto.width() / 2), y = wy + int(onto.height() / 2);
        EXPECT_EQ(peer->awareWindowAt(x, y), onto.nativeWindow());
        EXPECT_TRUE(peer->dropFiles(fileUri(melodyPath) + "\r\n", x, y, [&] {
            onto.pump(1, 5);
            peer->service();
        }));
        ASSERT_TRUE(owner.waitIdle());
        EXPECT_EQ(owner.plugin().melodyFilePath(), melodyPath);
    };
    dropOnto(*secondEditor, second);
    std::unique_ptr<EditorHost> thirdEditor(new EditorHost(third));
    thirdEditor->pump(5, 5);
    secondEditor.reset();
    dropOnto(*thirdEditor, third);
}

TEST_F(DragWindow, TheEditorsOwnDragIsNotDroppedOntoItself) {
    int x = 0, y = 0;
    screenPoint(540, 200, x, y);
    dragTo(x, y);
    pointer->button(1, false);
    tick(10);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.plugin().melodyFilePath(), "");
    EXPECT_TRUE(cacheFiles().empty());
}

}  // namespace
}  // namespace trevola::testing
