#include "ui/link/choice_delivery.hpp"

#include <algorithm>

namespace trevola::editor {

void ChoiceDelivery::sent(uint32_t index, float value, PluginAccess& plugin, Clock::time_point now) {
    // The latest choice of a parameter is the one that counts.
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [&](const Sent& w) { return w.index == index; }),
                  waiting.end());
    if (plugin.value(index) == value) return;
    waiting.push_back({index, value, plugin.blocksRun(), now});
}

void ChoiceDelivery::idle(PluginAccess& plugin, Clock::time_point now) {
    if (waiting.empty()) return;
    const uint64_t blocks = plugin.blocksRun();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const Sent& w) {
                                     // Taken, or the host is running and has had its say:
                                     // its own value (automation, another control) stands.
                                     if (plugin.value(w.index) == w.value || blocks != w.blocks) return true;
                                     if (now - w.at < kHostTime) return false;
                                     plugin.take(w.index, w.value);
                                     return true;
                                 }),
                  waiting.end());
}

}  // namespace trevola::editor
