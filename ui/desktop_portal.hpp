// Whether the desktop offers its own save dialog: the file chooser of the XDG desktop
// portal, reached on the session bus, which the framework's save dialog goes through.
#pragma once

namespace trevola::editor {

// Asks the portal on the session bus, starting it if the bus knows how; false when
// there is no bus, no portal, or no file chooser behind it.
bool desktopSaveDialogAvailable();

}  // namespace trevola::editor
