// The state channel as a host and the editor use it, and the texts they read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <locale>
#include <string>

#include "ensemble/texts/notes_text.hpp"
#include "plugin_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// Drives a plug-in instance through string keys and values, then compares the texts, parameters
// and shared workspace that result. Each fixture test starts from a three-note melody whose
// rebuild has finished, so later changes come from the test itself. A value is handled in two
// steps: the command changes the workspace at once, and a worker thread then rebuilds or exports.
// Tests therefore check commands immediately, and call waitIdle before judging the worker's
// results or planting values it could overwrite. Workspace fields shared with the worker are read
// under its mutex.
class StateProtocol : public PluginTest {
protected:
    // Holds three notes in spite of its name: the header's last number is the note count. The
    // sixth column is the id that lock commands refer to, here 7, 8 and 9, so ids differ from
    // positions.
    const std::string oneNote = "100 4 4 3\n0 1 60 90 0 7 0\n1 1 62 90 0 8 0\n2 1 64 90 0 9 0\n";

    void SetUp() override {
        host.setState("notes", oneNote.c_str());
        ASSERT_TRUE(host.waitIdle());
    }

    // Returns a copy, so the mutex is free again before the caller compares it or sends another
    // command. Don't call it with that mutex held: a std::mutex cannot be taken twice by one
    // thread.
    LockSet locks() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().locks;
    }
    std::string statusText() {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().statusText;
    }
};

TEST(StateTexts, NewInstance) {
    OfflineHost host;
    // The text ends in a space because the status message comes after it, and a new instance has
    // none.
    EXPECT_EQ(host.state("info"), "0 1 0 0 0 0 100 0 0 ");
    EXPECT_EQ(host.state("view"), "100 4 4 0\nLOCKS 0 \nVIEW\n");
    EXPECT_EQ(host.plugin().drumsText(), "4 0 -15 0 0 55\n");
    EXPECT_EQ(host.state("drumsview"), host.plugin().drumsText());
    // Keys with nothing stored and the unknown key "nothing" read alike, as an empty text.
    for (const char* key : {"source", "drums", "locks", "generate", "nothing"}) EXPECT_EQ(host.state(key), "") << key;
    EXPECT_EQ(host.state("notes"), "100 4 4 0\n");
}

// A host may run under the user's locale, where numbers are written with a comma.
TEST(StateTexts, KeepTheirPointUnderAnyLocale) {
    // This must come before the std::locale below, whose constructor throws when the named locale
    // is not installed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::locale before = std::locale::global(std::locale("de_DE.UTF-8"));
    {
        // The inner scope destroys the host while the comma locale is still in force, before the
        // old one is put back.
        OfflineHost host;
        host.setParameter(kTempo, 92.5f);
        host.setParameter(kOffset, -0.25f);
        host.setState("notes", "100 4 4 1\n0.5 1.25 60 90 0 0 0\n");
        ASSERT_TRUE(host.waitIdle());
        EXPECT_EQ(host.state("notes"), "100 4 4 1\n0.5 1.25 60 90 0 0 0\n");
        // The first 21 characters are the numbers without the status message. The tempo shown is
        // the parameter's 92.5, while the notes text keeps the 100 of its own header.
        EXPECT_EQ(host.state("info").substr(0, 21), "1 1 1 0 0 0 92.5 0 0 ");
        EXPECT_EQ(host.plugin().drumsText(), "4 0 -15 0 -0.25 55\n");
        host.setState("locks", "0");
        EXPECT_EQ(host.state("locks"), "0 ");
    }
    std::locale::global(before);
    std::setlocale(LC_ALL, "C");
}

TEST_F(StateProtocol, ViewTextShowsMelodyLocksAndTheChosenSlot) {
    host.setState("locks", "8");
    ASSERT_TRUE(host.waitIdle());
    // Reading and writing the melody again gives the expected text in the plug-in's own number
    // format.
    const std::string melody = textFromPhrase(phraseFromText(oneNote));
    EXPECT_EQ(host.state("view"), melody + "LOCKS 1 8 \nVIEW\n" + melody);
    host.setParameter(kVariation, 2.0f);
    EXPECT_EQ(host.state("view"), melody + "LOCKS 1 8 \nVIEW\n" + melody) << "without drums a proposal is a copy";
    EXPECT_EQ(host.state("info"),
              "1 1 3 0 0 0 100 0 0 Proyecto recuperado. Revisa drums y tempo antes de generar.");
}

// The editor's texts are kept between calls; every change must still show at once.
TEST_F(StateProtocol, KeptTextsFollowEveryChange) {
    const std::string first = host.state("view");
    EXPECT_EQ(host.state("view"), first);

    // -0.0 and 0.0 compare equal but are written differently, so a kept text checked only by
    // comparing numbers would miss the next change. The prefix is 27 characters with the minus
    // sign and 26 without.
    host.setState("notes", "100 4 4 1\n-0 1 60 90 0 0 0\n");
    EXPECT_EQ(host.state("view").substr(0, 27), "100 4 4 1\n-0 1 60 90 0 0 0\n");
    host.setState("notes", "100 4 4 1\n0 1 60 90 0 0 0\n");
    EXPECT_EQ(host.state("view").substr(0, 26), "100 4 4 1\n0 1 60 90 0 0 0\n");
    host.setState("locks", "0");
    EXPECT_NE(host.state("view").find("LOCKS 1 0 \nVIEW\n"), std::string::npos);
    // The lock change asked for a rebuild; it has to finish first, or its result could replace the
    // sets published by hand below.
    ASSERT_TRUE(host.waitIdle());

    // Gives each slot one note whose pitch tells the slot: firstPitch 40 puts 42 in slot 2. The
    // set is handed to publish under the mutex and is not deleted here.
    auto publish = [&](int firstPitch) {
        auto* set = new ProposalSet;
        for (int k = 0; k < kSlotCount; ++k) set->phrases[k].notes = {{0.0, 1.0, firstPitch + k, 90, 0, 0, 0}};
        std::lock_guard<std::mutex> lock(ws().mutex);
        ws().publish(set);
    };
    auto shownPitch = [&] {
        const std::string view = host.state("view");
        // The melody part also has a line starting "0 1 ", so the search runs from the end to find
        // the chosen slot's note. Skipping the five matched characters leaves the pitch, and stoi
        // stops at the space after it.
        return std::stoi(view.substr(view.rfind("\n0 1 ") + 5));
    };
    publish(40);
    EXPECT_EQ(shownPitch(), 40);
    host.setParameter(kVariation, 2.0f);
    EXPECT_EQ(shownPitch(), 42);
    // Here the set changes and the chosen slot stays 2, the reverse of the step before: 70 + 2
    // gives 72.
    publish(70);
    EXPECT_EQ(shownPitch(), 72);

    const std::string drums = host.plugin().drumsText();
    EXPECT_EQ(host.plugin().drumsText(), drums);
    host.setParameter(kOffset, -0.0f);
    host.setParameter(kOffset, 0.5f);
    EXPECT_EQ(host.plugin().drumsText(), "4 0 -15 0 0.5 55\n");
    {
        std::lock_guard<std::mutex> lock(ws().mutex);
        ws().drums.audio = std::make_shared<Audio>(Audio{48000, decltype(Audio::samples)(2 * 48000 * 2)});
        ws().drums.hits = {{0.25, 1.0f, 0}};
        ws().drums.name = "a.wav";
    }
    // Hits are kept in seconds and shown in beats with the offset added: 0.25 s at tempo 100 is
    // 0.416667 beats, plus 0.5 gives 0.916667.
    EXPECT_EQ(host.plugin().drumsText(), "4 1 -15 0 0.5 55\n0.916667 1 0\na.wav");
    {
        std::lock_guard<std::mutex> lock(ws().mutex);
        // Audio, name and number of hits stay the same, so only the hit's own values can reveal
        // the change: 0.5 s becomes 0.833333 + 0.5 = 1.33333.
        ws().drums.hits = {{0.5, 0.5f, 2}};
    }
    EXPECT_EQ(host.plugin().drumsText(), "4 1 -15 0 0.5 55\n1.33333 0.5 2\na.wav");
}

TEST_F(StateProtocol, LockListsAreReadUpToTheFirstNonNumber) {
    struct Case {
        const char* value;
        // Ids are sorted and duplicates merged, and they need not belong to a note of the melody.
        // 4294967296 is 2^32 and ends the reading like a word would, so the 2 after it is not
        // taken. An empty value clears the set.
        LockSet expected;
        const char* stored;
    } cases[] = {
        {"5 3 5", {3, 5}, "3 5 "},
        {"1 2 x 3", {1, 2}, "1 2 "},
        {"4\n9", {4, 9}, "4 9 "},
        {"-0 7", {0, 7}, "0 7 "},
        {"6 4294967296 2", {6}, "6 "},
        {"8192 65535", {8192, 65535}, "8192 65535 "},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        host.setState("locks", c.value);
        EXPECT_EQ(locks(), c.expected) << c.value;
        EXPECT_EQ(host.state("locks"), c.stored) << c.value;
    }
}

TEST_F(StateProtocol, BadLockListsAreRefusedAndKeepTheOldSet) {
    host.setState("locks", "3");
    ASSERT_TRUE(host.waitIdle());
    std::string tooMany;
    // Makes 8193 entries, the last being 0 again. Every id is in range and only 8192 differ, so
    // the list is refused for its length before duplicates are merged.
    for (int i = 0; i <= 8192; ++i) tooMany += std::to_string(i % 8192) + " ";
    for (const std::string& bad : {std::string("65536"), std::string("1 -5"), tooMany}) {
        // With the flag cleared and the generation noted, a refusal that marked proposals stale or
        // outdated a job would show.
        ws().dirty.store(false);
        const int32_t generation = ws().generation.load();
        host.setState("locks", bad.c_str());
        EXPECT_EQ(locks(), LockSet{3});
        EXPECT_EQ(host.parameter(kStatus), 6.0f);
        EXPECT_EQ(statusText(), "Bloqueos no validos.");
        EXPECT_FALSE(ws().dirty.load());
        EXPECT_EQ(ws().generation.load(), generation);
    }
}

// A stored melody may carry any id up to 65535, and the user may lock any of its notes:
// the locks saved with it must all come back in a new instance.
TEST_F(StateProtocol, EveryLockThatIsSavedComesBack) {
    host.setState("notes", "100 4 4 4\n0 1 60 90 0 0 0\n1 1 62 90 0 8191 0\n2 1 64 90 0 9000 0\n"
                           "3 1 65 90 0 65535 0\n");
    host.setState("action", "lock:9000");
    host.setState("action", "lock:65535");
    ASSERT_TRUE(host.waitIdle());
    const std::string saved = host.state("locks");
    EXPECT_EQ(saved, "9000 65535 ");
    // Locks all four notes, including ids 0 and 8191, so the second round restores a longer list
    // than the first.
    host.setState("action", "lockall");
    const std::string all = host.state("locks");

    for (const std::string& stored : {saved, all}) {
        OfflineHost reopened;
        reopened.setState("notes", host.state("notes").c_str());
        reopened.setState("locks", stored.c_str());
        ASSERT_TRUE(reopened.waitIdle());
        EXPECT_EQ(reopened.state("locks"), stored);
        EXPECT_NE(reopened.parameter(kStatus), 6.0f) << reopened.state("info");
    }
}

TEST_F(StateProtocol, ExportValuesNeedAModeABarAndAPath) {
    // In turn: no path, a mode out of range, no bar, nothing at all, and no mode before the bar.
    for (const char* refused : {"0|", "3|a.mid", "0/a.mid", "", "|0a"}) {
        // Planting a known status and path makes any effect of a refused value visible. The inner
        // block frees the mutex before the command runs.
        ws().status.store(kStatusCurrent);
        {
            std::lock_guard<std::mutex> lock(ws().mutex);
            ws().exportPath = "before";
        }
        host.setState("export", refused);
        std::lock_guard<std::mutex> lock(ws().mutex);
        EXPECT_EQ(ws().status.load(), kStatusCurrent) << refused;
        EXPECT_EQ(ws().exportPath, "before") << refused;
        EXPECT_FALSE(ws().requests.has(trevola::Request::Export)) << refused;
    }

    // Mode 2 takes only marked notes and this melody has none: the job runs and is refused
    // by the writer, so nothing is written anywhere.
    const std::string path = ::testing::TempDir() + "trevola_never_written.mid";
    host.setState("export", ("2|" + path).c_str());
    EXPECT_TRUE(host.waitIdle());
    std::lock_guard<std::mutex> lock(ws().mutex);
    EXPECT_EQ(ws().exportPath, path);
    EXPECT_EQ(ws().exportMode, 2);
    EXPECT_EQ(ws().status.load(), kStatusFailed);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(StateProtocol, LockActionsToggleKnownNotesOnly) {
    host.setState("action", "lock:7");
    EXPECT_EQ(locks(), LockSet{7});
    host.setState("action", "lock:8");
    EXPECT_EQ(locks(), (LockSet{7, 8}));
    host.setState("action", "lock:7");
    EXPECT_EQ(locks(), LockSet{8});

    ASSERT_TRUE(host.waitIdle());
    ws().dirty.store(false);
    host.setParameter(kPlay, 1.0f);
    // 4294967303 is 2^32 + 7: cut to 32 bits it would become 7 and wrongly toggle a real note.
    for (const char* unknown : {"lock:99", "lock:-7", "lock:4294967303"}) {
        host.setState("action", unknown);
        EXPECT_EQ(locks(), LockSet{8}) << unknown;
    }
    EXPECT_FALSE(ws().dirty.load());
    EXPECT_EQ(host.parameter(kPlay), 1.0f);

    // Malformed toggles are refused like any unknown command: nothing changes, and the
    // status line keeps what it said.
    const float status = host.parameter(kStatus);
    const std::string text = statusText();
    // 18446744073709551616 is 2^64, one more than 64 unsigned bits hold. The last three contain a
    // real id, but only plain digits up to the end of the value count.
    for (const char* malformed : {"lock:zz", "lock:", "lock:99999999999999999999999", "lock:18446744073709551616",
                                  "lock:7x", "lock: 7", "lock:+7"}) {
        host.setState("action", malformed);
        EXPECT_EQ(locks(), LockSet{8}) << malformed;
        EXPECT_EQ(host.parameter(kStatus), status) << malformed;
        EXPECT_EQ(statusText(), text) << malformed;
    }
    EXPECT_FALSE(ws().dirty.load());
    EXPECT_EQ(host.parameter(kPlay), 1.0f);

    host.setState("action", "lockall");
    EXPECT_EQ(locks(), (LockSet{7, 8, 9}));
    host.setState("action", "unlock");
    EXPECT_TRUE(locks().empty());
}

TEST(StateCommands, LockAllOnAnEmptyMelodyStillMarksTheProposalsStale) {
    OfflineHost host;
    Workspace& ws = host.plugin().workspace();
    ws.dirty.store(false);
    host.setParameter(kPlay, 1.0f);
    // Unlike a toggle of an unknown id, this takes effect without any note to lock: it marks the
    // proposals stale and stops playback.
    host.setState("action", "lockall");
    EXPECT_TRUE(ws.dirty.load());
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
}

TEST_F(StateProtocol, StartRewindsAndStopsPlayback) {
    host.setParameter(kPlay, 1.0f);
    host.setState("action", "start");
    EXPECT_EQ(ws().rewindRequest.load(), 0.0f);
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.setState("action", "anything else");
    host.setState("info", "ignored");
    host.setState("drumsview", "ignored");
    EXPECT_EQ(host.parameter(kStatus), 1.0f);
}

TEST_F(StateProtocol, RefusedNotesChangeNothing) {
    const std::string before = host.state("notes");
    host.setState("notes", "");
    EXPECT_EQ(host.parameter(kStatus), 1.0f) << "an empty notes value has no effect";
    host.setState("notes", "100 4 3 0\n");
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    EXPECT_EQ(statusText(), "Estado MIDI no valido.");
    // The header promises two notes and one follows, so the whole text is refused and the earlier
    // melody stays.
    host.setState("notes", "100 4 4 2\n0 1 60 90 0 0 0\n");
    EXPECT_EQ(statusText(), "Nota de estado no valida.");
    EXPECT_EQ(host.state("notes"), before);
}

TEST_F(StateProtocol, NullValuesAreIgnored) {
    // An unchanged generation shows that no null value made the worker's jobs outdated, beyond
    // leaving the status alone.
    const int32_t generation = ws().generation.load();
    for (const char* key : {"source", "notes", "locks", "drums", "action", "export", "generate"})
        host.setState(key, nullptr);
    EXPECT_EQ(ws().generation.load(), generation);
    EXPECT_EQ(host.parameter(kStatus), 1.0f);
}

}  // namespace
}  // namespace trevola::testing
