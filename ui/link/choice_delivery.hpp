// The editor's choices reach the plug-in through the host, which passes them on with
// its next audio block. A host that runs no block (its engine down, the instance
// deactivated) never passes them on: the editor would light 1 / CERCANA while the
// plug-in still holds the original, and GUARDAR .MID would write the original under
// the proposal's name. Where the editor holds the plug-in object and the host ran no
// block since a choice was sent, the plug-in takes the choice directly, once: the
// host passes the same value on when it runs again, which changes nothing then.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace trevola::editor {

// The plug-in object as the editor reaches it directly.
class PluginAccess {
public:
    virtual ~PluginAccess() = default;
    virtual float value(uint32_t index) = 0;  // the plug-in's own value of a parameter
    virtual uint64_t blocksRun() = 0;         // audio blocks the host has run so far
    virtual void take(uint32_t index, float value) = 0;  // as if the host had passed it on
};

class ChoiceDelivery {
public:
    using Clock = std::chrono::steady_clock;
    // How long a host that runs blocks may take to pass a choice on: longer than a
    // block of 8192 frames at 44.1 kHz (0.19 s), short enough not to be noticed.
    static constexpr auto kHostTime = std::chrono::milliseconds(250);

    // The editor sent `value` for parameter `index` to the host.
    void sent(uint32_t index, float value, PluginAccess& plugin, Clock::time_point now);
    // Hands the plug-in the choices the host has not passed on in time; call on idle.
    void idle(PluginAccess& plugin, Clock::time_point now);

private:
    struct Sent {
        uint32_t index;
        float value;
        uint64_t blocks;  // the host's block count when it was sent
        Clock::time_point at;
    };
    std::vector<Sent> waiting;
};

}  // namespace trevola::editor
