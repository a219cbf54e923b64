// What the desktop offers for choosing files: the file chooser of the XDG desktop
// portal, reached on the session bus, which the framework's dialogs go through
// whenever the portal runs.
#pragma once

namespace trevola::editor {

enum class DesktopDialogs {
    none,       // no bus or no portal: the framework's own browser opens files, nothing saves
    portal,     // the portal's file chooser opens and saves files
    unanswered  // a portal runs without a file chooser: the framework's requests go unanswered
};

// Asks the portal on the session bus, starting it if the bus knows how.
DesktopDialogs desktopDialogs();

}  // namespace trevola::editor
