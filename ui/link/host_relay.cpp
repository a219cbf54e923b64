/*
 * Forwards a parameter to the host when its reported value is new and differs from hostParams.
 */
#include "ui/link/host_relay.hpp"

namespace trevola::editor {

using namespace ensemble;

namespace {

constexpr uint32_t kChangedByThePlugin[] = {kTempo, kRecord, kPlay};

}  // namespace

void HostRelay::relay(EditorState& state, EditorOutput& host) {
    if (state.lastInfoText.empty()) return;  // nothing reported yet
    for (size_t k = 0; k < lastReported.size(); ++k) {
        const uint32_t index = kChangedByThePlugin[k];
        const float reported = state.reportedParams[index];
        if (reported == lastReported[k]) continue;
        // Noted even when nothing is sent, so the same report cannot later override a value the
        // user changes in hostParams.
        lastReported[k] = reported;
        if (reported == state.hostParams[index]) continue;
        host.sendParameter(index, reported);
        state.hostParams[index] = reported;
    }
}

}  // namespace trevola::editor
