#include "ensemble/midi/song_cut.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace ensemble {

namespace {

std::string barsText(int64_t first, int64_t count) {
    if (count == 1) return "el compas " + std::to_string(first);
    return "los compases " + std::to_string(first) + " a " + std::to_string(first + count - 1);
}

// Walks the song bar by bar, keeping the time signature in force.
class BarWalk {
public:
    explicit BarWalk(const Song& song) : song_(song) { takeMetresUpTo(0.0); }

    double beat() const { return beat_; }
    int32_t numerator() const { return numerator_; }
    int32_t denominator() const { return denominator_; }

    void nextBar() {
        double next = beat_ + numerator_ * 4.0 / denominator_;
        if (next_ < song_.metres.size()) next = std::min(next, beatOf(song_.metres[next_].tick));
        beat_ = next;
        takeMetresUpTo(beat_);
    }

private:
    double beatOf(uint64_t tick) const { return double(tick) / song_.division; }

    // Of several signatures on one tick the last one read counts, as in a melody import.
    void takeMetresUpTo(double beat) {
        for (; next_ < song_.metres.size() && beatOf(song_.metres[next_].tick) <= beat; ++next_) {
            numerator_ = song_.metres[next_].numerator;
            denominator_ = song_.metres[next_].denominator;
        }
    }

    const Song& song_;
    size_t next_ = 0;
    double beat_ = 0.0;
    int32_t numerator_ = 4, denominator_ = 4;
};

}  // namespace

SongCut cutSong(const Song& song, const SongWindow& window) {
    if (window.firstBar < 1 || window.bars < 1) throw std::runtime_error("Los compases se cuentan desde 1.");
    if (window.track >= int64_t(song.tracks) || window.track < -1)
        throw std::runtime_error("El MIDI no tiene pista " + std::to_string(window.track) + ": sus pistas van de 0 a " +
                                 std::to_string(song.tracks - 1) + ".");
    const double division = song.division;
    uint64_t lastTick = 0;
    for (const SongNote& n : song.notes) lastTick = std::max(lastTick, n.offTick);
    const double songEnd = double(lastTick) / division;

    // Past the song's last note no bar can hold a note, so the walk stops there.
    BarWalk walk(song);
    for (int64_t bar = 1; bar < window.firstBar && walk.beat() <= songEnd; ++bar) walk.nextBar();
    SongCut cut;
    cut.fromBeat = walk.beat();
    cut.phrase.numerator = walk.numerator();
    cut.phrase.denominator = walk.denominator();
    for (int64_t bar = 0; bar < window.bars && walk.beat() <= songEnd; ++bar) walk.nextBar();
    cut.toBeat = walk.beat();

    const double fromTicks = cut.fromBeat * division, toTicks = cut.toBeat * division;
    std::map<uint16_t, uint32_t> perTrack;
    for (const SongNote& n : song.notes) {
        if (double(n.onTick) < fromTicks || double(n.onTick) >= toTicks) continue;
        if (window.track >= 0 && n.track != window.track) continue;
        Note note;
        note.start = (double(n.onTick) - fromTicks) / division;
        note.length = std::max((std::min(double(n.offTick), toTicks) - double(n.onTick)) / division, 1.0 / division);
        note.pitch = n.pitch;
        note.velocity = n.velocity;
        note.channel = n.channel;
        note.id = uint32_t(cut.phrase.notes.size());
        if (note.start + note.length > kMaxPhraseBeats)
            throw std::runtime_error("Trabaja por frases de hasta 256 pulsos: elige menos compases.");
        cut.phrase.notes.push_back(note);
        if (cut.phrase.notes.size() > kMaxNotes) throw std::runtime_error("Maximo 8192 notas por frase: elige menos compases.");
        ++perTrack[n.track];
    }
    if (cut.phrase.notes.empty()) {
        const std::string where = barsText(window.firstBar, window.bars);
        if (window.track >= 0)
            throw std::runtime_error("La pista " + std::to_string(window.track) + " no tiene notas melodicas en " + where + ".");
        throw std::runtime_error("No hay notas melodicas en " + where + ".");
    }
    cut.notesOfTrack.assign(perTrack.begin(), perTrack.end());

    // The tempo where the window starts; of several on one tick the first one read counts,
    // as in a melody import.
    const SongTempo* tempo = nullptr;
    for (const SongTempo& t : song.tempos)
        if (double(t.tick) <= fromTicks && (tempo == nullptr || t.tick > tempo->tick)) tempo = &t;
    if (tempo != nullptr) cut.phrase.tempo = tempo->bpm;
    for (const SongTempo& t : song.tempos)
        if (double(t.tick) > fromTicks && double(t.tick) < toTicks && t.bpm != cut.phrase.tempo) cut.tempoChanges = true;
    for (const SongMetre& m : song.metres)
        if (double(m.tick) > fromTicks && double(m.tick) < toTicks &&
            (m.numerator != cut.phrase.numerator || m.denominator != cut.phrase.denominator))
            cut.metreChanges = true;
    return cut;
}

}  // namespace ensemble
