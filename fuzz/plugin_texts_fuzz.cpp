// The texts the editor reads from the plug-in, after every step of a host session of any
// shape: the view and drums texts the plug-in keeps between calls equal the texts written
// afresh from the workspace, every text reads with the editor's readers, and the editor's
// mirror, refreshed tick by tick, holds what a mirror reading the same texts afresh holds.
#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/texts/drums_text.hpp"
#include "ensemble/texts/view_text.hpp"
#include "fuzz/plugin_session.hpp"

using fuzzsession::check;
using namespace ensemble;

namespace {

std::string freshView(trevola::Workspace& ws) {
    std::lock_guard<std::mutex> lock(ws.mutex);
    const Phrase* shown = nullptr;
    if (const ProposalSet* set = ws.published.load()) {
        const int slot = int(ws.params[kVariation].load());
        if (slot >= 0 && slot < kSlotCount) shown = &set->phrases[size_t(slot)];
    }
    return textFromView(ws.phrase, ws.locks, shown);
}

std::string freshDrums(trevola::Workspace& ws) {
    std::lock_guard<std::mutex> lock(ws.mutex);
    const float bars = ws.params[kBars].load(), tempo = ws.params[kTempo].load(), offset = ws.params[kOffset].load();
    DrumsFields lane;
    lane.loopBeats = loopLength(ws.drums, int(bars), tempo);
    lane.params = {ws.params[kDrumsLevel].load(), ws.params[kDrumsMute].load(), offset, ws.params[kSensitivity].load()};
    lane.marks = drumGrid(ws.drums, int(bars), tempo, offset);
    lane.name = ws.drums.name;
    lane.hasSuggestion = ws.drums.audio != nullptr && ws.drums.suggestion.detector >= 0;
    lane.suggestedDetector = ws.drums.suggestion.detector;
    lane.suggestedSensitivity = ws.drums.suggestion.sensitivity;
    return textFromDrums(lane);
}

// The worker may change the workspace at any moment: a text is compared only with fresh
// texts written before and after it that agree.
template <typename Cached, typename Fresh>
void checkCachedIsFresh(Cached cached, Fresh fresh, const char* what) {
    const std::string before = fresh();
    const std::string kept = cached();
    const std::string after = fresh();
    if (before == after) check(kept == before, what);
}

struct PluginTexts : trevola::editor::MirrorSource {
    DISTRHO::TrevolaPlugin& plugin;
    explicit PluginTexts(DISTRHO::TrevolaPlugin& plugin) : plugin(plugin) {}
    std::string infoText() override { return plugin.infoText(); }
    std::string viewText() override { return plugin.viewText(); }
    std::string drumsText() override { return plugin.drumsText(); }
};

void checkTextsRead(DISTRHO::TrevolaPlugin& plugin) {
    trevola::editor::EditorState editor;
    editor.statusLine = "unread";
    trevola::editor::readInfoText(editor, plugin.infoText());
    check(editor.statusLine != "unread", "the editor reads the info text to its status line");

    editor.drumsLabel = "unread";
    editor.drumLoopBeats = -1.0;
    trevola::editor::readDrumsText(editor, plugin.drumsText());
    check(editor.drumLoopBeats > 0.0 && editor.drumsLabel != "unread", "the editor reads the drums text");
}

// The refreshed mirror against one that reads the texts it last took, afresh.
void checkMirrorIsFresh(const trevola::editor::EditorState& mirror) {
    trevola::editor::EditorState fresh;
    trevola::editor::readInfoText(fresh, mirror.lastInfoText);
    trevola::editor::parseViewText(fresh, mirror.lastViewText);
    if (fresh.statusLine == trevola::editor::kViewUnreadable) return;
    check(mirror.pending == fresh.pending, "the mirror's pending flag is fresh");
    check(mirror.originalPhrase.notes == fresh.originalPhrase.notes && mirror.lockedIds == fresh.lockedIds &&
              mirror.resultPhrase.notes == fresh.resultPhrase.notes,
          "the mirror's lanes are fresh");
    for (uint32_t index : {kPosition, kMode, kBars, kTempo, kRecord, kPlay})
        check(mirror.params[index] == fresh.params[index], "the mirror's parameters are fresh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    trevola::OfflineHost host;
    DISTRHO::TrevolaPlugin& plugin = host.plugin();
    trevola::Workspace& ws = plugin.workspace();
    fuzzsession::Session session(in, host);
    PluginTexts texts(plugin);
    trevola::editor::EditorState mirror;

    while (in.remaining_bytes() > 0) {
        session.step();
        checkCachedIsFresh([&] { return plugin.viewText(); }, [&] { return freshView(ws); }, "the kept view text is fresh");
        checkCachedIsFresh([&] { return plugin.drumsText(); }, [&] { return freshDrums(ws); },
                           "the kept drums text is fresh");
        checkTextsRead(plugin);
        for (int tick = 0; tick < 3; ++tick) trevola::editor::idleTick(mirror, &texts);
        checkMirrorIsFresh(mirror);
    }

    session.waitIdle("the worker goes idle at the end of the session");
    check(plugin.viewText() == freshView(ws), "the kept view text is fresh when idle");
    check(plugin.drumsText() == freshDrums(ws), "the kept drums text is fresh when idle");
    fuzzsession::checkEditorReadsView(plugin);
    return 0;
}
