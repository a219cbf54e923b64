/*
 * Reads a MIDI song once and sums it up by track and channel. While the events go by, each channel
 * is tallied at its note-ons and the finished notes are kept in one list for the whole song. The
 * notes are placed in bars after the last track, because a metre event in a later track can move
 * the barlines of an earlier one. Parts, tracks and starts per bar are then built from the tallies
 * and the bars. markMelody comes last, as it compares the finished parts and reads the track
 * names.
 */
#include "ensemble/midi/track_listing.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "ensemble/large_pages.hpp"
#include "ensemble/midi/bar_grid.hpp"
#include "ensemble/midi/general_midi.hpp"
#include "ensemble/midi/midi_chunks.hpp"
#include "ensemble/midi/midi_events.hpp"
#include "ensemble/midi/note_pairing.hpp"

namespace ensemble {

namespace {

// Songs of up to this many bars × parts are counted bar by bar in arrays.
constexpr uint64_t kDenseCells = uint64_t(1) << 24;

// The tick `off` is the first on which the note no longer sounds and lies at least one past `on`,
// so `off - 1` is a tick inside the note.
struct HeardNote {
    uint64_t on, off;
    uint32_t track;
    uint8_t channel;
};

// A track's channels while it is read: what can be counted as the notes begin.
struct ChannelTally {
    uint32_t notes = 0;
    // They start the wrong way round, so that the first note sets both.
    int lowest = 127, highest = 0;
    uint64_t pitchSum = 0;
    uint32_t together = 0;
    uint32_t onsets = 0;
    // The largest tick stands for "no note yet"; 0 would not do, as a first note can begin there.
    uint64_t lastOn = std::numeric_limits<uint64_t>::max();
    uint32_t group = 0;  // notes begun on lastOn
    std::vector<int> programs;
};

// Long enough for any name a sequencer gives; a text of megabytes is cut.
constexpr uint32_t kNameLimit = 80;

// Every byte outside 32..126 becomes one '?', so a letter of two bytes gives two. Spaces are
// trimmed after the cut, and a text of nothing but spaces comes back empty, which listTracks takes
// as no name.
std::string printable(const uint8_t* data, uint32_t length) {
    std::string s;
    for (uint32_t i = 0; i < length && i < kNameLimit; ++i) s += (data[i] >= 32 && data[i] < 127) ? char(data[i]) : '?';
    if (length > kNameLimit) s += "...";
    const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Spans that overlap or touch become one: 1..4 and 5..6 give 1..6, while 1..4 and 6..7 stay apart.
// Once they are in order of first bar, a span can join only the last one put out.
std::vector<BarSpan> merged(std::vector<BarSpan> spans) {
    if (!std::is_sorted(spans.begin(), spans.end(), [](const BarSpan& a, const BarSpan& b) { return a.first < b.first; }))
        std::sort(spans.begin(), spans.end(), [](const BarSpan& a, const BarSpan& b) { return a.first < b.first; });
    std::vector<BarSpan> out;
    for (const BarSpan& s : spans) {
        if (!out.empty() && s.first <= out.back().last + 1)
            out.back().last = std::max(out.back().last, s.last);
        else
            out.push_back(s);
    }
    return out;
}

// Expects merged spans, since bars shared by two spans would count twice. Both ends belong to a
// span: 1..4 and 6..6 make 5 bars.
uint32_t countBars(const std::vector<BarSpan>& spans) {
    uint64_t n = 0;
    for (const BarSpan& s : spans) n += uint64_t(s.last - s.first + 1);
    return uint32_t(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

// A part whose notes lie below C3 on average plays the bass.
constexpr double kBassBelow = 48.0;

// The words are found anywhere in the name, in either case, so "Vocals 2" matches by "vocal".
bool namesMelody(const std::string& name) {
    std::string lower;
    // std::tolower is undefined for a negative char, hence the cast.
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"melod", "lead", "vocal", "voice", "voz", "sing", "solo", "tune", "theme"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

SongListing listTracks(const Bytes& bytes) {
    MidiChunks chunks(bytes);
    SongListing listing;
    listing.format = chunks.header().format;
    listing.division = chunks.header().division;
    // The least length given to a note that has no note-off. The added tick keeps it above zero
    // for a division under 4; a division of 480 gives 121.
    const uint64_t sixteenth = listing.division / 4 + 1;

    // One pairing serves all the tracks. Its keys hold channel and pitch but no track, so notes
    // still open are closed at the end of each track, before the next one begins.
    NotePairing pairing(bytes.size());
    std::vector<HeardNote, LargePageAllocator<HeardNote>> notes;
    notes.reserve(bytes.size() / 8);  // a note takes 6 bytes at least, most take more
    std::vector<std::array<ChannelTally, 16>> tallies;
    const uint8_t *begin, *end;
    for (uint32_t track = 0; chunks.nextTrack(begin, end); ++track) {
        listing.tracks.emplace_back();
        ListedTrack& listed = listing.tracks.back();
        tallies.emplace_back();
        std::array<ChannelTally, 16>& tally = tallies.back();
        // A note that ends on its own start tick still gets one tick, which keeps `off - 1` from
        // falling before `on`. The channel is taken back out of the key.
        const auto close = [&](int key, const OpenNote& on, uint64_t offTick) {
            notes.push_back({on.tick, std::max(offTick, on.tick + 1), track, uint8_t(key / 128)});
        };
        TrackEvents events(begin, end, std::numeric_limits<uint64_t>::max());
        MidiEvent e;
        bool named = false;
        while (events.next(e)) {
            switch (e.kind) {
                case MidiEvent::Kind::NoteOn: {
                    pairing.open(NotePairing::keyOf(e.channel, e.pitch), e.tick, e.velocity);
                    ChannelTally& c = tally[e.channel];
                    ++c.notes;
                    c.lowest = std::min<int>(c.lowest, e.pitch);
                    c.highest = std::max<int>(c.highest, e.pitch);
                    c.pitchSum += e.pitch;
                    // Counts the notes that share a tick. The first adds nothing, the second adds
                    // 2 for itself and the first, later ones add 1: a chord of three gives 0 + 2 +
                    // 1 = 3 notes together and one onset.
                    if (e.tick == c.lastOn) {
                        c.together += ++c.group == 2 ? 2 : 1;
                    } else {
                        c.lastOn = e.tick;
                        c.group = 1;
                        ++c.onsets;
                    }
                    break;
                }
                case MidiEvent::Kind::NoteOff: {
                    const int key = NotePairing::keyOf(e.channel, e.pitch);
                    OpenNote on;
                    // A note-off that finds no open note is passed over.
                    if (pairing.close(key, on)) close(key, on, e.tick);
                    break;
                }
                case MidiEvent::Kind::Program: {
                    std::vector<int>& programs = tally[e.channel].programs;
                    if (std::find(programs.begin(), programs.end(), e.pitch) == programs.end()) programs.push_back(e.pitch);
                    break;
                }
                case MidiEvent::Kind::Tempo:
                    // From microseconds per quarter to quarters per minute: 500000 gives 120.
                    listing.tempos.push_back({e.tick, 60000000.0 / double(e.perQuarter)});
                    break;
                case MidiEvent::Kind::Metre:
                    listing.metres.push_back({e.tick, e.numerator, e.denominator});
                    break;
                case MidiEvent::Kind::Meta:
                    // A name that comes out empty does not count, so a later name event of the
                    // track can still supply one.
                    if (e.metaType == 0x03 && !named) {
                        listed.name = printable(e.data, e.length);
                        named = !listed.name.empty();
                    }
                    break;
                default:
                    break;
            }
        }
        const uint64_t last = events.tick();
        // Notes never ended sound to the track's last tick, or for a sixteenth if that is longer.
        pairing.closeAll([&](int key, const OpenNote& on) { close(key, on, std::max(last, on.tick + sixteenth)); });
    }
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    // Events were gathered track by track, so their ticks start over with each track. The stable
    // sort keeps file order within a tick, and the metres must be in order before the grid is
    // built from them.
    std::stable_sort(listing.tempos.begin(), listing.tempos.end(), byTick);
    std::stable_sort(listing.metres.begin(), listing.metres.end(), byTick);

    const BarGrid grid(listing.metres, listing.division);
    uint64_t endTick = 0;
    for (const HeardNote& n : notes) endTick = std::max(endTick, n.off);
    // Counts from the last sounding tick, so a note that ends exactly on a barline does not add
    // the bar after it.
    listing.bars = endTick == 0 ? 0 : grid.barAt(endTick - 1);

    // Each part's bars and each track's starts, bar by bar: counted in arrays of the song's
    // bars where they are small enough, else sorted.
    struct PartBars {
        std::vector<BarSpan> spans;  // sorted and merged at the end
        std::vector<int32_t> sounding;  // per bar: notes begun minus notes ended before it
    };
    const size_t trackCount = listing.tracks.size();
    size_t parts = 0;
    for (const auto& tally : tallies)
        for (const ChannelTally& c : tally) parts += c.notes > 0;
    // A few notes with huge gaps between them can span a vast number of bars. Above the limit the
    // work therefore follows the number of notes instead of the number of bars.
    const bool dense = listing.bars > 0 && uint64_t(listing.bars) * (parts + trackCount) <= kDenseCells;
    // Two more than the bars: slot 0 is unused, as bars count from 1, and a note sounding in the
    // last bar is taken off in the slot after it.
    const size_t barCount = dense ? size_t(listing.bars) + 2 : 0;
    std::vector<std::array<PartBars, 16>> partBars(trackCount);
    std::vector<std::vector<uint32_t>> startCounts(trackCount);
    std::vector<std::vector<int64_t>> startBars(trackCount);
    for (size_t t = 0; t < trackCount; ++t) {
        bool any = false;
        for (const ChannelTally& c : tallies[t]) any = any || c.notes > 0;
        if (!any) continue;
        if (dense) startCounts[t].assign(barCount, 0);
        for (int channel = 0; channel < 16; ++channel)
            if (dense && tallies[t][size_t(channel)].notes > 0) partBars[t][size_t(channel)].sounding.assign(barCount, 0);
    }
    BarGrid::Cursor onCursor, offCursor;
    for (const HeardNote& n : notes) {
        const int64_t first = grid.barAt(n.on, onCursor);
        const int64_t last = grid.barAt(n.off - 1, offCursor);
        PartBars& part = partBars[n.track][n.channel];
        if (dense) {
            // Only the edges of a note are marked, however long it is: one that sounds in bars
            // 2..4 adds 1 at bar 2 and takes 1 off at bar 5.
            ++part.sounding[size_t(first)];
            --part.sounding[size_t(last) + 1];
            ++startCounts[n.track][size_t(first)];
        } else {
            part.spans.push_back({first, last});
            startBars[n.track].push_back(first);
        }
    }
    for (size_t t = 0; t < trackCount; ++t) {
        ListedTrack& track = listing.tracks[t];
        std::vector<BarSpan> all;
        for (int channel = 0; channel < 16; ++channel) {
            const ChannelTally& c = tallies[t][size_t(channel)];
            if (c.notes == 0) continue;
            ListedPart part;
            part.channel = channel;
            part.notes = c.notes;
            part.lowest = c.lowest;
            part.highest = c.highest;
            part.meanPitch = double(c.pitchSum) / c.notes;
            part.startsTogether = c.together;
            part.onsets = c.onsets;
            part.programs = c.programs;
            PartBars& bars = partBars[t][size_t(channel)];
            if (dense) {
                int64_t sounding = 0;
                // The running sum is the number of notes that touch the bar. Notes in bars 2..4
                // and 3..5 give 1, 2, 2, 1 from bar 2 on and 0 at bar 6, hence one span 2..5.
                // Neighbouring bars are joined, as `merged` does in the other branch.
                for (size_t bar = 1; bar < barCount; ++bar) {
                    sounding += bars.sounding[bar];
                    if (sounding <= 0) continue;
                    if (!part.bars.empty() && part.bars.back().last == int64_t(bar) - 1)
                        part.bars.back().last = int64_t(bar);
                    else
                        part.bars.push_back({int64_t(bar), int64_t(bar)});
                }
            } else {
                part.bars = merged(std::move(bars.spans));
            }
            part.barsPlayed = countBars(part.bars);
            all.insert(all.end(), part.bars.begin(), part.bars.end());
            track.notes += c.notes;
            track.parts.push_back(std::move(part));
        }
        // Channels of one track often play in the same bars, so their spans are merged again.
        track.bars = merged(std::move(all));
        if (dense) {
            // The array is empty for a track without notes, and the loop then does nothing.
            for (size_t bar = 1; bar < startCounts[t].size(); ++bar)
                if (startCounts[t][bar] > 0) track.startsPerBar.push_back({int64_t(bar), startCounts[t][bar]});
        } else {
            std::vector<int64_t>& starts = startBars[t];
            // Notes were stored as they ended: one held from bar 1 to bar 5 comes after one played
            // in bar 3.
            if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
            for (const int64_t bar : starts) {
                // Equal bars now stand together, so each run becomes one entry: 3, 3, 4 gives (3,
                // 2) and (4, 1).
                if (track.startsPerBar.empty() || track.startsPerBar.back().first != bar)
                    track.startsPerBar.push_back({bar, 0});
                ++track.startsPerBar.back().second;
            }
        }
    }
    markMelody(listing);
    return listing;
}

void markMelody(SongListing& listing) {
    struct Candidate {
        int track;
        // Points into the listing, whose tracks and parts stay unchanged throughout this function.
        const ListedPart* part;
    };
    std::vector<Candidate> candidates;
    // The second round runs only if the first found nothing, so no part is entered twice.
    for (const uint32_t least : {8u, 1u}) {
        for (size_t t = 0; t < listing.tracks.size(); ++t)
            for (const ListedPart& p : listing.tracks[t].parts)
                if (p.channel != kGeneralMidiDrumChannel && p.notes >= least) candidates.push_back({int(t), &p});
        if (!candidates.empty()) break;
    }
    // Set before the early return, so a listing marked earlier does not keep its old choice.
    listing.melodyTrack = listing.melodyChannel = -1;
    listing.melodyNamed = false;
    if (candidates.empty()) return;

    // The first part named as the melody, in file order.
    const Candidate* chosen = nullptr;
    // The name belongs to the whole track, so of several channels in a named track the lowest
    // candidate is taken.
    for (const Candidate& c : candidates)
        if (chosen == nullptr && namesMelody(listing.tracks[size_t(c.track)].name)) chosen = &c;
    listing.melodyNamed = chosen != nullptr;
    uint32_t mostBars = 0;
    for (const Candidate& c : candidates) mostBars = std::max(mostBars, c.part->barsPlayed);
    // Then the highest of the parts that play much of the song, narrowed as far as some remain:
    // above the bass, and a line (perhaps doubled) rather than chords.
    for (const int narrowing : {2, 1, 0}) {
        if (chosen != nullptr) break;
        for (const Candidate& c : candidates) {
            const ListedPart& p = *c.part;
            // With 40 as the most bars, 10 are enough and 9 are not.
            if (uint64_t(p.barsPlayed) * 4 < mostBars) continue;
            if (narrowing >= 1 && p.meanPitch < kBassBelow) continue;
            // Over 50 onsets, 100 notes pass as a doubled line, while 150 notes, as triads give,
            // do not.
            if (narrowing >= 2 && p.notes > 2 * uint64_t(p.onsets)) continue;
            // On equal averages the earlier part in the file stays chosen.
            if (chosen == nullptr || p.meanPitch > chosen->part->meanPitch) chosen = &c;
        }
    }
    if (chosen == nullptr) return;
    listing.melodyTrack = chosen->track;
    listing.melodyChannel = chosen->part->channel;
}

}  // namespace ensemble
