// A plug-in instance created through the offline host, as a host creates it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/offline_host.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace trevola::testing {

class PluginTest : public ::testing::Test {
protected:
    OfflineHost host{48000.0, 512};
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

    Workspace& ws() { return host.plugin().workspace(); }

    // One audio block, which is when the plug-in reports its own parameter changes.
    void runBlock(uint32_t frames = 512) { host.run(left.data(), right.data(), frames); }

    // Whether the plug-in asked the host to show `index` at `value` since the last clear.
    bool requested(uint32_t index, float value) {
        for (const ParameterRequest& r : host.requests())
            if (r.index == index && r.value == value) return true;
        return false;
    }
};

}  // namespace trevola::testing
