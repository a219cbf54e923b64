/*
 * Moves the pointer, presses buttons and turns the wheel through the XTest extension, on a
 * connection of its own. The constructor throws without a display or the extension, so the other
 * methods can rely on both.
 */
#include "x_pointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace trevola::testing {

namespace {
Display* d(void* p) { return static_cast<Display*>(p); }
}  // namespace

XPointer::XPointer() : display(XOpenDisplay(nullptr)) {
    int event, error, major, minor;
    if (display == nullptr || !XTestQueryExtension(d(display), &event, &error, &major, &minor))
        throw std::runtime_error("no X display with the XTest extension");
}

XPointer::~XPointer() { XCloseDisplay(d(display)); }

void XPointer::moveTo(int x, int y) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(d(display), -1, x, y, CurrentTime);
    XSync(d(display), False);
}

void XPointer::button(int button, bool press) {
    XTestFakeButtonEvent(d(display), static_cast<unsigned>(button), press ? True : False, CurrentTime);
    XSync(d(display), False);
}

void XPointer::scroll(int steps) {
    // X reports the wheel as buttons, 4 for up and 5 for down, with one press and release per
    // step: scroll(-3) clicks button 5 three times, and 0 sends nothing.
    const unsigned wheel = steps > 0 ? 4 : 5;
    for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
        XTestFakeButtonEvent(d(display), wheel, True, CurrentTime);
        XTestFakeButtonEvent(d(display), wheel, False, CurrentTime);
    }
    XSync(d(display), False);
}

}  // namespace trevola::testing
