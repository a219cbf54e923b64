// What the desktop offers for choosing files: the file chooser of the XDG desktop
// portal, reached on the session bus, which the framework's dialogs go through
// whenever the portal runs.
#pragma once

#include <cstdint>
#include <string>

namespace trevola::editor {

enum class DesktopDialogs {
    none,       // no bus or no portal: the framework's own browser opens files, nothing saves
    portal,     // the portal's file chooser opens and saves files
    unanswered  // a portal runs without a file chooser: the framework's requests go unanswered
};

// Asks the portal on the session bus, starting it if the bus knows how.
DesktopDialogs desktopDialogs();

// One save dialog of the portal's file chooser, asked for with the proposed file name
// and the folder to start in (which the framework's own request leaves out), and
// answered later on the bus: poll it from the editor's idle ticks.
class PortalSave {
public:
    PortalSave() = default;
    ~PortalSave();
    PortalSave(const PortalSave&) = delete;
    PortalSave& operator=(const PortalSave&) = delete;

    // Opens the dialog over the X window `parent`, offering MIDI files. Any dialog still
    // open is forgotten. False when the portal could not be asked.
    bool start(uintptr_t parent, const char* title, const std::string& name, const std::string& folder);

    enum class Answer { none, chosen, cancelled };
    // What the bus brought since the last call: `none` while the dialog is open (or when
    // none is), `chosen` with the path, or `cancelled`. Either answer ends the request.
    Answer poll(std::string& path);

    bool waiting() const { return bus != nullptr; }

private:
    void close();

    void* bus = nullptr;  // our own connection to the session bus
    std::string handle;   // the object the portal answers through
};

}  // namespace trevola::editor
