// The texts the editor and the host read: status line, note lanes, drum lane.
// Each is built under the workspace lock so that it shows one consistent moment.
#include <locale>
#include <sstream>

#include "ensemble/drum_grid.hpp"
#include "ensemble/locks_text.hpp"
#include "ensemble/notes_text.hpp"
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

// Classic formatting whatever the host's locale: '.' as decimal point, no grouping,
// six significant digits for the plain numbers of these texts.
struct TextStream : std::ostringstream {
    TextStream() { imbue(std::locale::classic()); }
};

}  // namespace

std::string TrevolaPlugin::infoText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    TextStream out;
    out << ws.status.load() << ' ' << (ws.dirty.load() ? 1 : 0) << ' ' << ws.phrase.notes.size();
    for (uint32_t index : {kPosition, kMode, kBars, kTempo, kRecord, kPlay})
        out << ' ' << ws.params[index].load();
    out << ' ' << ws.statusText;
    return out.str();
}

std::string TrevolaPlugin::viewText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    TextStream out;
    out << textFromPhrase(ws.phrase) << "LOCKS " << ws.locks.size() << ' ' << textFromLocks(ws.locks)
        << "\nVIEW\n";
    // Only the worker deletes sets, and only under this lock: the set stays valid here.
    if (const ProposalSet* set = ws.published.load()) {
        const int slot = static_cast<int>(ws.params[kVariation].load());
        if (slot >= 0 && slot < kSlotCount) out << textFromPhrase(set->phrases[slot]);
    }
    return out.str();
}

std::string TrevolaPlugin::drumsText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    const int bars = static_cast<int>(ws.params[kBars].load());
    const double tempo = ws.params[kTempo].load();
    const double offset = ws.params[kOffset].load();
    const std::vector<GridHit> grid = drumGrid(ws.drums, bars, tempo, offset);
    TextStream out;
    out << loopLength(ws.drums, bars, tempo) << ' ' << grid.size();
    for (uint32_t index : {kDrumsLevel, kDrumsMute, kOffset, kSensitivity}) out << ' ' << ws.params[index].load();
    out << '\n';
    for (const GridHit& hit : grid) out << hit.beat << ' ' << hit.strength << ' ' << static_cast<uint32_t>(hit.band) << '\n';
    out << ws.drums.name;
    return out.str();
}

END_NAMESPACE_DISTRHO
