/*
 * Types through the XTest extension on a connection of its own. Names and characters are both
 * turned into keysyms and end in key(), which finds the key that carries the keysym and sends its
 * press and release, wrapped in Shift when asked.
 */
#include "x_keyboard.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace trevola::testing {

namespace {
Display* d(void* p) { return static_cast<Display*>(p); }
}  // namespace

XKeyboard::XKeyboard() : display(XOpenDisplay(nullptr)) {
    int event, error, major, minor;
    if (display == nullptr || !XTestQueryExtension(d(display), &event, &error, &major, &minor))
        throw std::runtime_error("no X display with the XTest extension");
}

XKeyboard::~XKeyboard() { XCloseDisplay(d(display)); }

void XKeyboard::key(unsigned long keysym, bool shift) {
    const KeyCode code = XKeysymToKeycode(d(display), keysym);
    if (code == 0) throw std::runtime_error("no key for this keysym");
    const KeyCode shiftCode = XKeysymToKeycode(d(display), XK_Shift_L);
    // Shift goes down before the key and up after it, or the key would be read without it.
    if (shift) XTestFakeKeyEvent(d(display), shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d(display), code, True, CurrentTime);
    XTestFakeKeyEvent(d(display), code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d(display), shiftCode, False, CurrentTime);
    // Waits until the server has processed the events, so that a caller can pump its window next.
    XSync(d(display), False);
}

void XKeyboard::tap(const char* keysym) {
    const KeySym sym = XStringToKeysym(keysym);
    if (sym == NoSymbol) throw std::runtime_error(std::string("unknown keysym ") + keysym);
    key(sym, false);
}

void XKeyboard::type(const std::string& text) {
    for (char c : text) {
        // Latin-1 keysyms are the characters themselves; the shifted one sits at
        // level 1 of the key that carries it.
        const KeySym sym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(d(display), sym);
        if (code == 0) throw std::runtime_error(std::string("no key types ") + c);
        // Shift is needed when the key's unshifted keysym is another one: for 'A' the key gives
        // 'a', so Shift is held; for 'a' they match.
        key(sym, XkbKeycodeToKeysym(d(display), code, 0, 0) != sym);
    }
}

}  // namespace trevola::testing
