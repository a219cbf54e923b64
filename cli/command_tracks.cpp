// `ostinaro tracks SONG.mid [--png OUT.png]`: what a song holds, track by track, and which
// part is likely its melody, with the `cut` that takes a phrase of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/tracks_picture.hpp"
#include "ensemble/midi/bar_grid.hpp"
#include "ensemble/midi/general_midi.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/song_cut.hpp"
#include "ensemble/midi/track_listing.hpp"
#include "host/png_writer.hpp"

namespace ostinaro {

namespace {

// Upper limit on the length of the `cut` suggested at the end; a shorter first stretch of playing
// gives a shorter suggestion.
constexpr int kSuggestedBars = 8;
// spansText prints this many stretches and only counts the rest, so a part that stops and starts
// often still fits on its line.
constexpr size_t kSpansShown = 6;
constexpr size_t kChangesShown = 8;

// `pattern` must consume exactly one double; a result longer than 63 characters is cut short.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Three spans may read "3-6 9 12-14", the middle one a single bar. Of eight spans the first six
// are printed, followed by "and 2 more stretches".
std::string spansText(const std::vector<ensemble::BarSpan>& spans) {
    std::string text;
    for (size_t i = 0; i < spans.size() && i < kSpansShown; ++i) {
        text += i == 0 ? "" : " ";
        text += std::to_string(spans[i].first);
        if (spans[i].last != spans[i].first) text += "-" + std::to_string(spans[i].last);
    }
    if (spans.size() > kSpansShown) text += " and " + std::to_string(spans.size() - kSpansShown) + " more stretches";
    return text;
}

// The channel is tested before the programs because on the drum channel a program change picks a
// kit, for which the General MIDI instrument names would be wrong.
std::string instruments(const ensemble::ListedPart& part) {
    if (part.channel == ensemble::kGeneralMidiDrumChannel) return "drums";
    if (part.programs.empty()) return "no program (a piano)";
    std::string text;
    // The first item is tested before the last one, so a single program gets no "and"; three come
    // out as "A, B and C".
    for (size_t i = 0; i < part.programs.size(); ++i)
        text += (i == 0 ? "" : i + 1 == part.programs.size() ? " and " : ", ") +
                std::string(ensemble::generalMidiProgramName(part.programs[i]));
    return text;
}

// The part must have at least one note, since the share of notes that start together is divided by
// p.notes. Drums get neither a range nor a line-or-chords verdict, because there a note number
// picks an instrument and not a pitch.
std::string partText(const ensemble::ListedPart& p) {
    std::string text = instruments(p) + ", " + std::to_string(p.notes) + (p.notes == 1 ? " note" : " notes");
    if (p.channel != ensemble::kGeneralMidiDrumChannel) {
        text += ", " + ensemble::noteName(p.lowest);
        if (p.highest != p.lowest) text += "-" + ensemble::noteName(p.highest);
        const long together = std::lround(100.0 * p.startsTogether / p.notes);
        // The share is rounded before it is compared with 10: 18 of 200 notes give 9 and read as a
        // single line, 19 of 200 give 9.5, rounded to 10, and read as chords.
        text += together < 10 ? ", single line" : ", chords (" + std::to_string(together) + " % of notes start together)";
    }
    return text + ", bars " + spansText(p.bars);
}

// Channels are stored from 0 and printed from 1, as `cut --channel` takes them. Tracks without
// parts are handled by the caller before it gets here.
std::string channelsText(const ensemble::ListedTrack& t) {
    std::string text = t.parts.size() == 1 ? "channel " : "channels ";
    for (size_t i = 0; i < t.parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == t.parts.size() ? " and " : ", ") + std::to_string(t.parts[i].channel + 1);
    return text;
}

// "bar 33", or "bar 33 beat 2.5" for a change inside a bar (beats of a quarter note from 1).
std::string whereText(const ensemble::BarGrid& grid, uint32_t division, uint64_t tick) {
    const int64_t bar = grid.barAt(tick);
    // Both terms are in fine units, kFine to a tick. They are unsigned, so the subtraction relies
    // on barAt giving a bar that starts at or before the tick.
    const uint64_t into = tick * ensemble::BarGrid::kFine - grid.fineStartOf(bar);
    std::string text = "bar " + std::to_string(bar);
    // With 480 ticks a beat, a change 720 ticks into the bar is 1.5 beats in and is shown as beat
    // 2.5, beats being counted from 1.
    if (into != 0) text += " beat " + format("%g", 1.0 + double(into) / (double(division) * ensemble::BarGrid::kFine));
    return text;
}

std::string changesText(const std::vector<std::string>& changes) {
    std::string text;
    for (size_t i = 0; i < changes.size() && i < kChangesShown; ++i) text += (i == 0 ? "" : ", ") + changes[i];
    if (changes.size() > kChangesShown) text += " and " + std::to_string(changes.size() - kChangesShown) + " more changes";
    return text;
}

// Between single quotes the shell takes every character literally except the quote itself, which
// has to close the string, stand escaped and open it again: it's.mid becomes 'it'\''s.mid'. Spaces
// and dollar signs therefore survive a paste of the suggested command.
std::string quotedForShell(const std::string& path) {
    std::string text = "'";
    for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

}  // namespace

// Collects the whole listing in one string and prints it only at the end, so an exception on the
// way leaves standard output empty.
int commandTracks(const Args& args) {
    std::string songPath, pngPath;
    bool havePng = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--png") {
            if (i + 1 == args.size()) throw UsageError("--png needs a value");
            pngPath = args[++i];
            havePng = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not count as an option and is taken as the song's path.
            throw UsageError("unknown option " + a);
        } else if (!songPath.empty()) {
            throw UsageError("tracks takes exactly one SONG.mid");
        } else {
            songPath = a;
        }
    }
    if (songPath.empty()) throw UsageError("tracks needs a SONG.mid");
    // Checked before the song is read, so that a picture path naming the song itself is refused
    // before any work is done.
    if (havePng) refuseInputAsOutput(pngPath, {songPath}, kKeepMidi);

    const ensemble::SongListing song = ensemble::listTracks(ensemble::readMidiFile(songPath));
    const ensemble::BarGrid grid(song.metres, song.division);

    std::vector<std::string> tempos, metres;
    // A song whose first tempo comes after tick 0 still opens at the default, so the default is
    // listed as the first entry in that case too.
    if (song.tempos.empty() || song.tempos.front().tick > 0)
        tempos.push_back(format("%g BPM", ensemble::kMidiFileTempo) + " from bar 1 (no tempo set: the MIDI file default)");
    for (const ensemble::SongTempo& t : song.tempos) {
        const std::string text = format("%.4g BPM", t.bpm);
        // Leaves out a change that repeats the entry before it as printed: 120.01 and 120.04 both
        // show as "120 BPM", so the second adds nothing. Only neighbours are compared, so a return
        // to an earlier tempo is listed.
        if (!tempos.empty() && tempos.back().compare(0, text.size() + 1, text + " ") == 0) continue;
        tempos.push_back(text + " from " + whereText(grid, song.division, t.tick));
    }
    // 4/4 is what a MIDI file means until it sets a metre, so it heads the list when none is set
    // at tick 0.
    if (song.metres.empty() || song.metres.front().tick > 0) metres.push_back("4/4 from bar 1");
    for (const ensemble::SongMetre& m : song.metres) {
        const std::string text = std::to_string(m.numerator) + "/" + std::to_string(m.denominator);
        // The space added to the text makes the comparison end at a whole metre; without it 3/1
        // would match the start of "3/16 from ..." and be dropped.
        if (!metres.empty() && metres.back().compare(0, text.size() + 1, text + " ") == 0) continue;
        metres.push_back(text + " from " + whereText(grid, song.division, m.tick));
    }

    std::string out = songPath + ": " + std::to_string(song.bars) + (song.bars == 1 ? " bar" : " bars") + ", " +
                      std::to_string(song.tracks.size()) + (song.tracks.size() == 1 ? " track" : " tracks") +
                      " (MIDI format " + std::to_string(song.format) + ", " + std::to_string(song.division) +
                      " ticks a beat)\n";
    out += "tempo: " + changesText(tempos) + "\n";
    out += "metre: " + changesText(metres) + "\n";
    const char* const mark = "   <- likely melody";
    for (size_t t = 0; t < song.tracks.size(); ++t) {
        const ensemble::ListedTrack& track = song.tracks[t];
        out += "track " + std::to_string(t) + (track.name.empty() ? " (no name)" : " \"" + track.name + "\"") + ": ";
        // A track without notes still gets its line and number, because `cut --track` counts the
        // same way.
        if (track.parts.empty()) {
            out += "no notes\n";
        } else if (track.parts.size() == 1) {
            out += channelsText(track) + ", " + partText(track.parts[0]);
            // Comparing the track is enough here, as it has a single part. With no melody,
            // melodyTrack is negative and matches no track.
            out += int(t) == song.melodyTrack ? std::string(mark) + "\n" : "\n";
        } else {
            out += channelsText(track) + ", " + std::to_string(track.notes) + " notes, bars " + spansText(track.bars) + "\n";
            for (const ensemble::ListedPart& p : track.parts) {
                out += "  channel " + std::to_string(p.channel + 1) + ": " + partText(p);
                // In a track of several channels the mark goes on the channel's own line, so the
                // channel must match as well.
                out += int(t) == song.melodyTrack && p.channel == song.melodyChannel ? std::string(mark) + "\n" : "\n";
            }
        }
    }
    // This test has to come before melodyTrack is used as an index below.
    if (song.melodyTrack < 0) {
        out += "likely melody: none (no notes outside channel 10, the drums)\n";
    } else {
        const ensemble::ListedTrack& track = song.tracks[size_t(song.melodyTrack)];
        // Its first stretch, up to 8 bars of it.
        int64_t from = 1, bars = kSuggestedBars;
        for (const ensemble::ListedPart& p : track.parts)
            if (p.channel == song.melodyChannel && !p.bars.empty()) {
                from = p.bars.front().first;
                // Both ends of a stretch count, hence the + 1: bars 33-36 give --from 33 --bars 4,
                // while bars 5-40 hold 36 and are limited to 8.
                bars = std::min<int64_t>(kSuggestedBars, p.bars.front().last - from + 1);
            }
        out += "likely melody: track " + std::to_string(song.melodyTrack) + ", channel " +
               std::to_string(song.melodyChannel + 1) +
               (song.melodyNamed ? " (its name says so)" : " (the highest part that plays most of the song)") +
               "; its first " + (bars == 1 ? std::string("bar") : std::to_string(bars) + " bars") + ":\n";
        // --channel is added only when the track has several parts; otherwise --track alone
        // already selects the melody.
        out += "  ostinaro cut " + quotedForShell(songPath) + " --track " + std::to_string(song.melodyTrack) +
               (track.parts.size() > 1 ? " --channel " + std::to_string(song.melodyChannel + 1) : std::string()) +
               " --from " + std::to_string(from) + " --bars " + std::to_string(bars) + " --out phrase.mid\n";
    }
    // Written before the listing is printed, so a picture that fails with an exception does not
    // leave a listing that looks like success.
    if (havePng) trevola::writePng(tracksPicture(song), pngPath);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace ostinaro
