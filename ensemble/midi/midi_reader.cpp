#include "ensemble/midi/midi_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <unistd.h>

#include "ensemble/files/regular_file.hpp"
#include "ensemble/midi/midi_chunks.hpp"
#include "ensemble/midi/midi_events.hpp"
#include "ensemble/midi/midi_refusals.hpp"
#include "ensemble/midi/note_pairing.hpp"

namespace ensemble {

namespace {

using namespace midirefusal;

constexpr int kDrumChannel = 9;
constexpr uint64_t kMaxTrackBeats = 512;

// The last step of a reading: the events of every track, in file order, gathered into a
// melody's notes (the drums' left out), tempo, metre and warnings. Given a song, the notes,
// tempos and metres go there in ticks and the limits of a phrase do not apply.
class MelodyGathering {
public:
    MelodyGathering(uint32_t division, size_t fileBytes, Song* song)
        : division_(division), song_(song), pairing_(fileBytes) {
        // Each note takes three bytes at least.
        if (song_ == nullptr) phrase_.notes.reserve(std::min(kMaxNotes + 1, fileBytes / 3));
    }

    void readTrack(const uint8_t* begin, const uint8_t* end, uint16_t track);
    Phrase finish();
    void finishSong();

private:
    void tempo(uint64_t tick, uint32_t perQuarter);
    void addNote(int key, const OpenNote& on, uint64_t offTick);

    const uint32_t division_;
    Song* const song_;
    uint16_t track_ = 0;
    NotePairing pairing_;
    Phrase phrase_;
    uint64_t earliestTempoTick_ = std::numeric_limits<uint64_t>::max();
    uint32_t tempoEvents_ = 0;
    bool skippedEvents_ = false;
    bool severalTempos_ = false;
    bool drumNotes_ = false;
};

void MelodyGathering::readTrack(const uint8_t* begin, const uint8_t* end, uint16_t track) {
    track_ = track;
    const uint64_t tickLimit = song_ != nullptr ? std::numeric_limits<uint64_t>::max() : kMaxTrackBeats * division_;
    TrackEvents events(begin, end, tickLimit);
    MidiEvent e;
    while (events.next(e)) {
        switch (e.kind) {
            case MidiEvent::Kind::NoteOn:
                pairing_.open(NotePairing::keyOf(e.channel, e.pitch), e.tick, e.velocity);
                break;
            case MidiEvent::Kind::NoteOff: {
                const int key = NotePairing::keyOf(e.channel, e.pitch);
                OpenNote on;
                if (pairing_.close(key, on)) addNote(key, on, e.tick);
                break;
            }
            case MidiEvent::Kind::Program:
            case MidiEvent::Kind::OtherChannel:
            case MidiEvent::Kind::SysEx:
                skippedEvents_ = true;
                break;
            case MidiEvent::Kind::Tempo:
                tempo(e.tick, e.perQuarter);
                break;
            case MidiEvent::Kind::Metre:
                // The last one read counts, whatever its tick.
                phrase_.numerator = e.numerator;
                phrase_.denominator = e.denominator;
                if (song_ != nullptr) song_->metres.push_back({e.tick, e.numerator, e.denominator});
                break;
            case MidiEvent::Kind::Meta:
                break;
        }
    }

    // Notes left open end with the track, at least a sixteenth (and a tick) after their start.
    const uint64_t last = events.tick();
    const uint64_t sixteenth = division_ / 4 + 1;
    pairing_.closeAll([&](int key, const OpenNote& on) { addNote(key, on, std::max(last, on.tick + sixteenth)); });
}

// The earliest tempo counts; of several on one tick, the first one read.
void MelodyGathering::tempo(uint64_t tick, uint32_t perQuarter) {
    if (song_ != nullptr) song_->tempos.push_back({tick, 60000000.0 / double(perQuarter)});
    if (tick < earliestTempoTick_) {
        phrase_.tempo = 60000000.0 / double(perQuarter);
        earliestTempoTick_ = tick;
    }
    if (++tempoEvents_ >= 2) severalTempos_ = true;
}

void MelodyGathering::addNote(int key, const OpenNote& on, uint64_t offTick) {
    const int channel = key / 128;
    if (song_ != nullptr) song_->endTick = std::max(song_->endTick, std::max(offTick, on.tick + 1));
    if (channel == kDrumChannel) {
        drumNotes_ = true;
        return;
    }
    if (song_ != nullptr) {
        song_->notes.push_back({on.tick, std::max(offTick, on.tick + 1), uint8_t(key % 128), on.velocity,
                                uint8_t(channel), track_});
        return;
    }
    const double division = division_;
    Note note;
    note.start = double(on.tick) / division;
    note.length = std::max(double(offTick - on.tick) / division, 1.0 / division);
    note.pitch = key % 128;
    note.velocity = on.velocity;
    note.channel = channel;
    note.marked = 0;
    if (note.start + note.length > kMaxPhraseBeats) fail(kPhraseTooLong);
    phrase_.notes.push_back(note);
    if (phrase_.notes.size() > kMaxNotes) fail(kTooManyNotes);
}

Phrase MelodyGathering::finish() {
    if (phrase_.notes.empty()) fail(kNoMelody);
    // Notes of one start keep the order in which they ended: tracks in file order.
    std::stable_sort(phrase_.notes.begin(), phrase_.notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    for (size_t i = 0; i < phrase_.notes.size(); ++i) phrase_.notes[i].id = uint32_t(i);
    if (skippedEvents_) phrase_.notice += kSkippedWarning;
    if (severalTempos_) phrase_.notice += kTempoWarning;
    if (drumNotes_) phrase_.notice += kDrumsWarning;
    return std::move(phrase_);
}

void MelodyGathering::finishSong() {
    if (song_->notes.empty()) fail(kNoMelody);
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(song_->notes.begin(), song_->notes.end(),
                     [](const SongNote& a, const SongNote& b) { return a.onTick < b.onTick; });
    std::stable_sort(song_->tempos.begin(), song_->tempos.end(), byTick);
    std::stable_sort(song_->metres.begin(), song_->metres.end(), byTick);
    if (skippedEvents_) song_->notice += kSkippedWarning;
    if (drumNotes_) song_->notice += kDrumsWarning;
}

// The steps of a reading: the header, then each track chunk's events in file order, paired
// into notes and gathered.
void gather(const Bytes& bytes, Song* song, Phrase* phrase) {
    MidiChunks chunks(bytes);
    const MidiHeader& header = chunks.header();
    MelodyGathering gathering(header.division, bytes.size(), song);
    const uint8_t *begin, *end;
    for (uint16_t track = 0; chunks.nextTrack(begin, end); ++track) gathering.readTrack(begin, end, track);
    if (song != nullptr) {
        song->division = header.division;
        song->tracks = header.tracks;
        gathering.finishSong();
    } else {
        *phrase = gathering.finish();
    }
}

}  // namespace

Bytes readMidiFile(const std::string& path) {
    const FileDescriptor file = openRegularFile(path, kCannotOpen);
    const int fd = file.get();
    // Room for the whole file and one byte more, so that one read takes it all and the
    // next one meets its end. Where the size cannot be told, or the file grows while it
    // is read, the room grows until the file ends or passes the limit.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) fail(kCannotRead);
    const bool sized = end >= 0 && uint64_t(end) <= kMaxMidiFileBytes;
    Bytes bytes(sized ? size_t(end) + 1 : size_t(65536));
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kMaxMidiFileBytes) fail(kTooBig);
            bytes.resize(std::min(2 * got, kMaxMidiFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(kCannotRead);
        if (n == 0) break;
        got += size_t(n);
    }
    if (got > kMaxMidiFileBytes) fail(kTooBig);
    bytes.resize(got);
    return bytes;
}

Phrase parseMidi(const Bytes& bytes) {
    Phrase phrase;
    gather(bytes, nullptr, &phrase);
    return phrase;
}

Song parseSong(const Bytes& bytes) {
    Song song;
    gather(bytes, &song, nullptr);
    return song;
}

}  // namespace ensemble
