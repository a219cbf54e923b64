// `ostinaro notes FILE.mid`: a melody file read as an import reads it, printed as a notes text.
#include <cstdio>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace ostinaro {

int commandNotes(const Args& args) {
    if (args.size() != 1) throw UsageError("notes takes exactly one FILE.mid");
    if (args[0].size() > 1 && args[0][0] == '-') throw UsageError("unknown option " + args[0]);

    // The tempo is shown as the file gives it: the import's tempo range is not applied here.
    const ensemble::Phrase phrase = readMelodyFile(args[0]);
    std::string out = ensemble::textFromPhrase(phrase);
    out += "NOTICE ";
    out += phrase.notice;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace ostinaro
