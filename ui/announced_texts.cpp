/*
 * Files each incoming text under its key, "info", "view" or "drumsview", in place of the one
 * before; a null argument or another key returns false and changes nothing.
 */
#include "ui/announced_texts.hpp"

#include <cstring>

namespace trevola::editor {

bool AnnouncedTexts::take(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return false;
    std::string* text = std::strcmp(key, "info") == 0        ? &info
                        : std::strcmp(key, "view") == 0      ? &view
                        : std::strcmp(key, "drumsview") == 0 ? &drums
                                                             : nullptr;
    if (text == nullptr) return false;
    *text = value;
    return true;
}

}  // namespace trevola::editor
