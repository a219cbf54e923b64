#include "ui/desktop/xdnd_target.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "ui/desktop/file_uri.hpp"

namespace trevola::editor {

namespace {
constexpr long kVersion = 5;
}  // namespace

XdndTarget::~XdndTarget() {
    if (messages == nullptr) return;
    ErrorTrap trap(c);
    if (fetching) answerDrop(false);
    XDeleteProperty(c.dpy(), editor, c.atoms().aware);
    XDeleteProperty(c.dpy(), editor, c.atoms().proxy);
    XFlush(c.dpy());
}

bool XdndTarget::attach(Display* framework, XID editorWindow) {
    if (!c.ok() || framework == nullptr || editorWindow == 0 || messages != nullptr) return false;
    const XdndAtoms& a = c.atoms();
    const XID types[] = {a.enter, a.position, a.leave, a.drop};
    messages.reset(new FrameworkMessages(framework, editorWindow, types, 4));
    editor = editorWindow;
    ErrorTrap trap(c);
    const long version = kVersion;
    XChangeProperty(c.dpy(), editor, a.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // Ardour's LV2 wrapper names the editor's window as the drop proxy of its own
    // windows around it; a source takes a proxy only when it names itself.
    const Window self = editor;
    XChangeProperty(c.dpy(), editor, a.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    if (trap.failed()) {
        messages.reset();
        return false;
    }
    return true;
}

void XdndTarget::update() {
    if (messages == nullptr) return;
    XdndMessage m;
    while (messages->take(m)) message(m);
    const auto now = Clock::now();
    if (fetching && now >= deadline) {
        ErrorTrap trap(c);
        answerDrop(false);
    }
    if (peek == Peek::asking && now >= peekDeadline) peek = Peek::failed;
    if (hovering() && now >= sourceCheck) {
        // A source that crashed or was closed mid-drag never says it left.
        sourceCheck = now + kSourceCheck;
        ErrorTrap trap(c);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(c.dpy(), source, &attributes) == 0 || trap.failed()) endHover();
    }
}

void XdndTarget::endHover() {
    source = 0;
    peek = Peek::none;
    peeked.clear();
}

void XdndTarget::message(const XdndMessage& m) {
    const XdndAtoms& a = c.atoms();
    const XID from = static_cast<XID>(m.data[0]);
    ErrorTrap trap(c);
    if (m.type == a.enter) {
        if (fetching) answerDrop(false);  // the last drop's source gave up on it
        source = from;
        // Answers name the window the source named: the editor's, or the host's window
        // for which the editor's stands as proxy.
        about = m.window;
        ownDrag = from == c.window();
        offersUris = false;
        peek = Peek::none;
        peekOutstanding = false;
        peeked.clear();
        sourceCheck = Clock::now() + kSourceCheck;
        if ((m.data[1] & 1) != 0) {
            // The whole list: a source may name text/uri-list after any number of others.
            std::vector<XID> types;
            if (c.readAtoms(from, a.typeList, types))
                for (const XID type : types) offersUris = offersUris || type == a.uriList;
        } else {
            for (int i = 2; i < 5; ++i) offersUris = offersUris || static_cast<XID>(m.data[i]) == a.uriList;
        }
        return;
    }
    if (from != source || source == 0) return;  // about a drag that is not this one
    if (m.type == a.position) {
        // Answers go to the window named in the message: when a host forwards a drag
        // to the editor, that is the host's, not the application the drag came from.
        const bool takes = offersUris && !ownDrag;
        if (takes && peek == Peek::none) {
            // Ask for the files now, to show where they would go; the drop asks again
            // for its own, so nothing imported depends on this answer.
            XDeleteProperty(c.dpy(), c.window(), a.peek);
            XConvertSelection(c.dpy(), a.selection, a.uriList, a.peek, c.window(), static_cast<Time>(m.data[3]));
            peek = Peek::asking;
            peekOutstanding = true;
            peekDeadline = Clock::now() + kPeekLimit;
        }
        c.send(source, source, a.status, long(about), takes ? 1 : 0, 0, 0, takes ? long(a.actionCopy) : 0);
    } else if (m.type == a.leave) {
        endHover();
    } else if (m.type == a.drop) {
        peek = Peek::none;
        peeked.clear();
        if (!offersUris || ownDrag) {
            c.send(source, source, a.finished, long(about), 0, 0, 0, 0);
            source = 0;
            return;
        }
        // Each drop's data arrives in the property the last one's did not: an answer to
        // a drop given up on, still on its way, cannot pass for this one's.
        fetchProperty = fetchProperty == a.incoming ? a.incomingNext : a.incoming;
        XDeleteProperty(c.dpy(), c.window(), fetchProperty);
        XConvertSelection(c.dpy(), a.selection, a.uriList, fetchProperty, c.window(), static_cast<Time>(m.data[2]));
        XFlush(c.dpy());
        fetching = true;
        deadline = Clock::now() + kDataLimit;
    }
}

bool XdndTarget::handle(const _XEvent& e) {
    const XEvent& event = reinterpret_cast<const XEvent&>(e);
    if (event.type != SelectionNotify || event.xselection.requestor != c.window() ||
        event.xselection.selection != c.atoms().selection)
        return false;
    ErrorTrap trap(c);
    // The early question was sent before any drop's, so its answer comes first; a
    // refusal names no property.
    const bool peekAnswer = event.xselection.property == c.atoms().peek ||
                            (event.xselection.property == None && peekOutstanding);
    if (peekAnswer) {
        peekOutstanding = false;
        if (peek != Peek::asking && peek != Peek::failed) {
            XDeleteProperty(c.dpy(), c.window(), c.atoms().peek);
            return true;  // about a hover that ended
        }
        std::string list;
        XID type = 0;
        const bool got = event.xselection.property != None &&
                         c.readBytes(c.window(), c.atoms().peek, list, type);
        XDeleteProperty(c.dpy(), c.window(), c.atoms().peek);
        if (got) peeked = ensemble::urisOfList(list);
        peek = got ? Peek::answered : Peek::failed;
        return true;
    }
    const XID named = event.xselection.property;
    if (!fetching || (named != None && named != fetchProperty)) {
        // The answer to a drop that was given up on, in whatever form it came: it must
        // not stay on the window, where the editor's own properties live.
        if (named != None) XDeleteProperty(c.dpy(), c.window(), named);
        return true;
    }
    std::string list;
    XID type = 0;
    const bool got = named != None && c.readBytes(c.window(), fetchProperty, list, type);
    XDeleteProperty(c.dpy(), c.window(), fetchProperty);
    if (got) dropped = ensemble::urisOfList(list);
    answerDrop(got);
    return true;
}

void XdndTarget::answerDrop(bool done) {
    if (source != 0)
        c.send(source, source, c.atoms().finished, long(about), done ? 1 : 0, done ? long(c.atoms().actionCopy) : 0,
               0, 0);
    fetching = false;
    source = 0;
}

std::vector<std::string> XdndTarget::takeDrop() {
    std::vector<std::string> taken;
    taken.swap(dropped);
    return taken;
}

}  // namespace trevola::editor
