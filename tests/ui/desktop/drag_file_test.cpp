/*
 * Checks how a MIDI file offered for dragging is placed on disk, from choosing the folder and the
 * name to writing the file and discarding it. The naming tests work on strings alone, while the
 * fixture tests write below a root directory of their own. There a file goes into a subfolder
 * named by a tag of its bytes, and the result says whether this call created it, which decides
 * what discarding removes. Failed writes are checked by their exact message and by what remains on
 * disk.
 */
#include "ui/desktop/drag_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;

#include "tests/ui/desktop/scratch_mount.hpp"
#include "tests/ensemble/refusal.hpp"

namespace ensemble {
namespace {

namespace fs = std::filesystem;
using testing::refusalOf;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// with the expected text instead of throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DragFileTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel out of each other's
        // directories.
        root = fs::temp_directory_path() / ("trevola-drag-file-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left but does not create the root, so a test either
        // makes it or relies on `writeDragFile` to do so.
        fs::remove_all(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // The owner's rights are restored first so that removal can enter the directory. Both
        // calls take an error code because the root may not exist, and cleanup must not throw.
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
};

// A null, empty or relative cache home falls back to the home directory, which must be absolute as
// well. With neither usable the result is empty, a folder that `writeDragFile` refuses.
TEST(DragFolder, TakesAnAbsoluteCacheHomeElseHomeCache) {
    EXPECT_EQ(dragFolder("/c", "/h"), "/c/trevola-ostinaro");
    EXPECT_EQ(dragFolder(nullptr, "/h"), "/h/.cache/trevola-ostinaro");
    EXPECT_EQ(dragFolder("", "/h"), "/h/.cache/trevola-ostinaro");
    EXPECT_EQ(dragFolder("relative", "/h"), "/h/.cache/trevola-ostinaro");
    EXPECT_EQ(dragFolder(nullptr, nullptr), "");
    EXPECT_EQ(dragFolder("rel", "also-rel"), "");
}

// Only the last extension is dropped, a leading dot does not count as one, and an empty melody
// path gives the export name without a dash.
TEST(DragFileName, IsTheMelodysNameAndTheSlotsExportName) {
    EXPECT_EQ(dragFileName("/music/melody.mid", "1-cercana.mid"), "melody-1-cercana.mid");
    EXPECT_EQ(dragFileName("/music/Tema Uno.MIDI", "original.mid"), "Tema Uno-original.mid");
    EXPECT_EQ(dragFileName("/music/no-extension", "3-explorar.mid"), "no-extension-3-explorar.mid");
    EXPECT_EQ(dragFileName("", "2-alternativa.mid"), "2-alternativa.mid");
    EXPECT_EQ(dragFileName("/music/.hidden", "original.mid"), ".hidden-original.mid");
    // A long name is cut, never inside a character (here 2-byte characters).
    std::string longName;
    // 200 characters of 2 bytes make 400 bytes, well beyond the 200-byte limit checked below.
    for (int i = 0; i < 200; ++i) longName += "\xc3\xb1";
    const std::string name = dragFileName("/m/" + longName + ".mid", "original.mid");
    EXPECT_LE(name.size(), 200u);
    // The ending has 13 bytes and each whole character adds 2, so the total must be odd. Within
    // 200 bytes at most 93 characters fit: 186 + 13 = 199. A character cut in half would make the
    // total even.
    EXPECT_EQ(name.size() % 2, ("-original.mid"s).size() % 2);
    EXPECT_EQ(name.substr(name.size() - 13), "-original.mid");
}

TEST(ContentTag, NamesTheBytes) {
    EXPECT_EQ(contentTag(Bytes()), "cbf29ce484222325");
    EXPECT_EQ(contentTag(bytesOf("a")).size(), 16u);
    EXPECT_NE(contentTag(bytesOf("MThd1")), contentTag(bytesOf("MThd2")));
}

TEST_F(DragFileTest, WritesOnceAndSharesTheFileOfTheSameBytes) {
    const Bytes bytes = bytesOf("MThd the same phrase");
    const DragFile first = writeDragFile(root, "melody-1-cercana.mid", bytes);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.path, root + "/" + contentTag(bytes) + "/melody-1-cercana.mid");
    EXPECT_EQ(readFile(first.path), "MThd the same phrase");
    // Equality with the owner's full rights means that group and others have none.
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second drag of the same bytes takes the file as it is: a drop may be reading it.
    const fs::file_time_type written = fs::last_write_time(first.path);
    const DragFile second = writeDragFile(root, "melody-1-cercana.mid", bytes);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.path, first.path);
    // An unchanged write time shows that the file was not rewritten with equal bytes, which
    // comparing contents could not reveal.
    EXPECT_EQ(fs::last_write_time(first.path), written);

    // Other bytes never land in the same folder.
    const DragFile other = writeDragFile(root, "melody-1-cercana.mid", bytesOf("MThd another phrase"));
    EXPECT_NE(fs::path(other.path).parent_path(), fs::path(first.path).parent_path());
    EXPECT_EQ(readFile(first.path), "MThd the same phrase");

    // Discarding the one that found its file there removes nothing.
    discardDragFile(second);
    EXPECT_TRUE(fs::exists(first.path));
    // `first` created the file, so discarding it removes the file and its tag folder, while the
    // other phrase's folder under the same root stays.
    discardDragFile(first);
    EXPECT_FALSE(fs::exists(first.path));
    EXPECT_FALSE(fs::exists(fs::path(first.path).parent_path()));
    EXPECT_TRUE(fs::exists(other.path));
}

TEST_F(DragFileTest, AFolderThatCannotBeMadeGivesTheExportsMessageAndLeavesNothing) {
    fs::create_directories(root);
    std::ofstream(root + "/cache") << "a file where the folder would go";
    EXPECT_EQ(refusalOf([&] { writeDragFile(root + "/cache", "a.mid", bytesOf("x")); }), "No se pudo guardar el MIDI.");
    EXPECT_EQ(readFile(root + "/cache"), "a file where the folder would go");
    // The blocking file is the one entry left, so no temporary file or folder remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(DragFileTest, AFullOrReadOnlyCacheIsNamedInTheRefusalAndGetsNoFileAndNoFolder) {
    using testing::ScratchMount;
    const struct {
        const char* mounted;  // below `root`: the drag folder itself, or the cache holding it
        ScratchMount::State state;
        const char* refusal;  // before the folder's name
    } cases[] = {
        {"/cache/trevola-ostinaro", ScratchMount::State::full, "Disco lleno: no se pudo escribir en "},
        {"/cache", ScratchMount::State::full, "Disco lleno: no se pudo escribir en "},
        {"/cache/trevola-ostinaro", ScratchMount::State::readOnly, "No se pudo escribir en "},
        {"/cache", ScratchMount::State::readOnly, "No se pudo escribir en "},
    };
    const std::string folder = root + "/cache/trevola-ostinaro";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mounted + (c.state == ScratchMount::State::full ? " full"s : " read-only"s));
        const ScratchMount mount(root + c.mounted, c.state);
        // The skip leaves the whole test, not just this case, so the cases after it are not tried
        // either.
        if (!mount.ok()) GTEST_SKIP() << "no file system of the test's own: " << mount.why();
        // The message names the drag folder even when the mount is the cache above it.
        EXPECT_EQ(refusalOf([&] { writeDragFile(folder, "melody-1-cercana.mid", bytesOf("MThd phrase")); }),
                  c.refusal + folder + ".");
        // For the cases mounted at `/cache`, an empty mount also means that the drag folder itself
        // was not left behind.
        EXPECT_EQ(mount.entries(), std::vector<std::string>{});
    }
}

TEST_F(DragFileTest, RefusesWhereNoFolderIsKnown) {
    EXPECT_EQ(refusalOf([&] { writeDragFile("", "a.mid", bytesOf("x")); }), "No se pudo guardar el MIDI.");
    // A slash in the name would put the file in a directory below the tag folder, so it is refused
    // although the root is usable.
    EXPECT_EQ(refusalOf([&] { writeDragFile(root, "a/b.mid", bytesOf("x")); }), "No se pudo guardar el MIDI.");
}

TEST_F(DragFileTest, ADifferentFileUnderTheNameIsReplacedWhole) {
    const Bytes bytes = bytesOf("MThd right");
    const std::string folder = root + "/" + contentTag(bytes);
    fs::create_directories(folder);
    // The damaged file sits under the right tag and name, so finding a file there is not enough to
    // share it: its contents have to match. The replacement counts as created.
    std::ofstream(folder + "/a.mid") << "damaged";
    const DragFile file = writeDragFile(root, "a.mid", bytes);
    EXPECT_TRUE(file.created);
    EXPECT_EQ(readFile(file.path), "MThd right");
}

}  // namespace
}  // namespace ensemble
