/*
 * Drives the plug-in in-process through the framework's exporter and records what it sends back.
 * Calls pass straight to the exporter, while MIDI messages, parameter requests and state updates
 * return through static callbacks that find their storage in `Impl`. The two recorders on the
 * audio path fill preallocated arrays and publish a count, and the readers copy that many entries.
 * Each `run` advances a frame total that places MIDI messages on one continuous timeline.
 */
#include "host/offline_host.hpp"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <thread>
#include <mutex>

#include "src/DistrhoPluginInternal.hpp"  // the framework's own wrapper, as its host formats use it
#include "plugin/TrevolaPlugin.hpp"

namespace trevola {

using DISTRHO::PluginExporter;

struct OfflineHost::Impl {
    std::vector<ParameterRequest> requests;
    // How many leading entries of `requests` are valid; the slots after them are spare or left
    // from before a clear.
    std::atomic<size_t> requestCount{0};
    std::vector<StateUpdate> stateUpdates;
    std::unique_ptr<PluginExporter> exporter;

    std::vector<MidiOut> midiOut;
    std::atomic<size_t> midiOutCount{0};
    size_t midiOutPerBlock = SIZE_MAX;
    size_t midiOutThisBlock = 0;
    uint64_t framesRun = 0;  // before the block that runs

    static bool writeMidi(void* ptr, const DISTRHO::MidiEvent& event) {
        Impl* self = static_cast<Impl*>(ptr);
        const size_t n = self->midiOutCount.load(std::memory_order_relaxed);
        // A refused message leaves both counts alone. With a limit of 2, the third message of a
        // block gets false and the next block starts again from none.
        if (n >= self->midiOut.size() || self->midiOutThisBlock >= self->midiOutPerBlock) return false;
        // The framework keeps short messages inside the event and longer ones behind `dataExt`;
        // only the first three bytes are kept either way.
        const uint8_t* data = event.size > DISTRHO::MidiEvent::kDataSize ? event.dataExt : event.data;
        // With 1024 frames already run, an event at frame 10 of the current block is recorded at
        // 1034.
        self->midiOut[n] = {self->framesRun + event.frame, data[0], event.size > 1 ? data[1] : uint8_t(0),
                            event.size > 2 ? data[2] : uint8_t(0)};
        ++self->midiOutThisBlock;
        // Stored after the entry is written, with release order, so a reader that loads the new
        // count also sees the entry.
        self->midiOutCount.store(n + 1, std::memory_order_release);
        return true;
    }

    static bool requestParameter(void* ptr, uint32_t index, float value) {
        Impl* self = static_cast<Impl*>(ptr);
        const size_t n = self->requestCount.load(std::memory_order_relaxed);
        // Once the storage is full, new requests are refused and the earlier ones stay.
        if (n >= self->requests.size()) return false;
        self->requests[n] = {index, value};
        self->requestCount.store(n + 1, std::memory_order_release);
        return true;
    }

    static bool updateState(void* ptr, const char* key, const char* value) {
        // A null value is recorded as an empty text, since a `std::string` must not be built from
        // null. Unlike the other two callbacks, this one may allocate.
        static_cast<Impl*>(ptr)->stateUpdates.push_back({key, value ? value : ""});
        return true;
    }
};

OfflineHost::OfflineHost(double sampleRate, uint32_t bufferSize) : impl(new Impl) {
    // Resized rather than reserved, because the callbacks take `size()` as their limit, and done
    // before the exporter exists so that a call during construction finds room.
    impl->requests.resize(kRequestCapacity);
    impl->midiOut.resize(kMidiOutCapacity);
    static std::mutex constructing;  // the framework passes these through globals
    std::lock_guard<std::mutex> guard(constructing);
    // The framework hands these to the plug-in's base class while it is constructed.
    DISTRHO::d_nextBufferSize = bufferSize;
    DISTRHO::d_nextSampleRate = sampleRate;
    DISTRHO::d_nextCanRequestParameterValueChanges = true;
    // The `Impl` address given here comes back as `ptr` in every callback, so it must stay the
    // same for the exporter's lifetime.
    impl->exporter.reset(new PluginExporter(impl.get(), Impl::writeMidi, Impl::requestParameter,
                                            Impl::updateState));
    // Reset while the lock is still held; after it, this could wipe the values another host has
    // just set.
    DISTRHO::d_nextBufferSize = 0;
    DISTRHO::d_nextSampleRate = 0.0;
    DISTRHO::d_nextCanRequestParameterValueChanges = false;
}

OfflineHost::~OfflineHost() {
    // Runs before `impl` is destroyed, so the plug-in is deactivated while its callbacks still
    // have their storage.
    if (impl->exporter) impl->exporter->deactivateIfNeeded();
}

DISTRHO::TrevolaPlugin& OfflineHost::plugin() {
    return *static_cast<DISTRHO::TrevolaPlugin*>(impl->exporter->getInstancePointer());
}

std::string OfflineHost::name() const { return impl->exporter->getName(); }
std::string OfflineHost::label() const { return impl->exporter->getLabel(); }
std::string OfflineHost::maker() const { return impl->exporter->getMaker(); }
uint32_t OfflineHost::version() const { return impl->exporter->getVersion(); }
int64_t OfflineHost::uniqueId() const { return impl->exporter->getUniqueId(); }

uint32_t OfflineHost::audioOutputCount() const { return DISTRHO_PLUGIN_NUM_OUTPUTS; }

uint32_t OfflineHost::parameterCount() const { return impl->exporter->getParameterCount(); }
std::string OfflineHost::parameterName(uint32_t i) const { return impl->exporter->getParameterName(i).buffer(); }
std::string OfflineHost::parameterSymbol(uint32_t i) const { return impl->exporter->getParameterSymbol(i).buffer(); }
std::string OfflineHost::parameterUnit(uint32_t i) const { return impl->exporter->getParameterUnit(i).buffer(); }
uint32_t OfflineHost::parameterHints(uint32_t i) const { return impl->exporter->getParameterHints(i); }
DISTRHO::ParameterRanges OfflineHost::parameterRanges(uint32_t i) const {
    return impl->exporter->getParameterRanges(i);
}

uint32_t OfflineHost::programCount() const { return impl->exporter->getProgramCount(); }
std::string OfflineHost::programName(uint32_t i) const { return impl->exporter->getProgramName(i).buffer(); }
uint32_t OfflineHost::stateCount() const { return impl->exporter->getStateCount(); }
std::string OfflineHost::stateKey(uint32_t i) const { return impl->exporter->getStateKey(i).buffer(); }
uint32_t OfflineHost::stateHints(uint32_t i) const { return impl->exporter->getStateHints(i); }

void OfflineHost::activate() { impl->exporter->activate(); }
void OfflineHost::deactivate() { impl->exporter->deactivate(); }
bool OfflineHost::isActive() const { return impl->exporter->isActive(); }
// The `true` has the wrapper tell the plug-in of the change, which prepares its player for the new
// rate.
void OfflineHost::setSampleRate(double sr) { impl->exporter->setSampleRate(sr, true); }
double OfflineHost::sampleRate() const { return impl->exporter->getSampleRate(); }

float OfflineHost::parameter(uint32_t i) const { return impl->exporter->getParameterValue(i); }
// Takes host indices: in a build with the placeholder, table parameter 0 is at 1. The plug-in
// ignores values that are not finite and writes to output parameters.
void OfflineHost::setParameter(uint32_t i, float v) { impl->exporter->setParameterValue(i, v); }
void OfflineHost::loadProgram(uint32_t i) { impl->exporter->loadProgram(i); }

std::string OfflineHost::state(const char* key) const {
    return impl->exporter->getStateValue(key).buffer();
}

void OfflineHost::setState(const char* key, const char* value) { impl->exporter->setState(key, value); }

void OfflineHost::setTimePosition(const DISTRHO::TimePosition& position) {
    impl->exporter->setTimePosition(position);
}

void OfflineHost::run(float* left, float* right, uint32_t frames, const DISTRHO::MidiEvent* events,
                      uint32_t eventCount) {
    float* outputs[2] = {left, right};
    // Cleared before the block, so the MIDI limit counts for each `run` call separately.
    impl->midiOutThisBlock = 0;
    impl->exporter->run(nullptr, outputs, frames, events, eventCount);
    // Added only after the block, because `writeMidi` needs the block's start: with blocks of 512,
    // the second one's events count from 512.
    impl->framesRun += frames;
}

bool OfflineHost::waitIdle(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Idleness is tested before the deadline, so a timeout of zero still returns true when the
    // worker has nothing to do.
    while (!plugin().workerIdle()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<ParameterRequest> OfflineHost::requests() const {
    const size_t n = impl->requestCount.load(std::memory_order_acquire);
    return std::vector<ParameterRequest>(impl->requests.begin(), impl->requests.begin() + n);
}

// Only the count goes back to zero; the storage keeps its size and the next request overwrites
// entry 0.
void OfflineHost::clearRequests() { impl->requestCount.store(0); }

std::vector<StateUpdate> OfflineHost::stateUpdates() const { return impl->stateUpdates; }

std::vector<MidiOut> OfflineHost::midiOut() const {
    const size_t n = impl->midiOutCount.load(std::memory_order_acquire);
    return std::vector<MidiOut>(impl->midiOut.begin(), impl->midiOut.begin() + n);
}

// `framesRun` is untouched, so messages recorded after a clear still count their frames from the
// first block.
void OfflineHost::clearMidiOut() { impl->midiOutCount.store(0); }

void OfflineHost::limitMidiOut(size_t perBlock) { impl->midiOutPerBlock = perBlock == 0 ? SIZE_MAX : perBlock; }

}  // namespace trevola
