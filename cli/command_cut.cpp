// `ostinaro cut SONG.mid --from BAR --bars N [--track T] [--channel C] --out PHRASE.mid`: a
// phrase of a few bars out of a whole song, written as the plug-in exports a melody.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "ensemble/midi/midi_export_file.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/midi/song_cut.hpp"
#include "ensemble/proposals/proposal_set.hpp"

namespace ostinaro {

namespace {

// The arguments are first gathered as text, then turned into a window of bars, track and channel,
// and only after that is the song read, cut, encoded and saved. Wrong usage throws UsageError and
// a bad number throws std::runtime_error, both before the song is read. The cut's results then
// drive a series of notices about what differs from the request or from the song. These come after
// the save and leave the exit code at 0.
struct CutOptions {
    std::string songPath, outPath, from, bars, track, channel;
};

// Values stay as text here, and an empty string stands for an option that was not given. So an
// empty --track or --channel counts as absent, while an empty --from, --bars or --out is refused
// as missing. A repeated option keeps its last value.
CutOptions parse(const Args& args) {
    CutOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--bars" || a == "--track" || a == "--channel" || a == "--out") {
            // Whatever follows is taken as the value, even if it looks like an option: in `--from
            // --bars 4`, the text "--bars" becomes the value of --from, and 4 is then read as the
            // song's path.
            if (i + 1 == args.size()) throw UsageError(a + " needs a value");
            // The chained conditional yields the chosen member itself, so the assignment writes
            // into it. A new option needs both a name in the test above and a branch here; without
            // the branch its value would land in outPath.
            const std::string& value = args[++i];
            (a == "--from"      ? o.from
             : a == "--bars"    ? o.bars
             : a == "--track"   ? o.track
             : a == "--channel" ? o.channel
                                : o.outPath) = value;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here because of the length test; it is taken as the song's
            // path.
            throw UsageError("unknown option " + a);
        } else if (!o.songPath.empty()) {
            throw UsageError("cut takes exactly one SONG.mid");
        } else {
            o.songPath = a;
        }
    }
    if (o.songPath.empty()) throw UsageError("cut needs a SONG.mid");
    if (o.from.empty() || o.bars.empty() || o.outPath.empty())
        throw UsageError("cut needs --from BAR, --bars N and --out PHRASE.mid");
    return o;
}

// A whole number from `lowest`; anything else is refused with what was expected.
int64_t wholeNumber(const std::string& option, const std::string& text, int64_t lowest, const char* counted,
                    int64_t highest = INT64_MAX) {
    // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
    // left there would make a good number look too large.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test, since there `end` also points at the terminator. Text such as
    // "4x" stops at the x and is refused, while leading spaces and a plus sign pass, as strtoll
    // skips them. With limits 1 and 16, "17" parses but fails the range test, and the message then
    // says "from 1 to 16"; without an upper limit that part is left out.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
        throw std::runtime_error(option + " takes a whole number from " + std::to_string(lowest) +
                                 (highest < INT64_MAX ? " to " + std::to_string(highest) : std::string()) + " (" +
                                 counted + "), not '" + text + "'");
    return value;
}

// "track 4", or "tracks 1 (24), 2 (16) and 4 (18)" with each track's share of the notes.
std::string trackList(const ensemble::SongCut& cut) {
    // A single track is named without its count, because the summary line already gives the total
    // number of notes.
    if (cut.notesOfTrack.size() == 1) return std::to_string(cut.notesOfTrack[0].first);
    std::string text;
    for (size_t i = 0; i < cut.notesOfTrack.size(); ++i) {
        // The last entry is joined with "and", the ones before it with commas: of three tracks, i
        // = 1 gets ", " and i = 2 gets " and ".
        if (i > 0) text += i + 1 == cut.notesOfTrack.size() ? " and " : ", ";
        text += std::to_string(cut.notesOfTrack[i].first) + " (" + std::to_string(cut.notesOfTrack[i].second) + ")";
    }
    return text;
}

// What the plug-in will make of the phrase, when it is not what was asked: its phrase ends
// with its last note, rounded up to whole bars of 4 beats.
void tellPluginLength(const ensemble::Bytes& written, const ensemble::SongCut& cut, int64_t barsCut) {
    const double asked = cut.toBeat - cut.fromBeat;
    // The length is taken from the encoded bytes, parsed back, so it reflects what the file holds
    // and not the phrase in memory. For example, three bars of 4/4 ask for 12 beats, but if the
    // last note ends at beat 7.5 the phrase is seen as 8 beats, or 2 bars, and the notice is
    // printed.
    const double seen = ensemble::phraseSpanBeats(ensemble::parseMidi(written));
    if (std::fabs(seen - asked) < 1e-9) return;
    std::fprintf(stderr,
                 "ostinaro: in the plug-in this phrase is %g beats (%g bars of 4), not the %g beats of the %lld bar%s "
                 "cut: it ends with its last note, rounded up to whole bars of 4 beats\n",
                 seen, seen / 4, asked, static_cast<long long>(barsCut), barsCut == 1 ? "" : "s");
}

}  // namespace

int commandCut(const Args& args) {
    const CutOptions o = parse(args);
    ensemble::SongWindow window;
    window.firstBar = wholeNumber("--from", o.from, 1, "bars are counted from 1");
    window.bars = wholeNumber("--bars", o.bars, 1, "how many bars");
    if (!o.track.empty()) window.track = wholeNumber("--track", o.track, 0, "tracks are counted from 0");
    // Channels 1 to 16 on the command line become 0 to 15 in the window. The upper limit of 16
    // also keeps the narrowing to int exact. Without the option, the window keeps its own initial
    // value, as it does for the track.
    if (!o.channel.empty()) window.channel = int(wholeNumber("--channel", o.channel, 1, "channels are counted from 1", 16)) - 1;
    // The song itself is never written over, whatever name reaches it.
    refuseInputAsOutput(o.outPath, {o.songPath}, kKeepMidi);

    // Reading, cutting and encoding all finish before the save, so an exception from any of them
    // leaves an existing output file as it was.
    const ensemble::Song song = ensemble::parseSong(ensemble::readMidiFile(o.songPath));
    const ensemble::SongCut cut = ensemble::cutSong(song, window);
    const ensemble::Bytes bytes = ensemble::buildMidi(cut.phrase, ensemble::kExportAll);
    ensemble::saveMidiFile(o.outPath, bytes);

    const double bpm = cut.phrase.tempo;
    const float lowest = ensemble::kParameters[ensemble::kTempo].min, highest = ensemble::kParameters[ensemble::kTempo].max;
    // The bytes are already built at this point, so this only reports the limit; bpm itself stays
    // the song's tempo in the messages below.
    if (bpm < lowest || bpm > highest)
        std::fprintf(stderr, "ostinaro: the song's tempo there, %g BPM, is written as %g, the plug-in's limit\n", bpm,
                     bpm < lowest ? double(lowest) : double(highest));
    if (cut.tempoDefault)
        std::fprintf(stderr, "ostinaro: the song sets no tempo there; the phrase keeps %g BPM, the MIDI file default\n", bpm);
    if (cut.tempoChanges)
        std::fprintf(stderr, "ostinaro: the tempo changes inside these bars; the phrase keeps %g BPM, the tempo at bar %lld\n",
                     bpm, static_cast<long long>(window.firstBar));
    if (cut.metreChanges)
        std::fprintf(stderr, "ostinaro: the metre changes inside these bars; the phrase keeps %d/%d, the metre at bar %lld\n",
                     cut.phrase.numerator, cut.phrase.denominator, static_cast<long long>(window.firstBar));
    if (cut.notesShortened > 0)
        std::fprintf(stderr,
                     "ostinaro: %u note%s of one pitch and channel from different tracks overlapped so that a MIDI "
                     "file cannot keep %s; %s now end%s with the later note (--track keeps one track)\n",
                     cut.notesShortened, cut.notesShortened == 1 ? "" : "s", cut.notesShortened == 1 ? "its length" : "their lengths",
                     cut.notesShortened == 1 ? "it" : "they", cut.notesShortened == 1 ? "s" : "");
    // Distances are compared instead of adding firstBar and bars, a sum that could overflow when
    // --bars is close to INT64_MAX. With --from 5 --bars 8 and a last bar of 10, 7 > 5 holds and
    // the notice appears.
    if (window.bars - 1 > cut.lastBar - window.firstBar)
        std::fprintf(stderr, "ostinaro: the song ends at bar %lld; the cut stops there\n", static_cast<long long>(cut.songBars));
    // This passes the number of bars really cut, not the number requested: from bar 5 to a last
    // bar of 10 it is 6, even if 8 were asked for.
    tellPluginLength(bytes, cut, cut.lastBar - window.firstBar + 1);
    if (!song.notice.empty()) std::fprintf(stderr, "ostinaro: the song: %s\n", song.notice.c_str());

    // This is the command's only line on standard output; the notices go to standard error, so a
    // script can read the summary alone.
    std::printf("%s: bars %lld to %lld (beats %g to %g of the song), %zu notes from track%s %s, %g BPM, %d/%d\n",
                o.outPath.c_str(), static_cast<long long>(window.firstBar), static_cast<long long>(cut.lastBar),
                cut.fromBeat, cut.toBeat, cut.phrase.notes.size(), cut.notesOfTrack.size() == 1 ? "" : "s",
                trackList(cut).c_str(), bpm, cut.phrase.numerator, cut.phrase.denominator);
    return 0;
}

}  // namespace ostinaro
