// A plug-in instance created through the offline host, as a host creates it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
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

    // A state as a host or the editor hands it over, and the worker done with it.
    void send(const char* key, const std::string& value) {
        host.setState(key, value.c_str());
        ASSERT_TRUE(host.waitIdle());
    }
    std::string statusText() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().statusText;
    }

    // Whether the plug-in asked the host to show `index` at `value` since the last clear.
    bool requested(uint32_t index, float value) {
        for (const ParameterRequest& r : host.requests())
            if (r.index == index && r.value == value) return true;
        return false;
    }
};

}  // namespace trevola::testing
