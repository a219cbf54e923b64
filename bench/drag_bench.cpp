// Dragging a proposal out of the editor: from the press that starts the drag to the
// first offer reaching the window under the pointer (XdndEnter read by a target of
// our own on its own connection), for a proposal of 8192 notes. The press and the
// move past the threshold are handed to the editor's drag and drop as its window
// would hand them; the file is written afresh in every iteration (the drag before was
// cancelled, which removes it). Its two shares measured apart: BM_SlotBytes (the
// plug-in building the bytes) and BM_WriteDragFile (writing them to the cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/spread_melody.hpp"
#include "ui/desktop/drag_file.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "host/offline_host.hpp"
#include "host/virtual_display.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/editor/drag_and_drop.hpp"
#include "ui/editor/editor_layout.hpp"

// Last: its macros (None among them) clash with the project's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace ensemble;

// A plug-in with a melody of `notes` notes, its proposals generated, proposal 1 shown.
std::unique_ptr<trevola::OfflineHost> preparedPlugin(size_t notes) {
    std::unique_ptr<trevola::OfflineHost> host(new trevola::OfflineHost);
    host->activate();
    host->setParameter(kTempo, 120);
    const std::string drums = "/tmp/trevola_drag_bench_" + std::to_string(getpid()) + ".wav";
    wavfixture::writeFile(drums, wavfixture::wav(wavfixture::Format{}, wavfixture::drumPattern(48000, 96000)));
    host->setState(kDrumsKey, drums.c_str());
    host->waitIdle(120);
    std::remove(drums.c_str());
    host->setState(kNotesKey, textFromPhrase(benchinputs::spreadMelody(notes)).c_str());
    host->waitIdle(120);
    host->setState(kGenerateKey, "1");
    host->waitIdle(120);
    host->setParameter(kVariation, 1);
    if (host->parameter(kStatus) != 3.0f) throw std::runtime_error("no proposals: " + host->plugin().infoText());
    return host;
}

std::string cacheFolder() {
    const std::string folder = "/tmp/trevola_drag_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

std::unique_ptr<trevola::VirtualDisplay> gDisplay;

void needDisplay() {
    const char* display = std::getenv("DISPLAY");
    if ((display == nullptr || display[0] == '\0') && !gDisplay) gDisplay.reset(new trevola::VirtualDisplay);
}

struct PluginHost final : trevola::editor::DragHost {
    DISTRHO::TrevolaPlugin& plugin;
    explicit PluginHost(DISTRHO::TrevolaPlugin& p) : plugin(p) {}
    Bytes slotBytes(int32_t slot) override { return plugin.exportBytes(slot); }
    std::string melodyFile() override { return "/music/melody.mid"; }
    void sendState(const char*, const char*) override {}
    void requestRepaint() override {}
};

// A window that takes drops, filling the screen, on a connection of its own.
struct DropWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    Atom enter = XInternAtom(display, "XdndEnter", False);
    DropWindow() {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window root = DefaultRootWindow(display);
        window = XCreateWindow(display, root, 0, 0, 1280, 1024, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &attributes);
        const long version = 5;
        XChangeProperty(display, window, XInternAtom(display, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(display, window);
        XWarpPointer(display, None, root, 0, 0, 0, 0, 640, 512);
        XSync(display, False);
    }
    ~DropWindow() { XCloseDisplay(display); }
    // Blocks until the next XdndEnter; other messages are dropped.
    void awaitEnter() {
        XEvent event;
        do XNextEvent(display, &event);
        while (event.type != ClientMessage || event.xclient.message_type != enter);
    }
    void drain() {
        XEvent event;
        while (XPending(display) > 0) XNextEvent(display, &event);
    }
};

void BM_PressToFirstOffer(benchmark::State& state) {
    needDisplay();
    auto host = preparedPlugin(8192);
    DropWindow target;
    // The editor's own window, under nothing: only the cursor feedback goes to it.
    const Window editorWindow =
        XCreateSimpleWindow(target.display, DefaultRootWindow(target.display), 0, 0, 10, 10, 0, 0, 0);
    XSync(target.display, False);
    const std::string folder = cacheFolder();
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    trevola::editor::EditorState shown;
    shown.pending = false;
    shown.params[kVariation] = 1;
    PluginHost plugin(host->plugin());
    trevola::editor::DragAndDrop dragAndDrop(shown, plugin);
    dragAndDrop.attach(nullptr, editorWindow);
    const float y = trevola::editor::kBottomLaneY + 50;
    for (auto _ : state) {
        dragAndDrop.press(1, 500, y);
        dragAndDrop.motion(520, y);
        if (!shown.laneDragging) {
            state.SkipWithError(("no drag started: " + shown.statusLine).c_str());
            break;
        }
        target.awaitEnter();
        state.PauseTiming();
        dragAndDrop.escape();
        dragAndDrop.idle();
        target.drain();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PressToFirstOffer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SlotBytes(benchmark::State& state) {
    auto host = preparedPlugin(8192);
    size_t bytes = 0;
    for (auto _ : state) bytes = host->plugin().exportBytes(1).size();
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SlotBytes)->Unit(benchmark::kMillisecond);

void BM_WriteDragFile(benchmark::State& state) {
    auto host = preparedPlugin(8192);
    const Bytes bytes = host->plugin().exportBytes(1);
    const std::string folder = cacheFolder();
    for (auto _ : state) {
        const DragFile file = writeDragFile(folder, "melody-1-cercana.mid", bytes);
        state.PauseTiming();
        discardDragFile(file);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteDragFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
