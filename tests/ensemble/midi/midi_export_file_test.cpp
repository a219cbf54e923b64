/*
 * Tests saving MIDI files so that the destination holds either its old content or the complete new
 * content. The content goes to a temporary beside the destination and is then renamed over it, and
 * the tests make each stage fail in turn: creating the temporary, writing it and renaming it.
 * After each failure they check the message, the old content and the list of names in the folder,
 * which would show a forgotten temporary. Sets of files get the same treatment as a whole, and a
 * last test decides when two paths mean the same file.
 */
#include "ensemble/midi/midi_export_file.hpp"

#include "ensemble/files/file_replacement.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;

namespace fs = std::filesystem;
using ensemble::Bytes;

// Gives an empty string for a file that can't be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Comparing the whole set of names finds leftovers whatever they are called.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class MidiExportFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "midi_export_XXXXXX";
        // mkdtemp writes the final name into the string's own buffer, so the pattern holds the
        // real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Reachable by an unprivileged user, for the unwritable-folder case.
        ::chmod(dir.c_str(), 0755);
    }
    void TearDown() override {
        // A test that stopped early may leave a folder without write permission, which would block
        // the removal. Links are skipped because chmod would act on their target.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    // Holds a zero byte, so code that treated the content as a C string would be caught.
    const Bytes bytes = {'M', 'T', 'h', 'd', 0, 1, 2, 3};
    // Built from bytes, so it has to stay declared after it: members are initialised in order of
    // declaration.
    const std::string written = std::string(bytes.begin(), bytes.end());
};

TEST_F(MidiExportFile, CreatesAndReplacesWholeLeavingNoTemporary) {
    const std::string dest = path("out.mid");
    ensemble::saveMidiFile(dest, bytes);
    EXPECT_EQ(readFile(dest), written);

    // Writing over the old file in place without truncating it would leave the tail of the 5000
    // bytes.
    writeFile(dest, std::string(5000, 'x'));  // longer than the new content
    ensemble::saveMidiFile(dest, bytes);
    EXPECT_EQ(readFile(dest), written);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mid"});
}

TEST_F(MidiExportFile, TemporaryNameBesideDestination) {
    EXPECT_EQ(ensemble::temporaryMidiPath("/a/b/out.mid", 12345), "/a/b/out.mid.trevola-12345.tmp");
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string destination;
        size_t limit;
        std::string temporary;
    };
    const Case cases[] = {
        {"out.mid", 255, "out.mid.trevola-12345.tmp"},
        {"/a/b/out.mid", 25, "/a/b/out.mid.trevola-12345.tmp"},
        {"/a/b/out.mid", 24, "/a/b/out.mi.trevola-12345.tmp"},
        {"/a/" + euro + euro + ".mid", 22, "/a/" + euro + ".trevola-12345.tmp"},
        {"/a/" + euro + euro + ".mid", 24, "/a/" + euro + euro + ".trevola-12345.tmp"},
    };
    // The limit covers the last component only. The suffix takes 18 bytes, so out.mid needs 25,
    // and a limit of 24 costs it one byte. At 22 there are 4 bytes left, which hold one three-byte
    // character and no part of the second.
    for (const Case& c : cases)
        EXPECT_EQ(ensemble::temporaryPathBeside(c.destination, 12345, c.limit), c.temporary)
            << c.destination << " within " << c.limit;
}

// Any name the file system takes can be exported, in any script: the temporary name
// beside it is shortened rather than passing the file system's name limit.
TEST_F(MidiExportFile, NamesUpToTheLimitExport) {
    std::string threeByteLetters;
    for (int i = 0; i < 83; ++i) threeByteLetters += "\xE2\x82\xAC";
    // The names have 255, 253 and 234 bytes. The first two leave no room for the suffix and must
    // be shortened; the third, with a five-digit number, comes to 252 and just fits.
    for (const std::string& name : {std::string(251, 'a') + ".mid", threeByteLetters + ".mid",
                                    std::string(230, 'b') + ".mid"}) {
        const std::string dest = path(name);
        EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFile(dest, bytes); }), kAccepted) << name.size() << " bytes";
        EXPECT_EQ(readFile(dest), written);
        EXPECT_EQ(namesIn(dir), std::set<std::string>{name});
        // Clears the folder so that the next name is again the only one expected.
        fs::remove(dest);
    }
}

TEST_F(MidiExportFile, RefusesEmptyDestination) {
    EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFile("", bytes); }), "Elige un archivo de destino.");
}

TEST_F(MidiExportFile, NeverFollowsOrClobbersWhatIsAtTheTemporaryName) {
    const std::string dest = path("out.mid");
    // A fixed number makes the temporary name known, so something can be planted there before
    // saving.
    const std::string temp = ensemble::temporaryMidiPath(dest, 42);
    const std::string victim = path("victim.txt");
    const std::string absent = path("absent.txt");
    struct Plant {
        const char* what;
        void (*make)(const std::string& temp, const std::string& victim, const std::string& absent);
    };
    // An ordinary create would overwrite the file, write through the link into the victim, or make
    // the absent file through the dangling link. Saving must therefore fail if the name exists in
    // any form.
    const Plant plants[] = {
        {"file", [](const std::string& t, const std::string&, const std::string&) { writeFile(t, "theirs"); }},
        {"link", [](const std::string& t, const std::string& v, const std::string&) { fs::create_symlink(v, t); }},
        {"dangling link",
         [](const std::string& t, const std::string&, const std::string& a) { fs::create_symlink(a, t); }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        writeFile(dest, "old destination");
        writeFile(victim, "victim");
        plant.make(temp, victim, absent);
        // is_symlink looks at the link itself, while exists follows it and would report the
        // dangling one as missing.
        const bool wasLink = fs::is_symlink(temp);

        EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFileThrough(dest, bytes, temp); }), "No se pudo guardar el MIDI.");
        EXPECT_EQ(readFile(dest), "old destination");
        EXPECT_EQ(readFile(victim), "victim");
        EXPECT_FALSE(fs::exists(absent));
        // What was planted is left in place, untouched.
        EXPECT_EQ(fs::is_symlink(temp), wasLink);
        if (!wasLink) {
            EXPECT_EQ(readFile(temp), "theirs");
        }
        // Removes the link and not its target, leaving the name free for the next plant.
        fs::remove(temp);
    }
}

// Makes the folder unwritable for the rest of the scope: by its mode, and for a superuser,
// who ignores modes, by acting as an unprivileged user meanwhile.
class Unwritable {
public:
    // The mode is changed first, while the process still has the rights to do it. Only the
    // effective user is switched, so the real user stays root and the destructor can switch back.
    explicit Unwritable(const std::string& dir) : dir_(dir), root_(::geteuid() == 0) {
        ::chmod(dir_.c_str(), 0555);
        if (root_) {
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    // Undone in reverse: an unprivileged user couldn't change the mode of a folder that root owns.
    ~Unwritable() {
        if (root_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        ::chmod(dir_.c_str(), 0755);
    }

private:
    std::string dir_;
    bool root_;
};

TEST_F(MidiExportFile, UnwritableFolderLeavesEverythingAsItWas) {
    const std::string folder = path("locked");
    fs::create_directory(folder);
    const std::string dest = folder + "/out.mid";
    writeFile(dest, "old destination");
    {
        // The destination itself is still writable by its owner; it is the temporary beside it
        // that can't be created. The guard ends with the block, before the checks and the cleanup.
        Unwritable guard(folder);
        EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFile(dest, bytes); }), "No se pudo guardar el MIDI.");
    }
    EXPECT_EQ(readFile(dest), "old destination");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"out.mid"});

    // A parent folder that doesn't exist gives the same message and is not created.
    EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFile(path("missing/out.mid"), bytes); }),
              "No se pudo guardar el MIDI.");
}

TEST_F(MidiExportFile, ShortWriteRemovesTemporary) {
    const std::string dest = path("out.mid");
    writeFile(dest, "old destination");
    // A file size limit below the content makes the write stop short.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write report the failure instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Half of the 8 bytes of content, so the first part is written and the rest is not.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked after the limit is back, since the limit holds for the whole
    // process, including a test report written to a file.
    const std::string message = refusalOf([&] { ensemble::saveMidiFile(dest, bytes); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "No se completo la exportacion.");
    EXPECT_EQ(readFile(dest), "old destination");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mid"});
}

TEST_F(MidiExportFile, FailedRenameRemovesTemporary) {
    // A folder that is not empty cannot be replaced by a file.
    const std::string dest = path("taken");
    fs::create_directory(dest);
    writeFile(dest + "/inside", "kept");
    // A different message from a failed create or write: here the content was complete and only
    // the move into place failed.
    EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFile(dest, bytes); }), "No se pudo finalizar el archivo MIDI.");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"taken"});
    EXPECT_EQ(readFile(dest + "/inside"), "kept");
}

// A set of files (the four slots of a proposal set) is saved whole or not at all: a file
// that cannot be written, or one that cannot take its place, leaves every file as it was.
TEST_F(MidiExportFile, SetsOfFilesAreSavedAllOrNothing) {
    const std::vector<std::string> names = {"original.mid", "1.mid", "2.mid", "3.mid"};
    // The file at index bigOne gets 100 bytes and the others 3. An index past the end, such as 9,
    // makes them all small.
    auto setOf = [&](size_t bigOne) {
        std::vector<std::pair<std::string, Bytes>> files;
        for (size_t i = 0; i < names.size(); ++i)
            files.push_back({path(names[i]), i == bigOne ? Bytes(100, 'n') : Bytes{'n', 'e', 'w'}});
        return files;
    };
    // Puts back the starting state before each failure. original.mid is absent, so undoing a save
    // has to delete that file as well as restore the other three.
    auto oldSet = [&] {
        for (size_t i = 1; i < names.size(); ++i) writeFile(path(names[i]), "old " + names[i]);
        fs::remove(path(names[0]));  // one of them is new
    };
    auto expectOldSet = [&](const std::string& what) {
        EXPECT_EQ(namesIn(dir), std::set<std::string>(names.begin() + 1, names.end())) << what;
        for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(readFile(path(names[i])), "old " + names[i]) << what;
    };

    // The third file does not fit under a file size limit.
    oldSet();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Between the two sizes: the 3-byte files fit under 50 bytes and the 100-byte one doesn't, so
    // the failure comes with part of the set already prepared.
    small.rlim_cur = 50;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = refusalOf([&] { ensemble::saveMidiFiles(setOf(2)); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "No se completo la exportacion.");
    expectOldSet("write fails");

    // The third file's place is taken by a folder that is not empty.
    oldSet();
    fs::remove(path(names[2]));
    fs::create_directory(path(names[2]));
    writeFile(path(names[2]) + "/inside", "kept");
    // All the contents can be written this time, so the failure comes while files take their
    // places, and those already moved have to be put back.
    EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFiles(setOf(9)); }), "No se pudo finalizar el archivo MIDI.");
    EXPECT_EQ(readFile(path(names[2]) + "/inside"), "kept");
    // Swaps the folder for the old file again, so the shared check can run. What it proves here is
    // the state of the other three and that no temporary is left.
    fs::remove_all(path(names[2]));
    writeFile(path(names[2]), "old " + names[2]);
    expectOldSet("rename fails");

    // The same set goes through once nothing is in the way, replacing three files and creating
    // one.
    EXPECT_EQ(refusalOf([&] { ensemble::saveMidiFiles(setOf(9)); }), kAccepted);
    EXPECT_EQ(namesIn(dir), std::set<std::string>(names.begin(), names.end()));
    for (const std::string& name : names) EXPECT_EQ(readFile(path(name)), "new");
}

TEST_F(MidiExportFile, SameFileByIdentity) {
    const std::string melody = path("melody.mid");
    const std::string other = path("other.mid");
    writeFile(melody, "melody");
    // Same content as the melody, so a comparison by content would wrongly call them one file.
    writeFile(other, "melody");
    fs::create_hard_link(melody, path("hard.mid"));
    fs::create_symlink(melody, path("soft.mid"));
    // Needed for the path sub/../melody.mid, which resolves only if sub exists.
    fs::create_directory(path("sub"));
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {melody, melody, true},
        {path("hard.mid"), melody, true},
        {melody, path("soft.mid"), true},
        {path("sub/../melody.mid"), melody, true},
        {melody, other, false},
        {melody, path("missing.mid"), false},
        {path("missing.mid"), path("missing.mid"), true},  // equal paths, whether or not the file exists
        {"", melody, false},
        {melody, "", false},
        {"", "", false},
    };
    // Hard links, symbolic links and detours all lead to one file. An empty path matches nothing,
    // not even another empty path, so two unset paths don't count as a clash.
    for (const Case& c : cases) EXPECT_EQ(ensemble::sameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
}

}  // namespace
