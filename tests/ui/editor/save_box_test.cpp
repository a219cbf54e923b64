// The editor's own export box: editing the two fields, the checks before saving and
// the question before a file is replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/editor/save_box.hpp"

namespace trevola::editor {
namespace {

// One step of typing: a key, or a character when `key` is unset.
struct Step {
    // Selects which of the two other fields counts: the replay loop reads `key` only when this is
    // true and `character` only when it is false.
    bool isKey;
    EditKey key;
    uint32_t character;
};
// The zero character is a filler, since a key step never reads it.
Step k(EditKey key) { return {true, key, 0}; }
// Makes one step per code point, so an emoji is a single step even though it takes four bytes in
// UTF-8. The key stored in each step is a filler, because `isKey` is false.
std::vector<Step> chars(const std::u32string& text) {
    std::vector<Step> steps;
    for (char32_t c : text) steps.push_back({false, EditKey::enter, static_cast<uint32_t>(c)});
    return steps;
}
// Joins two runs of steps. The left one is taken by value, so it can be extended and returned
// without touching the caller's. A braced list cannot stand beside an operator, which is why the
// case rows spell out std::vector<Step>.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Appends a single step, so a row can go on with + k(...) after some text. At least the leftmost
// operand has to be a vector: there is no operator for two bare steps.
std::vector<Step> operator+(std::vector<Step> a, Step b) {
    a.push_back(b);
    return a;
}

// A folder of its own for each test, removed with what the test put in it.
class TempFolder {
public:
    // mkdtemp creates the folder and writes its unique name over the X's, so the pattern must be a
    // writable array. `path` takes its own copy before that array goes out of scope.
    TempFolder() {
        char pattern[] = "/tmp/trevola-save-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Removes the whole tree, subfolders included. Symbolic links inside are removed as links, and
    // what they point to is not followed.
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Creates an empty file, or empties one already there, and returns its full path. The name may
    // include a subfolder, but that folder must have been made first with folder(), as fopen
    // creates none.
    std::string file(const std::string& name) const {
        const std::string p = path + "/" + name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f != nullptr) std::fclose(f);
        return p;
    }
    // Makes one level only and returns its full path, so the call can be used directly to build
    // the path of a file inside.
    std::string folder(const std::string& name) const {
        const std::string p = path + "/" + name;
        mkdir(p.c_str(), 0755);
        return p;
    }
    // Absolute and without a trailing slash, so the tests add "/" themselves when they join a name
    // to it.
    std::string path;
};

TEST(SaveBox, OpensOnTheNameWithTheCursorAtItsEnd) {
    SaveBox box;
    SaveBoxEditor(box).open("/songs", "1-cercana.mid");
    EXPECT_TRUE(box.open);
    EXPECT_EQ(box.field, SaveField::name);
    // The name has nine characters before the dot and four from it on: the cursor goes after the
    // extension, not before it.
    EXPECT_EQ(box.cursor, 13u);
    EXPECT_EQ(messageLine(box), "Enter guarda, Esc cancela, Tab cambia de campo.");
    EXPECT_STREQ(confirmLabel(box), "GUARDAR");
    EXPECT_STREQ(cancelLabel(box), "CANCELAR");
}

TEST(SaveBox, TypingAndEditingKeys) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string folder, name;
        SaveField field;
        // Counted in UTF-8 bytes, not characters: after typing ñ (two bytes) and 🎵 (four) at the
        // start, it is 6.
        size_t cursor;
    };
    using E = EditKey;
    // Each row starts from folder "/f" and name "ab.mid", cursor at 6. In the row where characters
    // leave whole, home and the two characters put the cursor at 6, left steps back over the four
    // bytes of 🎵 to 2, and backspace removes both bytes of ñ, ending at 0.
    const Case cases[] = {
        {"appends at the end", chars(U"-b"), "/f", "ab.mid-b", SaveField::name, 8},
        {"backspace takes the character before the cursor",
         std::vector<Step>{k(E::backspace), k(E::backspace), k(E::backspace), k(E::backspace)},
         "/f", "ab", SaveField::name, 2},
        {"home, then insert at the start", std::vector<Step>{k(E::home)} + chars(U"x"), "/f", "xab.mid",
         SaveField::name, 1},
        {"delete takes the character after the cursor", std::vector<Step>{k(E::home), k(E::del), k(E::right)},
         "/f", "b.mid", SaveField::name, 1},
        {"left and right stop at the ends",
         std::vector<Step>{k(E::right), k(E::home), k(E::left), k(E::backspace), k(E::end), k(E::del)}, "/f",
         "ab.mid", SaveField::name, 6},
        {"tab moves to the folder, cursor at its end", std::vector<Step>{k(E::tab)} + chars(U"/g"), "/f/g",
         "ab.mid", SaveField::folder, 4},
        {"tab twice comes back to the name", std::vector<Step>{k(E::tab), k(E::tab), k(E::backspace)}, "/f",
         "ab.mi", SaveField::name, 5},
        {"control characters are not text", chars(U"\b\t\r\x1b\x7f"), "/f", "ab.mid", SaveField::name, 6},
        {"accented and wider characters go in whole", std::vector<Step>{k(E::home)} + chars(U"ñ🎵"), "/f",
         "ñ🎵ab.mid", SaveField::name, 6},
        {"and leave whole", std::vector<Step>{k(E::home)} + chars(U"ñ🎵") + k(E::left) + k(E::backspace),
         "/f", "🎵ab.mid", SaveField::name, 0},
        {"delete before a wide character", std::vector<Step>{k(E::home)} + chars(U"🎵") + k(E::home) + k(E::del),
         "/f", "ab.mid", SaveField::name, 0},
    };
    for (const Case& c : cases) {
        // A new box for each row, so no text, field or cursor carries over from the row before.
        SaveBox box;
        SaveBoxEditor editor(box);
        editor.open("/f", "ab.mid");
        for (const Step& step : c.steps) {
            // An editing key must neither confirm nor cancel, so each one has to report `stays`.
            // What typing does is judged from the box's state after the last step.
            if (step.isKey)
                EXPECT_EQ(editor.key(step.key).kind, SaveOutcome::stays) << c.what;
            else
                editor.type(step.character);
        }
        EXPECT_EQ(box.folder, c.folder) << c.what;
        EXPECT_EQ(box.name, c.name) << c.what;
        EXPECT_EQ(box.field, c.field) << c.what;
        EXPECT_EQ(box.cursor, c.cursor) << c.what;
        EXPECT_TRUE(box.open) << c.what;
    }
}

TEST(SaveBox, ConfirmingChecksFolderAndNameBeforeGivingTheDestination) {
    TempFolder t;
    t.folder("taken.mid");
    const char* home = std::getenv("HOME");
    // Copied before HOME is changed, because setenv may invalidate the text getenv returned. After
    // that, `home` is only compared with null.
    const std::string homeBefore = home != nullptr ? home : "";
    // Points "~" at the test's own folder, so the expected destinations can be written from t.path
    // whoever runs the test.
    setenv("HOME", t.path.c_str(), 1);
    struct Case {
        std::string folder, name;
        std::string path;     // the destination, when confirmed
        std::string message;  // the refusal otherwise
    };
    // The extension test is case-sensitive, so "take.MID" still gets ".mid" added. The name is
    // completed before the disk is checked: "taken" is refused because the folder "taken.mid" was
    // made above. Only "~" alone or followed by a slash stands for the home folder; "~songs"
    // counts as a path that is not absolute.
    const Case cases[] = {
        {t.path, "take", t.path + "/take.mid", ""},
        {t.path + "/", "take.mid", t.path + "/take.mid", ""},
        {t.path, "take.MID", t.path + "/take.MID.mid", ""},
        {"~", "take", t.path + "/take.mid", ""},
        {"~/", "take", t.path + "/take.mid", ""},
        {"", "take", "", "Escribe la carpeta donde guardar."},
        {"songs", "take", "", "Escribe la carpeta completa, desde /."},
        {"~songs", "take", "", "Escribe la carpeta completa, desde /."},
        {t.path + "/missing", "take", "", "Esa carpeta no existe."},
        {t.path, "", "", "Escribe un nombre para el archivo."},
        {t.path, "sub/take", "", "El nombre no puede llevar /."},
        {t.path, "taken", "", "Ya hay una carpeta con ese nombre."},
    };
    for (const Case& c : cases) {
        SaveBox box;
        SaveBoxEditor editor(box);
        editor.open(c.folder, c.name);
        // One Enter both checks and confirms when nothing is in the way. Several rows confirm the
        // same take.mid without being asked about replacing it, so confirming only hands back the
        // path and leaves no file there.
        const SaveOutcome outcome = editor.key(EditKey::enter);
        if (!c.path.empty()) {
            EXPECT_EQ(outcome.kind, SaveOutcome::confirmed) << c.folder << " " << c.name;
            EXPECT_EQ(outcome.path, c.path);
            EXPECT_FALSE(box.open);
        } else {
            EXPECT_EQ(outcome.kind, SaveOutcome::stays) << c.folder << " " << c.name;
            EXPECT_EQ(messageLine(box), c.message) << c.folder << " " << c.name;
            EXPECT_TRUE(box.open);
            // Any change takes the refusal away.
            editor.key(EditKey::end);
            // End changes no text and the cursor is already there, yet the refusal gives way to
            // the usual help line.
            EXPECT_EQ(messageLine(box), kSaveBoxHelp);
        }
    }
    // The environment belongs to the whole process, so later tests would see the changed HOME. A
    // variable that was unset is unset again rather than left empty. The checks above are EXPECTs,
    // which do not leave the test, so this also runs after a failure.
    if (home != nullptr)
        setenv("HOME", homeBefore.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(SaveBox, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    TempFolder t;
    const std::string existing = t.file("1-cercana.mid");
    SaveBox box;
    SaveBoxEditor editor(box);
    editor.open(t.path, "1-cercana");

    EXPECT_EQ(editor.key(EditKey::enter).kind, SaveOutcome::stays);
    // While the question is open, `replacing` holds the full path with ".mid" added, although the
    // name was typed without it. Empty means that no question is pending.
    EXPECT_EQ(box.replacing, existing);
    EXPECT_EQ(messageLine(box), "Ya existe 1-cercana.mid. Reemplazar? Enter = si, Esc = no.");
    EXPECT_STREQ(confirmLabel(box), "REEMPLAZAR");
    EXPECT_STREQ(cancelLabel(box), "NO");

    // Escape answers no and goes back to the name, the box still open.
    EXPECT_EQ(editor.key(EditKey::escape).kind, SaveOutcome::stays);
    EXPECT_TRUE(box.open);
    EXPECT_TRUE(box.replacing.empty());
    EXPECT_EQ(box.name, "1-cercana");

    // Typing withdraws the question too; the new name is free.
    editor.key(EditKey::enter);
    // The character is not taken as an answer: it goes into the name at the cursor, still at the
    // end, and "1-cercana" becomes "1-cercana2".
    editor.type('2');
    EXPECT_TRUE(box.replacing.empty());
    SaveOutcome outcome = editor.key(EditKey::enter);
    EXPECT_EQ(outcome.kind, SaveOutcome::confirmed);
    EXPECT_EQ(outcome.path, t.path + "/1-cercana2.mid");

    // Asked again, Enter says yes.
    editor.open(t.path, "1-cercana.mid");
    // The file is still there, since the test only received its path, so this first Enter asks
    // again and the second one answers.
    editor.key(EditKey::enter);
    outcome = editor.key(EditKey::enter);
    EXPECT_EQ(outcome.kind, SaveOutcome::confirmed);
    EXPECT_EQ(outcome.path, existing);
    EXPECT_FALSE(box.open);
}

TEST(SaveBox, ThePointerWorksItWithoutAKeyboard) {
    using namespace saveBoxLayout;
    TempFolder t;
    t.file("original.mid");
    SaveBox box;
    SaveBoxEditor editor(box);
    editor.open(t.path, "original.mid");

    editor.press(kFieldX + 5, kFolderY + 5);
    EXPECT_EQ(box.field, SaveField::folder);
    // The press fell near the field's left edge, yet the cursor goes to the end of the text: a
    // press chooses the field, not a position in it.
    EXPECT_EQ(box.cursor, t.path.size());
    // The opposite corner of the other field, so the two presses together check that the fields'
    // width and height count as well as their origin.
    editor.press(kFieldX + kFieldWidth - 5, kNameY + kFieldHeight - 5);
    EXPECT_EQ(box.field, SaveField::name);
    EXPECT_EQ(editor.press(10, 10).kind, SaveOutcome::stays);  // outside: taken, nothing happens
    EXPECT_TRUE(box.open);

    EXPECT_EQ(editor.press(kConfirmX + 5, kButtonY + 5).kind, SaveOutcome::stays);  // asks first
    // The same button has two meanings: with the question open it only withdraws it, and with none
    // pending, as at the end of this test, it cancels and closes the box.
    EXPECT_EQ(editor.press(kCancelX + 5, kButtonY + 5).kind, SaveOutcome::stays);   // "NO"
    EXPECT_TRUE(box.replacing.empty());
    editor.press(kConfirmX + 5, kButtonY + 5);
    // Near the far corner of the button. Its height is kFieldHeight, which fields and buttons
    // share.
    const SaveOutcome yes = editor.press(kConfirmX + kButtonWidth - 5, kButtonY + kFieldHeight - 5);
    EXPECT_EQ(yes.kind, SaveOutcome::confirmed);
    EXPECT_EQ(yes.path, t.path + "/original.mid");

    editor.open(t.path, "x");
    EXPECT_EQ(editor.press(kCancelX + 5, kButtonY + 5).kind, SaveOutcome::cancelled);
    EXPECT_FALSE(box.open);
}

// What the export would refuse is refused in the box, which stays open with the name
// as typed: names too long for the folder (counted in bytes, ".mid" included), a
// folder that takes no new file, and the user's own melody or drums under another name.
TEST(SaveBox, RefusesWhatTheExportWouldRefuseAndKeepsTheTypedName) {
    TempFolder t;
    // folder() runs first and creates "songs", which the next line needs to put the file in.
    const std::string melody = t.folder("songs") + "/riff.mid";
    t.file("songs/riff.mid");
    const std::string drums = t.file("loop.wav");
    // The links have other names than the files they lead to, so comparing paths as text would not
    // reveal the user's own file. ASSERT stops the test if a link cannot be made, because its row
    // would then check a free name.
    ASSERT_EQ(symlink(melody.c_str(), (t.path + "/riff-link.mid").c_str()), 0);
    ASSERT_EQ(symlink(drums.c_str(), (t.path + "/loop-link.mid").c_str()), 0);
    const std::string tooLong = "El nombre es demasiado largo para esa carpeta. Acortalo.";
    std::string accents;
    for (int i = 0; i < 126; ++i) accents += "\xC3\xA9";  // 252 bytes of "e" with an accent
    struct Case {
        std::string name;
        std::string message;  // empty: accepted
    };
    // The limit exercised is 255 bytes for the completed name. The accented name has 252 bytes,
    // 256 with ".mid", so it is refused, though counting characters would let it through. Cut to
    // 250 bytes it keeps 125 whole letters and comes to 254.
    const Case cases[] = {
        {std::string(255, 'a'), tooLong},         // 259 bytes once ".mid" is added
        {std::string(252, 'b') + ".mid", tooLong},
        {std::string(251, 'c') + ".mid", ""},     // exactly the folder's limit
        {std::string(251, 'd'), ""},              // the same once ".mid" is added
        {accents, tooLong},                       // 256 bytes in 130 characters
        {accents.substr(0, 250) + ".mid", ""},
        {"riff-link.mid", "Elige otro nombre para conservar el MIDI original."},
        {"loop-link", "Elige otro nombre para conservar el WAV de drums."},
    };
    for (const Case& c : cases) {
        SaveBox box;
        SaveBoxEditor editor(box);
        // The last two arguments are the user's own melody and drums, which the destination must
        // not turn out to be.
        editor.open(t.path, c.name, melody, drums);
        const SaveOutcome outcome = editor.key(EditKey::enter);
        if (c.message.empty()) {
            EXPECT_EQ(outcome.kind, SaveOutcome::confirmed) << c.name.size();
            continue;
        }
        EXPECT_EQ(outcome.kind, SaveOutcome::stays) << c.name.size();
        EXPECT_TRUE(box.open);
        EXPECT_TRUE(box.replacing.empty()) << c.name;  // never asks to replace them
        EXPECT_EQ(messageLine(box), c.message) << c.name.size();
        // The name must come back without the ".mid" that was added for the check, as the
        // "loop-link" row shows.
        EXPECT_EQ(box.name, c.name);
    }
}

TEST(SaveBox, RefusesAFolderThatTakesNoNewFile) {
    // The superuser writes in a folder whatever its mode: take one the system keeps
    // from every writer instead.
    TempFolder t;
    std::string folder = t.folder("locked");
    chmod(folder.c_str(), 0555);
    // access() asks the system whether this user could really write, so the mode alone is not
    // relied on. If /proc/sys is writable too, the test is skipped rather than failed.
    if (access(folder.c_str(), W_OK) == 0) folder = "/proc/sys";
    if (access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "no folder here refuses new files";
    SaveBox box;
    SaveBoxEditor editor(box);
    editor.open(folder, "take");
    EXPECT_EQ(editor.key(EditKey::enter).kind, SaveOutcome::stays);
    EXPECT_EQ(messageLine(box), "No se puede escribir en esa carpeta. Elige otra.");
    EXPECT_EQ(box.name, "take");
    chmod(t.path.c_str(), 0755);
    // Written out from t.path because `folder` may have become "/proc/sys" by now. It gives write
    // permission back before the temporary folder is removed.
    chmod((t.path + "/locked").c_str(), 0755);
}

TEST(SaveBox, StartsBesideTheUsersFiles) {
    struct Case {
        std::string melody, drums;
        // A plain pointer, so that a missing home folder (null) can be told from an empty one.
        // Both give "/".
        const char* home;
        std::string folder;
    };
    // The order of preference is the melody's folder, then the drums', then home, then the root. A
    // file directly under the root gives "/", not an empty folder.
    const Case cases[] = {
        {"/songs/riff.mid", "/loops/a.wav", "/home/u", "/songs"},
        {"", "/loops/a.wav", "/home/u", "/loops"},
        {"riff.mid", "/loops/a.wav", "/home/u", "/loops"},  // a relative path says nothing
        {"/riff.mid", "", "/home/u", "/"},
        {"", "", "/home/u", "/home/u"},
        {"", "", nullptr, "/"},
        {"", "", "", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startFolder(c.melody, c.drums, c.home), c.folder) << c.melody << " " << c.drums;
}

}  // namespace
}  // namespace trevola::editor
