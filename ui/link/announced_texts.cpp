/*
 * Stores announced values by key, so that the mirror's next poll finds the latest of each.
 */
#include "ui/link/announced_texts.hpp"

#include <cstring>

#include "ensemble/texts/state_keys.hpp"

namespace trevola::editor {

bool AnnouncedTexts::take(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return false;
    using namespace ensemble;
    // Handled apart from the others because editsKnown must tell an empty value that was announced
    // from none at all.
    if (std::strcmp(key, kHitEditsKey) == 0) {
        edits = value;
        editsKnown = true;
        return true;
    }
    std::string* text = std::strcmp(key, kInfoKey) == 0        ? &info
                        : std::strcmp(key, kViewKey) == 0      ? &view
                        : std::strcmp(key, kDrumsViewKey) == 0 ? &drums
                                                               : nullptr;
    if (text == nullptr) return false;
    *text = value;
    return true;
}

}  // namespace trevola::editor
