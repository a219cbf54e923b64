/*
 * Finds a window by its exact title, walking the window tree from the root, and can give it the
 * keyboard focus. Each call opens and closes its own connection, so nothing is kept between calls.
 */
#include "x_windows.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace trevola::testing {

namespace {

// Depth first: a window is compared before its children, and the first match ends the walk.
// Returns 0 when nothing matches.
Window search(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        const bool same = title == name;
        XFree(name);
        if (same) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = search(d, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

bool windowTitled(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    const bool found = search(d, DefaultRootWindow(d), title) != 0;
    XCloseDisplay(d);
    return found;
}

bool focusWindowTitled(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    Window w = search(d, DefaultRootWindow(d), title);
    XWindowAttributes attributes;
    // Focusing a window that is not viewable is an X error, which by default ends the process, so
    // an unmapped match counts as not found.
    if (w != 0 && (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)) w = 0;
    if (w != 0) {
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

}  // namespace trevola::testing
