/*
 * Builds the help, usage and version texts of the command line and returns them as strings,
 * printing nothing itself. One constant table holds a row per command, and the command list, the
 * usage line and the full help are read from it. Full help grows in steps: usage and body first,
 * then, for rows flagged as taking parameters, the shared options, lines chosen by name and a list
 * generated from the ensemble's parameter table. The tempo range is filled in last, because its
 * mark can stand in several of those pieces. An unknown command gives an empty string, not an
 * error.
 */
#include "cli/help.hpp"

#include <cstdio>
#include <cstring>

#include "ensemble/parameter_table.hpp"
#include "plugin/version.hpp"

namespace ostinaro {

namespace {

// The pointers refer to string literals, so a row needs no cleanup and stays valid for the whole
// run. None may be null: the functions below hand them straight to string operations and to %s.
struct CommandText {
    const char* name;
    // Printed right after `usage: ostinaro `, so it begins with the command's name. Where it
    // wraps, the line breaks and the indent are part of the literal. The tempo mark must not be
    // used here, because commandSynopsis returns the text without replacing it.
    const char* synopsis;  // the command line's shape
    // Has no line feed of its own, since overviewHelp adds one. There is room for 146 characters:
    // the 160-byte buffer there also holds 2 blanks, the 9-wide name, 1 blank, the line feed and
    // the closing zero.
    const char* summary;   // one line for the overview
    // Ends with a line feed, because commandHelp appends the shared options directly after it. In
    // a row with takesParameters false this is the whole explanation, so it has to describe the
    // options itself, as the rows for hits and cut do.
    const char* body;      // what it does and what each option takes
    // True adds more than that list: commandHelp also appends the session options and then lines
    // picked by the command's name. The row for hits stays false although it accepts --param,
    // since its body already describes its options.
    bool takesParameters;  // followed by the --param list
};

// Shared by propose, render and snapshot, whose bodies leave these options out so that they are
// worded once. The text carries the tempo mark, so it must pass through withTempoRange before it
// is shown. Wrapped lines are indented by 23 blanks to line up with the descriptions.
const char kSessionOptions[] =
    "  --notes TEXTFILE     the melody as a notes text (as `ostinaro notes` prints one)\n"
    "  --melody FILE.mid    the melody as a MIDI file, read as the plug-in imports it\n"
    "                       (tempo limited to @tempo-range@ BPM); give exactly one of the two\n"
    "  --drums FILE.wav     the drum loop; without it the three proposals are copies of\n"
    "                       the melody\n"
    "  --param SYMBOL=VALUE sets one parameter (repeatable); a value out of range or not\n"
    "                       whole where it must be is taken as the plug-in takes it, and\n"
    "                       standard error says so\n"
    "  --locks \"ID ID ...\"  ids of notes that no proposal may touch (the numbers in the\n"
    "                       last column of a notes text)\n"
    "  --hit-edits FILE     the drum hits corrected by hand, as the editor keeps them (see\n"
    "                       `ostinaro hits --help`); applied after every detection\n";

// The order of the rows is the order in which overviewHelp lists the commands. Only the tempo
// range is filled in from the parameter table; other limits, such as the 256 beats in cut, are
// plain text, so a change of such a limit has to be repeated here.
const CommandText kTexts[] = {
    {"info", "info", "the plug-in as a host sees it: parameters, their units and values",
     "Prints the plug-in's identity, its parameter table (range, default, unit, and the\n"
     "name of each value of the enumerated ones), its programs and its states.\n"
     "Takes no options.\n",
     false},
    {"notes", "notes FILE.mid", "the melody of a MIDI file as a notes text",
     "Reads FILE.mid as the plug-in imports a melody and prints it as a notes text: a\n"
     "header line `TEMPO NUMERATOR DENOMINATOR COUNT`, one line per note\n"
     "`START LENGTH PITCH VELOCITY CHANNEL ID MARKED` (start and length in beats), then\n"
     "`NOTICE` and what the import skipped. The tempo is shown as the file gives it.\n"
     "CHANNEL is the file's own number, 0..15: one less than the channel 1..16 that\n"
     "`ostinaro tracks` and `cut --channel` name (channel 10, the drums, is 9 here).\n"
     "Whole songs are refused for length: `ostinaro tracks SONG.mid` shows where the\n"
     "melody is, and `ostinaro cut` takes a phrase of it.\n",
     false},
    {"hits", "hits FILE.wav [--detector D] [--sensitivity S] [--param SYMBOL=VALUE]... [--hit-edits FILE]\n"
             "          [--table] [--png OUT.png] [--tempo BPM] [--suggest]",
     "the drum hits of a WAV file",
     "Finds the drum hits of FILE.wav as the plug-in does and prints `RATE FRAMES COUNT`,\n"
     "then one line per hit: `TIME STRENGTH BAND` (seconds, 0..1, 0 low 1 mid 2 high).\n"
     "Standard error shows the tempos at which the loop is 1, 2, 4 and 8 bars of 4 beats:\n"
     "set the plug-in's TEMPO (or --param tempo=BPM) to the one that matches the loop.\n"
     "  --detector D         BANDAS (0, the default), ESPECTRAL (1) or GRABACION (2), the\n"
     "                       plug-in's `detector`: BANDAS for synthetic or programmed\n"
     "                       loops, ESPECTRAL for sample-based kits, whose ringing snares,\n"
     "                       toms and cymbals BANDAS takes for extra hits, GRABACION for a\n"
     "                       drummer's real recording (soft strokes under loud ones)\n"
     "  --sensitivity S      detection sensitivity, 0..100 % (default 55); higher finds\n"
     "                       softer hits\n"
     "  --param SYMBOL=VALUE a parameter as propose takes it (repeatable): detector,\n"
     "                       sensitivity and tempo act as the options above, any other\n"
     "                       is checked and changes no hit\n"
     "  --hit-edits FILE     hits corrected by hand, applied after detection: FILE holds\n"
     "                       the text the plug-in keeps under \"hitedits\", edits each\n"
     "                       followed by a blank, \"-SECONDS\" taking away the detected\n"
     "                       hit nearest that time (within 10 ms), \"+SECONDS\" adding one\n"
     "                       there, e.g. \"-0.500000 +1.250000 \" (up to 6 decimals, at\n"
     "                       most 1024 edits); an added hit has the strength of the\n"
     "                       nearest detected one and the band that rises most there\n"
     "  --table              labelled columns instead: seconds, beats, strength, band\n"
     "  --png OUT.png        also draws the loop: its waveform, each hit as a line as long\n"
     "                       as its strength (red low, amber mid, blue high, and again in\n"
     "                       its band's row below) and the beat grid, bars numbered: look\n"
     "                       at it to choose the detector and the sensitivity\n"
     "  --tempo BPM          the tempo of the beats column and of the picture's grid,\n"
     "                       @tempo-range@ (default for --table 100, the plug-in's default;\n"
     "                       for --png the tempo that makes whole bars nearest 120)\n"
     "  --suggest            after the hits, one line with the detector and sensitivity\n"
     "                       the plug-in suggests for this loop, worked out from the loop\n"
     "                       alone, as --detector and --sensitivity take them, and the\n"
     "                       share of the intervals between their hits that keep the\n"
     "                       loop's pulse: `suggested: --detector GRABACION\n"
     "                       --sensitivity 45 (0.973 of the intervals ...)`\n",
     false},
    {"propose", "propose (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]...\n"
                "         [--locks \"ID ...\"] [--hit-edits FILE] [--out DIR]",
     "the melody and its three proposals, as notes texts and MIDI files",
     "Builds the three rhythmic proposals the plug-in's GENERAR builds and prints, for the\n"
     "original and each proposal, `SLOT K PHRASEBEATS LOOPBEATS` and its notes text.\n"
     "Standard error says which tempo was used: the loop's grid depends on it, so set\n"
     "--param tempo=BPM to the loop's tempo (`ostinaro hits` lists the tempos at which the\n"
     "loop is 1, 2, 4 or 8 bars of 4 beats).\n",
     true},
    {"render", "render (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]...\n"
               "         [--locks \"ID ...\"] [--hit-edits FILE] [--variation K] [--sample-rate SR]\n"
               "         [--block FRAMES] --out FILE.wav",
     "a preview to listen to, played by the plug-in with the drums",
     "Plays one pass of the original or a proposal through the plug-in with the drums and\n"
     "writes it as a stereo 32-bit float WAV. Prints the plug-in's info line; standard\n"
     "error says which tempo was used.\n",
     true},
    {"snapshot", "snapshot (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]...\n"
                 "         [--locks \"ID ...\"] [--hit-edits FILE] [--variation K] --out FILE.png",
     "a picture of the editor showing the melody and a proposal",
     "Opens the plug-in's editor for the melody, drums and settings (in a virtual display\n"
     "when there is none) and saves what it draws as a PNG picture.\n",
     true},
    {"midi", "midi --notes TEXTFILE [--mode M] --out FILE.mid", "a notes text written as a MIDI file",
     "Writes a notes text as the plug-in exports a MIDI file.\n"
     "  --notes TEXTFILE     the notes text\n"
     "  --mode M             0 all notes (default), 1 only unmarked notes, 2 only marked\n"
     "  --out FILE.mid       the file to write (replaced whole, never half-written)\n",
     false},
    {"tracks", "tracks SONG.mid [--png OUT.png]", "what a whole song holds, and which part is likely its melody",
     "Lists a song track by track, numbered from 0 as `ostinaro cut --track` counts them:\n"
     "the track's name, its channels (1..16; channel 10 holds drums), the instruments\n"
     "their program changes choose (General MIDI names), the number of notes, the range\n"
     "(C4 is middle C, 60), whether it plays a single line or chords, and the bars where\n"
     "it plays; first the song's length in bars, its tempo and metre changes. A track of\n"
     "several channels gets a line per channel.\n"
     "One part (a channel of a track) is marked as the likely melody:\n"
     "  1. the first part whose track is named melody, lead, vocal, voice, voz, sing,\n"
     "     solo, tune or theme;\n"
     "  2. else, of the parts that play in at least a quarter as many bars as the part\n"
     "     that plays in the most, the highest on average of those above the bass (C3\n"
     "     and up on average) that play a line, perhaps doubled (at most two notes for\n"
     "     each start);\n"
     "  3. else the highest of those above the bass; else the highest of them all.\n"
     "  Drums never count, and parts of fewer than 8 notes only when no part has 8.\n"
     "The last line is the `ostinaro cut` that takes its first stretch of playing, up to\n"
     "8 bars of it.\n"
     "  --png OUT.png        also draws it: a row per track, a column per bar, shaded by\n"
     "                       how many notes start there, the likely melody highlighted\n",
     false},
    {"cut", "cut SONG.mid --from BAR --bars N [--track T] [--channel C] --out PHRASE.mid",
     "a phrase of a few bars out of a whole song",
     "Takes the notes that start in bars BAR .. BAR+N-1 of a song, cuts them at the end of\n"
     "the last bar, moves them to the start and writes them as a MIDI file that the\n"
     "plug-in imports as it is, with the song's tempo and metre at those bars (120 BPM,\n"
     "the MIDI file default, where the song sets none). Songs too long for the plug-in are\n"
     "read; drum notes (channel 10) are left out as the plug-in does. `ostinaro tracks`\n"
     "shows which track and channel hold the melody, and where it plays.\n"
     "Standard error says what changed on the way, and how long the phrase will be in the\n"
     "plug-in when that is not the length cut: the plug-in's phrase ends with its last\n"
     "note, rounded up to whole bars of 4 beats.\n"
     "  --from BAR           the first bar, counted from 1 in the song's metre (4/4 when\n"
     "                       the song has none), as `ostinaro tracks` counts them\n"
     "  --bars N             how many bars (the phrase may be up to 256 beats long); the cut\n"
     "                       stops at the song's end\n"
     "  --track T            only the notes of track T, counted from 0 as `ostinaro tracks`\n"
     "                       lists them (default: every track)\n"
     "  --channel C          only the notes of channel C, 1..16 as `ostinaro tracks` lists\n"
     "                       them (default: every channel)\n"
     "  --out PHRASE.mid     the file to write (replaced whole, never half-written)\n",
     false},
};

// Matches the exact, case-sensitive name. The result points into the constant table, so it must
// not be freed; null means no such command, and both callers test for that before reading a field.
const CommandText* find(const std::string& command) {
    // The loop variable has to be a reference: the address of a copy would dangle once the
    // function returns.
    for (const CommandText& t : kTexts)
        if (command == t.name) return &t;
    return nullptr;
}

// %g keeps six significant digits and drops trailing zeros, so 120.0f gives `120` and 0.5f gives
// `0.5`. From a million up it switches to exponents, 1000000 becoming `1e+06`.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// The texts above name the tempo range by this mark; the parameter table holds it.
std::string withTempoRange(std::string text) {
    // Has to match the spelling in the texts exactly; a mistyped mark would be shown to the user
    // as it stands.
    static const std::string mark = "@tempo-range@";
    const std::string range = number(float(ensemble::minTempo())) + ".." + number(float(ensemble::maxTempo()));
    // Goes on behind the inserted text: with a range of 7 characters put in at position 100, the
    // next search starts at 107. The step uses the length of the range, not of the mark, because
    // the text has already changed by then.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + range.size()))
        text.replace(at, mark.size(), range);
    return text;
}

}  // namespace

// The result does not go through withTempoRange, so neither the summaries nor the fixed text here
// may hold the tempo mark.
std::string overviewHelp() {
    std::string text =
        "ostinaro: fits a melody to the rhythm of a drum loop, without a host.\n\n"
        "usage: ostinaro COMMAND [ARGS]\n\ncommands:\n";
    for (const CommandText& t : kTexts) {
        // Names are padded to 9 columns, one more than `snapshot`, the longest, so the summaries
        // line up. snprintf cuts an overlong line instead of overrunning the buffer, and the cut
        // would take the line feed with it, joining the next command to this line.
        char line[160];
        std::snprintf(line, sizeof line, "  %-9s %s\n", t.name, t.summary);
        text += line;
    }
    text +=
        "\n`ostinaro help COMMAND` or `ostinaro COMMAND --help` tells more about one.\n"
        "`ostinaro --version` prints the version.\n"
        "Tracks are counted from 0 and channels from 1 (1..16; channel 10 holds drums), as\n"
        "`tracks` lists them and `cut` takes them.\n"
        "From a whole song: `tracks SONG.mid` marks its likely melody and prints the `cut`\n"
        "that takes a phrase of it; `propose --melody PHRASE.mid --drums LOOP.wav --out DIR`\n"
        "then writes the proposals.\n"
        "A first try: ostinaro hits examples/drums.wav, then\n"
        "  ostinaro propose --melody examples/melody.mid --drums examples/drums.wav --out out\n";
    return text;
}

std::string versionText() { return std::string("ostinaro ") + trevola::kVersion + "\n"; }

std::string commandHelp(const std::string& command) {
    const CommandText* t = find(command);
    // Empty cannot be mistaken for help, because the text of a known command starts with `usage:`.
    if (t == nullptr) return std::string();
    std::string text = std::string("usage: ostinaro ") + t->synopsis + "\n\n" + t->body;
    if (t->takesParameters) {
        text += kSessionOptions;
        // name is a plain char pointer, so == would compare addresses. propose gets a folder as
        // --out and no --variation, since it delivers the original and the proposals together.
        if (std::strcmp(t->name, "propose") == 0) {
            text += "  --out DIR            also writes original.mid, 1-cercana.mid, 2-alternativa.mid and\n"
                    "                       3-explorar.mid there, as the plug-in exports them\n";
        } else {
            text += "  --variation K        which to show: 0 the original (default), 1..3 a proposal\n";
            // The else below serves whatever is left, which is snapshot; another command with
            // takesParameters set would be given a PNG as its --out unless it gets a test of its
            // own.
            if (std::strcmp(t->name, "render") == 0)
                text += "  --sample-rate SR     8000..384000 Hz (default 48000)\n"
                        "  --block FRAMES       frames per audio block, 16..8192 (default 512)\n"
                        "  --out FILE.wav       the preview to write\n";
            else
                text += "  --out FILE.png       the picture to write\n";
        }
        text += "\n" + parameterHelp();
    }
    // Comes after all the appending, since the session options hold the mark too. Replacing it
    // earlier would leave `@tempo-range@` under --melody in the help of propose, render and
    // snapshot.
    return withTempoRange(text);
}

std::string commandSynopsis(const std::string& command) {
    const CommandText* t = find(command);
    return t == nullptr ? std::string() : std::string("usage: ostinaro ") + t->synopsis + "\n";
}

// The index counts entries of kParameters. One past the end gives an empty text, the same answer
// as for a plain numeric parameter, so a caller cannot tell the two apart.
std::string valueList(uint32_t index) {
    if (index >= ensemble::kParameterCount) return {};
    const ensemble::ParameterInfo& p = ensemble::kParameters[index];
    // Tested before valueNames, so a switch gets this wording whether or not its entry has names.
    if (p.boolean) return "0 off, 1 on";
    if (p.valueNames == nullptr) return {};
    std::string text;
    // Both ends are included and the names are stored from min on: with min 1 and max 3, value 2
    // reads valueNames[1]. An enumerated parameter therefore needs max - min + 1 names; with
    // fewer, the loop would read past the array.
    for (int v = int(p.min); v <= int(p.max); ++v) {
        if (!text.empty()) text += ", ";
        text += std::to_string(v) + " " + p.valueNames[v - int(p.min)];
    }
    return text;
}

// Generated from the table, so an input parameter added there appears here without further work.
std::string parameterHelp() {
    std::string text = "parameters (--param SYMBOL=VALUE):\n";
    for (const ensemble::ParameterInfo& p : ensemble::kParameters) {
        if (p.output) continue;
        std::string range = number(p.min) + ".." + number(p.max);
        // A parameter without a unit has an empty string here, not null, as the first character is
        // read unchecked.
        if (p.unit[0] != '\0') range += std::string(" ") + p.unit;
        // Subtracting the array's start gives the index, which works only while p refers to the
        // table entry itself and not to a copy.
        const std::string values = valueList(uint32_t(&p - ensemble::kParameters));
        // The widths in the format only align: a longer symbol pushes its line to the right and is
        // not cut. The line as a whole is cut at 511 characters, which would lose its line feed.
        char line[512];
        std::snprintf(line, sizeof line, "  %-12s %-13s default %-4s \"%s\": %s%s\n", p.symbol, range.c_str(),
                      number(p.def).c_str(), p.name, p.gloss, p.boolean ? " (0 off, 1 on)" : p.integer && values.empty() ? " (whole numbers)" : "");
        text += line;
        // Switches are left out because their two values already end the line above. The list is
        // appended as a string, so the buffer does not limit its length.
        if (!values.empty() && !p.boolean) text += "                  " + values + "\n";
    }
    return text;
}

}  // namespace ostinaro
