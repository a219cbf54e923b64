// The editor tells a host that cannot be asked by the plug-in what the plug-in changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/editor/editor_controls.hpp"
#include "ui/link/editor_mirror.hpp"
#include "ui/link/host_relay.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;

struct HostLog : EditorOutput {
    std::vector<std::string> sent;
    void sendGesture(uint32_t, bool) override {}
    void sendParameter(uint32_t index, float value) override {
        sent.push_back(std::to_string(index) + "=" + std::to_string(static_cast<int>(value)));
    }
    void sendState(const char*, const char*) override {}
    bool openDialog(const char*, bool, const std::string&, const std::string&) override { return false; }
    void requestRepaint() override {}
    std::string melodyFile() override { return {}; }
    std::string drumsFile() override { return {}; }
    void takeKeyboard() override {}
};

// An info text with these tempo, record and play values.
std::string info(int tempo, int record, int play, int position = 0) {
    return "1 1 4 " + std::to_string(position) + " 0 0 " + std::to_string(tempo) + " " +
           std::to_string(record) + " " + std::to_string(play) + " Listo.";
}

class HostRelayTest : public ::testing::Test {
protected:
    EditorState s;
    HostLog host;
    HostRelay relay;

    // One refresh: the text as the mirror reads it, then the relay.
    void report(const std::string& text) {
        s.lastInfoText = text;
        readInfoText(s, text);
        relay.relay(s, host);
    }
};

TEST_F(HostRelayTest, NothingBeforeThePluginReportedAnything) {
    s.hostParams[kPlay] = 1.0f;
    relay.relay(s, host);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(HostRelayTest, TellsTheHostWhatThePluginChangedOnItsOwn) {
    struct Case {
        const char* what;
        float hostTempo, hostRecord, hostPlay;
        int tempo, record, play;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"a pass ended while the host shows play on", 100, 0, 1, 100, 0, 0, {"14=0"}},
        {"a recording took the session's tempo", 100, 1, 0, 120, 1, 0, {"10=120"}},
        {"the host restarted the plug-in while recording", 100, 1, 0, 100, 0, 0, {"16=0"}},
        {"all three at once", 90, 1, 1, 120, 0, 0, {"10=120", "16=0", "14=0"}},
        {"the host already shows the plug-in's values", 120, 0, 1, 120, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s = EditorState();
        host.sent.clear();
        relay = HostRelay();
        s.hostParams[kTempo] = c.hostTempo;
        s.hostParams[kRecord] = c.hostRecord;
        s.hostParams[kPlay] = c.hostPlay;
        report(info(c.tempo, c.record, c.play));
        EXPECT_EQ(host.sent, c.sent);
        // Told once: the host now shows it, and the same report sends nothing more.
        report(info(c.tempo, c.record, c.play, 50));
        EXPECT_EQ(host.sent, c.sent);
    }
}

TEST_F(HostRelayTest, AnOlderReportDoesNotUndoTheUsersChange) {
    report(info(100, 0, 0));
    // The user presses ESCUCHAR: the host shows play on. Texts written before the
    // plug-in took it still say off; then the plug-in plays.
    EditorControls(s, host).commitParameter(kPlay, 1.0f);
    host.sent.clear();
    report(info(100, 0, 0, 1));
    EXPECT_TRUE(host.sent.empty());
    report(info(100, 0, 1, 40));
    EXPECT_TRUE(host.sent.empty());
    // The pass ends: the plug-in switched play off and the host is told.
    report(info(100, 0, 0, 100));
    EXPECT_EQ(host.sent, std::vector<std::string>{"14=0"});
    // The next press reaches the plug-in again.
    host.sent.clear();
    EditorControls(s, host).commitParameter(kPlay, 1.0f);
    EXPECT_EQ(host.sent, std::vector<std::string>{"14=1"});
    EXPECT_EQ(s.hostParams[kPlay], 1.0f);
}

}  // namespace
}  // namespace trevola::editor
