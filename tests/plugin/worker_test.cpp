// The worker's jobs as a user meets them: imports, generation, export, restore,
// stale results and failures, through the real plug-in.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/spectral_hits.hpp"
#include "ensemble/texts/locks_text.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "held_file.hpp"
#include "plugin_files.hpp"
#include "plugin_fixture.hpp"
#include "tests/named_pipe.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

const char kMelodyReady[] = "Melodia lista. Carga drums y pulsa GENERAR. ";
// With drums already loaded the status asks only for what is left to do.
const char kMelodyReadyWithDrums[] = "Melodia lista. Pulsa GENERAR. ";
const char kProposalsReady[] = "Tres propuestas ritmicas listas. Las alturas se conservan. Compara con Original. ";
const char kRestored[] = "Proyecto recuperado. Revisa drums y tempo antes de generar.";
const char kNoHitsInLoop[] = "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.";

class Worker : public PluginTest {
protected:
    ScratchDir dir;

    static std::shared_ptr<const Audio> readBeat(const std::string& path) {
        return std::make_shared<const Audio>(readDrumWav(path));
    }

    int status() { return static_cast<int>(host.parameter(kStatus)); }
    Phrase phrase() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().phrase;
    }
    std::string drumsName() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().drums.name;
    }
    // The four slots of the published set as notes texts.
    std::string publishedText() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        const ProposalSet* set = ws().published.load();
        if (!set) return "none";
        std::string text;
        for (const Phrase& p : set->phrases) text += textFromPhrase(p) + "|";
        return text;
    }
    // The user imports a melody file.
    void importMelody(const Phrase& phrase, const std::string& name = "melody.mid") {
        send("source", writeMelody(dir.file(name), phrase));
    }
};

TEST_F(Worker, TypicalRoadFromFilesToAnExportedProposal) {
    const std::string drums = writeBeatLoop(dir.file("beat.wav"));
    const std::string song = writeMelody(dir.file("song.mid"), fourNotes(120));
    send("drums", drums);
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), "Drums listos: 4 golpes. Revisa TEMPO, COMPASES y DESFASE; despues GENERAR.");
    EXPECT_EQ(host.parameter(kDirty), 0.0f) << "no melody yet, nothing to be stale";
    send("source", song);
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), kMelodyReadyWithDrums);
    EXPECT_EQ(drumsName(), "beat.wav");
    EXPECT_EQ(phrase().notes.size(), 4u);
    EXPECT_EQ(host.parameter(kTempo), 100.0f) << "with drums loaded the tempo stays the user's";
    EXPECT_EQ(host.parameter(kDirty), 1.0f);

    send("generate", "1");
    EXPECT_EQ(status(), kStatusCurrent);
    EXPECT_EQ(statusText(), kProposalsReady);
    EXPECT_EQ(host.parameter(kDirty), 0.0f);

    host.setParameter(kVariation, 1.0f);
    const std::string out = dir.file("proposal.mid");
    send("export", "0|" + out);
    EXPECT_EQ(status(), kStatusExported);
    EXPECT_EQ(statusText(), "MIDI exportado. Arrastralo a tu instrumento en el DAW.");
    const Phrase exported = parseMidi(readMidiFile(out));
    ASSERT_EQ(exported.notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(exported.notes[i].pitch, fourNotes().notes[i].pitch);
    EXPECT_EQ(exported.tempo, 100.0);
}

// GENERAR finds the hits again only when the detector or DETECCION changed since they
// were found; the hits it would find are the same, so only the work is saved.
TEST_F(Worker, GenerateFindsTheHitsAgainOnlyWhenTheirSettingChanged) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    importMelody(fourNotes(120));
    const auto hits = [&] {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().drums.hits;
    };
    const std::vector<Hit> found = hits();
    ASSERT_FALSE(found.empty());
    // A mark the detectors never make: it stays only if nothing is detected again.
    const Hit marker{0.0, 0.123f, 1};
    const auto mark = [&] {
        std::lock_guard<std::mutex> lock(ws().mutex);
        ws().drums.hits.insert(ws().drums.hits.begin(), marker);
    };
    mark();
    send("generate", "1");
    ASSERT_EQ(status(), kStatusCurrent) << statusText();
    EXPECT_EQ(hits().front(), marker) << "same detector and DETECCION: the hits are kept";

    host.setParameter(kDetector, 1.0f);
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    send("generate", "1");
    ASSERT_EQ(status(), kStatusCurrent) << statusText();
    EXPECT_EQ(hits(), detectSpectralHits(*readBeat(dir.file("beat.wav")), 55.0f));
    mark();
    host.setParameter(kSensitivity, 70.0f);
    send("generate", "1");
    EXPECT_EQ(hits(), detectSpectralHits(*readBeat(dir.file("beat.wav")), 70.0f));

    host.setParameter(kDetector, 0.0f);
    host.setParameter(kSensitivity, 55.0f);
    send("generate", "1");
    EXPECT_EQ(hits(), found) << "back to BANDAS at 55: the hits the import found";
}

TEST_F(Worker, MelodyWithoutDrumsBringsItsTempoAndTellsTheHost) {
    send("source", writeMelody(dir.file("fast.mid"), fourNotes(300)));
    EXPECT_EQ(host.parameter(kTempo), 240.0f) << "clamped to the plug-in's range";
    EXPECT_EQ(phrase().tempo, 240.0);
    host.clearRequests();
    runBlock();
    EXPECT_TRUE(requested(kTempo, 240.0f));
    EXPECT_EQ(statusText(), kMelodyReady);
}

TEST_F(Worker, GenerateNeedsNotesFirstThenDrums) {
    send("generate", "1");
    EXPECT_EQ(status(), kStatusFailed);
    EXPECT_EQ(statusText(), "Importa o graba notas antes de generar.");
    send("notes", textFromPhrase(fourNotes()));
    send("generate", "yes");
    EXPECT_EQ(statusText(), "Carga un WAV de drums antes de generar.");
    EXPECT_EQ(status(), kStatusFailed);
}

TEST_F(Worker, ExportRules) {
    const std::string song = writeMelody(dir.file("song.mid"), fourNotes());
    send("source", song);
    // The melody itself can be exported while the proposals are stale; a proposal cannot.
    send("export", "0|" + dir.file("melody.mid"));
    EXPECT_EQ(status(), kStatusExported);
    host.setParameter(kVariation, 2.0f);
    send("export", "0|" + dir.file("p2.mid"));
    EXPECT_EQ(status(), kStatusFailed);
    EXPECT_EQ(statusText(), "Genera de nuevo antes de exportar la propuesta.");
    EXPECT_NE(access(dir.file("p2.mid").c_str(), F_OK), 0);

    // Neither the imported melody nor a link to it is ever overwritten.
    host.setParameter(kVariation, 0.0f);
    ASSERT_EQ(symlink(song.c_str(), dir.file("link.mid").c_str()), 0);
    for (const std::string& target : {song, dir.file("link.mid")}) {
        send("export", "0|" + target);
        EXPECT_EQ(statusText(), "Elige otro nombre para conservar el MIDI original.");
    }
    EXPECT_EQ(parseMidi(readMidiFile(song)).notes.size(), 4u);
}

TEST_F(Worker, FailedImportKeepsWhatWasLoaded) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    importMelody(fourNotes());
    const std::string before = publishedText();

    send("drums", dir.file("missing.wav"));
    EXPECT_EQ(status(), kStatusFailed);
    EXPECT_FALSE(statusText().empty());
    EXPECT_EQ(drumsName(), "beat.wav");

    send("source", dir.file("missing.mid"));
    EXPECT_EQ(statusText(), "No se pudo abrir el MIDI.");
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_EQ(publishedText(), before);
}

// The host's working folder for as long as it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : before_(getcwd(nullptr, 0)) { entered_ = chdir(path.c_str()) == 0; }
    ~WorkingFolder() {
        if (before_ != nullptr && chdir(before_) != 0) ADD_FAILURE() << "cannot go back to " << before_;
        std::free(before_);
    }
    bool entered() const { return entered_; }

private:
    char* before_;
    bool entered_ = false;
};

// Paths come through the states from the editor's dialogs and from projects, always
// absolute. A relative one would be looked up in the host's working folder: even when
// that folder holds files of those names, nothing is read or written there, and the
// refusal is the reader's or the export's own.
TEST_F(Worker, RelativePathsAreRefusedAndNothingIsReadOrWritten) {
    const std::string wavRefusal = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
    const std::string text = textFromPhrase(fourNotes());
    importMelody(fourNotes(), "song.mid");
    const std::string before = publishedText();
    writeBeatLoop(dir.file("drums.wav"));
    writeMelody(dir.file("melody.mid"), melody({{0.0, 2.0, 45, 100, 0, 0, 0}}));
    const WorkingFolder folder(dir.file("."));
    ASSERT_TRUE(folder.entered());

    const struct {
        const char* key;
        const char* value;
        std::string refusal;
    } cases[] = {
        {"drums", "drums.wav", wavRefusal},
        {"drums", "./drums.wav", wavRefusal},
        {"source", "melody.mid", "No se pudo abrir el MIDI."},
        {"export", "0|relative.mid", "No se pudo guardar el MIDI."},
        {"export", "0|./melody.mid", "No se pudo guardar el MIDI."},
    };
    for (const auto& c : cases) {
        send(c.key, c.value);
        EXPECT_EQ(status(), kStatusFailed) << c.key << "=" << c.value;
        EXPECT_EQ(statusText(), c.refusal) << c.key << "=" << c.value;
        EXPECT_EQ(phrase().notes, fourNotes().notes) << c.key << "=" << c.value;
        EXPECT_EQ(drumsName(), "") << c.key << "=" << c.value;
        EXPECT_EQ(publishedText(), before) << c.key << "=" << c.value;
    }
    EXPECT_NE(access(dir.file("relative.mid").c_str(), F_OK), 0);
    EXPECT_EQ(parseMidi(readMidiFile(dir.file("melody.mid"))).notes.size(), 1u);

    // A reopened project whose drums were saved as a relative path.
    OfflineHost reopened;
    reopened.setState("notes", text.c_str());
    reopened.setState("drums", "drums.wav");
    ASSERT_TRUE(reopened.waitIdle());
    Workspace& r = reopened.plugin().workspace();
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(r.status.load(), kStatusFailed);
    EXPECT_EQ(r.statusText, "Proyecto recuperado sin drums: " + wavRefusal);
    EXPECT_EQ(r.drums.audio, nullptr);
    EXPECT_EQ(r.phrase.notes, fourNotes().notes);
}

// A path that names a pipe is refused with the reader's message instead of keeping the
// worker waiting for good: later requests still run and the plug-in can go.
TEST_F(Worker, APipeAsAPathIsRefusedAndTheWorkerGoesOn) {
    const pipefixture::NamedPipe pipe(dir.file("pipe.wav"));
    ASSERT_TRUE(pipe.made());
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    importMelody(fourNotes());
    const std::string before = publishedText();

    const std::pair<const char*, const char*> cases[] = {
        {"drums", "No se pudo abrir el WAV. Localiza el archivo de nuevo."},
        {"source", "No se pudo abrir el MIDI."},
    };
    for (const auto& [key, message] : cases) {
        host.setState(key, pipe.path().c_str());
        const bool idle = host.waitIdle(5.0);
        // A stalled worker is set free first, so that a failure here does not hang the suite.
        while (!host.waitIdle(0.05)) pipe.release();
        ASSERT_TRUE(idle) << key;
        EXPECT_EQ(status(), kStatusFailed) << key;
        EXPECT_EQ(statusText(), message);
    }
    EXPECT_EQ(drumsName(), "beat.wav");
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_EQ(publishedText(), before);
    send("generate", "1");
    EXPECT_EQ(status(), kStatusCurrent);
}

// A melody the drums cannot accompany (no hit inside the chosen loop) must not
// replace the melody, the locks, the tempo or the proposals the user had.
TEST_F(Worker, MelodyWhoseSetCannotBeBuiltLeavesTheWorkspaceAsItWas) {
    // Hits only after four seconds: inside the automatic loop, outside a one-bar loop.
    send("drums", writeClicks(dir.file("late.wav"), 8.0, {4.0, 5.0, 6.0, 7.0}));
    importMelody(fourNotes());
    send("locks", "1 2");
    ASSERT_EQ(status(), kStatusCurrent);
    host.setParameter(kBars, 1.0f);
    const std::string before = publishedText();

    send("source", writeMelody(dir.file("other.mid"), fourNotes(150)));
    EXPECT_EQ(status(), kStatusFailed);
    EXPECT_EQ(statusText(), kNoHitsInLoop);
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_EQ(host.state("locks"), "1 2 ");
    EXPECT_EQ(host.parameter(kTempo), 100.0f);
    EXPECT_EQ(publishedText(), before);
}

// A new melody, imported or captured, starts without locks: ids of the old one would
// lock unrelated notes of the new one.
TEST_F(Worker, ANewMelodyStartsWithoutLocks) {
    importMelody(fourNotes(), "first.mid");
    send("locks", "0 2");
    ASSERT_EQ(host.state("locks"), "0 2 ");
    importMelody(melody({{0.0, 1.0, 50, 100, 0, 0, 0}, {1.0, 1.0, 52, 100, 0, 1, 0}, {2.0, 1.0, 53, 100, 0, 2, 0}}),
                 "second.mid");
    EXPECT_EQ(statusText(), kMelodyReady);
    EXPECT_EQ(host.state("locks"), "");
}

// A rebuild after a restore leaves the proposals out of date exactly when there are no
// drums to generate them with.
TEST_F(Worker, RestoreMarksTheProposalsOutOfDateOnlyWithoutDrums) {
    for (const bool withDrums : {false, true}) {
        OfflineHost reopened;
        if (withDrums) {
            reopened.setState("drums", writeBeatLoop(dir.file("beat.wav")).c_str());
            ASSERT_TRUE(reopened.waitIdle());
        }
        reopened.setState("notes", textFromPhrase(fourNotes()).c_str());
        ASSERT_TRUE(reopened.waitIdle());
        EXPECT_EQ(reopened.parameter(kDirty), withDrums ? 0.0f : 1.0f) << (withDrums ? "with" : "without") << " drums";
        EXPECT_EQ(reopened.parameter(kStatus), float(withDrums ? kStatusCurrent : kStatusInstalled));
    }
}

// The melody file's path that a host hands back with a stored melody is not read,
// in either order, also when the rebuild the melody asked for has already run; the
// next path is an import the user asked for, and it is read at once.
TEST_F(Worker, OnlyThePathHandedBackWithAMelodyIsLeftUnread) {
    const Phrase inFile = melody({{0.0, 2.0, 45, 100, 0, 0, 0}});
    const std::string song = writeMelody(dir.file("song.mid"), inFile);
    const std::string text = textFromPhrase(fourNotes());
    const std::vector<std::vector<const char*>> orders = {{"notes", "source"}, {"source", "notes"}};
    for (const auto& order : orders) {
        OfflineHost reopened;
        Workspace& r = reopened.plugin().workspace();
        for (const char* key : order) {
            reopened.setState(key, std::string(key) == "notes" ? text.c_str() : song.c_str());
            // The rebuild runs before the path comes.
            ASSERT_TRUE(reopened.waitIdle());
        }
        const std::string at = std::string(order[0]) + " then " + order[1];
        EXPECT_EQ(reopened.parameter(kStatus), float(kStatusInstalled)) << at << ": " << reopened.state("info");
        EXPECT_EQ(reopened.state("notes"), text) << at;
        EXPECT_EQ(reopened.state("source"), song) << at;

        reopened.setState("source", song.c_str());
        ASSERT_TRUE(reopened.waitIdle());
        std::lock_guard<std::mutex> lock(r.mutex);
        EXPECT_EQ(r.statusText, kMelodyReady) << at;
        EXPECT_EQ(r.phrase.notes.size(), 1u) << at << ": the user's import was not read";
    }
}

// A reopened project whose drum file was moved or deleted: the melody, its locks and
// the proposals come back, and the status says why the drums did not, in the
// framework's order of states (the drums first) and in the plug-in's (the drums last).
TEST_F(Worker, ReopenWhoseDrumsCannotBeReadSaysWhyAndKeepsTheRest) {
    const std::string reader = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
    const std::string text = textFromPhrase(fourNotes());
    const std::string moved = dir.file("moved.wav");  // never written
    const std::vector<std::pair<const char*, std::string>> pluginOrder = {
        {"source", ""}, {"notes", text}, {"locks", "1 2"}, {"generate", ""}, {"export", ""}, {"action", ""},
        {"drums", moved}};
    std::vector<std::pair<const char*, std::string>> frameworkOrder = pluginOrder;
    std::sort(frameworkOrder.begin(), frameworkOrder.end(),
              [](const auto& a, const auto& b) { return std::string(a.first) < b.first; });
    using Order = std::vector<std::pair<const char*, std::string>>;
    for (const Order* order : {static_cast<const Order*>(&frameworkOrder), &pluginOrder}) {
        OfflineHost reopened;
        for (const auto& [key, value] : *order) reopened.setState(key, value.c_str());
        ASSERT_TRUE(reopened.waitIdle());
        const bool drumsFirst = order == &frameworkOrder;
        Workspace& r = reopened.plugin().workspace();
        std::lock_guard<std::mutex> lock(r.mutex);
        EXPECT_EQ(r.status.load(), kStatusFailed);
        if (drumsFirst) {
            EXPECT_EQ(r.statusText, "Proyecto recuperado sin drums: " + reader);
        } else {
            // Whether the rebuild or the drum import ran first, the reader has the last word.
            EXPECT_EQ(r.statusText.substr(r.statusText.size() - std::min(r.statusText.size(), reader.size())), reader)
                << r.statusText;
        }
        EXPECT_EQ(r.drums.audio, nullptr);
        EXPECT_EQ(r.drumsPath, moved) << "saved again as it was";
        EXPECT_EQ(r.phrase.notes, fourNotes().notes);
        EXPECT_EQ(textFromLocks(r.locks), "1 2 ");
        EXPECT_NE(r.published.load(), nullptr);
        EXPECT_TRUE(r.dirty.load());
    }
}

// A melody import held with its file open until the test fills the file, so that the
// workspace can change while the job runs.
class BlockedImport : public Worker {
protected:
    std::string held = dir.file("held.mid");
    void SetUp() override {
        wavfixture::writeFile(held, Bytes{});
        holdNextOpening(held);
    }
    // A held import never outlives the test, whatever failed.
    void TearDown() override { letGo(); }
    void startImport() {
        host.setState("source", held.c_str());
        for (int i = 0; i < 5000 && !readerIsHeld(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(readerIsHeld()) << "the import never started";
    }
    // Writes the file through `path`, a name of the held file, and lets the import read it.
    void feedThrough(const std::string& path, const Phrase& phrase) {
        wavfixture::writeFile(path, buildMidi(phrase, 0));
        letGo();
    }
    void finishImport(const Phrase& phrase) {
        feedThrough(held, phrase);
        ASSERT_TRUE(host.waitIdle());
    }
};

// A stale result is never installed, but the import still wanted runs again, on the
// file as it is now and with the new settings.
TEST_F(BlockedImport, ParameterChangeDuringAnImportReadsTheFileAgain) {
    startImport();
    host.setParameter(kStrength, 80.0f);
    // The file changes meanwhile: a new file takes the held file's name, and the import
    // that holds the old one is fed through another name of it.
    const std::string old = held + ".old";
    ASSERT_EQ(link(held.c_str(), old.c_str()), 0);
    ASSERT_EQ(std::rename(writeMelody(dir.file("new.mid"), fourNotes()).c_str(), held.c_str()), 0);
    feedThrough(old, melody({{0.0, 1.0, 40, 100, 0, 0, 0}}));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_NE(publishedText(), "none");
}

// The melody the user hands over as a notes text meanwhile is not overwritten.
TEST_F(BlockedImport, NotesArrivingDuringAnImportWin) {
    startImport();
    host.setState("notes", textFromPhrase(fourNotes()).c_str());
    finishImport(melody({{0.0, 1.0, 40, 100, 0, 0, 0}}));
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_EQ(statusText(), kRestored);
}

// A notes value also cancels an import that still waits behind a running job.
TEST_F(BlockedImport, NotesCancelAnImportStillWaiting) {
    startImport();
    const std::string waiting = writeMelody(dir.file("waiting.mid"), melody({{0.0, 1.0, 50, 100, 0, 0, 0}}));
    host.setState("source", waiting.c_str());
    host.setState("notes", textFromPhrase(fourNotes()).c_str());
    finishImport(melody({{0.0, 1.0, 40, 100, 0, 0, 0}}));
    EXPECT_EQ(phrase().notes, fourNotes().notes);
    EXPECT_EQ(statusText(), kRestored);
}

// Requests that pile up while the worker is busy run in a fixed order: drums before melody.
TEST_F(BlockedImport, DrumsAndMelodyArrivingTogetherAreBothInstalled) {
    startImport();
    const std::string drums = writeBeatLoop(dir.file("beat.wav"));
    const std::string song = writeMelody(dir.file("song.mid"), fourNotes(120));
    host.setState("source", song.c_str());
    host.setState("drums", drums.c_str());
    finishImport(melody({{0.0, 1.0, 40, 100, 0, 0, 0}}));
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), kMelodyReadyWithDrums);
    EXPECT_EQ(drumsName(), "beat.wav");
    EXPECT_EQ(phrase().notes.size(), 4u);
    EXPECT_EQ(host.parameter(kTempo), 100.0f) << "drums were loaded first, so the tempo stays";
}

TEST_F(BlockedImport, GenerateSentDuringAnImportRunsAfterItWithTheNewMelody) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    startImport();
    host.setState("generate", "1");
    finishImport(fourNotes());
    EXPECT_EQ(status(), kStatusCurrent);
    EXPECT_EQ(statusText(), kProposalsReady);
    EXPECT_EQ(phrase().notes.size(), 4u);
}

// Reopening a project hands back the command's stored empty value: no generation,
// and no false failure for a project without drums.
TEST_F(Worker, AnEmptyGenerateValueIsNoRequest) {
    send("notes", textFromPhrase(fourNotes()));
    send("generate", "");
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), kRestored);
}

// An empty melody path cancels a waiting import and rebuilds from what is loaded, so
// that nothing is left "waiting" for a job that never comes.
TEST_F(Worker, AnEmptySourceRebuildsInsteadOfWaitingForever) {
    send("notes", textFromPhrase(fourNotes()));
    ws().status.store(kStatusExported);
    send("source", "");
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), kRestored);
    EXPECT_EQ(phrase().notes, fourNotes().notes);
}

TEST_F(Worker, RestoreWithAnEmptyMelodyChangesNothing) {
    ws().status.store(kStatusExported);
    send("locks", "3");
    EXPECT_EQ(status(), kStatusExported);
    EXPECT_EQ(publishedText(), "none");
}

// An instance saved before anything was loaded comes back where a new instance starts,
// whatever the order of its states and whether the worker runs between them: not
// waiting for good, with the editor's texts of a new instance.
TEST_F(Worker, ReopenedNeverUsedInstanceEndsWhereANewOneStarts) {
    OfflineHost fresh;
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* key : {"source", "notes", "locks", "generate", "export", "action", "drums"})
        saved.emplace_back(key, fresh.state(key));
    std::vector<std::pair<std::string, std::string>> sorted = saved;
    std::sort(sorted.begin(), sorted.end());
    for (const auto* order : {&saved, &sorted}) {
        for (const bool workerBetween : {false, true}) {
            OfflineHost reopened;
            for (const auto& [key, value] : *order) {
                reopened.setState(key.c_str(), value.c_str());
                if (workerBetween) {
                    ASSERT_TRUE(reopened.waitIdle());
                }
            }
            ASSERT_TRUE(reopened.waitIdle());
            const std::string how = std::string(order == &saved ? "declared" : "sorted") +
                                    (workerBetween ? " order, worker between" : " order, one burst");
            EXPECT_EQ(reopened.state("info"), fresh.state("info")) << how;
            EXPECT_EQ(reopened.state("view"), fresh.state("view")) << how;
            EXPECT_EQ(reopened.parameter(kStatus), float(kStatusEmpty)) << how;
            EXPECT_EQ(reopened.parameter(kDirty), fresh.parameter(kDirty)) << how;
        }
    }

    // With drums and no melody, the drums' own status comes back, also when the empty
    // melody comes after their import.
    const std::string drums = writeBeatLoop(dir.file("beat.wav"));
    send("drums", drums);
    const std::string ready = statusText();
    send("notes", fresh.state("notes"));
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), ready);
    EXPECT_EQ(drumsName(), "beat.wav");
}

TEST_F(Worker, EmptyingTheDrumsClearsThemAtOnceAndRebuilds) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    send("notes", textFromPhrase(fourNotes()));
    EXPECT_EQ(status(), kStatusCurrent);
    host.setState("drums", "");
    {
        // Cleared by the command itself; the worker only rebuilds the proposals.
        std::lock_guard<std::mutex> lock(ws().mutex);
        EXPECT_EQ(ws().drums.audio, nullptr);
        EXPECT_TRUE(ws().drums.name.empty());
        EXPECT_EQ(ws().drumsPath, "");
    }
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(status(), kStatusInstalled);
    EXPECT_EQ(statusText(), kRestored);
}

// A project saved by the host comes back in a new instance, without the melody file.
// Hosts hand the states back in orders of their own (the framework's VST3 and CLAP
// wrappers in the order of the keys, its LV2 wrapper in the order of declaration), and
// the worker may run between any two of them: the reopened project ends the same.
TEST_F(Worker, ProjectRestoreRebuildsMelodyLocksDrumsAndProposals) {
    const std::string song = writeMelody(dir.file("song.mid"), fourNotes());
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    send("source", song);
    send("locks", "2");
    host.setParameter(kStrength, 90.0f);
    host.setParameter(kSeed, 7.0f);
    send("generate", "1");
    ASSERT_EQ(status(), kStatusCurrent);

    std::map<std::string, std::string> saved;
    for (const char* key : {"source", "notes", "locks", "generate", "export", "action", "drums"})
        saved[key] = host.state(key);
    const std::string proposals = publishedText();
    std::remove(song.c_str());

    const std::vector<std::vector<const char*>> orders = {
        {"source", "notes", "locks", "generate", "export", "action", "drums"},
        {"action", "drums", "export", "generate", "locks", "notes", "source"},
        {"source", "drums", "notes", "locks", "generate", "export", "action"},
        {"locks", "notes", "source", "drums", "action", "export", "generate"},
    };
    for (const std::vector<const char*>& order : orders) {
        // In one burst, or with the worker done with everything before the drums come
        // and with their import before the rest comes.
        for (const bool workerCatchesUp : {false, true}) {
            std::string how = workerCatchesUp ? "worker between:" : "one burst:";
            for (const char* key : order) how += std::string(" ") + key;
            OfflineHost reopened;
            reopened.setParameter(kStrength, 90.0f);
            reopened.setParameter(kSeed, 7.0f);
            for (const char* key : order) {
                const bool waitAround = workerCatchesUp && std::string(key) == "drums";
                if (waitAround) {
                    ASSERT_TRUE(reopened.waitIdle());
                }
                reopened.setState(key, saved[key].c_str());
                if (waitAround) {
                    ASSERT_TRUE(reopened.waitIdle());
                }
            }
            ASSERT_TRUE(reopened.waitIdle());
            Workspace& r = reopened.plugin().workspace();
            EXPECT_EQ(reopened.state("notes"), saved["notes"]) << how;
            EXPECT_EQ(reopened.state("locks"), "2 ") << how;
            EXPECT_EQ(reopened.parameter(kStatus), static_cast<float>(kStatusCurrent)) << how;
            EXPECT_EQ(reopened.parameter(kDirty), 0.0f) << how;
            std::lock_guard<std::mutex> lock(r.mutex);
            EXPECT_EQ(r.statusText, kRestored) << how;
            EXPECT_EQ(r.drums.name, "beat.wav") << how;
            ASSERT_NE(r.published.load(), nullptr) << how;
            std::string text;
            for (const Phrase& p : r.published.load()->phrases) text += textFromPhrase(p) + "|";
            EXPECT_EQ(text, proposals) << how;
        }
    }
}

// The four slots of a host's published set as notes texts.
std::string publishedOf(OfflineHost& host) {
    Workspace& w = host.plugin().workspace();
    std::lock_guard<std::mutex> lock(w.mutex);
    const ProposalSet* set = w.published.load();
    if (!set) return "none";
    std::string text;
    for (const Phrase& p : set->phrases) text += textFromPhrase(p) + "|";
    return text;
}

// An LV2 host hands a project's states back first and its parameter values only with
// the next audio block, when the worker has long rebuilt the proposals with the values
// it had. The values that come then are the project's: the proposals are rebuilt with
// them and come back current, as saved, the drum hits too. A change after that block
// is the user's and leaves the proposals pending.
TEST_F(Worker, ProjectValuesThatComeAfterItsStatesRebuildTheProposalsWithThem) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    importMelody(fourNotes(), "song.mid");
    send("locks", "2");
    const std::vector<std::pair<uint32_t, float>> values = {
        {kMode, 2.0f}, {kMaxShift, 3.0f}, {kSeed, 7.0f}, {kStrength, 90.0f}, {kSensitivity, 80.0f}};
    for (const auto& [index, value] : values) host.setParameter(index, value);
    send("generate", "1");
    ASSERT_EQ(status(), kStatusCurrent);
    const std::string proposals = publishedText();
    const std::string drumsText = host.plugin().drumsText();
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* key : {"source", "notes", "locks", "generate", "export", "action", "drums"})
        saved.emplace_back(key, host.state(key));

    for (const bool workerFirst : {true, false}) {
        const char* how = workerFirst ? "values after the rebuild" : "values during the restore";
        OfflineHost reopened(48000.0, 512);
        reopened.activate();
        for (const auto& [key, value] : saved) reopened.setState(key, value.c_str());
        if (workerFirst) {
            ASSERT_TRUE(reopened.waitIdle());
        }
        // The host's first block: the control ports' values, then the block itself.
        for (const auto& [index, value] : values) reopened.setParameter(index, value);
        reopened.run(left.data(), right.data(), 512);
        ASSERT_TRUE(reopened.waitIdle());
        EXPECT_EQ(reopened.parameter(kStatus), float(kStatusCurrent)) << how << ": " << reopened.state("info");
        EXPECT_EQ(reopened.parameter(kDirty), 0.0f) << how;
        EXPECT_EQ(publishedOf(reopened), proposals) << how;
        EXPECT_EQ(reopened.plugin().drumsText(), drumsText) << how;

        reopened.setParameter(kSeed, 8.0f);
        ASSERT_TRUE(reopened.waitIdle());
        EXPECT_EQ(reopened.parameter(kDirty), 1.0f) << how << ": the user's change after the first block";
        EXPECT_EQ(publishedOf(reopened), proposals) << how;
    }

    // In a host that runs no block, the user's own command (here GENERAR) ends the
    // restore: a knob turned after it leaves the proposals pending.
    {
        OfflineHost idle(48000.0, 512);
        for (const auto& [key, value] : saved) idle.setState(key, value.c_str());
        idle.setState("generate", "1");
        ASSERT_TRUE(idle.waitIdle());
        const std::string generated = publishedOf(idle);
        idle.setParameter(kSeed, 8.0f);
        ASSERT_TRUE(idle.waitIdle());
        EXPECT_EQ(idle.parameter(kDirty), 1.0f);
        EXPECT_EQ(publishedOf(idle), generated);
    }

    // A project with drums alone, loud and soft thumps over a little noise, whose hits
    // depend on its "Deteccion": they come back as they were detected, and the status
    // says so.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    wavfixture::Format format;
    std::vector<double> samples(2 * 4 * 48000);
    for (double& v : samples) v = noise(rng);
    for (int k = 0; k < 16; ++k) {
        const double peak = k % 2 ? 0.1 : 0.8;
        for (size_t i = 0, at = size_t((0.01 + k * 0.24) * 48000); i < 48000 * 6 / 100; ++i)
            samples[2 * (at + i)] = samples[2 * (at + i) + 1] +=
                peak * std::sin(2 * M_PI * 200 * i / 48000.0) * std::exp(-double(i) / (0.015 * 48000));
    }
    const std::string busy = dir.file("busy.wav");
    wavfixture::writeFile(busy, wavfixture::wav(format, samples));
    OfflineHost drumsOnly(48000.0, 512);
    drumsOnly.setState("drums", busy.c_str());
    ASSERT_TRUE(drumsOnly.waitIdle());
    const std::string atDefault = drumsOnly.state("info");
    drumsOnly.setParameter(kSensitivity, 100.0f);
    drumsOnly.setState("drums", busy.c_str());
    ASSERT_TRUE(drumsOnly.waitIdle());
    const std::string drumsOnlyText = drumsOnly.plugin().drumsText();
    const std::string drumsOnlyInfo = drumsOnly.state("info");
    ASSERT_NE(drumsOnlyInfo, atDefault) << "the loop's hits must depend on the sensitivity";
    OfflineHost reopened(48000.0, 512);
    for (const char* key : {"source", "notes", "locks", "generate", "export", "action", "drums"})
        reopened.setState(key, drumsOnly.state(key).c_str());
    ASSERT_TRUE(reopened.waitIdle());
    reopened.setParameter(kSensitivity, 100.0f);
    reopened.run(left.data(), right.data(), 512);
    ASSERT_TRUE(reopened.waitIdle());
    EXPECT_EQ(reopened.plugin().drumsText(), drumsOnlyText);
    EXPECT_EQ(reopened.state("info"), drumsOnlyInfo);
}

// The framework keeps a project's states in a map, so a host hands them back in the
// order of their keys, all at once, and the parameters after them. Nothing may be lost:
// not the drums whose import the burst makes stale, not the locks, and the melody file
// (gone by now) is not read again.
TEST_F(Worker, ProjectRestoreInTheFrameworksStoredOrder) {
    // Long enough that its import is still running when the rest of the burst arrives.
    std::vector<double> clicks;
    for (int i = 0; i < 80; ++i) clicks.push_back(0.5 * i);
    send("drums", writeClicks(dir.file("beat.wav"), 40.0, clicks));
    importMelody(fourNotes(), "song.mid");
    send("locks", "1 3");
    host.setParameter(kStrength, 90.0f);
    host.setParameter(kMode, 2.0f);
    send("generate", "1");
    ASSERT_EQ(status(), kStatusCurrent);
    std::map<std::string, std::string> states;
    for (const char* key : {"source", "notes", "locks", "generate", "export", "action", "info", "view", "drums"})
        states[key] = host.state(key);
    std::vector<float> params;
    for (uint32_t i = 0; i < kParameterCount; ++i) params.push_back(host.parameter(i));
    const std::string proposals = publishedText();
    std::remove(dir.file("song.mid").c_str());

    OfflineHost restored;
    Workspace& r = restored.plugin().workspace();
    for (const auto& [key, value] : states) {
        restored.setState(key.c_str(), value.c_str());
        // The worker starts on the drums while the host is still handing back the rest.
        for (int i = 0; key == "drums" && i < 5000; ++i) {
            {
                std::lock_guard<std::mutex> lock(r.mutex);
                if (r.jobRunning) break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (!kParameters[i].output) restored.setParameter(i, params[i]);
    ASSERT_TRUE(restored.waitIdle());

    EXPECT_NE(restored.parameter(kStatus), static_cast<float>(kStatusFailed)) << restored.state("info");
    EXPECT_EQ(restored.state("notes"), states["notes"]);
    EXPECT_EQ(restored.state("locks"), "1 3 ");
    EXPECT_EQ(restored.state("source"), states["source"]);
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(r.drums.name, "beat.wav");
    ASSERT_NE(r.published.load(), nullptr);
    std::string text;
    for (const Phrase& p : r.published.load()->phrases) text += textFromPhrase(p) + "|";
    EXPECT_EQ(text, proposals);
}

}  // namespace
}  // namespace trevola::testing
