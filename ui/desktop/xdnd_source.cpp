#include "ui/desktop/xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace trevola::editor {

namespace {

constexpr long kVersion = 5;
constexpr int kMaxDepth = 64;  // window trees are shallow; this only bounds a broken one

struct Target {
    Window window = None;
    Window proxy = None;
    int version = 0;
};

// A window's XDND version, or 0 when it takes no drops; `sendTo` is where messages
// about it go: its proxy when it names a valid one (one that names itself).
int awareness(XConnection& c, Window window, Window& sendTo) {
    const XdndAtoms& a = c.atoms();
    unsigned long items[1], count = 0;
    sendTo = window;
    if (c.readLongs(window, a.proxy, XA_WINDOW, items, 1, count)) {
        unsigned long again[1];
        const Window proxy = items[0];
        if (c.readLongs(proxy, a.proxy, XA_WINDOW, again, 1, count) && again[0] == proxy) sendTo = proxy;
    }
    if (c.readLongs(window, a.aware, XA_ATOM, items, 1, count) ||
        (sendTo != window && c.readLongs(sendTo, a.aware, XA_ATOM, items, 1, count)))
        return static_cast<int>(items[0]);
    return 0;
}

// The window under the root position that takes drops: the outermost one with
// XdndAware on the way down from the root through the windows under the pointer.
// The editor's own window is never one: a drag dropped back onto it means nothing.
Target targetAt(XConnection& c, Window editor, int rootX, int rootY) {
    Target found;
    Window window = c.root();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        int x = 0, y = 0;
        Window child = None;
        if (!XTranslateCoordinates(c.dpy(), c.root(), window, rootX, rootY, &x, &y, &child) || child == None)
            return found;
        window = child;
        if (window == editor) return found;
        Window sendTo = window;
        const int version = awareness(c, window, sendTo);
        if (version >= 3) {
            found.window = window;
            found.proxy = sendTo;
            found.version = version < kVersion ? version : kVersion;
            return found;
        }
    }
    return found;
}

}  // namespace

XdndSource::~XdndSource() {
    if (state == Phase::dragging || state == Phase::releasing) {
        ErrorTrap trap(c);
        leaveTarget();
    }
    if (c.ok() && editor != 0 && cursorShown != 0) {
        ErrorTrap trap(c);
        XUndefineCursor(c.dpy(), editor);
    }
    if (c.ok()) {
        ErrorTrap trap(c);
        if (copyCursor != 0) XFreeCursor(c.dpy(), copyCursor);
        if (refusedCursor != 0) XFreeCursor(c.dpy(), refusedCursor);
        XFlush(c.dpy());
    }
}

unsigned long XdndSource::now() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startClock);
    return startTime + static_cast<unsigned long>(elapsed.count());
}

bool XdndSource::begin(XID editorWindow, const std::string& uri) {
    if (!c.ok() || active()) return false;
    uriList = uri + "\r\n";
    editor = editorWindow;
    targetWindow = targetProxy = 0;
    targetAccepts = positionOutstanding = positionDue = false;
    lastX = lastY = -1;
    ended = End::none;
    // A request of a drag's that fails (a window gone, a property not as expected) is
    // counted here; Xlib's default would end the whole process, host and all.
    ErrorTrap trap(c);
    if (!c.serverTime(startTime)) return false;
    startClock = Clock::now();
    // Targets ask for the data as soon as they like, Qtractor already while the
    // pointer moves: the selection is ours from the start. A host may wait for the data
    // in the thread that runs this editor, so a thread of its own serves it; this
    // connection, read from the editor's callbacks, only where that thread could not start.
    if (server == nullptr) server.reset(new SelectionServer);
    if (!server->offer(uriList, static_cast<uint32_t>(startTime))) {
        XSetSelectionOwner(c.dpy(), c.atoms().selection, c.window(), startTime);
        if (XGetSelectionOwner(c.dpy(), c.atoms().selection) != c.window()) return false;
    }
    if (copyCursor == 0) copyCursor = XCreateFontCursor(c.dpy(), XC_hand2);
    if (refusedCursor == 0) refusedCursor = XCreateFontCursor(c.dpy(), XC_X_cursor);
    escapeKey = XKeysymToKeycode(c.dpy(), XK_Escape);
    state = Phase::dragging;
    update();
    return true;
}

void XdndSource::update() {
    if (!c.ok()) return;
    if (state == Phase::dragging) {
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        ErrorTrap trap(c);
        if (!XQueryPointer(c.dpy(), c.root(), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
            cancel();
            return;
        }
        follow(rootX, rootY);
        // Escape ends the drag wherever the keyboard's focus is: the editor's window
        // rarely has it inside a host.
        char keys[32];
        XQueryKeymap(c.dpy(), keys);
        if (escapeKey != 0 && (keys[escapeKey / 8] & (1 << (escapeKey % 8))) != 0) {
            cancel();
            return;
        }
        // The release can reach someone else's connection first, or not reach the
        // editor at all: the server's word on the button counts too.
        if ((mask & (Button1Mask | Button2Mask | Button3Mask)) == 0) release();
    }
    if (state == Phase::releasing) {
        if (!positionOutstanding && !positionDue) {
            if (targetAccepts) drop();
            else {
                ErrorTrap trap(c);
                leaveTarget();
                finish(End::cancelled);
            }
        } else if (Clock::now() >= deadline) {
            ErrorTrap trap(c);
            leaveTarget();
            finish(End::cancelled);
        }
    }
    if (state == Phase::dropped && Clock::now() >= deadline) finish(End::dropped);
}

void XdndSource::follow(int rootX, int rootY) {
    if (rootX == lastX && rootY == lastY && (targetWindow == 0 || !positionDue)) return;
    lastX = rootX;
    lastY = rootY;
    const Target found = targetAt(c, editor, rootX, rootY);
    if (found.window != targetWindow) {
        leaveTarget();
        targetWindow = found.window;
        targetProxy = found.proxy;
        targetVersion = found.version;
        targetAccepts = false;
        positionOutstanding = false;
        if (targetWindow != 0) {
            const XdndAtoms& a = c.atoms();
            // Two types fit in the message itself: no type list needed.
            c.send(targetProxy, targetWindow, a.enter, long(c.window()), long(targetVersion) << 24, long(a.uriList),
                   long(a.textPlain), 0);
        }
    }
    if (targetWindow != 0) positionDue = true;
    if (positionDue && !positionOutstanding) sendPosition();
    showCursor();
}

void XdndSource::sendPosition() {
    positionDue = false;
    if (targetWindow == 0) return;
    // One position at a time: the next goes when this one is answered.
    positionOutstanding = c.send(targetProxy, targetWindow, c.atoms().position, long(c.window()), 0,
                                 (long(lastX) << 16) | (long(lastY) & 0xFFFF), long(now()), long(c.atoms().actionCopy));
}

void XdndSource::leaveTarget() {
    if (targetWindow != 0) c.send(targetProxy, targetWindow, c.atoms().leave, long(c.window()), 0, 0, 0, 0);
    targetWindow = targetProxy = 0;
    targetAccepts = positionOutstanding = positionDue = false;
}

void XdndSource::release() {
    if (state != Phase::dragging) return;
    state = Phase::releasing;
    deadline = Clock::now() + kStatusLimit;
    update();
}

void XdndSource::cancel() {
    if (state != Phase::dragging && state != Phase::releasing) return;
    ErrorTrap trap(c);
    leaveTarget();
    finish(End::cancelled);
}

void XdndSource::drop() {
    const long time = long(now());
    // The target may have gone since its last answer: nothing is dropped then.
    ErrorTrap trap(c);
    if (!c.send(targetProxy, targetWindow, c.atoms().drop, long(c.window()), 0, time, 0, 0) || trap.failed()) {
        finish(End::cancelled);
        return;
    }
    state = Phase::dropped;
    deadline = Clock::now() + kFinishLimit;
}

void XdndSource::finish(End end) {
    state = Phase::idle;
    ended = end;
    targetWindow = targetProxy = 0;
    positionOutstanding = positionDue = false;
    ErrorTrap trap(c);
    if (editor != 0 && cursorShown != 0) {
        XUndefineCursor(c.dpy(), editor);
        cursorShown = 0;
    }
    if (end == End::cancelled) {
        // Nothing is to be served of a drag that dropped nothing.
        uriList.clear();
        if (server != nullptr) server->withdraw();
        XSetSelectionOwner(c.dpy(), c.atoms().selection, None, now());
    }
    XFlush(c.dpy());
}

XdndSource::End XdndSource::takeEnd() {
    const End end = ended;
    ended = End::none;
    return end;
}

void XdndSource::showCursor() {
    const unsigned long wanted = targetAccepts ? copyCursor : refusedCursor;
    if (editor == 0 || wanted == cursorShown) return;
    // The editor's window holds the pointer while the button is down: its cursor is
    // the one shown wherever the pointer goes.
    XDefineCursor(c.dpy(), editor, wanted);
    XFlush(c.dpy());
    cursorShown = wanted;
}

bool XdndSource::handle(const _XEvent& e) {
    const XEvent& event = reinterpret_cast<const XEvent&>(e);
    const XdndAtoms& a = c.atoms();
    if (event.type == SelectionRequest && event.xselectionrequest.owner == c.window() &&
        event.xselectionrequest.selection == a.selection) {
        serve(e);
        return true;
    }
    if (event.type != ClientMessage || event.xclient.window != c.window()) return false;
    const XClientMessageEvent& m = event.xclient;
    if (m.message_type == a.status) {
        const Window from = static_cast<Window>(m.data.l[0]);
        if (targetWindow == 0 || (from != targetWindow && from != targetProxy)) return true;  // about an old target
        // The next position goes to a target that may have gone since it answered.
        ErrorTrap trap(c);
        // Ardour answers each position twice (its toolkit, then its canvas), and the two
        // may differ: the last answer counts.
        const Atom action = static_cast<Atom>(m.data.l[4]);
        targetAccepts = (m.data.l[1] & 1) != 0 && (action == a.actionCopy || action == a.actionPrivate || action == None);
        positionOutstanding = false;
        if (state == Phase::dragging || state == Phase::releasing) {
            if (positionDue) sendPosition();
            if (state == Phase::dragging) showCursor();
        }
        return true;
    }
    if (m.message_type == a.finished) {
        // What the target reports here says nothing reliable about the import (Ardour
        // says yes when it imported nothing, Qtractor no when it imported): the drop
        // happened either way.
        if (state == Phase::dropped) finish(End::dropped);
        return true;
    }
    return false;
}

void XdndSource::serve(const _XEvent& e) {
    const XSelectionRequestEvent& request = reinterpret_cast<const XEvent&>(e).xselectionrequest;
    const XdndAtoms& a = c.atoms();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = c.dpy();
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Old clients name no property: the target's name is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    ErrorTrap trap(c);
    if (!uriList.empty()) {
        if (request.target == a.targets) {
            const Atom offered[] = {static_cast<Atom>(a.targets), static_cast<Atom>(a.uriList),
                                    static_cast<Atom>(a.textPlain)};
            XChangeProperty(c.dpy(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.xselection.property = property;
        } else if (request.target == a.uriList || request.target == a.textPlain) {
            XChangeProperty(c.dpy(), request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(c.dpy(), request.requestor, False, NoEventMask, &reply);
    XFlush(c.dpy());
}

}  // namespace trevola::editor
