#include "ensemble/midi/midi_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <unistd.h>

#include "ensemble/files/regular_file.hpp"

namespace ensemble {

namespace {

const char kCannotOpen[] = "No se pudo abrir el MIDI.";
const char kCannotRead[] = "No se pudo leer todo el MIDI.";
const char kTooBig[] = "MIDI demasiado grande (maximo 4 MB).";
const char kNotMidi[] = "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW.";
const char kBadHeader[] = "Cabecera MIDI no valida.";
const char kUnsupported[] = "Admite MIDI tipo 0/1, hasta 64 pistas y tiempo PPQ (no SMPTE).";
const char kEventCut[] = "Evento MIDI incompleto.";
const char kMissingTrack[] = "Falta una pista MIDI.";
const char kBadLength[] = "Longitud MIDI incorrecta.";
const char kBadDelta[] = "Delta MIDI no valido.";
const char kTrackTooLong[] = "Pista demasiado larga.";
const char kBadRunningStatus[] = "Running status MIDI invalido.";
const char kMetaCut[] = "Meta evento incompleto.";
const char kBadTempo[] = "Tempo MIDI invalido.";
const char kSystemEvent[] = "Evento de sistema no compatible en MIDI.";
const char kBadData[] = "Datos MIDI invalidos.";
const char kTooManyOverlapping[] = "Demasiadas notas superpuestas.";
const char kPhraseTooLong[] = "Trabaja por frases de hasta 256 pulsos.";
const char kTooManyNotes[] = "Maximo 8192 notas por frase.";
const char kNoMelody[] = "No hay notas melodicas. El canal 10 de bateria se omite.";
const char kMalformed[] = "MIDI incompleto o mal formado.";

const char kSkippedWarning[] = "Solo notas: se omiten pedal, CC, bend, programas y SysEx. ";
const char kTempoWarning[] = "Mapa de tempo reducido al primer tempo. ";
const char kDrumsWarning[] = "Bateria del canal 10 omitida. ";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr int kNoteKeys = 16 * 128;
constexpr int kMaxOpenPerKey = 128;
constexpr int kDrumChannel = 9;
constexpr uint64_t kMaxTrackBeats = 512;

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

// A variable-length number of at most four bytes; `p` is advanced past it.
uint32_t readVariable(const uint8_t*& p, const uint8_t* end) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p == end) fail(kMalformed);
        const uint8_t b = *p++;
        value = value << 7 | (b & 0x7Fu);
        if (!(b & 0x80u)) return value;
    }
    fail(kBadDelta);
}

struct OpenNote {
    uint64_t tick;
    uint8_t velocity;
};

// The whole file's state while its tracks are read one after the other. Given a song, the
// notes, tempos and metres go there in ticks and the limits of a phrase do not apply.
class Parser {
public:
    // `fileBytes`: the file's size, which bounds its notes: each takes three bytes at least.
    Parser(uint32_t division, size_t fileBytes, Song* song) : division_(division), song_(song) {
        slotOf_.fill(-1);
        if (song_ == nullptr) phrase_.notes.reserve(std::min(kMaxNotes + 1, fileBytes / 3));
        // Sized once for as many keys as the file can open: a large file's open notes
        // then sit in large pages instead of a pool that is copied as it grows.
        pool_.reserve(std::min<size_t>(kNoteKeys, fileBytes / 3 + 1) * kMaxOpenPerKey);
    }

    void readTrack(const uint8_t* p, const uint8_t* end, uint16_t track);
    Phrase finish();
    void finishSong();

private:
    // Open notes of one key: a ring of kMaxOpenPerKey entries in pool_, oldest at head.
    struct Queue {
        uint32_t head = 0;
        uint32_t count = 0;
    };

    void open(int key, uint64_t tick, uint8_t velocity);
    void close(int key, uint64_t offTick);
    void closeOldest(int key, uint64_t offTick);

    const uint32_t division_;
    Song* const song_;
    uint16_t track_ = 0;
    Phrase phrase_;
    uint64_t earliestTempoTick_ = std::numeric_limits<uint64_t>::max();
    uint32_t tempoEvents_ = 0;
    uint32_t closedNotes_ = 0;
    bool skippedEvents_ = false;
    bool severalTempos_ = false;
    bool drumNotes_ = false;

    // Queues are made the first time their key is used and reused by later tracks.
    std::array<int16_t, kNoteKeys> slotOf_;
    std::vector<Queue> queues_;
    std::vector<OpenNote, LargePageAllocator<OpenNote>> pool_;
};

void Parser::open(int key, uint64_t tick, uint8_t velocity) {
    int slot = slotOf_[key];
    if (slot < 0) {
        slot = int(queues_.size());
        slotOf_[key] = int16_t(slot);
        queues_.emplace_back();
        pool_.resize(pool_.size() + kMaxOpenPerKey);
    }
    Queue& q = queues_[slot];
    if (q.count == kMaxOpenPerKey) fail(kTooManyOverlapping);
    pool_[size_t(slot) * kMaxOpenPerKey + ((q.head + q.count) % kMaxOpenPerKey)] = {tick, velocity};
    ++q.count;
}

void Parser::close(int key, uint64_t offTick) {
    const int slot = slotOf_[key];
    if (slot < 0 || queues_[slot].count == 0) return;  // an off without an on
    closeOldest(key, offTick);
}

void Parser::closeOldest(int key, uint64_t offTick) {
    const int slot = slotOf_[key];
    Queue& q = queues_[slot];
    const OpenNote on = pool_[size_t(slot) * kMaxOpenPerKey + q.head];
    q.head = (q.head + 1) % kMaxOpenPerKey;
    --q.count;

    const uint32_t id = closedNotes_++;
    const int channel = key / 128;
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
    note.id = id;
    note.marked = 0;
    if (note.start + note.length > kMaxPhraseBeats) fail(kPhraseTooLong);
    phrase_.notes.push_back(note);
    if (phrase_.notes.size() > kMaxNotes) fail(kTooManyNotes);
}

void Parser::readTrack(const uint8_t* p, const uint8_t* const end, uint16_t track) {
    track_ = track;
    const uint64_t tickLimit = song_ != nullptr ? std::numeric_limits<uint64_t>::max() : kMaxTrackBeats * division_;
    uint64_t tick = 0;
    uint8_t running = 0;  // 0: no running status

    while (p < end) {
        uint8_t b = *p++;
        uint32_t delta = b;
        if (b & 0x80u) {
            --p;
            delta = readVariable(p, end);
        }
        tick += delta;
        if (tick > tickLimit) fail(kTrackTooLong);
        if (p == end) fail(kMalformed);

        uint8_t status = *p++;
        uint8_t data1;
        if (status < 0x80u) {
            if (!running) fail(kBadRunningStatus);
            data1 = status;
            status = running;
        } else if (status < 0xF0u) {
            if (p == end) fail(kMalformed);
            data1 = *p++;
        } else if (status == 0xF0u || status == 0xF7u) {
            const uint32_t count = readVariable(p, end);
            if (count > size_t(end - p)) fail(kEventCut);
            p += count;
            skippedEvents_ = true;
            running = 0;
            continue;
        } else if (status == 0xFFu) {
            if (p == end) fail(kMalformed);
            const uint8_t type = *p++;
            const uint32_t length = readVariable(p, end);
            if (length > size_t(end - p)) fail(kMetaCut);
            running = 0;
            if (type == 0x51 && length == 3) {
                const uint32_t perQuarter = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (perQuarter == 0) fail(kBadTempo);
                if (song_ != nullptr) song_->tempos.push_back({tick, 60000000.0 / double(perQuarter)});
                if (tick < earliestTempoTick_) {
                    phrase_.tempo = 60000000.0 / double(perQuarter);
                    earliestTempoTick_ = tick;
                }
                if (++tempoEvents_ >= 2) severalTempos_ = true;
            } else if (type == 0x58 && length == 4) {
                phrase_.numerator = (p[0] >= 1 && p[0] <= 32) ? p[0] : 4;
                phrase_.denominator = p[1] <= 5 ? 1 << p[1] : 4;
                if (song_ != nullptr) song_->metres.push_back({tick, phrase_.numerator, phrase_.denominator});
            } else if (type == 0x2F) {
                break;
            }
            p += length;
            continue;
        } else {
            fail(kSystemEvent);
        }

        const uint8_t kind = status & 0xF0u;
        uint8_t data2 = 0;
        if (kind != 0xC0u && kind != 0xD0u) {
            if (p == end) fail(kMalformed);
            data2 = *p++;
        }
        if ((data1 | data2) & 0x80u) fail(kBadData);
        running = status;

        const int key = (status & 0x0F) * 128 + data1;
        if (kind == 0x90u && data2 > 0) {
            open(key, tick, data2);
        } else if (kind == 0x80u || kind == 0x90u) {
            close(key, tick);
        } else {
            skippedEvents_ = true;
        }
    }

    // Notes left open end with the track, at least a sixteenth (and a tick) after their start.
    const uint64_t sixteenth = division_ / 4 + 1;
    for (int key = 0; key < kNoteKeys; ++key) {
        const int slot = slotOf_[key];
        if (slot < 0) continue;
        while (queues_[slot].count > 0) {
            const uint64_t onTick = pool_[size_t(slot) * kMaxOpenPerKey + queues_[slot].head].tick;
            closeOldest(key, std::max(tick, onTick + sixteenth));
        }
        queues_[slot].head = 0;
    }
}

Phrase Parser::finish() {
    if (phrase_.notes.empty()) fail(kNoMelody);
    std::stable_sort(phrase_.notes.begin(), phrase_.notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    for (size_t i = 0; i < phrase_.notes.size(); ++i) phrase_.notes[i].id = uint32_t(i);
    if (skippedEvents_) phrase_.notice += kSkippedWarning;
    if (severalTempos_) phrase_.notice += kTempoWarning;
    if (drumNotes_) phrase_.notice += kDrumsWarning;
    return std::move(phrase_);
}

void Parser::finishSong() {
    if (song_->notes.empty()) fail(kNoMelody);
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(song_->notes.begin(), song_->notes.end(),
                     [](const SongNote& a, const SongNote& b) { return a.onTick < b.onTick; });
    std::stable_sort(song_->tempos.begin(), song_->tempos.end(), byTick);
    std::stable_sort(song_->metres.begin(), song_->metres.end(), byTick);
    if (skippedEvents_) song_->notice += kSkippedWarning;
    if (drumNotes_) song_->notice += kDrumsWarning;
}

// The header and the track chunks, each track handed to the parser in file order.
void readChunks(const Bytes& bytes, Song* song, Phrase* phrase) {
    const uint8_t* const data = bytes.data();
    const size_t size = bytes.size();

    if (size < 4) fail(kMalformed);
    if (data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') fail(kNotMidi);
    if (size < 8) fail(kMalformed);
    const uint32_t headerLength = bigEndian32(data + 4);
    if (headerLength < 6 || headerLength > 1024) fail(kBadHeader);
    if (size < 14) fail(kMalformed);
    const uint32_t format = bigEndian16(data + 8);
    const uint32_t tracks = bigEndian16(data + 10);
    const uint32_t division = bigEndian16(data + 12);
    if (format > 1 || tracks == 0 || tracks > 64 || division == 0 || (division & 0x8000u))
        fail(kUnsupported);
    if (size < 8 + size_t(headerLength)) fail(kEventCut);

    Parser parser(division, size, song);
    size_t pos = 8 + size_t(headerLength);
    for (uint32_t t = 0; t < tracks; ++t) {
        if (size - pos < 4) fail(kMalformed);
        if (data[pos] != 'M' || data[pos + 1] != 'T' || data[pos + 2] != 'r' || data[pos + 3] != 'k')
            fail(kMissingTrack);
        pos += 4;
        if (size - pos < 4) fail(kMalformed);
        const uint32_t length = bigEndian32(data + pos);
        pos += 4;
        if (length > size - pos) fail(kBadLength);
        parser.readTrack(data + pos, data + pos + length, uint16_t(t));
        pos += length;
    }
    if (song != nullptr) {
        song->division = division;
        song->tracks = tracks;
        parser.finishSong();
    } else {
        *phrase = parser.finish();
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
    readChunks(bytes, nullptr, &phrase);
    return phrase;
}

Song parseSong(const Bytes& bytes) {
    Song song;
    readChunks(bytes, &song, nullptr);
    return song;
}

}  // namespace ensemble
