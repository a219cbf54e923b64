// The editor's own connection to the X server, for drag and drop. The framework's
// connection belongs to its event loop and is not ours to read from; this one is
// read only by the editor, from its callbacks, and never waits on another client.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Kept out of the editor's headers: Xlib's macros clash with the framework's names.
typedef struct _XDisplay Display;
typedef unsigned long XID;
union _XEvent;

namespace trevola::editor {

using Clock = std::chrono::steady_clock;

struct XdndAtoms {
    XID aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, actionCopy,
        actionPrivate, uriList, textPlain, utf8String, targets, incoming, incomingNext, peek, stamp;
};

class XConnection {
public:
    XConnection();  // opens DISPLAY; ok() tells whether it could
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return display != nullptr; }
    Display* dpy() const { return display; }
    XID root() const { return rootWindow; }
    // An unmapped window of ours: the source named in our messages, the owner of the
    // drag's selection, and where the data of a drop into the editor arrives.
    XID window() const { return ownWindow; }
    const XdndAtoms& atoms() const { return a; }

    // The server's time now, in its milliseconds, for the timestamps XDND carries;
    // false when the server would not say.
    bool serverTime(unsigned long& time);

    // A 32-bit client message to `to`, its window field `about`.
    bool send(XID to, XID about, XID type, long l0, long l1, long l2, long l3, long l4);

    // The next event waiting on this connection, without waiting for one.
    bool nextEvent(_XEvent& event);

    // A property of 32-bit items read whole (up to `max` items): false when the window
    // or the property is missing or of another type.
    bool readLongs(XID window, XID property, XID type, unsigned long* items, unsigned long max,
                   unsigned long& count);
    // A list of atoms of any length (up to a bound no real list comes near), read in
    // pieces: false when missing, empty or of another type.
    bool readAtoms(XID window, XID property, std::vector<XID>& atoms);
    // A property of 8-bit items; false when missing.
    bool readBytes(XID window, XID property, std::string& bytes, XID& type);

    // Flushes and waits for the server's answer: every error of what was sent has come in.
    void sync();

private:
    Display* display = nullptr;
    XID rootWindow = 0;
    XID ownWindow = 0;
    XdndAtoms a{};
};

// Errors of the calls made while one lives, on this connection, are counted instead of
// ending the process (Xlib's default): windows of other clients vanish at any time.
// Errors of other connections go on to the handler that was there before.
class ErrorTrap {
public:
    explicit ErrorTrap(XConnection& connection);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Whether an error came in since the trap was set (syncs first).
    bool failed();

private:
    XConnection& c;
    unsigned long before;
};

}  // namespace trevola::editor
