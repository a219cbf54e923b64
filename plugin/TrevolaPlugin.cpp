#include "plugin/TrevolaPlugin.hpp"

#include <cmath>
#include <cstring>
#include <iterator>

#include "DistrhoPluginUtils.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/slot_export.hpp"
#include "plugin/standalone_audio.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

struct StateDeclaration {
    const char* key;
    uint32_t hints;
};

const StateDeclaration kStates[] = {
    {kSourceKey, kStateIsFilenamePath},
    {kNotesKey, 0},
    {kLocksKey, 0},
    {kGenerateKey, 0},
    {kExportKey, 0},
    {kActionKey, 0},
    {kInfoKey, kStateIsOnlyForUI | kStateIsHostReadable},
    {kViewKey, kStateIsOnlyForUI | kStateIsHostReadable},
    {kDrumsKey, kStateIsFilenamePath},
    // The drums text, under a key of its own so that it never takes the place of the
    // drums path a project keeps.
    {kDrumsViewKey, kStateIsOnlyForUI | kStateIsHostReadable},
    // Last, so that every key before it keeps its index, and a host restoring a project
    // hands it back after the drums it corrects.
    {kHitEditsKey, 0},
};

// The framework is told the count before it asks for each key: a key added here and
// not counted would never reach a host.
static_assert(std::size(kStates) == kStateCount, "kStateCount must count every declared state");

}  // namespace

TrevolaPlugin::TrevolaPlugin() : Plugin(kHostParameterCount, kDeclaredProgramCount, kStateCount) {
    // A standalone program that plays to no device still opens: the silence must not
    // look like a fault of the melody or the drums.
    if (const char* silence = trevola::standaloneAudioStarted()) ws.statusText = silence;
    // The workspace already holds the parameter defaults; the worker starts last,
    // once every field it may read is initialised.
    worker.start();
}

std::string TrevolaPlugin::melodyFilePath() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return ws.sourcePath;
}

std::string TrevolaPlugin::hitEditsText() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return ensemble::textFromHitEdits(ws.hitEdits);
}

std::string TrevolaPlugin::drumsFilePath() {
    std::lock_guard<std::mutex> lock(ws.mutex);
    return ws.drumsPath;
}

ensemble::Bytes TrevolaPlugin::exportBytes(int32_t slot) {
    ensemble::Phrase phrase;
    {
        // Only the worker retires sets, and only under this lock.
        std::lock_guard<std::mutex> lock(ws.mutex);
        phrase = trevola::phraseToExport(ws.published.load(), ws.dirty.load(), slot, ws.params[ensemble::kTempo].load());
    }
    return ensemble::buildMidi(phrase, ensemble::kExportAll);
}

const char* TrevolaPlugin::getDescription() const {
    return "Trevola Ostinaro: drum-reference rhythmic MIDI proposals with protected notes, accents and original pitches.";
}

const char* TrevolaPlugin::getHomePage() const { return trevola::kHomePage; }

const char* TrevolaPlugin::getLicense() const { return "Copyright Trevola. All rights reserved."; }

void TrevolaPlugin::initParameter(uint32_t hostIndex, Parameter& parameter) {
    if (hostIndex < kHostParameterOffset) {
        // An input that is neither automatable nor an output: hosts leave it alone.
        parameter.name = "Reservado";
        parameter.symbol = "reserved";
        parameter.hints = 0;
        parameter.ranges.min = 0.0f;
        parameter.ranges.max = 1.0f;
        parameter.ranges.def = 0.0f;
        return;
    }
    const uint32_t index = hostIndex - kHostParameterOffset;
    if (index >= kParameterCount) return;
    const ParameterInfo& info = kParameters[index];
    parameter.name = info.name;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.min = info.min;
    parameter.ranges.max = info.max;
    parameter.ranges.def = info.def;
    if (info.output) {
        parameter.hints = kParameterIsOutput;
    } else {
        parameter.hints = kParameterIsAutomatable;
        if (info.integer) parameter.hints |= kParameterIsInteger;
        if (info.boolean) parameter.hints |= kParameterIsBoolean;
    }
    // Hosts show these names instead of the numbers, and offer them as a list.
    if (info.valueNames != nullptr) {
        const uint32_t count = static_cast<uint32_t>(info.max - info.min) + 1;
        auto* values = new ParameterEnumerationValue[count];
        for (uint32_t i = 0; i < count; ++i) {
            values[i].value = info.min + static_cast<float>(i);
            values[i].label = info.valueNames[i];
        }
        parameter.enumValues.count = static_cast<uint8_t>(count);
        parameter.enumValues.restrictedMode = true;
        parameter.enumValues.values = values;  // the framework deletes it
    }
}

#if DISTRHO_PLUGIN_WANT_PROGRAMS
void TrevolaPlugin::initProgramName(uint32_t index, String& programName) {
    // A program sets the mode: it takes that mode's name.
    if (index < kProgramCount) programName = parameterValueName(kMode, static_cast<float>(index));
}
#endif

void TrevolaPlugin::initState(uint32_t index, State& state) {
    if (index >= kStateCount) return;
    state.key = kStates[index].key;
    state.label = kStates[index].key;
    state.hints = kStates[index].hints;
    // An LV2 host keeps a file path as a file reference, and one left empty comes back
    // as the path of the host's own state file: the project would reopen importing it
    // as a melody or a drum loop. There the paths travel as plain texts.
    if (std::strcmp(getPluginFormatName(), "LV2") == 0 && (state.hints & kStateIsFilenamePath) == kStateIsFilenamePath)
        state.hints = 0;
    state.defaultValue = "";
}

float TrevolaPlugin::getParameterValue(uint32_t hostIndex) const {
    if (hostIndex < kHostParameterOffset) return 0.0f;
    const uint32_t index = hostIndex - kHostParameterOffset;
    switch (index) {
    case kStatus:
        return static_cast<float>(ws.status.load());
    case kDirty:
        return ws.dirty.load() ? 1.0f : 0.0f;
    default:
        return index < kParameterCount ? ws.params[index].load() : 0.0f;
    }
}

void TrevolaPlugin::setParameterValue(uint32_t hostIndex, float value) {
    if (hostIndex < kHostParameterOffset) return;
    const uint32_t index = hostIndex - kHostParameterOffset;
    if (index >= kParameterCount || kParameters[index].output || !std::isfinite(value)) return;
    value = conformParameter(index, value);
    if (index == kTempo && ws.tempoFromHost.load(std::memory_order_relaxed)) {
        // The song sets the tempo; a host echoing an earlier one, or a knob turned,
        // must not make the proposals pending. The host is shown the song's again.
        ws.pendingHostUpdates.fetch_or(uint64_t{1} << kTempo);
        return;
    }
    const float old = ws.params[index].exchange(value);
    if (old != value) {
        if (kParameters[index].shapesProposals) {
            ws.dirty.store(true);
            ws.generation.fetch_add(1);
            // A project's own value, handed back after its states: rebuilt with it.
            if (ws.inRestoreWindow()) ws.requests.raise(trevola::Request::Restore);
            ws.stopPlayback();
        } else if (index == kVariation) {
            ws.stopPlayback();
        }
    }
    // Arming the recorder always stops playback, even when it was armed already.
    if (index == kRecord && switchOn(value)) ws.stopPlayback();
}

#if DISTRHO_PLUGIN_WANT_PROGRAMS
void TrevolaPlugin::loadProgram(uint32_t index) {
    if (index < kProgramCount) setParameterValue(kHostParameterOffset + kMode, static_cast<float>(index));
}
#endif

void TrevolaPlugin::activate() {
    ws.stopPlayback();
    ws.switchOff(kRecord);
    player.reset(getSampleRate());
    recorder.drop();
}

void TrevolaPlugin::sampleRateChanged(double newSampleRate) {
    player.prepare(newSampleRate);
}

END_NAMESPACE_DISTRHO
