// The plug-in's editor opened the way a host opens it: created through the
// framework's own UI exporter, in a real window, with direct access to the plug-in
// object of an OfflineHost. Needs an X display (Xvfb is enough).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/offline_host.hpp"
#include "host/picture.hpp"

namespace trevola {

struct Gesture {
    uint32_t index;
    bool started;
};

class EditorHost {
public:
    // How the editor learns the plug-in's texts: through the plug-in object, or, as in
    // a host that keeps the two apart, only from the state values the host hands on.
    enum class Access { direct, announced };

    // Creates and shows the editor window for the host's plug-in, with the scale factor a
    // host hands on (0: none, the framework asks the desktop, as the standalone program
    // does). Throws when no X display can be opened.
    // Whether the host runs audio blocks. Some hosts pass the editor's parameter changes
    // on only with the next block (the framework's CLAP wrapper does): with the engine
    // stopped they never reach the plug-in through the host.
    enum class Engine { running, stopped };

    explicit EditorHost(OfflineHost& host, Access access = Access::direct, double scaleFactor = 1.0,
                        Engine engine = Engine::running);
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // One pass of the host's editor loop: output parameters the plug-in changed are
    // passed on to the editor, window events are handled, the window is redrawn when
    // asked, and the editor's idle callback runs.
    void idle();
    // Idles `ticks` times, waiting `millis` after each for the window system.
    void pump(int ticks, int millis = 5);

    // A host parameter change shown in the editor (which asks for a redraw).
    void showParameter(uint32_t index, float value);
    // A state value handed on to the editor, as a host does with the plug-in's
    // announcements.
    void showState(const char* key, const char* value);

    uint32_t width() const;
    // The scale the editor's window took.
    double scaleFactor() const;
    uint32_t height() const;
    uintptr_t nativeWindow() const;
    // The smallest size the window may take, and whether it keeps its aspect ratio.
    void geometryConstraints(uint32_t& minWidth, uint32_t& minHeight, bool& keepAspectRatio) const;

    // What the window shows, read back from the X server.
    Picture screenshot() const;

    // Where the window's top left corner is on the screen.
    void screenPosition(int& x, int& y) const;

    // Gestures the editor opened and closed, in order.
    const std::vector<Gesture>& gestures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace trevola
