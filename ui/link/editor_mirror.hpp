// The editor's mirror of the plug-in, refreshed from the three texts the plug-in
// writes for it: the info text (status line and a few parameters), the view text
// (melody, locks, shown proposal) and the drums text (the drum lane's grid).
#pragma once

#include <string>

#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

// Where the texts come from: the plug-in object, when the host lets the editor reach it.
class MirrorSource {
public:
    virtual ~MirrorSource() = default;
    virtual std::string infoText() = 0;
    virtual std::string viewText() = 0;
    virtual std::string drumsText() = 0;
    // The musician's edits of the drum hits, where the source knows them.
    virtual bool hitEditsText(std::string&) { return false; }
    // Whether the tempo is the song's, the plug-in following a host that reports one.
    virtual bool tempoFromHost() { return false; }
};

extern const char* const kViewUnreadable;

// One idle tick: every third one reads the texts. The info and view texts are read
// again only when they changed; the drums text, being short, every time. Returns
// whether the window must be redrawn.
bool idleTick(EditorState& state, MirrorSource* source);

// Each reader stops at the first field that fails; fields read before it stay.
void readInfoText(EditorState& state, const std::string& text);
void parseViewText(EditorState& state, const std::string& text);
void readDrumsText(EditorState& state, const std::string& text);

}  // namespace trevola::editor
