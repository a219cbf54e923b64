// The editor: one frame drawn in a real window (Xvfb, Mesa's software renderer)
// with the largest melody and proposal and the most drum marks a lane shows, and
// the idle refresh of the mirror when the plug-in's texts have not changed.
// Floors: for a frame, BM_EditorLoopWithoutRedraw, the window's event loop drawing
// nothing; for a refresh, its two shares measured apart, BM_PluginTexts (the plug-in
// building its texts) and BM_IdleRefreshUnchangedEditorOnly (the editor's part).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/spread_melody.hpp"
#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "host/virtual_display.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/link/editor_mirror.hpp"

namespace {

using namespace ensemble;

// A click every 50 ms for two seconds: at 120 BPM, 40 hits in a 4-beat loop, so a
// 256-beat lane reaches the 2048-mark cap.
std::string writeDenseDrums() {
    const uint32_t rate = 48000;
    std::vector<double> values(2 * 2 * rate, 0.0);
    for (size_t click = 0; click < 40; ++click)
        for (size_t i = 0; i < 240; ++i) {
            const double v = 0.8 * (1.0 - i / 240.0) * ((i / 6) % 2 ? 1 : -1);
            const size_t frame = click * rate / 20 + i;
            values[2 * frame] = values[2 * frame + 1] = v;
        }
    const std::string path = "/tmp/trevola_editor_bench_" + std::to_string(getpid()) + ".wav";
    wavfixture::writeFile(path, wavfixture::wav(wavfixture::Format{}, values));
    return path;
}

// A plug-in holding a melody of `notes` notes, every fourth locked, its proposals
// built against the dense drums, and proposal 1 shown.
std::unique_ptr<trevola::OfflineHost> preparedPlugin(size_t notes) {
    std::unique_ptr<trevola::OfflineHost> host(new trevola::OfflineHost);
    host->activate();
    host->setParameter(kTempo, 120);
    const std::string drums = writeDenseDrums();
    host->setState(ensemble::kDrumsKey, drums.c_str());
    host->waitIdle(120);
    std::remove(drums.c_str());
    host->setState(ensemble::kNotesKey, textFromPhrase(benchinputs::spreadMelody(notes)).c_str());
    host->waitIdle(120);
    std::string locks;
    for (size_t i = 0; i < notes; i += 4) locks += std::to_string(i) + ' ';
    host->setState(ensemble::kLocksKey, locks.c_str());
    host->waitIdle(120);
    host->setState(ensemble::kGenerateKey, "1");
    host->waitIdle(120);
    host->setParameter(kVariation, 1);
    return host;
}

std::unique_ptr<trevola::VirtualDisplay> gDisplay;

void needDisplay() {
    const char* display = std::getenv("DISPLAY");
    if ((display == nullptr || display[0] == '\0') && !gDisplay) gDisplay.reset(new trevola::VirtualDisplay);
}

// Baseline: one pass of the editor loop when nothing asks for a redraw (events,
// and the editor's idle callback, which reads the texts one tick in three).
void BM_EditorLoopWithoutRedraw(benchmark::State& state) {
    needDisplay();
    auto host = preparedPlugin(8192);
    trevola::EditorHost editor(*host);
    editor.pump(12, 10);
    for (auto _ : state) editor.idle();
}
BENCHMARK(BM_EditorLoopWithoutRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One frame: a host parameter change asks for a redraw, and the same pass of the
// loop draws the whole window: 8192 notes in each lane and 2048 drum marks per lane.
void BM_EditorLoopWithFrame(benchmark::State& state) {
    needDisplay();
    auto host = preparedPlugin(8192);
    trevola::EditorHost editor(*host);
    editor.pump(12, 10);
    float position = 0;
    for (auto _ : state) {
        position = position == 0 ? 50 : 0;
        editor.showParameter(kPosition, position);
        editor.idle();
    }
    trevola::editor::EditorState shown;
    trevola::editor::readDrumsText(shown, host->plugin().drumsText());
    trevola::editor::parseViewText(shown, host->plugin().viewText());
    state.counters["marks_per_lane"] = static_cast<double>(
        trevola::editor::drumMarks(shown.drumHits, shown.drumLoopBeats,
                                   trevola::editor::laneBeats(shown.originalPhrase, shown.resultPhrase)).size());
    state.counters["notes_shown"] = static_cast<double>(shown.originalPhrase.notes.size() + shown.resultPhrase.notes.size());
}
BENCHMARK(BM_EditorLoopWithFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plug-in's side of a refresh: its three texts built, as the editor asks for them.
void BM_PluginTexts(benchmark::State& state) {
    auto host = preparedPlugin(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(host->plugin().infoText());
        benchmark::DoNotOptimize(host->plugin().viewText());
        benchmark::DoNotOptimize(host->plugin().drumsText());
    }
}
BENCHMARK(BM_PluginTexts)->Arg(64)->Arg(8192)->Unit(benchmark::kMicrosecond);

class PluginTexts final : public trevola::editor::MirrorSource {
public:
    explicit PluginTexts(DISTRHO::TrevolaPlugin& p) : plugin(p) {}
    std::string infoText() override { return plugin.infoText(); }
    std::string viewText() override { return plugin.viewText(); }
    std::string drumsText() override { return plugin.drumsText(); }

private:
    DISTRHO::TrevolaPlugin& plugin;
};

// One refresh of the mirror with unchanged texts (three idle ticks, one of which
// reads), texts built by the real plug-in.
void BM_IdleRefreshUnchanged(benchmark::State& state) {
    auto host = preparedPlugin(static_cast<size_t>(state.range(0)));
    PluginTexts texts(host->plugin());
    trevola::editor::EditorState mirror;
    for (int i = 0; i < 3; ++i) trevola::editor::idleTick(mirror, &texts);
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(trevola::editor::idleTick(mirror, &texts));
}
BENCHMARK(BM_IdleRefreshUnchanged)->Arg(64)->Arg(8192)->Unit(benchmark::kMicrosecond);

// The editor's own share: the same refresh from texts already built.
class CachedTexts final : public trevola::editor::MirrorSource {
public:
    explicit CachedTexts(DISTRHO::TrevolaPlugin& p)
        : info(p.infoText()), view(p.viewText()), drums(p.drumsText()) {}
    std::string infoText() override { return info; }
    std::string viewText() override { return view; }
    std::string drumsText() override { return drums; }

private:
    std::string info, view, drums;
};

void BM_IdleRefreshUnchangedEditorOnly(benchmark::State& state) {
    auto host = preparedPlugin(static_cast<size_t>(state.range(0)));
    CachedTexts texts(host->plugin());
    trevola::editor::EditorState mirror;
    for (int i = 0; i < 3; ++i) trevola::editor::idleTick(mirror, &texts);
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(trevola::editor::idleTick(mirror, &texts));
}
BENCHMARK(BM_IdleRefreshUnchangedEditorOnly)->Arg(64)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
