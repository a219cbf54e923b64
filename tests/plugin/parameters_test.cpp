/*
 * Checks what a host sees of the plug-in's parameters, programs and states, and what changing them
 * does to playback and to the proposals. The tests write through the host and read the result in
 * two places: the parameter values the host gets back, and the workspace's dirty flag, generation
 * counter and mask of pending host updates. A change the plug-in makes itself, such as switching
 * play off, first sets a bit in that mask and reaches the host as a request when the next block
 * runs. GoogleTest builds a new fixture for each test, so every test starts from the defaults in
 * the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "ensemble/parameter_table.hpp"
#include "plugin_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// One letter per hint keeps a table row on one line. Hints are compared as a whole mask, so an
// extra bit fails just as a missing one does.
constexpr uint32_t A = DISTRHO::kParameterIsAutomatable, I = DISTRHO::kParameterIsInteger,
                   B = DISTRHO::kParameterIsBoolean, O = DISTRHO::kParameterIsOutput;

// Row i describes parameter index i, so the order of the rows is checked along with their
// contents.
struct Row {
    const char* name;
    const char* symbol;
    const char* unit;
    float min, max, def;
    uint32_t hints;
};

// Written out again on purpose: a host and a saved project depend on every cell.
const Row kExpected[] = {
    {"Modo", "mode", "", 0, 2, 0, A | I},
    {"Compases del loop", "bars", "", 0, 4, 0, A | I},
    {"Conectar ritmo", "strength", "%", 0, 100, 75, A},
    {"Seguir acentos", "accent", "%", 0, 100, 45, A},
    {"Humanizar", "humanize", "ms", 0, 20, 3, A},
    {"Duracion", "length", "%", 25, 175, 100, A},
    {"Conservar idea", "preserve", "%", 0, 100, 65, A},
    {"Movimiento maximo", "maxshift", "", 0, 3, 1, A | I},
    {"Ajustar colas", "gate", "", 0, 1, 1, A | I | B},
    {"Variacion", "seed", "", 0, 9999, 1, A | I},
    {"Tempo", "tempo", "BPM", 30, 240, 100, A},
    {"Sonido guia", "sound", "", 0, 2, 0, A | I},
    {"Escucha melodia", "level", "dB", -36, 0, -15, A},
    {"Propuesta", "variation", "", 0, 3, 0, A | I},
    {"Escuchar", "play", "", 0, 1, 0, A | I | B},
    {"Repetir", "loop", "", 0, 1, 1, A | I | B},
    {"Grabar MIDI", "record", "", 0, 1, 0, A | I | B},
    {"Silenciar", "bypass", "", 0, 1, 0, A | I | B},
    {"Escucha drums", "drumslevel", "dB", -36, 0, -15, A},
    {"Silenciar drums", "drumsmute", "", 0, 1, 0, A | I | B},
    {"Desfase drums", "offset", "beats", -4, 4, 0, A},
    {"Deteccion", "sensitivity", "%", 0, 100, 55, A},
    {"Posicion", "position", "%", 0, 100, 0, O},
    {"Estado", "status", "", 0, 9, 0, O},
    {"Pendiente", "dirty", "", 0, 1, 1, O},
    {"Pico salida", "outpeak", "dB", -90, 12, -90, O},
    {"Detector", "detector", "", 0, 2, 0, A | I},
    {"Seguir DAW", "hostsync", "", 0, 1, 0, A | I | B},
    {"Solo MIDI", "midionly", "", 0, 1, 0, A | I | B},
};

using Parameters = PluginTest;

TEST_F(Parameters, IdentityAsAHostSeesIt) {
    EXPECT_EQ(host.name(), "Trevola Ostinaro");
    EXPECT_EQ(host.label(), "TrevolaOstinaro");
    EXPECT_EQ(host.maker(), "Trevola");
    EXPECT_EQ(host.version(), 259u);
    EXPECT_EQ(host.uniqueId(), 0x54726F73);  // 'T' 'r' 'o' 's', first in the highest byte
    EXPECT_EQ(host.audioOutputCount(), 2u);
}

TEST_F(Parameters, TableIsExact) {
    // Both counts are asserted, not just expected, because the loop below indexes kExpected up to
    // kParameterCount and would read past its end if a row were missing.
    ASSERT_EQ(std::size(kExpected), size_t(kParameterCount));
    ASSERT_EQ(host.parameterCount(), uint32_t(kParameterCount));
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const Row& e = kExpected[i];
        SCOPED_TRACE(e.symbol);
        EXPECT_EQ(host.parameterName(i), e.name);
        EXPECT_EQ(host.parameterSymbol(i), e.symbol);
        EXPECT_EQ(host.parameterUnit(i), e.unit);
        const DISTRHO::ParameterRanges r = host.parameterRanges(i);
        EXPECT_EQ(r.min, e.min);
        EXPECT_EQ(r.max, e.max);
        EXPECT_EQ(r.def, e.def);
        EXPECT_EQ(host.parameterHints(i), e.hints);
        // These two outputs are read from the workspace; their starting values are checked in
        // NewInstanceReadsOutputsFromTheWorkspace.
        if (i != kStatus && i != kDirty) {
            EXPECT_EQ(host.parameter(i), e.def);
        }
    }
}

TEST_F(Parameters, ProgramsAndStatesAreDeclared) {
    ASSERT_EQ(host.programCount(), 3u);
    EXPECT_EQ(host.programName(0), "Seguir");
    EXPECT_EQ(host.programName(1), "Responder");
    EXPECT_EQ(host.programName(2), "Sincopar");

    // The position in this list is the state's index, which the hint checks below rely on: 0 and 8
    // are the file paths "source" and "drums", while 6, 7 and 9 are "info", "view" and
    // "drumsview".
    const char* keys[] = {"source", "notes", "locks", "generate", "export", "action", "info", "view", "drums", "drumsview", "hitedits"};
    ASSERT_EQ(host.stateCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(host.stateKey(i), keys[i]);
    const uint32_t readOnly = DISTRHO::kStateIsOnlyForUI | DISTRHO::kStateIsHostReadable;
    EXPECT_EQ(host.stateHints(0), DISTRHO::kStateIsFilenamePath);
    EXPECT_EQ(host.stateHints(8), DISTRHO::kStateIsFilenamePath);
    EXPECT_EQ(host.stateHints(6), readOnly);
    EXPECT_EQ(host.stateHints(7), readOnly);
    EXPECT_EQ(host.stateHints(9), readOnly);
    // The six indexes left over; with the five above, all eleven states have their hints checked.
    for (uint32_t i : {1u, 2u, 3u, 4u, 5u, 10u}) EXPECT_EQ(host.stateHints(i), 0u) << host.stateKey(i);
}

TEST_F(Parameters, NewInstanceReadsOutputsFromTheWorkspace) {
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_EQ(host.parameter(kStatus), 0.0f);
    // The first index past the end reads as 0, as does one far beyond it.
    EXPECT_EQ(host.parameter(kParameterCount), 0.0f);
    EXPECT_EQ(host.parameter(1000), 0.0f);
    // Stored directly, with no block run in between, so the host's next read has to show the new
    // values at once.
    ws().status.store(kStatusExported);
    ws().dirty.store(false);
    EXPECT_EQ(host.parameter(kStatus), 5.0f);
    EXPECT_EQ(host.parameter(kDirty), 0.0f);
}

TEST_F(Parameters, ValuesAreClampedAndIntegersRounded) {
    struct Case {
        ParameterIndex index;
        float in, stored;
    } cases[] = {
        {kSeed, 2.5f, 3.0f},       {kSeed, -0.4f, 0.0f},     {kTempo, 1000.0f, 240.0f},
        {kTempo, 10.0f, 30.0f},    {kTempo, 123.25f, 123.25f}, {kMode, 1.49f, 1.0f},
        {kOffset, -3.75f, -3.75f}, {kLevel, -50.0f, -36.0f}, {kPlay, 0.7f, 1.0f},
        {kBars, 7.0f, 4.0f},
    };
    // Integer parameters round to the nearest whole number, with a half going up: seed 2.5 becomes
    // 3, mode 1.49 becomes 1. Values out of range stop at the nearer limit, so bars 7 becomes 4.
    // Tempo 123.25 has no integer hint and is kept as it is.
    for (const Case& c : cases) {
        host.setParameter(c.index, c.in);
        EXPECT_EQ(host.parameter(c.index), c.stored) << kParameters[c.index].symbol << " " << c.in;
    }
}

TEST_F(Parameters, NonFiniteValuesAndOutputsAreIgnored) {
    const int32_t generation = ws().generation.load();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        host.setParameter(kTempo, bad);
        host.setParameter(kSeed, bad);
    }
    // Still the defaults: infinity is dropped, not clamped to the 240 BPM maximum.
    EXPECT_EQ(host.parameter(kTempo), 100.0f);
    EXPECT_EQ(host.parameter(kSeed), 1.0f);
    // Covers every output and five indexes past the end. The value 1 differs from the starting
    // position, peak and status, so a write that got through would show below.
    for (uint32_t index = 0; index <= kParameterCount + 4; ++index)
        if (index >= kParameterCount || kParameters[index].output) host.setParameter(index, 1.0f);
    EXPECT_EQ(host.parameter(kPosition), 0.0f);
    EXPECT_EQ(host.parameter(kOutPeak), -90.0f);
    EXPECT_EQ(host.parameter(kStatus), 0.0f);
    EXPECT_EQ(ws().generation.load(), generation);
}

// Which parameters make the proposals stale (dirty, new generation, playback off)
// and which leave them alone.
TEST_F(Parameters, OnlyChangesThatShapeTheProposalsMakeThemStale) {
    const uint32_t stale[] = {kMode, kBars, kStrength, kAccent, kHumanize, kLength, kPreserve,
                              kMaxShift, kGate, kSeed, kTempo, kOffset, kSensitivity, kDetector};
    const uint32_t harmless[] = {kSound, kLevel, kLoop, kBypass, kDrumsLevel, kDrumsMute};
    for (uint32_t index : stale) {
        SCOPED_TRACE(kParameters[index].symbol);
        // Each round has to set this up again, because the change before it left the proposals
        // dirty and play off. The mask is cleared after play is switched on, so it holds only what
        // the tested change adds.
        ws().dirty.store(false);
        host.setParameter(kPlay, 1.0f);
        ws().pendingHostUpdates.store(0);
        const int32_t generation = ws().generation.load();
        // Picks a value sure to differ from the current one, since setting the same value again
        // has no effect: mode at its minimum 0 goes to 2, strength at 75 goes to 0.
        const float other = host.parameter(index) == kParameters[index].min ? kParameters[index].max
                                                                            : kParameters[index].min;
        host.setParameter(index, other);
        EXPECT_TRUE(ws().dirty.load());
        EXPECT_EQ(ws().generation.load(), generation + 1);
        EXPECT_EQ(host.parameter(kPlay), 0.0f);
        // The mask has one bit per parameter index. Equality also proves that the changed
        // parameter is not reported back to the host that set it.
        EXPECT_EQ(ws().pendingHostUpdates.load(), uint64_t{1} << kPlay);
    }
    for (uint32_t index : harmless) {
        SCOPED_TRACE(kParameters[index].symbol);
        ws().dirty.store(false);
        host.setParameter(kPlay, 1.0f);
        ws().pendingHostUpdates.store(0);
        const int32_t generation = ws().generation.load();
        host.setParameter(index, host.parameter(index) == kParameters[index].min ? kParameters[index].max
                                                                                 : kParameters[index].min);
        EXPECT_FALSE(ws().dirty.load());
        EXPECT_EQ(ws().generation.load(), generation);
        EXPECT_EQ(host.parameter(kPlay), 1.0f);
        EXPECT_EQ(ws().pendingHostUpdates.load(), 0u);
    }
}

TEST_F(Parameters, SettingTheCurrentValueChangesNothing) {
    ws().dirty.store(false);
    host.setParameter(kPlay, 1.0f);
    ws().pendingHostUpdates.store(0);
    const int32_t generation = ws().generation.load();
    host.setParameter(kStrength, 75.0f);
    // The comparison has to come after rounding; comparing the raw 1.2 with 1 would make the
    // proposals stale.
    host.setParameter(kSeed, 1.2f);  // rounds to the stored 1
    host.setParameter(kVariation, 0.0f);
    EXPECT_FALSE(ws().dirty.load());
    EXPECT_EQ(ws().generation.load(), generation);
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
    EXPECT_EQ(ws().pendingHostUpdates.load(), 0u);
}

TEST_F(Parameters, ChoosingAnotherProposalStopsPlaybackAndTellsTheHost) {
    // Sends whatever is still pending from the start, so that the requests seen later come from
    // the change of proposal alone.
    runBlock();
    host.setParameter(kPlay, 1.0f);
    ws().dirty.store(false);
    host.clearRequests();
    host.setParameter(kVariation, 2.0f);
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    EXPECT_FALSE(ws().dirty.load());  // the proposals themselves are still current
    runBlock();
    EXPECT_TRUE(requested(kPlay, 0.0f));
    host.clearRequests();
    runBlock();
    EXPECT_TRUE(host.requests().empty()) << "a host update is reported once";
}

TEST_F(Parameters, ArmingTheRecorderAlwaysStopsPlayback) {
    host.setParameter(kPlay, 1.0f);
    host.setParameter(kRecord, 1.0f);
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.setParameter(kPlay, 1.0f);
    // Unlike other parameters, record acts even when its value stays the same: writing 1 again
    // still stops playback.
    host.setParameter(kRecord, 1.0f);  // armed already
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.setParameter(kPlay, 1.0f);
    // Disarming leaves playback running.
    host.setParameter(kRecord, 0.0f);
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
}

TEST_F(Parameters, ProgramsSetTheModeWithEveryEffect) {
    ws().dirty.store(false);
    host.setParameter(kPlay, 1.0f);
    // Loading a program has the same effects as changing the mode parameter: the proposals go
    // stale and playback stops.
    host.loadProgram(2);
    EXPECT_EQ(host.parameter(kMode), 2.0f);
    EXPECT_TRUE(ws().dirty.load());
    EXPECT_EQ(host.parameter(kPlay), 0.0f);

    ws().dirty.store(false);
    host.setParameter(kPlay, 1.0f);
    const int32_t generation = ws().generation.load();
    // One past the last of the three programs: the call is ignored, so mode, generation and
    // playback all stay as they were.
    host.loadProgram(3);
    EXPECT_EQ(host.parameter(kMode), 2.0f);
    EXPECT_FALSE(ws().dirty.load());
    EXPECT_EQ(ws().generation.load(), generation);
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
}

TEST_F(Parameters, ActivationSwitchesPlayAndRecordOffAndTellsTheHost) {
    // Record has to come first, because arming it switches play off; the other way round, play
    // would already be off before activation.
    host.setParameter(kRecord, 1.0f);
    host.setParameter(kPlay, 1.0f);
    host.activate();
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    EXPECT_EQ(host.parameter(kRecord), 0.0f);
    runBlock();
    EXPECT_TRUE(requested(kPlay, 0.0f));
    EXPECT_TRUE(requested(kRecord, 0.0f));

    // Both off already: nothing to report.
    host.deactivate();
    host.clearRequests();
    host.activate();
    runBlock();
    EXPECT_TRUE(host.requests().empty());
}

}  // namespace
}  // namespace trevola::testing
