// The editor's mirror read from the plug-in's info, view and drums texts.
#include <gtest/gtest.h>

#include "ensemble/texts/notes_text.hpp"
#include "ui/link/editor_mirror.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;

// A phrase text opens with tempo, time signature and note count, here 100, 4/4 and 2, then gives
// one line per note. In a note line the second field is the length, the third the pitch and the
// last the mark.
const std::string kMelody = "100 4 4 2\n0 1 60 90 0 0 0\n1 1 62 90 0 1 0\n";
const std::string kShown = "120 3 4 1\n0.5 0.5 64 80 0 0 1\n";

// Callers write the lock list as its count followed by that many ids, so "2 0 1 " locks 0 and 1.
// The shown phrase differs from the melody in tempo and signature, so a mix-up of the two halves
// shows.
std::string view(const std::string& locks, const std::string& shown = kShown) {
    return kMelody + "LOCKS " + locks + "\nVIEW\n" + shown;
}

TEST(MirrorViewText, ReadsMelodyLocksAndShownPhrase) {
    EditorState s;
    parseViewText(s, view("2 0 1 "));
    ASSERT_EQ(s.originalPhrase.notes.size(), 2u);
    EXPECT_EQ(s.originalPhrase.notes[1].pitch, 62);
    EXPECT_EQ(s.lockedIds, (std::set<uint32_t>{0, 1}));
    ASSERT_EQ(s.resultPhrase.notes.size(), 1u);
    EXPECT_EQ(s.resultPhrase.tempo, 120);
    EXPECT_EQ(s.resultPhrase.notes[0].marked, 1u);
    // A view text that reads well leaves the status line alone; only the info text or a failure
    // writes it.
    EXPECT_EQ(s.statusLine, kInitialStatusLine);
}

// A text without both markers is dropped silently, unlike a phrase that is refused. The good text
// read first gives the mirror something to lose: its lock 1 would vanish if the "LOCKS 0" of the
// first bad text were applied.
TEST(MirrorViewText, MissingMarkerLeavesEverythingUntouched) {
    EditorState s;
    parseViewText(s, view("1 1 "));
    for (const std::string& text : {kMelody + "LOCKS 0 \nVIEX\n" + kShown, kMelody + "LOCK 0 \nVIEW\n", std::string("LOCKS"),
                                    std::string()}) {
        parseViewText(s, text);
        EXPECT_EQ(s.originalPhrase.notes.size(), 2u) << text;
        EXPECT_EQ(s.lockedIds, std::set<uint32_t>{1}) << text;
        EXPECT_EQ(s.resultPhrase.notes.size(), 1u) << text;
        EXPECT_EQ(s.statusLine, kInitialStatusLine) << text;
    }
}

// A count over 8192 empties the set instead of cutting the list short, so the earlier locks 0 and
// 1 go and the ids that follow are not taken.
TEST(MirrorViewText, LockCountAboveTheNoteLimitEmptiesTheSet) {
    EditorState s;
    parseViewText(s, view("2 0 1 "));
    parseViewText(s, view("8193 0 1 "));
    EXPECT_TRUE(s.lockedIds.empty());

    // Exactly 8192 ids, 0 to 8191, are still accepted, which fixes the limit as inclusive.
    std::string all = "8192";
    for (int i = 0; i < 8192; ++i) all += " " + std::to_string(i);
    parseViewText(s, view(all + " "));
    EXPECT_EQ(s.lockedIds.size(), 8192u);
}

// The count promises three ids, but reading ends at "x": 4 stays and the 5 behind it is never
// reached.
TEST(MirrorViewText, LockListStopsAtTheFirstUnreadableId) {
    EditorState s;
    parseViewText(s, view("3 4 x 5 "));
    EXPECT_EQ(s.lockedIds, std::set<uint32_t>{4});
}

TEST(MirrorViewText, NothingAfterTheMarkerEmptiesTheBottomLane) {
    EditorState s;
    parseViewText(s, view("0 "));
    // The lane first holds the 120, 3/4 phrase, so the 100 and 4/4 checked below cannot be
    // leftovers of it.
    ASSERT_EQ(s.resultPhrase.notes.size(), 1u);
    parseViewText(s, view("0 ", ""));
    EXPECT_TRUE(s.resultPhrase.notes.empty());
    EXPECT_EQ(s.resultPhrase.tempo, 100);
    EXPECT_EQ(s.resultPhrase.numerator, 4);
    EXPECT_EQ(s.resultPhrase.denominator, 4);
}

// The parts are applied in text order: melody, locks, shown phrase. A failure in the last one
// therefore does not roll back the first two.
TEST(MirrorViewText, RefusedShownPhraseReportsAndKeepsWhatWasRead) {
    EditorState s;
    parseViewText(s, view("1 1 ", "100 4 4 1\n0 0 60 90 0 0 0\n"));  // a note of length 0
    EXPECT_EQ(s.statusLine, kViewUnreadable);
    EXPECT_EQ(s.originalPhrase.notes.size(), 2u);  // read before the failure
    EXPECT_EQ(s.lockedIds, std::set<uint32_t>{1});
    EXPECT_TRUE(s.resultPhrase.notes.empty());  // untouched

    // The header promises three notes and none follows, so the melody itself is refused and
    // nothing of it reaches the mirror.
    EditorState t;
    parseViewText(t, "100 4 4 3\nLOCKS 0 \nVIEW\n");
    EXPECT_EQ(t.statusLine, kViewUnreadable);
    EXPECT_TRUE(t.originalPhrase.notes.empty());
}

TEST(MirrorInfoText, ReadsParametersPendingAndTheStatusLineWithItsBlank) {
    EditorState s;
    // The fourth to ninth fields are position, mode, bars, tempo, record and play. The rest of the
    // text becomes the status line unaltered, blanks at both ends included.
    readInfoText(s, "3 0 24 37.5 2 3 120 1 1 Tres propuestas listas. ");
    EXPECT_FLOAT_EQ(s.params[kPosition], 37.5f);
    EXPECT_FLOAT_EQ(s.params[kMode], 2);
    EXPECT_FLOAT_EQ(s.params[kBars], 3);
    EXPECT_FLOAT_EQ(s.params[kTempo], 120);
    EXPECT_FLOAT_EQ(s.params[kRecord], 1);
    EXPECT_FLOAT_EQ(s.params[kPlay], 1);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.statusLine, " Tres propuestas listas. ");
}

// What a new instance, or one reopened without anything loaded, says: the opening hint,
// also after the line showed something else.
TEST(MirrorInfoText, NothingLoadedAndNothingToSayShowsTheOpeningHint) {
    EditorState s;
    readInfoText(s, "0 1 0 0 0 0 100 0 0 ");
    EXPECT_EQ(s.statusLine, kInitialStatusLine);
    // Only the first field differs from the text above: with 2 in place of 0, the blank message is
    // shown as it is. This also gives the next call another line to replace.
    readInfoText(s, "2 1 0 0 0 0 100 0 0 ");
    EXPECT_EQ(s.statusLine, " ") << "waiting: the line is the plug-in's";
    readInfoText(s, "0 1 0 0 0 0 100 0 0");
    EXPECT_EQ(s.statusLine, kInitialStatusLine);
    readInfoText(s, "0 1 0 0 0 0 100 0 0 Bloqueos no validos.");
    EXPECT_EQ(s.statusLine, " Bloqueos no validos.");
}

TEST(MirrorInfoText, StopsAtTheFirstFieldThatFails) {
    EditorState s;
    // The sixth field fails, so position and mode are already stored while the tempo keeps its
    // default 100 instead of 120. The 0 in the second field would clear pending in a complete
    // text, but does not in one cut short.
    readInfoText(s, "3 0 24 50 2 x 120 1 1 texto");
    EXPECT_FLOAT_EQ(s.params[kPosition], 50);
    EXPECT_FLOAT_EQ(s.params[kMode], 2);
    EXPECT_FLOAT_EQ(s.params[kTempo], 100);  // not reached
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(s.statusLine, kInitialStatusLine);
}

TEST(MirrorDrumsText, ReadsLoopHitsParametersAndName) {
    EditorState s;
    // The header holds loop length, hit count, level, mute, offset and sensitivity. Each hit line
    // starts with its beat and ends with its band, and the file name comes last.
    readDrumsText(s, "8 3 -12 1 0.25 40\n0 1 0\n2 0.5 1\n4.5 0.25 2\nloop.wav");
    EXPECT_EQ(s.drumLoopBeats, 8.0);
    ASSERT_EQ(s.drumHits.size(), 3u);
    EXPECT_EQ(s.drumHits[2].beat, 4.5);
    EXPECT_EQ(s.drumHits[2].band, 2);
    EXPECT_FLOAT_EQ(s.params[kDrumsLevel], -12);
    EXPECT_FLOAT_EQ(s.params[kDrumsMute], 1);
    EXPECT_FLOAT_EQ(s.params[kOffset], 0.25f);
    EXPECT_FLOAT_EQ(s.params[kSensitivity], 40);
    EXPECT_EQ(s.drumsLabel, "loop.wav");

    readDrumsText(s, "4 0 -15 0 0 55\n");  // drums unloaded
    EXPECT_TRUE(s.drumHits.empty());
    EXPECT_EQ(s.drumsLabel, "");
}

TEST(MirrorDrumsText, CountsOutsideOneTo2048EmptyTheHits) {
    for (const char* count : {"0", "2049"}) {
        EditorState s;
        // A hit is already there, so an empty list proves that the count cleared it. Two
        // well-formed hit lines follow the header and must be ignored as well.
        s.drumHits.push_back({1.0, 1.0f, 0});
        readDrumsText(s, std::string("4 ") + count + " -15 0 0 55\n0 1 0\n1 1 0\n");
        EXPECT_TRUE(s.drumHits.empty()) << count;
    }
    EditorState s;
    // Three hits are promised but the third line lacks its band, so the two complete ones are
    // kept.
    readDrumsText(s, "4 3 -15 0 0 55\n0 1 0\n1 1 0\n2 1\n");
    EXPECT_EQ(s.drumHits.size(), 2u);
}

TEST(MirrorDrumsText, MalformedHeaderKeepsTheHitsAndWhatWasRead) {
    EditorState s;
    s.drumHits.push_back({1.0, 1.0f, 0});
    // Reading stops at the mute field. Loop length and level are stored by then, but the hits are
    // replaced only after a whole header.
    readDrumsText(s, "16 2 -20 x");
    EXPECT_EQ(s.drumLoopBeats, 16.0);
    EXPECT_FLOAT_EQ(s.params[kDrumsLevel], -20);
    EXPECT_EQ(s.drumHits.size(), 1u);
}

// Texts served as a plug-in would, counting how often each is asked for.
struct FakeSource : MirrorSource {
    std::string info = "1 1 2 0 0 0 100 0 0 Listo.", viewValue = view("0 "), drums = "4 0 -15 0 0 55\n";
    int infoCalls = 0, viewCalls = 0, drumsCalls = 0;
    bool songTempo = false;
    // The comma counts the call before handing out the text, so tests can tell a text asked for
    // from a text parsed.
    std::string infoText() override { return ++infoCalls, info; }
    bool tempoFromHost() override { return songTempo; }
    std::string viewText() override { return ++viewCalls, viewValue; }
    std::string drumsText() override { return ++drumsCalls, drums; }
};

TEST(MirrorRefresh, EveryThirdTickReadsTheTexts) {
    EditorState s;
    FakeSource src;
    EXPECT_FALSE(idleTick(s, &src));
    EXPECT_FALSE(idleTick(s, &src));
    EXPECT_EQ(src.infoCalls + src.viewCalls + src.drumsCalls, 0);
    EXPECT_TRUE(idleTick(s, &src));
    EXPECT_EQ(src.drumsCalls, 1);
    EXPECT_EQ(s.statusLine, " Listo.");
    EXPECT_EQ(s.originalPhrase.notes.size(), 2u);
    // The sixth tick asks for the texts again, hence the second drums call, but equal texts ask
    // for no redraw.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(idleTick(s, &src));  // nothing changed: no redraw
    EXPECT_EQ(src.drumsCalls, 2);
}

TEST(MirrorRefresh, UnchangedTextsAreNotReadAgain) {
    EditorState s;
    FakeSource src;
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    // Local changes survive until the plug-in's text changes.
    s.pending = true;
    // The view text lists no locks, so reading it again would wipe out the 7.
    s.lockedIds = {7};
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(s.lockedIds, std::set<uint32_t>{7});
    src.info = "1 0 2 0 0 0 100 0 0 Listo.";
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.lockedIds, std::set<uint32_t>{7});  // the view text did not change
}

// The TEMPO button says DAW only while the song's tempo is the plug-in's.
TEST(MirrorRefresh, TheSongsTempoShowsWhenItComesAndGoes) {
    EditorState s;
    FakeSource src;
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_FALSE(s.tempoFromHost);
    src.songTempo = true;
    bool redraw = false;
    // The |= calls idleTick on every pass and keeps a true from any of them; the texts are
    // unchanged, so the redraw comes from the tempo flag alone.
    for (int i = 0; i < 3; ++i) redraw |= idleTick(s, &src);
    EXPECT_TRUE(s.tempoFromHost);
    EXPECT_TRUE(redraw);
    src.songTempo = false;
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_FALSE(s.tempoFromHost);
}

// The view is applied after the info text, so its error covers " Listo.". A failed text must be
// remembered like a good one, or each refresh would repeat the error and cover " Nuevo." too.
TEST(MirrorRefresh, AFailedViewTextIsNotReadAgainUntilItChanges) {
    EditorState s;
    FakeSource src;
    src.viewValue = view("0 ", "100 4 4 1\n0 0 60 90 0 0 0\n");
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_EQ(s.statusLine, kViewUnreadable);
    for (int i = 0; i < 6; ++i) idleTick(s, &src);
    EXPECT_EQ(s.statusLine, kViewUnreadable);
    src.info = "3 0 2 0 0 0 100 0 0 Nuevo.";
    for (int i = 0; i < 3; ++i) idleTick(s, &src);
    EXPECT_EQ(s.statusLine, " Nuevo.");
}

TEST(MirrorRefresh, TheIdleCountWraps) {
    EditorState s;
    FakeSource src;
    // The count is raised before it is tested, so the wrap makes two ticks in a row read the
    // texts.
    s.idleCount = 0xFFFFFFFEu;
    idleTick(s, &src);  // 0xFFFFFFFF is a multiple of 3
    EXPECT_EQ(src.drumsCalls, 1);
    idleTick(s, &src);  // 0 is too
    EXPECT_EQ(src.drumsCalls, 2);
}

}  // namespace
}  // namespace trevola::editor
