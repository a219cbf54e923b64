#include "ui/desktop/x_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>

namespace trevola::editor {

namespace {

// The trap's state. Xlib's error handler is one for the whole process; traps are set
// and lifted on the editor thread only, around calls that never wait on another client.
std::atomic<Display*> gTrapped{nullptr};
std::atomic<unsigned long> gErrors{0};
int (*gPrevious)(Display*, XErrorEvent*) = nullptr;
int gDepth = 0;  // traps set inside traps leave the handler to the outermost

int countError(Display* display, XErrorEvent* error) {
    if (display == gTrapped.load()) {
        gErrors.fetch_add(1);
        return 0;
    }
    return gPrevious != nullptr ? gPrevious(display, error) : 0;
}

struct StampOf {
    Window window;
    Atom property;
};

Bool isStampOf(Display*, XEvent* event, XPointer stamp) {
    const StampOf& wanted = *reinterpret_cast<const StampOf*>(stamp);
    return event->type == PropertyNotify && event->xproperty.window == wanted.window &&
           event->xproperty.atom == wanted.property && event->xproperty.state == PropertyNewValue;
}

// Far above the few dozen types a real source lists: only a broken one comes near.
constexpr unsigned long kMaxAtoms = 1ul << 16;
constexpr long kAtomsPerRead = 1024;

}  // namespace

XConnection::XConnection() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    rootWindow = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    ownWindow = XCreateWindow(display, rootWindow, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                              CWOverrideRedirect | CWEventMask, &attributes);
    const char* names[] = {"XdndAware",        "XdndProxy",          "XdndEnter",       "XdndPosition",
                           "XdndStatus",       "XdndLeave",          "XdndDrop",        "XdndFinished",
                           "XdndSelection",    "XdndTypeList",       "XdndActionCopy",  "XdndActionPrivate",
                           "text/uri-list",    "text/plain",         "UTF8_STRING",     "TARGETS",
                           "TREVOLA_DROP",     "TREVOLA_DROP_NEXT",  "TREVOLA_DROP_PEEK", "TREVOLA_TIME"};
    XID* fields[] = {&a.aware,    &a.proxy,      &a.enter,      &a.position,      &a.status,  &a.leave,
                     &a.drop,     &a.finished,   &a.selection,  &a.typeList,      &a.actionCopy,
                     &a.actionPrivate, &a.uriList, &a.textPlain, &a.utf8String,   &a.targets, &a.incoming,
                     &a.incomingNext, &a.peek,   &a.stamp};
    constexpr int kCount = sizeof fields / sizeof fields[0];
    static_assert(sizeof names / sizeof names[0] == kCount, "a name for every atom");
    Atom atoms[kCount];
    XInternAtoms(display, const_cast<char**>(names), kCount, False, atoms);
    for (int i = 0; i < kCount; ++i) *fields[i] = atoms[i];
    XFlush(display);
}

XConnection::~XConnection() {
    if (display == nullptr) return;
    XDestroyWindow(display, ownWindow);
    XCloseDisplay(display);
}

bool XConnection::serverTime(unsigned long& time) {
    // A property change is stamped by the server: change a property nobody else writes
    // and read the stamp. Replacing cannot clash with whatever is there; appending to
    // the drop's property did, when a source answered there after the drop was given up.
    ErrorTrap trap(*this);
    XChangeProperty(display, ownWindow, a.stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    // failed() waits for the server's answer, and the change's event comes before it:
    // an event not in the queue then never comes, so nothing here waits for one.
    StampOf wanted{ownWindow, a.stamp};
    XEvent event;
    if (trap.failed() || !XCheckIfEvent(display, &event, isStampOf, reinterpret_cast<XPointer>(&wanted)))
        return false;
    time = event.xproperty.time;
    return true;
}

bool XConnection::send(XID to, XID about, XID type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    const bool sent = XSendEvent(display, to, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool XConnection::nextEvent(XEvent& event) {
    if (XPending(display) == 0) return false;
    XNextEvent(display, &event);
    return true;
}

bool XConnection::readLongs(XID window, XID property, XID type, unsigned long* items, unsigned long max,
                            unsigned long& count) {
    Atom actualType = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    if (XGetWindowProperty(display, window, property, 0, long(max), False, type, &actualType, &format, &count,
                           &after, &data) != Success) {
        count = 0;
        return false;
    }
    const bool ok = data != nullptr && actualType == type && format == 32 && count > 0;
    if (ok) {
        // 32-bit items arrive as longs.
        const long* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) items[i] = static_cast<unsigned long>(values[i]);
    } else {
        count = 0;
    }
    if (data != nullptr) XFree(data);
    return ok;
}

bool XConnection::readAtoms(XID window, XID property, std::vector<XID>& atoms) {
    atoms.clear();
    for (long offset = 0;;) {  // in 32-bit units, as the server counts
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, kAtomsPerRead, False, XA_ATOM, &actualType,
                               &format, &count, &after, &data) != Success)
            break;
        const bool ok = data != nullptr && actualType == XA_ATOM && format == 32;
        if (ok) {
            const long* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count && atoms.size() < kMaxAtoms; ++i)
                atoms.push_back(static_cast<XID>(values[i]));
        }
        if (data != nullptr) XFree(data);
        if (!ok || after == 0 || count == 0 || atoms.size() >= kMaxAtoms) break;
        offset += long(count);
    }
    return !atoms.empty();
}

bool XConnection::readBytes(XID window, XID property, std::string& bytes, XID& type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Far more than a list of dropped files takes.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) != Success)
        return false;
    const bool ok = data != nullptr && format == 8;
    if (ok) bytes.assign(reinterpret_cast<const char*>(data), count);
    type = actualType;
    if (data != nullptr) XFree(data);
    return ok;
}

void XConnection::sync() { XSync(display, False); }

ErrorTrap::ErrorTrap(XConnection& connection) : c(connection) {
    XSync(c.dpy(), False);  // errors of earlier calls are not ours to count
    if (gDepth++ == 0) {
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(countError);
        if (previous != countError) gPrevious = previous;  // never our own: it would loop
        gTrapped.store(c.dpy());
    }
    before = gErrors.load();
}

ErrorTrap::~ErrorTrap() {
    XSync(c.dpy(), False);
    if (--gDepth == 0) {
        gTrapped.store(nullptr);
        XSetErrorHandler(gPrevious);
    }
}

bool ErrorTrap::failed() {
    XSync(c.dpy(), False);
    return gErrors.load() != before;
}

}  // namespace trevola::editor
