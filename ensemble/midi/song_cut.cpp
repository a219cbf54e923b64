#include "ensemble/midi/song_cut.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "ensemble/midi/bar_grid.hpp"

namespace ensemble {

namespace {

constexpr int kStepsPerBeat = 960;  // the MIDI writer's ticks per quarter note
constexpr int kDrumChannel = 9;

std::string barsText(int64_t first, int64_t last) {
    if (first == last) return "el compas " + std::to_string(first);
    return "los compases " + std::to_string(first) + " a " + std::to_string(last);
}

[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

// `fine` (32nds of a tick, from the window's start) in writer steps, rounded half up.
int64_t stepsOf(uint64_t fine, uint32_t division) {
    const unsigned __int128 scaled = (unsigned __int128)fine * kStepsPerBeat * 2;
    const unsigned __int128 unit = (unsigned __int128)division * BarGrid::kFine;
    const unsigned __int128 steps = (scaled + unit) / (2 * unit);
    return steps > (unsigned __int128)INT64_MAX ? INT64_MAX : int64_t(steps);
}

struct Cut {
    int64_t on, off;  // in writer steps from the window's start
    const SongNote* note;
};

// Reading a MIDI file pairs each note-off with the oldest open note of its pitch and channel,
// so notes of one key must end in the order they start. Notes of one start are put shortest
// first; a note that would still sound when a later one of its key ends is made to end with it.
uint32_t keepPairable(std::vector<Cut>& cuts) {
    for (size_t a = 0; a < cuts.size();) {
        size_t b = a;
        while (b < cuts.size() && cuts[b].on == cuts[a].on) ++b;
        // Within one start, the notes of each key trade places so that shorter ones come first.
        for (size_t i = a; i < b; ++i)
            for (size_t j = i + 1; j < b; ++j) {
                const SongNote& x = *cuts[i].note;
                const SongNote& y = *cuts[j].note;
                if (x.channel == y.channel && x.pitch == y.pitch && cuts[j].off < cuts[i].off) std::swap(cuts[i], cuts[j]);
            }
        a = b;
    }
    uint32_t shortened = 0;
    std::map<int, std::vector<size_t>> byKey;
    for (size_t i = 0; i < cuts.size(); ++i) {
        std::vector<size_t>& earlier = byKey[cuts[i].note->channel * 128 + cuts[i].note->pitch];
        for (auto k = earlier.rbegin(); k != earlier.rend() && cuts[*k].off > cuts[i].off; ++k) {
            cuts[*k].off = cuts[i].off;
            ++shortened;
        }
        earlier.push_back(i);
    }
    return shortened;
}

}  // namespace

SongCut cutSong(const Song& song, const SongWindow& window) {
    if (window.firstBar < 1 || window.bars < 1) refuse("Los compases se cuentan desde 1.");
    if (window.track >= int64_t(song.tracks) || window.track < -1)
        refuse("El MIDI no tiene pista " + std::to_string(window.track) + ": sus pistas van de 0 a " +
               std::to_string(song.tracks - 1) + ".");
    if (window.channel == kDrumChannel) refuse("El canal 10 es de bateria: el plug-in no lo importa.");

    const BarGrid grid(song.metres, song.division);
    SongCut cut;
    cut.songBars = song.endTick == 0 ? 1 : grid.barAt(song.endTick - 1);
    if (window.firstBar > cut.songBars)
        refuse("La cancion tiene " + std::to_string(cut.songBars) + (cut.songBars == 1 ? " compas" : " compases") +
               ": elige un compas de 1 a " + std::to_string(cut.songBars) + ".");
    // Bars past the song's end hold nothing: the window stops there.
    cut.lastBar = window.bars - 1 > cut.songBars - window.firstBar ? cut.songBars : window.firstBar + window.bars - 1;
    const uint64_t fromFine = grid.fineStartOf(window.firstBar);
    const uint64_t toFine = grid.fineStartOf(cut.lastBar + 1);
    const double fineBeat = double(song.division) * BarGrid::kFine;
    cut.fromBeat = double(fromFine) / fineBeat;
    cut.toBeat = double(toFine) / fineBeat;
    const SongMetre& metre = grid.metreOf(window.firstBar);
    cut.phrase.numerator = metre.numerator;
    cut.phrase.denominator = metre.denominator;

    // A window shorter than half a step (a bar a signature cuts to a tick or two at a fine
    // resolution) still holds a step, so that its notes keep a length and a start at 0.
    const int64_t windowSteps = std::max<int64_t>(stepsOf(toFine - fromFine, song.division), 1);
    std::vector<Cut> cuts;
    for (const SongNote& n : song.notes) {
        const uint64_t on = n.onTick * BarGrid::kFine;
        if (on < fromFine || on >= toFine) continue;
        if (window.track >= 0 && n.track != window.track) continue;
        if (window.channel >= 0 && n.channel != window.channel) continue;
        Cut c{stepsOf(on - fromFine, song.division),
              stepsOf(std::min(n.offTick * BarGrid::kFine, toFine) - fromFine, song.division), &n};
        // A step at least, within the window: a note just before its end moves back a step
        // rather than end past it.
        if (c.off <= c.on) c.off = c.on + 1;
        if (c.off > windowSteps) {
            c.off = windowSteps;
            c.on = std::min(c.on, c.off - 1);
        }
        if (c.off > int64_t(kMaxPhraseBeats) * kStepsPerBeat)
            refuse("Trabaja por frases de hasta 256 pulsos: elige menos compases.");
        cuts.push_back(c);
        if (cuts.size() > kMaxNotes) refuse("Maximo 8192 notas por frase: elige menos compases.");
    }
    if (cuts.empty()) {
        const std::string where = barsText(window.firstBar, cut.lastBar);
        const std::string ofChannel = window.channel >= 0 ? " del canal " + std::to_string(window.channel + 1) : "";
        if (window.track >= 0)
            refuse("La pista " + std::to_string(window.track) + " no tiene notas melodicas" + ofChannel + " en " + where + ".");
        refuse("No hay notas melodicas" + ofChannel + " en " + where + ".");
    }
    cut.notesShortened = keepPairable(cuts);

    std::map<uint16_t, uint32_t> perTrack;
    for (const Cut& c : cuts) {
        Note note;
        note.start = double(c.on) / kStepsPerBeat;
        note.length = double(c.off - c.on) / kStepsPerBeat;
        note.pitch = c.note->pitch;
        note.velocity = c.note->velocity;
        note.channel = c.note->channel;
        note.id = uint32_t(cut.phrase.notes.size());
        cut.phrase.notes.push_back(note);
        ++perTrack[c.note->track];
    }
    cut.notesOfTrack.assign(perTrack.begin(), perTrack.end());

    // The tempo where the window starts; of several on one tick the first one read counts,
    // as in a melody import. Before any tempo event a song plays at the file default.
    const uint64_t fromTick = fromFine / BarGrid::kFine;
    const bool fromOnTick = fromFine % BarGrid::kFine == 0;
    const auto atOrBefore = [&](uint64_t tick) { return tick < fromTick || (tick == fromTick && fromOnTick); };
    const auto inside = [&](uint64_t tick) {
        const uint64_t fine = tick * BarGrid::kFine;
        return fine > fromFine && fine < toFine;
    };
    const SongTempo* tempo = nullptr;
    for (const SongTempo& t : song.tempos)
        if (atOrBefore(t.tick) && (tempo == nullptr || t.tick > tempo->tick)) tempo = &t;
    cut.tempoDefault = tempo == nullptr;
    cut.phrase.tempo = tempo != nullptr ? tempo->bpm : kMidiFileTempo;
    for (const SongTempo& t : song.tempos)
        if (inside(t.tick) && t.bpm != cut.phrase.tempo) cut.tempoChanges = true;
    for (const SongMetre& m : song.metres)
        if (inside(m.tick) && (m.numerator != cut.phrase.numerator || m.denominator != cut.phrase.denominator))
            cut.metreChanges = true;
    return cut;
}

}  // namespace ensemble
