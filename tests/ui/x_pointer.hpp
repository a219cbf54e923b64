// Real pointer input through the X server (XTest), as a user's mouse makes it.
#pragma once

namespace trevola::testing {

class XPointer {
public:
    XPointer();  // opens its own connection to DISPLAY
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // Screen positions; each call reaches the server before it returns.
    void moveTo(int x, int y);
    void button(int button, bool press);
    void scroll(int steps);  // positive: up

private:
    void* display;
};

}  // namespace trevola::testing
