// The musician's corrections of the drum hits, through the real plug-in: the state keeps
// them with the project, the marks and the proposals follow them, hits found again are
// corrected the same way, and projects saved before them open as they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/texts/drums_text.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "plugin_files.hpp"
#include "plugin_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

const char kRefused[] = "Ediciones de golpes no validas.";
// Every state a project keeps, in the order of their keys, as CLAP and VST3 hosts hand
// them back; and in the plug-in's own order, as LV2 hosts do.
const std::vector<const char*> kProjectKeys = {"action", "drums", "export", "generate", "hitedits", "locks", "notes", "source"};
const std::vector<const char*> kDeclaredOrder = {"source", "notes", "locks", "generate", "export", "action", "drums", "hitedits"};

std::string publishedOf(OfflineHost& host) {
    Workspace& w = host.plugin().workspace();
    std::lock_guard<std::mutex> lock(w.mutex);
    const ProposalSet* set = w.published.load();
    if (!set) return "none";
    std::string text;
    for (const Phrase& p : set->phrases) text += textFromPhrase(p) + "|";
    return text;
}

DrumsFields lane(OfflineHost& host) {
    DrumsFields fields;
    drumsFromText(host.plugin().drumsText(), fields);
    return fields;
}

std::vector<double> beatsOf(const std::vector<GridHit>& marks) {
    std::vector<double> beats;
    for (const GridHit& m : marks) beats.push_back(m.beat);
    return beats;
}

class HitEditsState : public PluginTest {
protected:
    ScratchDir dir;

    std::vector<Hit> detected() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().drums.hits;
    }
    // A hit on every beat at 120 BPM, a melody with a note just after beat 2, and
    // settings that pull every note all the way to its hit.
    void loadProject() {
        host.setParameter(kTempo, 120.0f);
        host.setParameter(kStrength, 100.0f);
        host.setParameter(kPreserve, 0.0f);
        send("drums", writeClicks(dir.file("beat.wav"), 2.0, {0.0, 0.5, 1.0, 1.5}));
        send("source", writeMelody(dir.file("song.mid"), fourNotes(120)));
        send("generate", "1");
        ASSERT_EQ(host.parameter(kStatus), float(kStatusCurrent)) << statusText();
    }
};

TEST_F(HitEditsState, TheValueIsKeptAsWrittenAndAMalformedOneRefused) {
    const struct {
        const char* sent;
        const char* kept;
    } accepted[] = {
        {"-0.500000 +1.250000 ", "-0.500000 +1.250000 "},
        {"-0.5 +1.25", "-0.500000 +1.250000 "},
        {"", ""},
    };
    for (const auto& c : accepted) {
        send("hitedits", c.sent);
        EXPECT_EQ(host.state("hitedits"), c.kept) << c.sent;
    }

    send("hitedits", "+0.250000 ");
    const int32_t generation = ws().generation.load();
    for (const char* bad : {"x", "+0.25,", "-1e9 ", "+-0.5 ", "+0.1234567 ", "+0.5  +1 "}) {
        ws().dirty.store(false);
        ws().status.store(kStatusCurrent);
        send("hitedits", bad);
        EXPECT_EQ(host.state("hitedits"), "+0.250000 ") << bad;
        EXPECT_EQ(host.parameter(kStatus), float(kStatusFailed)) << bad;
        EXPECT_EQ(statusText(), kRefused) << bad;
        EXPECT_EQ(ws().generation.load(), generation) << bad;
        EXPECT_EQ(host.parameter(kDirty), 0.0f) << bad;
    }
}

TEST_F(HitEditsState, ARemovedHitLeavesTheMarksAndTheProposalsAtGenerate) {
    loadProject();
    const std::string proposals = publishedOf(host);
    const std::string marks = host.plugin().drumsText();
    ASSERT_EQ(beatsOf(lane(host).marks), (std::vector<double>{0, 1, 2, 3}));
    const double third = detected().at(2).time;

    const int32_t generation = ws().generation.load();
    send("hitedits", "-1.000000 ");
    // Pending, as after a setting that shapes the proposals; the marks change at once.
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_GT(ws().generation.load(), generation);
    EXPECT_EQ(publishedOf(host), proposals);
    DrumsFields shown = lane(host);
    EXPECT_EQ(beatsOf(shown.marks), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(beatsOf(shown.removedMarks), (std::vector<double>{third * 2.0}));
    EXPECT_EQ(detected().size(), 4u) << "the hits as detected are kept";

    send("generate", "1");
    ASSERT_EQ(host.parameter(kStatus), float(kStatusCurrent));
    EXPECT_EQ(host.parameter(kDirty), 0.0f);
    const std::string edited = publishedOf(host);
    EXPECT_NE(edited, proposals) << "the note after beat 2 has no hit to go to";

    // An added hit is a mark like any other, and the proposals follow it too.
    send("hitedits", "-1.000000 +1.050000 ");
    EXPECT_EQ(beatsOf(lane(host).marks), (std::vector<double>{0, 1, 2.1, 3}));
    send("generate", "1");
    EXPECT_NE(publishedOf(host), edited);

    // RESTAURAR GOLPES: every output as it was before any edit, to the byte.
    send("hitedits", "");
    EXPECT_EQ(host.plugin().drumsText(), marks);
    send("generate", "1");
    EXPECT_EQ(publishedOf(host), proposals);
}

TEST_F(HitEditsState, HitsFoundAgainAreCorrectedTheSameWay) {
    loadProject();
    const HitEdits edits = {{false, 1.0}, {true, 0.25}};
    send("hitedits", "-1.000000 +0.250000 ");
    send("generate", "1");
    ASSERT_EQ(beatsOf(lane(host).marks), (std::vector<double>{0, 0.5, 1, 3}));
    ASSERT_EQ(beatsOf(lane(host).removedMarks), (std::vector<double>{2}));

    // Another DETECCION, then the other detector: each GENERAR finds the hits again, and
    // the marks, the removed marks and the proposals are those of the new hits as edited.
    for (const auto& [index, value] : std::vector<std::pair<uint32_t, float>>{{kSensitivity, 90.0f}, {kDetector, 1.0f}}) {
        host.setParameter(index, value);
        send("generate", "1");
        ASSERT_EQ(host.parameter(kStatus), float(kStatusCurrent)) << statusText();
        EXPECT_EQ(host.state("hitedits"), "-1.000000 +0.250000 ") << index;
        DrumLoop found;
        {
            std::lock_guard<std::mutex> lock(ws().mutex);
            found = ws().drums;
        }
        EXPECT_EQ(found.detectedWith.sensitivity, host.parameter(kSensitivity)) << index;
        EXPECT_EQ(found.detectedWith.detector, int32_t(host.parameter(kDetector))) << index;
        const DrumsFields shown = lane(host);
        const DrumLoop edited = withHitEdits(found, edits);
        DrumLoop removed = found;
        removed.hits = removedHits(found.hits, edits);
        EXPECT_TRUE(shown.marks == drumGrid(edited, 0, 120.0, 0.0)) << index;
        EXPECT_TRUE(shown.removedMarks == drumGrid(removed, 0, 120.0, 0.0)) << index;
        ASSERT_FALSE(shown.marks.empty()) << index;
        EXPECT_NE(std::find_if(shown.marks.begin(), shown.marks.end(), [](const GridHit& m) { return m.beat == 0.5; }),
                  shown.marks.end())
            << index << ": an added hit is never moved";
        // A hit the detector finds again within 10 ms of the removal stays removed.
        for (const Hit& hit : found.hits) {
            if (std::fabs(hit.time - 1.0) <= kHitEditReach) {
                EXPECT_EQ(removed.hits, (std::vector<Hit>{hit})) << index;
            }
        }
        if (index == kSensitivity) {
            EXPECT_EQ(beatsOf(shown.removedMarks), (std::vector<double>{2})) << "the clicks do not move";
        }
    }
}

TEST_F(HitEditsState, AProjectComesBackWithItsEditsStatesFirstThenValues) {
    loadProject();
    send("hitedits", "-1.000000 +0.250000 ");
    send("generate", "1");
    const std::string proposals = publishedOf(host);
    const std::string marks = host.plugin().drumsText();
    std::map<std::string, std::string> saved;
    for (const char* key : kProjectKeys) saved[key] = host.state(key);
    std::vector<float> values;
    for (uint32_t i = 0; i < kParameterCount; ++i) values.push_back(host.parameter(i));
    std::remove(dir.file("song.mid").c_str());

    // In one burst as an LV2 host hands them back, the values with the first block;
    // or with the worker done with the states before the values come.
    for (const bool workerFirst : {false, true})
    for (const std::vector<const char*>* order : {&kProjectKeys, &kDeclaredOrder}) {
        OfflineHost reopened(48000.0, 512);
        reopened.activate();
        for (const char* key : *order) reopened.setState(key, saved[key].c_str());
        if (workerFirst) {
            ASSERT_TRUE(reopened.waitIdle());
        }
        for (uint32_t i = 0; i < kParameterCount; ++i)
            if (!kParameters[i].output) reopened.setParameter(i, values[i]);
        reopened.run(left.data(), right.data(), 512);
        ASSERT_TRUE(reopened.waitIdle());
        const std::string how = std::string(workerFirst ? "worker first, " : "one burst, ") + (*order)[0] + " first";
        EXPECT_EQ(reopened.state("hitedits"), "-1.000000 +0.250000 ") << how;
        EXPECT_EQ(reopened.parameter(kStatus), float(kStatusCurrent)) << reopened.state("info");
        EXPECT_EQ(reopened.parameter(kDirty), 0.0f) << how;
        EXPECT_EQ(publishedOf(reopened), proposals) << how;
        EXPECT_EQ(reopened.plugin().drumsText(), marks) << how;
    }
}

TEST_F(HitEditsState, AProjectSavedBeforeEditsOpensAsItDid) {
    loadProject();
    const std::string proposals = publishedOf(host);
    const std::string marks = host.plugin().drumsText();
    std::map<std::string, std::string> saved;
    for (const char* key : kProjectKeys)
        if (std::string(key) != "hitedits") saved[key] = host.state(key);

    // Without the key at all, or with the empty value a framework hands back for a key
    // the project does not hold.
    for (const bool emptyValue : {false, true}) {
        OfflineHost reopened(48000.0, 512);
        reopened.setParameter(kTempo, 120.0f);
        reopened.setParameter(kStrength, 100.0f);
        reopened.setParameter(kPreserve, 0.0f);
        for (const auto& [key, value] : saved) {
            if (emptyValue && key == "locks") reopened.setState("hitedits", "");
            reopened.setState(key.c_str(), value.c_str());
        }
        ASSERT_TRUE(reopened.waitIdle());
        EXPECT_EQ(reopened.state("hitedits"), "") << emptyValue;
        EXPECT_EQ(reopened.parameter(kStatus), float(kStatusCurrent)) << reopened.state("info");
        EXPECT_EQ(reopened.parameter(kDirty), 0.0f) << emptyValue;
        EXPECT_EQ(publishedOf(reopened), proposals) << emptyValue;
        EXPECT_EQ(reopened.plugin().drumsText(), marks) << emptyValue;
        EXPECT_TRUE(lane(reopened).removedMarks.empty()) << emptyValue;
    }
}

}  // namespace
}  // namespace trevola::testing
