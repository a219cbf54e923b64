// The object a host sees: identity, parameters, programs and states, and the wiring
// between the host and the objects that do the work over the shared `Workspace`: the
// player and the recorder on the audio thread, the worker on its own thread.
#pragma once

#include <cstdint>
#include <string>

#include "DistrhoPlugin.hpp"
#include "ensemble/files/byte_buffer.hpp"
#include "plugin/capture_recorder.hpp"
#include "plugin/player.hpp"
#include "plugin/version.hpp"
#include "plugin/state_texts.hpp"
#include "plugin/worker.hpp"
#include "plugin/workspace.hpp"

START_NAMESPACE_DISTRHO

constexpr uint32_t kProgramCount = 3;
// What this build declares to the framework: the programs, or none where left out.
constexpr uint32_t kDeclaredProgramCount = DISTRHO_PLUGIN_WANT_PROGRAMS ? kProgramCount : 0;
constexpr uint32_t kStateCount = 11;

// Where the host sees parameter 0 of the table. The VST3 build puts a placeholder first:
// its wrapper (DPF 1.6) mistakes the first parameter after its MIDI controller ones for
// one of them and always answers 0 for it on the controller side, so a host that
// re-reads the values after loading a state (Ardour does, then sends them back) would
// reset "mode" on every reopened project. The placeholder takes that place; no host
// automates or shows it as a control.
constexpr uint32_t kHostParameterOffset = TREVOLA_PARAMETER_PLACEHOLDER;
constexpr uint32_t kHostParameterCount = ensemble::kParameterCount + kHostParameterOffset;

class TrevolaPlugin : public Plugin, private trevola::NoteOut {
public:
    TrevolaPlugin();

    // Texts for the editor, which calls them directly on the plug-in object.
    virtual std::string infoText() { return texts.info(); }
    virtual std::string viewText() { return texts.view(); }
    virtual std::string drumsText() { return texts.drums(); }
    // The musician's edits of the drum hits, as the "hitedits" state holds them.
    virtual std::string hitEditsText();
    // The files the melody and the drums were read from (empty when none), so that
    // the editor's export box can start beside them.
    virtual std::string melodyFilePath();
    virtual std::string drumsFilePath();
    // The bytes GUARDAR .MID would write for `slot` (export mode 0), for the editor's
    // drag; throws the export's refusal when that slot cannot be exported now.
    virtual ensemble::Bytes exportBytes(int32_t slot);

    // For the editor's choices that a host does not pass on (ui/choice_delivery.hpp):
    // the plug-in's own value of a table parameter, how many audio blocks the host has
    // run, and a value taken as if the host had passed it on.
    float parameterValue(uint32_t index) const { return getParameterValue(kHostParameterOffset + index); }
    uint64_t blocksRun() const { return ws.blocksRun.load(std::memory_order_relaxed); }
    // SEGUIR DAW is on and the host reports the song's tempo: `tempo` is the song's.
    virtual bool tempoFromHost() const { return ws.tempoFromHost.load(std::memory_order_relaxed); }
    void takeEditorValue(uint32_t index, float value) { setParameterValue(kHostParameterOffset + index, value); }
    // No request waits and no job runs: what an offline host waits for.
    bool workerIdle() { return worker.idle(); }
    bool workerRunning() const { return worker.running(); }

    // Tests and the offline host look at the shared state through this.
    trevola::Workspace& workspace() { return ws; }

    // Tests read what the recorder captured through this.
    const trevola::CaptureRecorder& captureRecorder() const { return recorder; }

protected:
    const char* getName() const override { return "Trevola Ostinaro"; }
    const char* getLabel() const override { return "TrevolaOstinaro"; }
    const char* getDescription() const override;
    const char* getMaker() const override { return "Trevola"; }
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32_t getVersion() const override { return d_version(trevola::kVersionMajor, trevola::kVersionMinor, trevola::kVersionMicro); }
    int64_t getUniqueId() const override { return d_cconst('T', 'r', 'o', 's'); }

    // The framework's parameter functions take host indices (table index + kHostParameterOffset).
    void initParameter(uint32_t hostIndex, Parameter& parameter) override;
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void initProgramName(uint32_t index, String& programName) override;
#endif
    void initState(uint32_t index, State& state) override;

    float getParameterValue(uint32_t hostIndex) const override;
    void setParameterValue(uint32_t hostIndex, float value) override;
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void loadProgram(uint32_t index) override;
#endif

    String getState(const char* key) const override;
    void setState(const char* key, const char* value) override;

    void activate() override;
    void run(const float** inputs, float** outputs, uint32_t frames,
             const MidiEvent* midiEvents, uint32_t midiEventCount) override;
    void sampleRateChanged(double newSampleRate) override;

private:
    // State commands, under the workspace lock; false when the worker must not be woken.
    bool applyState(const char* key, const char* value);
    bool applyAction(const std::string& action);

    trevola::Workspace ws;
    // The audio thread's objects.
    trevola::Player player{ws, this};
    trevola::CaptureRecorder recorder{ws};
    // The editor's texts, kept while what they show stays the same.
    trevola::StateTexts texts{ws};
    // Last: it is destroyed first, so its thread stops before anything it reads goes.
    trevola::Worker worker{ws, recorder};

    // Pieces of the audio callback.
    void reportHostUpdates();
    double hostTempo() const;  // not finite when the host gives none
    // The song's transport, when the plug-in follows it; its tempo becomes `tempo`.
    trevola::HostClock hostClock();
    void followHostTempo(double bpm);
    bool write(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) override;
    void handleMidi(const MidiEvent& event);
    void renderSpan(float** outputs, uint32_t from, uint32_t to);

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrevolaPlugin)
};

END_NAMESPACE_DISTRHO
