/*
 * Plays both ends of XDND over one X connection, driven from the test's thread. As a target,
 * service() takes events off the queue and answer() replies to them according to the manner,
 * collecting the dropped data in public fields. As a source, enter() takes the selection and
 * announces the types, and dropFiles() or hoverFiles() then alternate the editor's tick with
 * service() until the target's replies set the status and finish flags. Requests for the offered
 * data wait in a queue until their delay has passed, and hand() then sends them; INCR transfers go
 * on from there as the requestor deletes the property.
 */
#include "tests/ui/desktop/xdnd_peer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace trevola::testing {

namespace {

Display* d(void* p) { return static_cast<Display*>(p); }

Atom atom(void* p, const char* name) { return XInternAtom(d(p), name, False); }

// Sends one XDND client message, naming the receiving window both as destination and in the event.
// With no event mask the server delivers it to the client that created that window. The flush
// matters because the caller may not touch the connection again for a while.
void sendMessage(Display* display, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &e);
    XFlush(display);
}

}  // namespace

// Creates the window that stands for our own drags: it owns the selection and is the address
// targets reply to. It is input-only, lies off the screen and bypasses the window manager. The
// sync makes sure the server has it before its id is sent to other clients.
XdndPeer::XdndPeer() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) throw std::runtime_error("no X display");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    sourceOwn = XCreateWindow(d(display), DefaultRootWindow(d(display)), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, CWOverrideRedirect, &attributes);
    XSync(d(display), False);
}

XdndPeer::~XdndPeer() { XCloseDisplay(d(display)); }

void XdndPeer::openDropWindow(Manner m, int x, int y, int width, int height) {
    manner = m;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x335533;
    window = XCreateWindow(d(display), DefaultRootWindow(d(display)), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attributes);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the version
    // must not be an int. The property is set before the window is mapped, so the window is never
    // visible without it.
    const long version = 5;
    XChangeProperty(d(display), window, atom(display, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(d(display), window);
    XSync(d(display), False);
}

void XdndPeer::closeDropWindow() {
    XDestroyWindow(d(display), window);
    XSync(d(display), False);
    // No event names window 0, so answer() passes over messages still queued for the destroyed
    // window.
    window = 0;
}

// Events come first, then the answers that have fallen due, so a request with no delay is answered
// in the same call that reads it.
void XdndPeer::service() {
    XSync(d(display), False);
    while (XPending(d(display)) > 0) {
        XEvent event;
        XNextEvent(d(display), &event);
        answer(&event);
    }
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < due.size();) {
        if (due[i].when > now) {
            ++i;
            continue;
        }
        // Copied before the erase, which would leave a reference pointing at another entry or past
        // the end. The index stays put because the next entry slides into its place.
        const Due request = due[i];
        due.erase(due.begin() + long(i));
        hand(request);
    }
}

// Answers one request for the drag's data. The property stays None for a target other than
// text/uri-list, which tells the requestor that the conversion was refused.
void XdndPeer::hand(const Due& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    if (r.target == atom(display, "text/uri-list")) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(r.data.data());
        const int size = static_cast<int>(r.data.size());
        switch (r.answer) {
            case Answer::uriList:
                XChangeProperty(d(display), r.requestor, r.property, r.target, 8, PropModeReplace, bytes, size);
                break;
            case Answer::words:
                // The count is in 16-bit items, so an odd last byte is left out: 25 bytes go as 12
                // items, 24 bytes.
                XChangeProperty(d(display), r.requestor, r.property, r.target, 16, PropModeReplace, bytes, size / 2);
                break;
            case Answer::atoms: {
                const Atom atoms[] = {atom(display, "text/uri-list"), XA_STRING};
                XChangeProperty(d(display), r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms), 2);
                break;
            }
            case Answer::incr: {
                // The requestor deleting the property asks for the next piece.
                XSelectInput(d(display), r.requestor, PropertyChangeMask);
                // The INCR property carries only the total size; the bytes stay in the piece until
                // answer() sees the requestor delete the property. Deletions are selected before
                // this write, so that the first one cannot be missed.
                const long length = size;
                XChangeProperty(d(display), r.requestor, r.property, atom(display, "INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&length), 1);
                pieces.push_back({r.requestor, r.property, r.data, false});
                break;
            }
        }
        reply.xselection.property = r.property;
    }
    // Sent after the property is written, since the requestor reads it as soon as it is notified.
    XSendEvent(d(display), r.requestor, False, NoEventMask, &reply);
    XFlush(d(display));
}

// Requests the data at most once per drag, since only XdndEnter clears the flag. It returns at
// once; the data reaches answer() later as a SelectionNotify.
void XdndPeer::ask(unsigned long time) {
    if (asked) return;
    asked = true;
    XConvertSelection(d(display), atom(display, "XdndSelection"), atom(display, "text/uri-list"),
                      atom(display, "PEER_DROP"), window, time);
    XFlush(d(display));
}

// Blocks until the data comes or the second runs out. Only the SelectionNotify of the drop window
// is taken off the queue, so other events keep their order for service(). After a timeout nothing
// has been received, and the caller refuses the position.
void XdndPeer::askAndWait(unsigned long time) {
    asked = true;
    XConvertSelection(d(display), atom(display, "XdndSelection"), atom(display, "text/uri-list"),
                      atom(display, "PEER_DROP"), window, time);
    // Qt gives a source five seconds; a second is plenty for one that answers at all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    XEvent event;
    while (std::chrono::steady_clock::now() < until) {
        XSync(d(display), False);
        if (XCheckTypedWindowEvent(d(display), window, SelectionNotify, &event)) {
            waiting = true;
            answer(&event);
            waiting = false;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Handles one event, for either role. It takes an untyped pointer because the header does not
// include Xlib.
void XdndPeer::answer(const void* p) {
    const XEvent& event = *static_cast<const XEvent*>(p);
    if (event.type == SelectionNotify && event.xselection.requestor == window) {
        if (manner == Manner::waitingInPlace && !waiting) return;  // too late: given up already
        if (event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length is in 32-bit units, so up to 262144 bytes are read. Passing True deletes
            // the property once it has been read to its end, which an INCR source also takes as
            // its cue to go on.
            XGetWindowProperty(d(display), window, event.xselection.property, 0, 65536, True, AnyPropertyType, &type,
                               &format, &count, &after, &data);
            if (data != nullptr) {
                received.assign(reinterpret_cast<const char*>(data), count);
                char* name = XGetAtomName(d(display), type);
                receivedType = name;
                XFree(name);
                XFree(data);
            }
        }
        // Covers data that comes after the drop. Data that comes ahead of it is only stored here,
        // and the XdndDrop branch sends the finish.
        if (drops > 0 && sourceWindow != 0)
            sendMessage(d(display), sourceWindow, atom(display, "XdndFinished"), long(window), received.empty() ? 0 : 1,
                        long(atom(display, "XdndActionCopy")), 0, 0);
        return;
    }
    if (event.type == SelectionRequest && event.xselectionrequest.owner == sourceOwn) {
        const XSelectionRequestEvent& r = event.xselectionrequest;
        // The data and the kind of answer are copied in now, so a later change to the offer or a
        // new drag does not alter an answer already queued.
        due.push_back({std::chrono::steady_clock::now() + offer.delay, r.requestor, r.selection, r.target,
                       r.property, r.time, offered, offer.answer});
        return;
    }
    // Moves an INCR transfer on by one step per deletion. For a list of 40 bytes, deleting the
    // INCR property brings all 40, and deleting those brings an empty property, which ends the
    // transfer and drops the piece. Our own writes raise this event too, but with another state.
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            if (piece.window != event.xproperty.window || piece.property != event.xproperty.atom) continue;
            const int size = piece.sent ? 0 : static_cast<int>(piece.data.size());
            XChangeProperty(d(display), piece.window, piece.property, atom(display, "text/uri-list"), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(piece.data.data()), size);
            XFlush(d(display));
            if (piece.sent) pieces.erase(pieces.begin() + long(i));
            else piece.sent = true;
            break;
        }
        return;
    }
    if (event.type != ClientMessage) return;
    const XClientMessageEvent& m = event.xclient;
    if (m.window == sourceOwn) {  // answers to our own drag
        if (m.message_type == atom(display, "XdndStatus")) {
            statusSeen = true;
            // Bit 0 of the second item says whether the target would take the drop; the other bits
            // are ignored.
            accepted = (m.data.l[1] & 1) != 0;
        } else if (m.message_type == atom(display, "XdndFinished")) {
            finished = true;
            finishedOk = (m.data.l[1] & 1) != 0;
        }
        return;
    }
    if (m.window != window) return;
    const Atom type = m.message_type;
    if (type == atom(display, "XdndEnter")) {
        ++enters;
        asked = false;
        received.clear();
        sourceWindow = static_cast<unsigned long>(m.data.l[0]);
        offeredTypes.clear();
        // Items 2 to 4 hold up to three types, with 0 for an unused place. Only these are
        // recorded; a longer list in XdndTypeList is not read.
        for (int i = 2; i < 5; ++i)
            if (m.data.l[i] != 0) {
                char* name = XGetAtomName(d(display), static_cast<Atom>(m.data.l[i]));
                offeredTypes.push_back(name);
                XFree(name);
            }
    } else if (type == atom(display, "XdndPosition")) {
        ++positions;
        if (manner == Manner::silent) return;
        if (manner == Manner::garbage) {
            const Window source = static_cast<Window>(m.data.l[0]);
            sendMessage(d(display), source, atom(display, "XdndStatus"), long(DefaultRootWindow(d(display))), 1, 0, 0,
                        long(atom(display, "XdndActionCopy")));
            sendMessage(d(display), source, atom(display, "XdndFinished"), long(window), 1,
                        long(atom(display, "XdndActionCopy")), 0, 0);
            XConvertSelection(d(display), atom(display, "XdndSelection"), atom(display, "application/x-nonsense"),
                              None, window, static_cast<Time>(m.data.l[3]));
            // All flag bits are set, the accept bit among them, with a rectangle of -1 and an
            // action no one else knows.
            sendMessage(d(display), source, atom(display, "XdndStatus"), long(window), ~0L, -1, -1,
                        long(atom(display, "PEER_MADE_UP_ACTION")));
            return;
        }
        if (manner == Manner::askingEarly) ask(static_cast<unsigned long>(m.data.l[3]));
        // Asked again at every position until something comes, as Qt asks at every move.
        if (manner == Manner::waitingInPlace && received.empty()) askAndWait(static_cast<unsigned long>(m.data.l[3]));
        // Worked out after any waiting above, so data that arrived during this very position
        // already turns the reply into an acceptance.
        const bool accept = manner != Manner::refusing && (manner != Manner::waitingInPlace || !received.empty());
        sendMessage(d(display), static_cast<Window>(m.data.l[0]), atom(display, "XdndStatus"), long(window),
                    accept ? 1 : 0, 0, 0, accept ? long(atom(display, "XdndActionCopy")) : 0);
    } else if (type == atom(display, "XdndLeave")) {
        ++leaves;
    } else if (type == atom(display, "XdndDrop")) {
        ++drops;
        // With the data already here the drop can be finished at once. An early request still
        // under way makes ask() do nothing, and answer() sends the finish when the data comes.
        if ((manner == Manner::askingEarly || manner == Manner::waitingInPlace) && asked && !received.empty())
            sendMessage(d(display), sourceWindow, atom(display, "XdndFinished"), long(window), 1,
                        long(atom(display, "XdndActionCopy")), 0, 0);
        else
            ask(static_cast<unsigned long>(m.data.l[2]));
    }
}

// Walks down from the root through the child under the point at each level, at most 32 levels. If
// the point lies in A, then B, then C, and only A and C carry XdndAware, the result is A, or C
// with `innermost` set.
unsigned long XdndPeer::awareWindowAt(int rootX, int rootY) {
    Window w = DefaultRootWindow(d(display));
    Window found = 0;
    for (int depth = 0; depth < 32; ++depth) {
        int x, y;
        Window child = None;
        XTranslateCoordinates(d(display), DefaultRootWindow(d(display)), w, rootX, rootY, &x, &y, &child);
        if (child == None) return found;
        w = child;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d(display), w, atom(display, "XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data);
        if (data != nullptr) XFree(data);
        if (count > 0) {
            found = w;
            if (!innermost) return found;
        }
    }
    return found;
}

// Takes the selection before announcing the drag, because the target may ask for the data as soon
// as it hears of it. The protocol version goes in the top byte of the second item: 5 << 24.
void XdndPeer::enter(unsigned long target) {
    XSetSelectionOwner(d(display), atom(display, "XdndSelection"), sourceOwn, CurrentTime);
    const Atom uriList = atom(display, "text/uri-list");
    if (offer.typesBefore == 0) {
        sendMessage(d(display), target, atom(display, "XdndEnter"), long(sourceOwn), 5L << 24, long(uriList), 0, 0);
        return;
    }
    std::vector<Atom> types;
    for (int i = 0; i < offer.typesBefore; ++i)
        types.push_back(atom(display, ("application/x-peer-type-" + std::to_string(i)).c_str()));
    types.push_back(uriList);
    // Written before the message whose bit 0 sends the target to it. With typesBefore at 3 the
    // list has four entries and the message only the first three, so text/uri-list is found in the
    // property alone; with 1 it is the message's second type.
    XChangeProperty(d(display), sourceOwn, atom(display, "XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    sendMessage(d(display), target, atom(display, "XdndEnter"), long(sourceOwn), (5L << 24) | 1, long(types[0]),
                types.size() > 1 ? long(types[1]) : 0, types.size() > 2 ? long(types[2]) : 0);
}

// Sends one enter and one position, then runs the editor until a status comes or five seconds
// pass; no status counts as a refusal. The time is checked only between ticks, so `tick` has to
// return. The target is remembered for leaveFiles().
bool XdndPeer::hoverFiles(const std::string& uriList, int rootX, int rootY, const std::function<void()>& tick) {
    hoverTarget = awareWindowAt(rootX, rootY);
    if (hoverTarget == 0) return false;
    offered = uriList;
    accepted = statusSeen = false;
    enter(hoverTarget);
    // The position packs x above y in one item: 300, 200 becomes 300 * 65536 + 200 = 19661000.
    sendMessage(d(display), hoverTarget, atom(display, "XdndPosition"), long(sourceOwn), 0,
                (long(rootX) << 16) | rootY, CurrentTime, long(atom(display, "XdndActionCopy")));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!statusSeen && std::chrono::steady_clock::now() < until) {
        tick();
        service();
    }
    return accepted;
}

// Does nothing unless a hover found a target, and clearing it makes a second call harmless.
void XdndPeer::leaveFiles() {
    if (hoverTarget == 0) return;
    sendMessage(d(display), hoverTarget, atom(display, "XdndLeave"), long(sourceOwn), 0, 0, 0, 0);
    hoverTarget = 0;
}

// Goes through enter, position and drop, clearing the flags first so that replies to an earlier
// drag do not count. One deadline of five seconds covers both waits: a status that takes four
// leaves one for the finish.
bool XdndPeer::dropFiles(const std::string& uriList, int rootX, int rootY, const std::function<void()>& tick) {
    const Window target = awareWindowAt(rootX, rootY);
    if (target == 0) return false;
    offered = uriList;
    accepted = statusSeen = finished = finishedOk = false;
    enter(target);
    sendMessage(d(display), target, atom(display, "XdndPosition"), long(sourceOwn), 0, (long(rootX) << 16) | rootY,
                CurrentTime, long(atom(display, "XdndActionCopy")));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!statusSeen && std::chrono::steady_clock::now() < until) {
        tick();
        service();
    }
    // Reached by a refusal and by silence alike; the leave tells the target that this drag is
    // over.
    if (!accepted) {
        sendMessage(d(display), target, atom(display, "XdndLeave"), long(sourceOwn), 0, 0, 0, 0);
        return false;
    }
    sendMessage(d(display), target, atom(display, "XdndDrop"), long(sourceOwn), 0, CurrentTime, 0, 0);
    while (!finished && std::chrono::steady_clock::now() < until) {
        tick();
        service();
    }
    // A finish whose success bit is clear counts as a failed drop, just as a missing one does.
    return finished && finishedOk;
}

}  // namespace trevola::testing
