// The plug-in's three texts as announced through state values, for a host that keeps
// the editor apart from the plug-in object: the mirror reads them from here instead.
#pragma once

#include <string>

#include "ui/link/editor_mirror.hpp"

namespace trevola::editor {

class AnnouncedTexts final : public MirrorSource {
public:
    // Keeps the value of the info, view or drums view key, or the hit edits; returns
    // false for any other key, the drums path among them, which is not the drums text.
    bool take(const char* key, const char* value);

    std::string infoText() override { return info; }
    std::string viewText() override { return view; }
    std::string drumsText() override { return drums; }
    bool hitEditsText(std::string& text) override {
        if (!editsKnown) return false;
        text = edits;
        return true;
    }

private:
    std::string info, view, drums, edits;
    bool editsKnown = false;  // the host handed the edits on
};

}  // namespace trevola::editor
