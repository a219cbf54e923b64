/*
 * Converts editor actions to text and back, by exact match except for a toggle, whose id is parsed
 * digit by digit after the prefix. Both directions use the same constants, so changing one changes
 * what is written and what is read together. Text that fails at any point gives the default
 * action.
 */
#include "ensemble/texts/action_text.hpp"

#include <climits>

namespace ensemble {

namespace {

const char kRewind[] = "start";
const char kUnlockAll[] = "unlock";
const char kLockAll[] = "lockall";
constexpr size_t kPrefixLength = sizeof(kToggleLockPrefix) - 1;

}  // namespace

std::string textFromAction(const EditorAction& action) {
    switch (action.kind) {
        case EditorAction::rewind: return kRewind;
        case EditorAction::unlockAll: return kUnlockAll;
        case EditorAction::lockAll: return kLockAll;
        case EditorAction::toggleLock: return kToggleLockPrefix + std::to_string(action.id);
        case EditorAction::none: break;
    }
    return std::string();
}

EditorAction actionFromText(const std::string& text) {
    if (text == kRewind) return {EditorAction::rewind};
    if (text == kUnlockAll) return {EditorAction::unlockAll};
    if (text == kLockAll) return {EditorAction::lockAll};
    if (text.compare(0, kPrefixLength, kToggleLockPrefix) != 0) return {};
    if (text.size() == kPrefixLength) return {};
    unsigned long long id = 0;
    for (size_t i = kPrefixLength; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return {};
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so the id cannot wrap: after 1844674407370955161 a digit of 5
        // gives the 64-bit maximum and is kept, while 6 is refused.
        if (id > (ULLONG_MAX - digit) / 10) return {};
        id = id * 10 + digit;
    }
    return {EditorAction::toggleLock, id};
}

}  // namespace ensemble
