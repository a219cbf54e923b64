#include "ensemble/texts/action_text.hpp"

#include <stdexcept>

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
    try {
        return {EditorAction::toggleLock, std::stoull(text.substr(kPrefixLength))};
    } catch (const std::exception& e) {
        // std::invalid_argument or std::out_of_range; the user sees the same message.
        throw std::runtime_error(e.what());
    }
}

}  // namespace ensemble
