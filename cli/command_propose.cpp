// `ostinaro propose`: the proposal set a generation builds, printed slot by slot as notes
// texts, and with --out written as the four MIDI files a user would export.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/hit_edits_file.hpp"
#include "cli/options.hpp"
#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/texts/locks_text.hpp"
#include "ensemble/midi/midi_export_file.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/proposals/proposal_set.hpp"

namespace ostinaro {

namespace {

// Starts from the default settings, so options only override what they name. tempoGiven records
// that a --param named the tempo, which the settings alone can't show when the value equals the
// default.
struct ProposeOptions {
    std::string notesPath, melodyPath, drumsPath, hitEditsPath, outDir;
    bool haveOut = false, tempoGiven = false;
    ensemble::Settings settings = ensemble::defaultSettings();
};

// Every option takes one value, so the loop consumes words in pairs. The name is checked before
// the value is looked for: a stray last word is reported as unknown, not as lacking a value. A
// repeated path option keeps its last value.
ProposeOptions parse(const Args& args) {
    ProposeOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option != "--notes" && option != "--melody" && option != "--drums" && option != "--param" &&
            option != "--locks" && option != "--hit-edits" && option != "--out")
            throw UsageError("unknown argument " + option);
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--notes") {
            o.notesPath = value;
        } else if (option == "--melody") {
            o.melodyPath = value;
        } else if (option == "--drums") {
            o.drumsPath = value;
        } else if (option == "--param") {
            const std::pair<uint32_t, float> p = parseParameterAssignment(value);
            o.tempoGiven = o.tempoGiven || p.first == ensemble::kTempo;
            // As the plug-in's setter: outputs and values that are not finite change nothing.
            if (!ensemble::kParameters[p.first].output && std::isfinite(p.second))
                o.settings.values[p.first] = ensemble::conformParameter(p.first, p.second);
        } else if (option == "--locks") {
            o.settings.locks = ensemble::locksFromText(value);
        } else if (option == "--hit-edits") {
            o.hitEditsPath = value;
        } else {
            o.outDir = value;
            o.haveOut = true;
        }
    }
    // Equal emptiness means both paths were given or neither was; either way the melody would be
    // ambiguous or absent.
    if (o.notesPath.empty() == o.melodyPath.empty())
        throw UsageError("propose needs exactly one of --notes TEXTFILE and --melody FILE.mid");
    return o;
}

// Cuts after the last separator of either kind: "loops/a.wav" gives "a.wav", and a path without
// one comes back whole.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output folder, made when it is missing (not its parents: a mistyped path should not
// grow a tree of folders). True when it was made here.
bool makeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    // Saved at once, because the stat call below may overwrite errno.
    const int error = errno;
    struct stat st;
    // stat follows symbolic links, so a link to an existing folder is accepted as the folder.
    if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    // EEXIST here means the name is taken by something that isn't a usable folder, so it is
    // reported as "not a directory" rather than "file exists".
    std::fprintf(stderr, "ostinaro: cannot make the folder '%s': %s\n", folder.c_str(),
                 std::strerror(error == EEXIST ? ENOTDIR : error));
    throw std::runtime_error("No se pudo guardar el MIDI.");
}

// Twelve significant digits without trailing zeros: 16.0 prints as "16", a third as
// "0.333333333333".
std::string real12(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

}  // namespace

int commandPropose(const Args& args) {
    const ProposeOptions o = parse(args);
    // Read ahead of the melody and the loop, so a bad edits file stops the command before any
    // detection.
    const ensemble::HitEdits edits = o.hitEditsPath.empty() ? ensemble::HitEdits() : readHitEditsFile(o.hitEditsPath);

    ensemble::Phrase phrase;
    if (!o.notesPath.empty()) {
        phrase = ensemble::phraseFromText(readNotesText(o.notesPath));
    } else {
        phrase = readMelodyFile(o.melodyPath);
        // Only a MIDI melody's tempo is clamped here; a notes text keeps what phraseFromText gave.
        phrase.tempo = std::min(std::max(phrase.tempo, ensemble::minTempo()), ensemble::maxTempo());
    }

    ensemble::DrumLoop drums;
    if (!o.drumsPath.empty()) {
        // The same setting drives the detection and is stored as detectedWith, so the loop's
        // record matches how its hits were found.
        const ensemble::HitSetting setting = ensemble::hitSetting(o.settings);
        ensemble::DrumImport read =
            ensemble::importDrumWav(o.drumsPath, setting.sensitivity, ensemble::Detector(setting.detector));
        drums.hits = std::move(read.hits);
        drums.detectedWith = setting;
        drums.audio = std::make_shared<ensemble::Audio>(std::move(read.audio));
        drums.name = fileName(o.drumsPath);
        // Comes last, once the hits, their setting and the audio are all in place.
        drums = ensemble::withHitEdits(drums, edits);
    }

    // Without --drums the loop passed here is empty, with a null audio pointer.
    const ensemble::ProposalSet set = ensemble::buildProposalSet(phrase, o.settings, drums);

    if (o.haveOut) {
        std::vector<std::string> paths;
        for (const char* name : ensemble::kSlotFileNames) paths.push_back(o.outDir + "/" + name);
        // The files given as input are never overwritten, whatever name reaches them; the
        // refusal names the one that would have been.
        for (const std::string& path : paths) {
            refuseInputAsOutput(path, {o.melodyPath}, kKeepMidi);
            refuseInputAsOutput(path, {o.drumsPath, o.notesPath});
            if (!o.hitEditsPath.empty()) refuseInputAsOutput(path, {o.hitEditsPath});
        }
        // The four files make one set: none is replaced unless all can be.
        std::vector<std::pair<std::string, ensemble::Bytes>> files;
        // All four are built in memory before the folder is made, so a failure while building
        // leaves the disk untouched. Index k ties each phrase to its slot's file name.
        for (int k = 0; k < ensemble::kSlotCount; ++k)
            files.emplace_back(paths[size_t(k)], ensemble::buildMidi(set.phrases[size_t(k)], ensemble::kExportAll));
        const bool made = makeFolder(o.outDir);
        try {
            ensemble::saveMidiFiles(files);
        } catch (const std::exception&) {
            // rmdir removes only an empty folder, and one that existed beforehand is never
            // touched.
            if (made) ::rmdir(o.outDir.c_str());  // as it was: nothing of ours is left
            throw;
        }
    }

    // The last argument is the loop's length in seconds, 705600 frames at 44100 Hz giving 16, or 0
    // without drums, when there is no audio to dereference.
    tellTempo(o.settings.values[ensemble::kTempo], o.tempoGiven,
              drums.audio ? double(drums.audio->frames()) / drums.audio->sampleRate : 0.0);
    std::string out;
    for (int k = 0; k < ensemble::kSlotCount; ++k) {
        out += "SLOT " + std::to_string(k) + " " + real12(set.phraseBeats[size_t(k)]) + " " + real12(set.loopBeats) + "\n";
        out += ensemble::textFromPhrase(set.phrases[size_t(k)]);
    }
    // Printed after saving, so a failed --out ends in the exception with no slots on standard
    // output.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace ostinaro
