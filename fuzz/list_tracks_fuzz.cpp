// Any bytes given as a song to list: either a clean refusal or a listing that keeps its
// promises, with a likely melody that names a part it lists.
#include <cstdlib>
#include <stdexcept>

#include "ensemble/midi/general_midi.hpp"
#include "ensemble/midi/track_listing.hpp"

namespace {

// Unlike assert, this still stops the run when NDEBUG is defined.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensemble::SongListing l;
    try {
        // Only a std::runtime_error counts as a refusal; another exception escapes and is a crash.
        l = ensemble::listTracks(ensemble::Bytes(data, data + size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    check(!l.tracks.empty() && l.tracks.size() <= 64 && l.bars >= 0);
    // True from the start when no melody is named (a negative track); otherwise a listed part has
    // to match both its track and its channel.
    bool melodyListed = l.melodyTrack < 0;
    for (size_t t = 0; t < l.tracks.size(); ++t) {
        uint32_t notes = 0;
        for (const ensemble::ListedPart& p : l.tracks[t].parts) {
            check(p.notes > 0 && p.lowest <= p.highest && p.highest <= 127 && p.startsTogether <= p.notes);
            check(p.onsets >= 1 && p.onsets <= p.notes && !p.bars.empty());
            for (size_t i = 0; i < p.bars.size(); ++i) {
                check(p.bars[i].first >= 1 && p.bars[i].first <= p.bars[i].last && p.bars[i].last <= l.bars);
                // Bar ranges are ascending and already joined: after 1 to 4 the next may begin at
                // 6 but not at 5, which would have extended the first.
                check(i == 0 || p.bars[i - 1].last + 1 < p.bars[i].first);
            }
            notes += p.notes;
            if (int(t) == l.melodyTrack && p.channel == l.melodyChannel) melodyListed = true;
        }
        check(notes == l.tracks[t].notes);
        // Each note starts in one bar, so the counts per bar must add up to the notes of the
        // track's parts.
        uint64_t starts = 0;
        for (const auto& [bar, count] : l.tracks[t].startsPerBar) {
            check(bar >= 1 && bar <= l.bars && count > 0);
            starts += count;
        }
        check(starts == notes);
    }
    // The channel is tested even when no melody is named.
    check(melodyListed && l.melodyChannel != ensemble::kGeneralMidiDrumChannel);
    return 0;
}
