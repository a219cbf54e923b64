#include "x_windows.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace trevola::testing {

namespace {

bool search(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        const bool same = title == name;
        XFree(name);
        if (same) return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = search(d, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

bool windowTitled(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    const bool found = search(d, DefaultRootWindow(d), title);
    XCloseDisplay(d);
    return found;
}

}  // namespace trevola::testing
