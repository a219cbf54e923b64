// The suggested detector and DETECCION of a loaded drum loop, through the real plug-in:
// worked out once per file by the drum import, carried by the drums text, and left as
// it was by a change of DETECCION or of the detector, which only the musician makes.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "ensemble/drums/hit_suggestion.hpp"
#include "ensemble/texts/drums_text.hpp"
#include "plugin_files.hpp"
#include "plugin_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

class HitSuggestionState : public PluginTest {
protected:
    ScratchDir dir;

    HitSuggestion suggestion() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().drums.suggestion;
    }
    DrumsFields lane() {
        DrumsFields fields;
        drumsFromText(host.plugin().drumsText(), fields);
        return fields;
    }
};

TEST_F(HitSuggestionState, NoDrumsNoSuggestion) {
    EXPECT_FALSE(lane().hasSuggestion);
    EXPECT_EQ(suggestion().detector, -1);
}

TEST_F(HitSuggestionState, TheImportSuggestsOnceAndTheTextCarriesIt) {
    const std::string path = writeClicks(dir.file("beat.wav"), 2.0, {0.0, 0.5, 1.0, 1.5});
    send("drums", path);
    Audio audio;
    {
        std::lock_guard<std::mutex> lock(ws().mutex);
        ASSERT_NE(ws().drums.audio, nullptr);
        audio = *ws().drums.audio;
    }
    const HitSuggestion expected = suggestHitSetting(audio);
    ASSERT_GE(expected.detector, 0);
    const HitSuggestion made = suggestion();
    EXPECT_EQ(made.detector, expected.detector);
    EXPECT_EQ(made.sensitivity, expected.sensitivity);
    const DrumsFields shown = lane();
    ASSERT_TRUE(shown.hasSuggestion);
    EXPECT_EQ(shown.suggestedDetector, expected.detector);
    EXPECT_EQ(shown.suggestedSensitivity, expected.sensitivity);

    // Nothing applies it: the parameters stay, and new ones find hits again but keep it.
    EXPECT_EQ(host.parameter(kSensitivity), kParameters[kSensitivity].def);
    EXPECT_EQ(host.parameter(kDetector), kParameters[kDetector].def);
    const struct {
        uint32_t parameter;
        float value;
    } changes[] = {{kSensitivity, 90.0f}, {kDetector, 1.0f}, {kSensitivity, 10.0f}};
    for (const auto& c : changes) {
        host.setParameter(c.parameter, c.value);
        send("generate", "1");
        EXPECT_EQ(suggestion().sensitivity, expected.sensitivity);
        EXPECT_EQ(lane().suggestedSensitivity, expected.sensitivity);
        EXPECT_EQ(lane().suggestedDetector, expected.detector);
    }
}

}  // namespace
}  // namespace trevola::testing
