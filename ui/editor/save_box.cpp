/*
 * Edits and checks the destination of an export, without writing the file. Characters, keys and
 * clicks change one SaveBox; Enter or the confirm button runs confirm, which stores a message,
 * asks about replacing a file, or returns the full path and resets the box. A non-empty
 * `replacing` is that open question: Enter then accepts it and Escape withdraws it. The cursor is
 * a byte offset into the active field, moved by whole UTF-8 characters.
 */
#include "ui/editor/save_box.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ensemble/midi/midi_export_file.hpp"

namespace trevola::editor {

std::string exportPath(const std::string& chosen) {
    // The match is exact in case: "a.mid" stays as it is, while "a.MID" becomes "a.MID.mid".
    const bool hasSuffix = chosen.size() >= 4 && chosen.compare(chosen.size() - 4, 4, ".mid") == 0;
    return hasSuffix ? chosen : chosen + ".mid";
}

namespace {

// A path longer than this cannot be opened anyway; it also bounds what is drawn.
constexpr size_t kMaxFieldBytes = 4096;

const char* const kNoFolder = "Escribe la carpeta donde guardar.";
const char* const kRelativeFolder = "Escribe la carpeta completa, desde /.";
const char* const kMissingFolder = "Esa carpeta no existe.";
const char* const kNoName = "Escribe un nombre para el archivo.";
const char* const kSlashInName = "El nombre no puede llevar /.";
const char* const kFolderNamed = "Ya hay una carpeta con ese nombre.";
const char* const kNameTooLong = "El nombre es demasiado largo para esa carpeta. Acortalo.";
const char* const kPathTooLong = "La carpeta y el nombre juntos son demasiado largos.";
const char* const kReadOnlyFolder = "No se puede escribir en esa carpeta. Elige otra.";
const char* const kMelodyFile = "Elige otro nombre para conservar el MIDI original.";
const char* const kDrumsFile = "Elige otro nombre para conservar el WAV de drums.";

// Continuation bytes have 10 as their top bits: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
// gives 0xC0.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Goes back one byte, then on over continuation bytes: after the two bytes C3 A9, offset 2 goes to
// 1 and then to 0.
size_t previousStart(const std::string& s, size_t i) {
    if (i == 0) return 0;
    do --i;
    while (i > 0 && continuation(s[i]));
    return i;
}

size_t nextStart(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    do ++i;
    while (i < s.size() && continuation(s[i]));
    return i;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A file directly under the root has its slash at 0, where substr would give an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "~" and "~/..." as the shell reads them.
std::string expandHome(const std::string& folder) {
    // A form such as "~name" is left alone, and confirm then refuses it as not starting with a
    // slash.
    if (folder.empty() || folder[0] != '~' || (folder.size() > 1 && folder[1] != '/')) return folder;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return folder;
    return home + folder.substr(1);
}

bool isFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so even a link whose target is gone counts as existing and
    // raises the replace question.
    return lstat(path.c_str(), &st) == 0;
}

// The longest file name the folder takes, in bytes.
size_t nameLimit(const std::string& folder) {
    // pathconf gives -1 both on failure and where there is no fixed limit; NAME_MAX stands in for
    // either.
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

// Whether a file can be made in the folder: the export writes a temporary file
// there and renames it onto the destination.
bool writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

bool within(float x, float y, float left, float top, float width, float height) {
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

}  // namespace

const char* const kSaveBoxHelp = "Enter guarda, Esc cancela, Tab cambia de campo.";

const char* confirmLabel(const SaveBox& box) { return box.replacing.empty() ? "GUARDAR" : "REEMPLAZAR"; }
const char* cancelLabel(const SaveBox& box) { return box.replacing.empty() ? "CANCELAR" : "NO"; }

std::string messageLine(const SaveBox& box) {
    if (!box.replacing.empty()) {
        // confirm stores an absolute path here, so a slash is always found.
        const size_t slash = box.replacing.rfind('/');
        return "Ya existe " + box.replacing.substr(slash + 1) + ". Reemplazar? Enter = si, Esc = no.";
    }
    return box.message.empty() ? kSaveBoxHelp : box.message;
}

std::string startFolder(const std::string& melodyPath, const std::string& drumsPath, const char* home) {
    // The melody's folder comes before the drum loop's; a path that is empty or not absolute is
    // passed over.
    for (const std::string* path : {&melodyPath, &drumsPath}) {
        const std::string folder = folderOf(*path);
        if (!folder.empty() && folder[0] == '/') return folder;
    }
    if (home != nullptr && home[0] == '/') return home;
    return "/";
}

// Encodes one code point in one to four bytes: 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
// Surrogates and values from 0x110000 up give an empty string, which type drops.
std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return {};
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string& SaveBoxEditor::text() { return b.field == SaveField::folder ? b.folder : b.name; }

void SaveBoxEditor::open(const std::string& folder, const std::string& name, const std::string& melodyPath,
                         const std::string& drumsPath) {
    b = SaveBox{};
    b.open = true;
    b.folder = folder;
    b.name = name;
    b.melodyPath = melodyPath;
    b.drumsPath = drumsPath;
    setField(SaveField::name);
}

void SaveBoxEditor::setField(SaveField field) {
    b.field = field;
    // The old offset belonged to the other field's text and could lie past the end of this one.
    b.cursor = text().size();
}

// Whatever the user changes, a question or refusal about the old text no longer holds.
void SaveBoxEditor::edited() {
    b.replacing.clear();
    b.message.clear();
}

void SaveBoxEditor::type(uint32_t character) {
    // Control characters are not text; Enter, Tab, Backspace and the like act through key.
    if (!b.open || character < 0x20 || character == 0x7F) return;
    const std::string bytes = utf8(character);
    // The limit counts bytes, and a character that would pass it is dropped whole, never cut.
    if (bytes.empty() || text().size() + bytes.size() > kMaxFieldBytes) return;
    text().insert(b.cursor, bytes);
    b.cursor += bytes.size();
    edited();
}

SaveOutcome SaveBoxEditor::key(EditKey key) {
    if (!b.open) return {};
    // Bound to the field active on entry, so a branch that switches fields or resets the box must
    // not use it afterwards.
    std::string& t = text();
    switch (key) {
        case EditKey::enter:
            if (!b.replacing.empty()) {
                // The path is copied out before the reset below clears it.
                SaveOutcome done{SaveOutcome::confirmed, b.replacing};
                b = SaveBox{};
                return done;
            }
            return confirm();
        case EditKey::escape:
            if (!b.replacing.empty()) {
                b.replacing.clear();  // keep editing instead
                return {};
            }
            b = SaveBox{};
            return {SaveOutcome::cancelled, {}};
        case EditKey::tab:
            setField(b.field == SaveField::name ? SaveField::folder : SaveField::name);
            edited();
            return {};
        case EditKey::backspace:
            if (b.cursor > 0) {
                const size_t from = previousStart(t, b.cursor);
                t.erase(from, b.cursor - from);
                b.cursor = from;
            }
            break;
        case EditKey::del:
            if (b.cursor < t.size()) t.erase(b.cursor, nextStart(t, b.cursor) - b.cursor);
            break;
        case EditKey::left: b.cursor = previousStart(t, b.cursor); break;
        case EditKey::right: b.cursor = nextStart(t, b.cursor); break;
        case EditKey::home: b.cursor = 0; break;
        case EditKey::end: b.cursor = t.size(); break;
    }
    // Cursor moves come here too: even an arrow key withdraws the replace question, so the next
    // Enter checks everything afresh.
    edited();
    return {};
}

SaveOutcome SaveBoxEditor::press(float x, float y) {
    using namespace saveBoxLayout;
    if (!b.open) return {};
    if (within(x, y, kFieldX, kFolderY, kFieldWidth, kFieldHeight)) {
        setField(SaveField::folder);
        edited();
    } else if (within(x, y, kFieldX, kNameY, kFieldWidth, kFieldHeight)) {
        setField(SaveField::name);
        edited();
    } else if (within(x, y, kConfirmX, kButtonY, kButtonWidth, kFieldHeight)) {
        // The buttons go through key, so a click and its key cannot come to differ, also while the
        // question is open.
        return key(EditKey::enter);
    } else if (within(x, y, kCancelX, kButtonY, kButtonWidth, kFieldHeight)) {
        return key(EditKey::escape);
    }
    return {};
}

// The first failed test sets the message and leaves the box open. The order matters: the file
// system tests rely on an absolute folder, and folder.back() needs a non-empty one.
SaveOutcome SaveBoxEditor::confirm() {
    const std::string folder = expandHome(b.folder);
    if (folder.empty()) {
        b.message = kNoFolder;
    } else if (folder[0] != '/') {
        b.message = kRelativeFolder;
    } else if (!isFolder(folder)) {
        b.message = kMissingFolder;
    } else if (b.name.empty()) {
        b.message = kNoName;
    } else if (b.name.find('/') != std::string::npos) {
        b.message = kSlashInName;
    } else if (exportPath(b.name).size() > nameLimit(folder)) {
        // Counted with the suffix: under a limit of 255, a 252-byte name without ".mid" grows to
        // 256 and is refused.
        b.message = kNameTooLong;
    } else {
        // A slash is added just where one is lacking, so "/" and "a" give "/a.mid".
        const std::string path = (folder.back() == '/' ? folder : folder + '/') + exportPath(b.name);
        // PATH_MAX includes the terminating null, so a path of exactly that length is already too
        // long.
        if (path.size() >= PATH_MAX) {
            b.message = kPathTooLong;
        } else if (isFolder(path)) {
            b.message = kFolderNamed;
        } else if (!writable(folder)) {
            b.message = kReadOnlyFolder;
        } else if (ensemble::sameFile(path, b.melodyPath)) {
            // Tested before the existence check, so that the loaded melody or drum file is refused
            // outright instead of being offered for replacement.
            b.message = kMelodyFile;
        } else if (ensemble::sameFile(path, b.drumsPath)) {
            b.message = kDrumsFile;
        } else if (exists(path)) {
            // Nothing is confirmed yet: the full path waits here for a second Enter.
            b.replacing = path;
        } else {
            b = SaveBox{};
            return {SaveOutcome::confirmed, path};
        }
    }
    return {};
}

}  // namespace trevola::editor
