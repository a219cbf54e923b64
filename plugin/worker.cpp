#include "plugin/worker.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/hit_suggestion.hpp"
#include "ensemble/midi/midi_export_file.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_refusals.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "plugin/slot_export.hpp"

namespace trevola {

using namespace ensemble;

namespace {

// The audio thread raises a finished recording without a notification, so the
// worker also looks on its own at this interval.
constexpr std::chrono::milliseconds kWorkerPoll{50};

// The file name without its directories, whichever separator the path uses.
std::string fileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Paths come through the states from the editor's dialogs and from the project, and
// those are always absolute. A relative one would be looked up in the host's working
// folder, which is no folder of the user's: it is refused as a file that cannot be
// opened or written, before anything is read or written.
void requireAbsolute(const std::string& path, const char* refusal) {
    if (path.empty() || path[0] != '/') throw std::runtime_error(refusal);
}

// The hits the musician sees and the proposals follow: those found, as corrected.
size_t hitsInUse(const DrumLoop& drums, const HitEdits& edits) { return withHitEdits(drums, edits).hits.size(); }

// A tempo as the musician reads it: whole, or to a tenth.
std::string tempoText(float bpm) {
    const long tenths = std::lround(static_cast<double>(bpm) * 10.0);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

std::string drumsReadyText(size_t hitCount) {
    return "Drums listos: " + std::to_string(hitCount) + " golpes. Revisa TEMPO, COMPASES y DESFASE; despues GENERAR.";
}

}  // namespace

struct Worker::Job {
    Request kind{};  // set when the job is taken
    Snapshot snapshot;
    std::string sourcePath;
    std::string drumsPath;
    std::string exportPath;
    int32_t exportMode = 0;
    int variation = 0;
};

bool Worker::takeJob(Job& job) {
    if (!ws.requests.take(job.kind)) return false;
    if (job.kind == Request::Export) {
        job.exportPath = ws.exportPath;
        job.exportMode = ws.exportMode;
        job.variation = std::clamp(static_cast<int>(ws.params[kVariation].load()), 0, kSlotCount - 1);
    }
    job.snapshot = ws.takeSnapshot();
    job.sourcePath = ws.sourcePath;
    job.drumsPath = ws.drumsPath;
    return true;
}

void Worker::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(ws.mutex);
            const auto deadline = std::chrono::steady_clock::now() + kWorkerPoll;
            while (!stopping.load() && !ws.requests.any())
                if (ws.wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
            if (stopping.load()) return;
            if (!takeJob(job)) continue;
            ws.jobRunning = true;
        }
        try {
            runJob(job);
        } catch (const std::exception& e) {
            // Only the capture job owns the recorder's buffer; releasing it after any
            // other failure would let a new recording overwrite a capture still waiting.
            if (job.kind == Request::Capture) ws.captureBusy.store(false);
            std::lock_guard<std::mutex> lock(ws.mutex);
            if (job.kind == Request::Drums && ws.drumsPath == job.drumsPath) ws.drumsFailure = e.what();
            ws.statusText = e.what();
            ws.status.store(kStatusFailed);
        }
        std::lock_guard<std::mutex> lock(ws.mutex);
        ws.jobRunning = false;
    }
}

Worker::~Worker() {
    if (!thread.joinable()) return;
    // Without the lock: the thread notices the flag at its next wait at the latest.
    stopping.store(true);
    ws.wake.notify_all();
    thread.join();
}

void Worker::start() { thread = std::thread([this] { loop(); }); }

bool Worker::idle() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return !ws.jobRunning && !ws.requests.any();
}

void Worker::runJob(Job& job) {
    switch (job.kind) {
    case Request::Capture: return captureJob(job);
    case Request::Drums: return drumImportJob(job);
    case Request::Melody: return melodyImportJob(job);
    case Request::Restore: return restoreJob(job);
    case Request::Generate: return generateJob(job);
    case Request::Export: return exportJob(job);
    case Request::HostTempo: return hostTempoJob(job);
    }
}

bool Worker::stillCurrent(const Job& job) const {
    return ws.generation.load() == job.snapshot.generation;
}

// A stale result is never installed, but the request behind it may still stand: a
// host restoring a project hands back the drum path, the melody and then the
// parameters in one burst, and each of them makes the job in flight stale. Dropping
// the request too would reopen the project without its drums or proposals, so a
// request that nothing has replaced or cancelled runs again on fresh data.
void Worker::retryIfStillWanted(const Job& job) {
    // A melody handed over as a notes text meanwhile wins over the file.
    const bool wanted = job.kind == Request::Restore ||
                        (job.kind == Request::Drums && ws.drumsPath == job.drumsPath) ||
                        (job.kind == Request::Melody && ws.sourcePath == job.sourcePath &&
                         ws.phrase.notes == job.snapshot.phrase.notes);
    if (wanted) ws.requests.raise(job.kind);
}

void Worker::melodyImportJob(Job& job) {
    requireAbsolute(job.sourcePath, midirefusal::kCannotOpen);
    Phrase phrase = parseMidi(readMidiFile(job.sourcePath));
    phrase.tempo = std::clamp(phrase.tempo, minTempo(), maxTempo());
    installMelody(job, std::move(phrase));
}

void Worker::installMelody(const Job& job, Phrase phrase) {
    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) {
        if (job.kind == Request::Melody) retryIfStillWanted(job);
        return;
    }

    // The new set is built before anything changes, so that a melody the drums
    // cannot accompany (no hit inside the loop) leaves the workspace as it was.
    const bool hasDrums = ws.drums.audio != nullptr;
    Settings settings = ws.settings();
    settings.locks.clear();
    if (!hasDrums) settings.values[kTempo] = static_cast<float>(phrase.tempo);
    std::unique_ptr<ProposalSet> set = ws.buildSet(phrase, settings, job.snapshot.drums, job.snapshot.hitEdits);

    ws.phrase = std::move(phrase);
    ws.locks.clear();
    if (!hasDrums && ws.params[kTempo].exchange(settings.values[kTempo]) != settings.values[kTempo])
        ws.pendingHostUpdates.fetch_or(uint64_t{1} << kTempo);
    // Asking for drums that are already loaded would send the musician looking for a
    // step that is done.
    ws.statusText = std::string(hasDrums ? "Melodia lista. Pulsa GENERAR. " : "Melodia lista. Carga drums y pulsa GENERAR. ") +
                    ws.phrase.notice;
    ws.dirty.store(true);
    ws.status.store(kStatusInstalled);
    ws.publish(set.release());
}

void Worker::drumImportJob(Job& job) {
    requireAbsolute(job.drumsPath, kDrumWavOpenRefusal);
    const HitSetting setting = hitSetting(job.snapshot.settings);
    DrumImport read = importDrumWav(job.drumsPath, setting.sensitivity, Detector(setting.detector));
    DrumLoop drums;
    drums.hits = std::move(read.hits);
    drums.detectedWith = setting;
    drums.audio = std::make_shared<const Audio>(std::move(read.audio));
    drums.name = fileName(job.drumsPath);
    std::unique_ptr<ProposalSet> set = ws.buildSet(job.snapshot.phrase, job.snapshot.settings, drums, job.snapshot.hitEdits);

    std::unique_lock<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) {
        retryIfStillWanted(job);
        return;
    }
    const size_t hitCount = hitsInUse(drums, job.snapshot.hitEdits);
    const std::shared_ptr<const Audio> audio = drums.audio;
    ws.drums = std::move(drums);
    ws.drumsFailure.clear();
    ws.publish(set.release());
    ws.dirty.store(!job.snapshot.phrase.notes.empty());
    ws.status.store(kStatusInstalled);
    ws.statusText = drumsReadyText(hitCount);
    lock.unlock();
    suggestFor(audio);
}

// Once per loaded file, after its drums were installed so that they are ready as soon
// as before, and without the lock: the suggestion goes to the drums only if they are
// still the ones it was worked out for. A change of DETECCION or of the detector finds
// the hits again but keeps it.
void Worker::suggestFor(const std::shared_ptr<const Audio>& audio) {
    const HitSuggestion suggestion = suggestHitSetting(*audio);
    std::lock_guard<std::mutex> lock(ws.mutex);
    if (ws.drums.audio == audio) ws.drums.suggestion = suggestion;
}

// The rebuild of a restored project: what GENERAR made with the project's settings.
// Its drums may have been read before the project's detector and sensitivity came
// back (an LV2 host hands the values over after the states): their hits are then
// detected again.
void Worker::restoreJob(Job& job) {
    const Snapshot& s = job.snapshot;
    DrumLoop drums = s.drums;
    const bool redetect = detectAgainIfChanged(drums, s.settings);
    if (s.phrase.notes.empty()) return settleEmptyRestore(job, redetect ? &drums : nullptr);
    std::unique_ptr<ProposalSet> set = ws.buildSet(s.phrase, s.settings, drums, s.hitEdits);

    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) {
        retryIfStillWanted(job);
        return;
    }
    if (redetect) ws.drums = std::move(drums);
    const bool hasDrums = ws.drums.audio != nullptr;
    ws.publish(set.release());
    ws.dirty.store(!hasDrums);
    if (!hasDrums && !ws.drumsFailure.empty()) {
        // The project's drums could not be read again (moved, deleted): the rest of it
        // is back, and the user learns why the drums are not.
        ws.status.store(kStatusFailed);
        ws.statusText = "Proyecto recuperado sin drums: " + ws.drumsFailure;
        return;
    }
    ws.status.store(hasDrums ? kStatusCurrent : kStatusInstalled);
    ws.statusText = "Proyecto recuperado. Revisa drums y tempo antes de generar.";
}

// A project saved before anything was loaded comes back as a burst of empty values,
// each of which set the status to waiting. With no melody there is nothing to rebuild,
// but the status must not wait for good: unless another job is still to come, it ends
// where an instance with what is loaded starts, a new one when nothing is. A status
// that something else set meanwhile is left as it is.
// Drums whose hits were detected again (`redetected`) are installed as their import
// installs them.
void Worker::settleEmptyRestore(const Job& job, DrumLoop* redetected) {
    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) {
        retryIfStillWanted(job);
        return;
    }
    if (redetected != nullptr) {
        ws.drums = std::move(*redetected);
        ws.dirty.store(false);
        if (ws.status.load() == kStatusInstalled) ws.statusText = drumsReadyText(hitsInUse(ws.drums, ws.hitEdits));
    }
    if (ws.status.load() != kStatusWaiting || ws.requests.any()) return;
    if (ws.drums.audio != nullptr) {
        ws.status.store(kStatusInstalled);
        ws.statusText = drumsReadyText(hitsInUse(ws.drums, ws.hitEdits));
    } else {
        ws.status.store(kStatusEmpty);
        ws.statusText.clear();
    }
}

void Worker::generateJob(Job& job) {
    const Snapshot& s = job.snapshot;
    if (s.phrase.notes.empty()) throw std::runtime_error("Importa o graba notas antes de generar.");
    if (s.drums.audio == nullptr) throw std::runtime_error("Carga un WAV de drums antes de generar.");
    DrumLoop drums = s.drums;
    detectAgainIfChanged(drums, s.settings);
    std::unique_ptr<ProposalSet> set = ws.buildSet(s.phrase, s.settings, drums, s.hitEdits);

    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) return;
    ws.drums = std::move(drums);
    ws.publish(set.release());
    ws.dirty.store(false);
    ws.status.store(kStatusCurrent);
    ws.statusText =
        "Tres propuestas ritmicas listas. Las alturas se conservan. Compara con Original. " + s.phrase.notice;
}

void Worker::exportJob(Job& job) {
    requireAbsolute(job.exportPath, kMidiSaveRefusal);
    // Only this thread replaces the published set, so it stays valid without the lock.
    const Phrase phrase = phraseToExport(ws.published.load(), ws.dirty.load(), job.variation, ws.params[kTempo].load());
    if (sameFile(job.exportPath, job.sourcePath) || sameFile(job.exportPath, job.drumsPath))
        throw std::runtime_error("Elige otro nombre para conservar el MIDI original.");
    saveMidiFile(job.exportPath, buildMidi(phrase, job.exportMode));

    std::lock_guard<std::mutex> lock(ws.mutex);
    ws.statusText = "MIDI exportado. Arrastralo a tu instrumento en el DAW.";
    ws.status.store(kStatusExported);
}

// The song's tempo came while the plug-in follows it. The musician asked for nothing,
// so nothing turns pending: the grid and the proposals are made again at that tempo
// with the settings they were made with, and the preview goes on. Proposals that were
// pending stay pending, for GENERAR to make with the rest.
void Worker::hostTempoJob(Job& job) {
    const Snapshot& s = job.snapshot;
    const std::string said = "Tempo del DAW: " + tempoText(s.settings.values[kTempo]) + " BPM.";
    std::unique_ptr<ProposalSet> set;
    if (!s.phrase.notes.empty()) set = ws.buildSet(s.phrase, s.settings, s.drums, s.hitEdits);

    std::lock_guard<std::mutex> lock(ws.mutex);
    if (!stillCurrent(job)) return;
    if (set != nullptr) ws.publish(set.release());
    // A refusal stays in view until the musician has read it and acts.
    if (ws.status.load() == kStatusFailed) return;
    if (!s.phrase.notes.empty() && s.drums.audio != nullptr && !ws.dirty.load()) {
        ws.status.store(kStatusCurrent);
        ws.statusText = said + " Propuestas hechas de nuevo a ese tempo.";
    } else {
        ws.statusText = said;
    }
}

void Worker::captureJob(Job& job) {
    // The recorder stays held back by `captureBusy` until the buffer has been read.
    Phrase phrase = recorder.phrase();
    ws.captureBusy.store(false);
    installMelody(job, std::move(phrase));
}

}  // namespace trevola
