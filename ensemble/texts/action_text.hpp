// The action text: a command the editor sends under the "action" key for the plug-in to
// carry out at once. "start" rewinds to the start, "unlock" unlocks every note, "lockall"
// locks every note of the melody, and "lock:" followed by a note's id in decimal toggles
// that note's lock.
#pragma once

#include <string>

namespace ensemble {

struct EditorAction {
    enum Kind { none, rewind, unlockAll, lockAll, toggleLock };
    Kind kind = none;
    // The note whose lock toggles, as read: an id past 32 bits is kept as it is, since it
    // names no note rather than one whose id it wraps to.
    unsigned long long id = 0;
};

// What a toggle's text starts with; the id follows.
inline constexpr char kToggleLockPrefix[] = "lock:";

// Empty for `none`.
std::string textFromAction(const EditorAction& action);

// Any text that is not one of the actions reads as `none`, and so does a toggle whose id
// is not what textFromAction writes: decimal digits alone, nothing before or after them,
// within 64 bits. A malformed command is refused the way an unknown one is, so that
// "lock:1x" never toggles note 1.
EditorAction actionFromText(const std::string& text);

}  // namespace ensemble
