// The editor as the source of an X11 drag and drop (XDND version 5): it offers one
// file as text/uri-list (and text/plain) to whatever window the pointer is over.
//
// Who holds the pointer: the press that starts a drag lands in the editor's window,
// so the server's implicit grab belongs to the framework's connection (or, in hosts
// that embed the editor otherwise, to the host's), never to one of ours, and a grab
// of our own would be refused while the button is down. So the source takes no grab
// at all. It follows the pointer by asking the server where it is and whether the
// button is still down (XQueryPointer on its own connection), whenever the editor
// hears of motion and on every idle tick; it shows its feedback with the cursor of the
// editor's window, which the server shows while that window's grab lasts. Every step
// is a short request to the server; nothing waits on the target: a target that never
// answers is given up after its time limit, a window that vanishes only makes a
// request fail (counted, never fatal), and destroying the source in the middle of a
// drag tells the target the drag left.
#pragma once

#include <memory>
#include <string>

#include "ui/desktop/selection_server.hpp"
#include "ui/desktop/x_connection.hpp"

namespace trevola::editor {

class XdndSource {
public:
    enum class Phase {
        idle,       // no drag; the last drop's data is still served on request
        dragging,   // the button is down
        releasing,  // the button came up before the target's answer: waiting for it
        dropped,    // the drop was sent: waiting for the target to finish
    };
    enum class End { none, dropped, cancelled };

    // How long a target may take: to answer the last position once the button is up,
    // and to say it finished after the drop.
    static constexpr auto kStatusLimit = std::chrono::milliseconds(1000);
    static constexpr auto kFinishLimit = std::chrono::milliseconds(3000);

    explicit XdndSource(XConnection& connection) : c(connection) {}
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // Starts a drag of `uri` with the pointer wherever it is; the editor's window gets
    // the cursor feedback and is never taken as a target.
    bool begin(XID editorWindow, const std::string& uri);
    // Follows the pointer and keeps the time limits; call on motion and on idle, after
    // the connection's events were handed to handle().
    void update();
    // The button came up (as the editor heard it).
    void release();
    // Escape: the drag ends without a drop.
    void cancel();
    // An event of the connection, if it is about this source; true when taken.
    bool handle(const _XEvent& event);

    Phase phase() const { return state; }
    bool active() const { return state != Phase::idle; }
    // How the last drag ended, once; End::none while one runs or after it was taken.
    End takeEnd();
    // The window the pointer is over that takes drops, 0 for none; and its last answer.
    XID target() const { return targetWindow; }
    bool accepted() const { return targetAccepts; }

private:
    void follow(int rootX, int rootY);
    void sendPosition();
    void leaveTarget();
    void drop();
    void finish(End end);
    void showCursor();
    void serve(const _XEvent& request);
    unsigned long now() const;

    XConnection& c;
    Phase state = Phase::idle;
    End ended = End::none;
    std::string uriList;  // what the last drag offered, served until the next one
    std::unique_ptr<SelectionServer> server;  // serves uriList; made at the first drag
    XID editor = 0;
    XID targetWindow = 0;
    XID targetProxy = 0;  // where messages about targetWindow go
    int targetVersion = 0;
    bool targetAccepts = false;
    bool positionOutstanding = false;  // sent, not answered yet
    bool positionDue = false;          // moved while waiting for an answer
    int lastX = -1, lastY = -1;
    unsigned long startTime = 0;  // the server's, when the drag began
    Clock::time_point startClock;
    Clock::time_point deadline;
    unsigned long cursorShown = 0;
    unsigned long copyCursor = 0, refusedCursor = 0;
    int escapeKey = 0;
};

}  // namespace trevola::editor
