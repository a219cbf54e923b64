// The export box drawn inside the editor: where no desktop save dialog answers, the
// user types the folder and the file name there. It needs nothing but the keyboard
// and the pointer, and asks before it replaces a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trevola::editor {

enum class SaveField { folder, name };

struct SaveBox {
    bool open = false;
    std::string folder;
    std::string name;
    SaveField field = SaveField::name;
    size_t cursor = 0;      // byte offset in the active field, always at a character's start
    std::string replacing;  // the destination waiting for "replace it?"; empty when not asking
    std::string message;    // why the last confirmation was refused; empty shows the help
    // The user's own files, never to be written over: the plug-in would refuse them.
    std::string melodyPath;
    std::string drumsPath;

    const std::string& text() const { return field == SaveField::folder ? folder : name; }
};

// The keys that edit, confirm or leave the box; characters arrive as text.
enum class EditKey { enter, escape, backspace, del, tab, left, right, home, end };

// Where the box is drawn, in design units. Both fields are kFieldWidth wide.
namespace saveBoxLayout {
constexpr float kBoxLeft = 240, kBoxTop = 245, kBoxWidth = 600, kBoxHeight = 265;
constexpr float kFieldX = 265, kFieldWidth = 550, kFieldHeight = 32;
constexpr float kFolderY = 310, kNameY = 375;
constexpr float kButtonY = 458, kConfirmX = 565, kCancelX = 695, kButtonWidth = 120;
}  // namespace saveBoxLayout

extern const char* const kSaveBoxHelp;

// The texts of the box as drawn: labels of the two buttons and the line under the fields.
const char* confirmLabel(const SaveBox& box);
const char* cancelLabel(const SaveBox& box);
std::string messageLine(const SaveBox& box);

// The export destination as sent: ".mid" appended unless the path ends in it exactly.
std::string exportPath(const std::string& chosen);

// The folder the box starts in: the melody file's, else the drum file's, else home,
// else the root. Paths are the plug-in's; either may be empty.
std::string startFolder(const std::string& melodyPath, const std::string& drumsPath, const char* home);

// What one step of the box ended in. `path` is set when `confirmed`.
struct SaveOutcome {
    enum Kind { stays, cancelled, confirmed } kind = stays;
    std::string path;
};

class SaveBoxEditor {
public:
    explicit SaveBoxEditor(SaveBox& box) : b(box) {}

    // Opens on the name field with the cursor at its end. The melody and drum files
    // are those the plug-in read; a destination that is either of them is refused.
    void open(const std::string& folder, const std::string& name, const std::string& melodyPath = {},
              const std::string& drumsPath = {});

    // A character typed (a Unicode code point); control characters are ignored.
    void type(uint32_t character);
    SaveOutcome key(EditKey key);
    // A press in design units; the box takes every press while it is open.
    SaveOutcome press(float x, float y);

    // Checks folder and name against the file system: refuses with a message, asks
    // before replacing an existing file, or gives the destination. Everything the
    // export would refuse is refused here, where the typed name is still at hand.
    SaveOutcome confirm();

private:
    std::string& text();
    void setField(SaveField field);
    void edited();

    SaveBox& b;
};

// A code point as UTF-8; nothing for a surrogate or a value beyond Unicode.
std::string utf8(uint32_t character);

}  // namespace trevola::editor
