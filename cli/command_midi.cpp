// `ostinaro midi --notes TEXTFILE [--mode M] --out FILE.mid`: a notes text written as a MIDI file
// the way the plug-in exports one.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "ensemble/midi/midi_export_file.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace ostinaro {

namespace {

// Turns a notes text into a phrase, encodes it in the chosen export mode and saves it. Arguments
// are checked in full before any notes are read, and encoding finishes before saving starts, so a
// failure in either step leaves the output unwritten.
int parseMode(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // long can be wider than int, so the int limits are tested before the cast. Only the form of
    // the number is checked here; which modes exist is not.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw UsageError("--mode needs an integer, not '" + text + "'");
    return int(value);
}

}  // namespace

int commandMidi(const Args& args) {
    std::string notesPath, outPath;
    bool haveNotes = false, haveOut = false;
    int mode = ensemble::kExportAll;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option != "--notes" && option != "--mode" && option != "--out")
            throw UsageError("unknown argument " + option);
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--notes") {
            notesPath = value;
            haveNotes = true;
        } else if (option == "--out") {
            outPath = value;
            haveOut = true;
        } else {
            mode = parseMode(value);
        }
    }
    // The flags record that an option was given, so an empty file name passes this test and goes
    // on to the calls below.
    if (!haveNotes || !haveOut) throw UsageError("midi needs --notes TEXTFILE and --out FILE.mid");

    refuseInputAsOutput(outPath, {notesPath});
    const ensemble::Phrase phrase = ensemble::phraseFromText(readNotesText(notesPath));
    ensemble::saveMidiFile(outPath, ensemble::buildMidi(phrase, mode));
    return 0;
}

}  // namespace ostinaro
