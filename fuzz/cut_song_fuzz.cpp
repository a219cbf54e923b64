// Any bytes given as a song, with a window from the first three bytes: either a clean refusal
// or a phrase that the melody import takes back with the same notes.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/midi/song_cut.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    ensemble::SongWindow window;
    window.firstBar = 1 + data[0] % 32;
    window.bars = 1 + data[1] % 80;
    window.track = int64_t(data[2] % 6) - 1;
    const ensemble::Bytes bytes(data + 3, data + size);
    ensemble::SongCut cut;
    try {
        cut = ensemble::cutSong(ensemble::parseSong(bytes), window);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const ensemble::Phrase& p = cut.phrase;
    check(!p.notes.empty() && p.notes.size() <= ensemble::kMaxNotes);
    check(cut.fromBeat >= 0.0 && cut.toBeat > cut.fromBeat);
    for (const ensemble::Note& n : p.notes) {
        check(n.start >= 0.0 && n.length > 0.0 && n.start + n.length <= ensemble::kMaxPhraseBeats);
        check(n.start < cut.toBeat - cut.fromBeat);
    }

    // What `ostinaro cut` writes must be taken by the melody import, note for note. A refusal
    // here escapes and counts as a crash.
    const ensemble::Phrase back = ensemble::parseMidi(ensemble::buildMidi(p, ensemble::kExportAll));
    check(back.notes.size() == p.notes.size());
    check(back.numerator == p.numerator && back.denominator == p.denominator);
    return 0;
}
