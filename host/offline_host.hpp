// A host of our own: it creates the real plug-in through the framework's wrapper
// and drives it as a host format would, without any audio or plug-in API.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO
class TrevolaPlugin;
END_NAMESPACE_DISTRHO

namespace trevola {

struct ParameterRequest {
    uint32_t index;
    float value;
};

struct StateUpdate {
    std::string key;
    std::string value;
};

// A MIDI message the plug-in sent, at its frame counted from the first block run.
struct MidiOut {
    uint64_t frame;
    uint8_t status, data1, data2;
};

class OfflineHost {
public:
    // Requests recorded from the audio thread go into storage reserved up front,
    // so that recording them never allocates inside the plug-in's callback.
    static constexpr size_t kRequestCapacity = 65536;
    static constexpr size_t kMidiOutCapacity = 65536;

    explicit OfflineHost(double sampleRate = 48000.0, uint32_t bufferSize = 512);
    ~OfflineHost();
    OfflineHost(const OfflineHost&) = delete;
    OfflineHost& operator=(const OfflineHost&) = delete;

    DISTRHO::TrevolaPlugin& plugin();

    // Description as a host reads it.
    std::string name() const;
    std::string label() const;
    std::string maker() const;
    uint32_t version() const;
    int64_t uniqueId() const;
    uint32_t audioOutputCount() const;
    uint32_t parameterCount() const;
    std::string parameterName(uint32_t index) const;
    std::string parameterSymbol(uint32_t index) const;
    std::string parameterUnit(uint32_t index) const;
    uint32_t parameterHints(uint32_t index) const;
    DISTRHO::ParameterRanges parameterRanges(uint32_t index) const;
    uint32_t programCount() const;
    std::string programName(uint32_t index) const;
    uint32_t stateCount() const;
    std::string stateKey(uint32_t index) const;
    uint32_t stateHints(uint32_t index) const;

    // Control, as a host calls it.
    void activate();
    void deactivate();
    bool isActive() const;
    void setSampleRate(double sampleRate);
    double sampleRate() const;
    float parameter(uint32_t index) const;
    void setParameter(uint32_t index, float value);
    void loadProgram(uint32_t index);
    std::string state(const char* key) const;
    void setState(const char* key, const char* value);
    void setTimePosition(const DISTRHO::TimePosition& position);

    // Waits until the plug-in's worker has nothing to do; false on timeout.
    bool waitIdle(double timeoutSeconds = 30.0);

    // One audio block; activates first if needed, as the framework does.
    void run(float* left, float* right, uint32_t frames,
             const DISTRHO::MidiEvent* events = nullptr, uint32_t eventCount = 0);

    // What the plug-in asked the host to show, in order, since the last clear.
    std::vector<ParameterRequest> requests() const;
    void clearRequests();
    std::vector<StateUpdate> stateUpdates() const;

    // What the plug-in sent on its MIDI output, in order, since the last clear. A host
    // takes only so many messages a block: `limitMidiOut` sets how many (none: no limit).
    std::vector<MidiOut> midiOut() const;
    void clearMidiOut();
    void limitMidiOut(size_t perBlock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace trevola
