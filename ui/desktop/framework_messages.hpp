// XDND messages sent to the editor's window, taken off the framework's connection.
//
// A source sends its client messages to the window under the pointer with no event
// mask, so the server hands them to the client that created that window: the
// framework's connection, whose event loop drops every client message it does not
// know. Ardour also forwards drops to the plug-in's window itself (its toolkit socket
// becomes a proxy for it), so a proxy window of our own cannot stand in. The editor
// therefore listens on the framework's connection: Xlib converts every event that
// arrives there through a per-connection hook, and ours copies the XDND messages for
// the editor's window aside before the framework's loop sees (and ignores) them. The
// hook touches nothing but its own list; the editor reads that list on its idle tick.
#pragma once

#include <cstddef>
#include <deque>

#include "ui/desktop/x_connection.hpp"

namespace trevola::editor {

struct XdndMessage {
    XID window;  // the window it was sent about: the editor's, or one a proxy stands for
    XID type;
    long data[5];
};

class FrameworkMessages {
public:
    // Starts listening on `framework`, the framework's connection, for client messages
    // of `types` (count of them, at most 8) about `window`, the one window of that
    // connection that takes drops.
    FrameworkMessages(Display* framework, XID window, const XID* types, size_t count);
    ~FrameworkMessages();
    FrameworkMessages(const FrameworkMessages&) = delete;
    FrameworkMessages& operator=(const FrameworkMessages&) = delete;

    // The oldest message not yet taken.
    bool take(XdndMessage& message);

    // Called by the hook, with the framework's connection locked.
    void offer(Display* display, const XdndMessage& message);

private:
    Display* display;
    XID window;
    XID types[8] = {};
    size_t typeCount = 0;
    std::deque<XdndMessage> waiting;  // guarded by the registry's lock
};

// The framework's connection, as its drawing context names it: only while the
// editor draws (its OpenGL context is current then); null otherwise.
Display* frameworkDisplayWhileDrawing();

}  // namespace trevola::editor
