// The player on its own, without a host: the plug-in renders each block in spans cut
// wherever MIDI comes in, so where a block is cut must not change a single sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "audio_fixture.hpp"
#include "plugin/player.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

struct Take {
    std::vector<float> left, right;
    std::vector<float> positions, peaks;  // the meters after each block
    float play = 0.0f;
};

// Plays a pass of two beats with drums, not looped, so that it ends (and play switches
// itself off) inside a block, while the keyboard plays; each block is rendered in spans
// cut at the keyboard's notes and, with `cuts`, at random frames as well.
Take play(const ProposalSet* set, bool cuts) {
    Workspace ws;
    ws.params[kTempo].store(120.0f);
    ws.params[kPlay].store(1.0f);
    ws.params[kLoop].store(0.0f);
    ws.params[kOffset].store(0.25f);
    Player player(ws);
    player.reset(48000.0);

    std::mt19937 rng(7);
    Take take;
    std::vector<float> left(512), right(512);
    for (uint32_t b = 0; b < 120; ++b) {
        player.beginBlock(set, 48000.0);
        std::vector<uint32_t> at = {0, 100 + b % 300};  // a key changes at this frame
        if (cuts)
            for (int c = 0; c < 5; ++c) at.push_back(uint32_t(rng() % 512));
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        at.push_back(512);
        for (size_t s = 0; s + 1 < at.size(); ++s) {
            if (at[s] == 100 + b % 300) player.keyboardNote(uint8_t(48 + b % 24), 0, 90, b % 3 != 2);
            player.render(left.data(), right.data(), at[s], at[s + 1]);
        }
        player.endBlock();
        take.left.insert(take.left.end(), left.begin(), left.end());
        take.right.insert(take.right.end(), right.begin(), right.end());
        take.positions.push_back(ws.params[kPosition].load());
        take.peaks.push_back(ws.params[kOutPeak].load());
    }
    take.play = ws.params[kPlay].load();
    return take;
}

TEST(Player, WhereABlockIsCutChangesNoSample) {
    auto drums = std::make_shared<Audio>();
    drums->sampleRate = 44100;
    for (size_t i = 0; i < 44100; ++i) {
        drums->samples.push_back(i % 5000 < 300 ? 0.8f : 0.0f);
        drums->samples.push_back(i % 7000 < 200 ? -0.6f : 0.0f);
    }
    std::unique_ptr<ProposalSet> set(makeSet({note(0.0, 0.5, 60), note(0.75, 1.0, 67)}, 2.0, drums, 2.0));

    const Take whole = play(set.get(), false);
    const Take cut = play(set.get(), true);
    EXPECT_EQ(whole.play, 0.0f) << "the pass ends within the take";
    EXPECT_GT(*std::max_element(whole.peaks.begin(), whole.peaks.end()), -20.0f) << "and sounds";
    EXPECT_EQ(whole.left, cut.left);
    EXPECT_EQ(whole.right, cut.right);
    EXPECT_EQ(whole.positions, cut.positions);
    EXPECT_EQ(whole.peaks, cut.peaks);
}

}  // namespace
}  // namespace trevola::testing
