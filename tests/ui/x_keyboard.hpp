// Real keyboard input through the X server (XTest), as a user's keyboard makes it:
// it reaches whichever window has the keyboard focus.
#pragma once

#include <string>

namespace trevola::testing {

class XKeyboard {
public:
    XKeyboard();  // opens its own connection to DISPLAY
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Presses and releases the key of an X keysym name ("Return", "BackSpace", "a").
    void tap(const char* keysym);
    // Each character of plain ASCII text in turn, with Shift where it needs it.
    void type(const std::string& text);

private:
    void key(unsigned long keysym, bool shift);
    void* display;
};

}  // namespace trevola::testing
