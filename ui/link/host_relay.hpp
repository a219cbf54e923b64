// Values the plug-in changes on its own: `play` off after a pass, `record` off when the
// host restarts it, `tempo` taken by a recording. The plug-in asks the host to show
// them; a host that offers no such request (Ardour with LV2) keeps showing the old
// value and hands it back with the project. The editor, which sees the plug-in's own
// values in its info text, tells such a host instead.
#pragma once

#include <array>

#include "ui/editor/editor_controls.hpp"
#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

class HostRelay {
public:
    // Sends the host each of those values that the plug-in reported anew and the host
    // does not show. Only a new report counts: an older text that still shows the value
    // from before the user's last change must not undo that change.
    void relay(EditorState& state, EditorOutput& host);

private:
    std::array<float, 3> lastReported = {kUnreported, kUnreported, kUnreported};
    static constexpr float kUnreported = -1.0e9f;
};

}  // namespace trevola::editor
