// The audio callback. It never takes a lock, allocates, waits or touches a file.
#include "plugin/TrevolaPlugin.hpp"

#include <cstring>

START_NAMESPACE_DISTRHO

using namespace ensemble;

void TrevolaPlugin::run(const float**, float** outputs, uint32_t frames, const MidiEvent*, uint32_t) {
    // Tell the host about parameters the plug-in changed on its own.
    uint64_t updates = ws.pendingHostUpdates.exchange(0);
    for (uint32_t i = 0; updates != 0 && i < kParameterCount; ++i, updates >>= 1)
        if (updates & 1u) requestParameterValueChange(i, ws.params[i].load());

    const ProposalSet* set = ws.announceInUse();
    (void)set;

    std::memset(outputs[0], 0, sizeof(float) * frames);
    std::memset(outputs[1], 0, sizeof(float) * frames);
}

END_NAMESPACE_DISTRHO
