/*
 * Checks how manual corrections are laid over a list of detected drum hits. Each edit is a flag
 * and a time in seconds: false takes away a detected hit near that time, true adds one. The tests
 * build a short synthetic loop, apply edits to a fixed hit list and compare whole hits (time,
 * strength, band). The audio matters for additions, whose band is read from the sound at their
 * time.
 */
#include "ensemble/drums/hit_edits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ensemble/drums/hit_detection.hpp"

namespace ensemble {
namespace {

Audio silence(uint32_t rate, size_t frames) {
    Audio a;
    a.sampleRate = rate;
    a.samples.assign(2 * frames, 0.0f);
    return a;
}

// One period of 50 Hz (the low band) at `ms`.
void addThump(Audio& a, double ms) {
    // At 48 kHz, 300 ms is frame 14400 and one period is 960 frames; a thump near the end is cut
    // off there.
    const size_t at = size_t(ms * a.sampleRate / 1000.0);
    const size_t length = a.sampleRate / 50;
    for (size_t i = 0; i < length && at + i < a.frames(); ++i) {
        const float v = 0.8f * float(std::sin(2 * 3.14159265358979323846 * double(i) / double(length)));
        a.samples[2 * (at + i)] += v;
        a.samples[2 * (at + i) + 1] += v;
    }
}

// One loud sample (the high band) at `ms`.
void addClick(Audio& a, double ms) {
    // 700.5 ms at 48 kHz is exactly frame 33624. The frame must lie inside the audio, since
    // nothing here clips it.
    const size_t at = size_t(ms * a.sampleRate / 1000.0);
    a.samples[2 * at] = a.samples[2 * at + 1] = 0.8f;
}

// 1.5 s at 48 kHz: a thump at 300 ms and a click at 700.5 ms that the detected hits below
// leave out, as a detector that missed them would.
Audio loop() {
    Audio a = silence(48000, 72000);
    addThump(a, 300.0);
    addClick(a, 700.5);
    return a;
}

const std::vector<Hit> kDetected = {{0.05, 0.8f, 1}, {0.5, 0.4f, 1}, {1.0, 1.0f, 2}};

TEST(HitEdits, EditsTakeAwayAndAddHits) {
    const Audio audio = loop();
    // The removal cases put the reach between 8 and 12 ms. An addition beside a removed hit still
    // takes that hit's strength: 0.5009 gets 0.4, though the nearest hit kept, at 0.05, has 0.8.
    const struct {
        const char* what;
        HitEdits edits;
        std::vector<Hit> hits;
    } cases[] = {
        {"no edits", {}, kDetected},
        {"a removal at its hit", {{false, 0.5}}, {{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}},
        {"a removal 8 ms after its hit", {{false, 0.508}}, {{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}},
        {"a removal 8 ms before its hit", {{false, 0.492}}, {{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}},
        {"a removal 12 ms away finds nothing", {{false, 0.512}}, kDetected},
        {"a removal takes the nearer of two hits", {{false, 0.049}}, {{0.5, 0.4f, 1}, {1.0, 1.0f, 2}}},
        {"two removals of one hit", {{false, 0.5}, {false, 0.501}}, {{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}},
        {"every hit taken away", {{false, 0.05}, {false, 0.5}, {false, 1.0}}, {}},
        {"an addition on the thump: low band, the nearest hit's strength",
         {{true, 0.3}},
         {{0.05, 0.8f, 1}, {0.3, 0.4f, 0}, {0.5, 0.4f, 1}, {1.0, 1.0f, 2}}},
        {"an addition on the click: high band",
         {{true, 0.7005}},
         {{0.05, 0.8f, 1}, {0.5, 0.4f, 1}, {0.7005, 0.4f, 2}, {1.0, 1.0f, 2}}},
        {"additions come in any order and are never moved",
         {{true, 1.2345}, {true, 0.3}},
         {{0.05, 0.8f, 1}, {0.3, 0.4f, 0}, {0.5, 0.4f, 1}, {1.0, 1.0f, 2}, {1.2345, 1.0f, 0}}},
        {"an addition within 1 ms of a kept hit is that hit", {{true, 0.5009}}, kDetected},
        {"an addition within 1 ms of a removed hit stands",
         {{false, 0.5}, {true, 0.5009}},
         {{0.05, 0.8f, 1}, {0.5009, 0.4f, 0}, {1.0, 1.0f, 2}}},
        {"two additions within 1 ms are one", {{true, 0.3}, {true, 0.3004}},
         {{0.05, 0.8f, 1}, {0.3, 0.4f, 0}, {0.5, 0.4f, 1}, {1.0, 1.0f, 2}}},
        {"an addition past the end of the audio", {{true, 5.0}}, {{0.05, 0.8f, 1}, {0.5, 0.4f, 1}, {1.0, 1.0f, 2}, {5.0, 1.0f, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(applyHitEdits(kDetected, c.edits, audio), c.hits) << c.what;
}

TEST(HitEdits, TheAddedHitsBandIsTheBandDetectorsOwn) {
    // Where the detector finds a hit, a hit added at the same time takes the same band.
    const Audio audio = loop();
    for (const Hit& found : detectHits(audio, 55.0f)) {
        // With no detected hits there is nothing to merge with, so each addition stands alone.
        const std::vector<Hit> hits = applyHitEdits({}, {{true, found.time}}, audio);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].band, found.band) << found.time;
    }
}

TEST(HitEdits, ARemovalFollowsItsHitAcrossADetectionMadeAgain) {
    const Audio audio = loop();
    const HitEdits edits = {{false, 0.5}};
    const std::vector<Hit> moved = {{0.05, 0.8f, 1}, {0.505, 0.4f, 1}, {1.0, 1.0f, 2}};
    const std::vector<Hit> expected = {{0.05, 0.8f, 1}, {1.0, 1.0f, 2}};
    EXPECT_EQ(applyHitEdits(moved, edits, audio), expected);
    // The hit comes back at its new time, 0.505, not at the edit's 0.5.
    EXPECT_EQ(removedHits(moved, edits), (std::vector<Hit>{{0.505, 0.4f, 1}}));
}

TEST(HitEdits, RemovedHitsAreTheDetectedOnesTakenAway) {
    EXPECT_TRUE(removedHits(kDetected, {}).empty());
    EXPECT_TRUE(removedHits(kDetected, {{false, 0.7}, {true, 0.5}}).empty());
    // The result follows the order of the detected hits, not that of the edits.
    EXPECT_EQ(removedHits(kDetected, {{false, 1.0}, {false, 0.05}}), (std::vector<Hit>{{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}));
}

TEST(HitEdits, DrumsWithoutAudioOrEditsStayAsTheyAre) {
    DrumLoop none;
    none.hits = kDetected;
    EXPECT_EQ(withHitEdits(none, {{false, 0.5}}).hits, kDetected);
    DrumLoop loaded = none;
    loaded.audio = std::make_shared<const Audio>(loop());
    EXPECT_EQ(withHitEdits(loaded, {}).hits, kDetected);
    const DrumLoop edited = withHitEdits(loaded, {{false, 0.5}});
    EXPECT_EQ(edited.hits, (std::vector<Hit>{{0.05, 0.8f, 1}, {1.0, 1.0f, 2}}));
    // Editing changes the hits alone; the audio stays the same shared object.
    EXPECT_EQ(edited.audio, loaded.audio);
}

}  // namespace
}  // namespace ensemble
