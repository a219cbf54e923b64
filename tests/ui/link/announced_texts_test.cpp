// The editor's mirror fed by the texts a host hands on as state values, when the
// editor cannot reach the plug-in object.
#include <gtest/gtest.h>

#include "ui/link/announced_texts.hpp"
#include "ui/link/editor_mirror.hpp"

namespace trevola::editor {
namespace {

const char* const kInfo = "3 0 2 40 1 2 120 0 1 Tres propuestas listas.";
const char* const kView = "100 4 4 2\n0 1 60 90 0 0 0\n1 1 62 90 0 1 0\nLOCKS 1 1 \nVIEW\n100 4 4 1\n0.5 1 64 80 0 0 1\n";
const char* const kDrums = "8 2 -12 1 0.5 60\n0 1 0\n4 0.5 1\nbeat.wav";

void refresh(EditorState& s, MirrorSource& source) {
    for (int i = 0; i < 3; ++i) idleTick(s, &source);
}

TEST(AnnouncedTexts, FillTheMirrorAsTheTextsReadDirectly) {
    AnnouncedTexts announced;
    EXPECT_TRUE(announced.take("info", kInfo));
    EXPECT_TRUE(announced.take("view", kView));
    EXPECT_TRUE(announced.take("drumsview", kDrums));
    EditorState fromAnnounced, direct;
    refresh(fromAnnounced, announced);
    readInfoText(direct, kInfo);
    parseViewText(direct, kView);
    readDrumsText(direct, kDrums);

    EXPECT_EQ(fromAnnounced.params, direct.params);
    EXPECT_EQ(fromAnnounced.statusLine, " Tres propuestas listas.");
    EXPECT_FALSE(fromAnnounced.pending);
    EXPECT_EQ(fromAnnounced.originalPhrase.notes.size(), 2u);
    EXPECT_EQ(fromAnnounced.resultPhrase.notes.size(), 1u);
    EXPECT_EQ(fromAnnounced.lockedIds, std::set<uint32_t>{1});
    EXPECT_EQ(fromAnnounced.drumLoopBeats, 8.0);
    EXPECT_EQ(fromAnnounced.drumHits.size(), 2u);
    EXPECT_EQ(fromAnnounced.drumsLabel, "beat.wav");
}

TEST(AnnouncedTexts, OnlyTheirOwnKeysAreTaken) {
    AnnouncedTexts announced;
    announced.take("drumsview", kDrums);
    // The drums path a project keeps is not the drums text, nor is any other state.
    for (const char* key : {"drums", "source", "notes", "locks", "Info", ""})
        EXPECT_FALSE(announced.take(key, "/home/user/beat.wav")) << key;
    EXPECT_FALSE(announced.take("info", nullptr));
    EXPECT_FALSE(announced.take(nullptr, kInfo));
    EXPECT_EQ(announced.drumsText(), kDrums);
    EXPECT_EQ(announced.infoText(), "");

    // Before anything was announced, the mirror keeps what it shows.
    EditorState s;
    s.params[ensemble::kTempo] = 90.0f;
    AnnouncedTexts nothing;
    refresh(s, nothing);
    EXPECT_EQ(s.params[ensemble::kTempo], 90.0f);
    EXPECT_EQ(s.statusLine, kInitialStatusLine);
}

TEST(AnnouncedTexts, ALaterAnnouncementReplacesTheText) {
    AnnouncedTexts announced;
    announced.take("info", kInfo);
    EditorState s;
    refresh(s, announced);
    announced.take("info", "2 1 2 0 0 0 100 0 0 Generando.");
    refresh(s, announced);
    EXPECT_EQ(s.statusLine, " Generando.");
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(s.params[ensemble::kTempo], 100.0f);
}

}  // namespace
}  // namespace trevola::editor
