#include "ui/link/choice_delivery.hpp"

#include <gtest/gtest.h>

#include <map>

namespace trevola::editor {
namespace {

using Clock = ChoiceDelivery::Clock;
using std::chrono::milliseconds;

// A plug-in object whose host runs blocks, or not, as the test says.
struct FakePlugin final : PluginAccess {
    std::map<uint32_t, float> values;
    uint64_t blocks = 0;
    int taken = 0;
    float value(uint32_t index) override { return values[index]; }
    uint64_t blocksRun() override { return blocks; }
    void take(uint32_t index, float v) override {
        values[index] = v;
        ++taken;
    }
};

TEST(ChoiceDelivery, ThePluginTakesAChoiceOnlyWhenTheHostRunsNoBlockInTime) {
    const Clock::time_point t0 = Clock::now();
    const auto late = ChoiceDelivery::kHostTime + milliseconds(1);
    struct Case {
        const char* what;
        bool hostRuns;      // a block runs after the choice
        bool hostPasses;    // the host passes the value on with it
        float expected;
        int taken;
    } cases[] = {
        {"a host that runs no block", false, false, 2.0f, 1},
        {"a host that passes it on", true, true, 2.0f, 0},
        // A running host had its say (automation, another control): its value stands.
        {"a running host that keeps another value", true, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        FakePlugin plugin;
        ChoiceDelivery delivery;
        delivery.sent(13, 2.0f, plugin, t0);
        delivery.idle(plugin, t0 + milliseconds(10));
        EXPECT_EQ(plugin.taken, 0) << c.what << ": taken before the host had its time";
        if (c.hostRuns) ++plugin.blocks;
        if (c.hostPasses) plugin.values[13] = 2.0f;
        delivery.idle(plugin, t0 + late);
        delivery.idle(plugin, t0 + 2 * late);  // once at most
        EXPECT_EQ(plugin.values[13], c.expected) << c.what;
        EXPECT_EQ(plugin.taken, c.taken) << c.what;
    }
}

TEST(ChoiceDelivery, OnlyTheLatestChoiceOfAParameterIsTaken) {
    const Clock::time_point t0 = Clock::now();
    FakePlugin plugin;
    ChoiceDelivery delivery;
    delivery.sent(13, 1.0f, plugin, t0);
    delivery.sent(13, 3.0f, plugin, t0 + milliseconds(100));
    delivery.sent(4, 0.0f, plugin, t0);  // what the plug-in holds already: nothing to do
    delivery.idle(plugin, t0 + ChoiceDelivery::kHostTime + milliseconds(1));
    EXPECT_EQ(plugin.taken, 0) << "the latest choice has not waited long enough";
    delivery.idle(plugin, t0 + ChoiceDelivery::kHostTime + milliseconds(101));
    EXPECT_EQ(plugin.values[13], 3.0f);
    EXPECT_EQ(plugin.taken, 1);
}

}  // namespace
}  // namespace trevola::editor
