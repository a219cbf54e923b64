// The few X11 calls the editor host needs, apart from the framework's headers,
// whose names clash with Xlib's.
#pragma once

#include <cstdint>

#include "host/picture.hpp"

namespace trevola::x11 {

// Our own connection to the display named by DISPLAY; null when there is none.
void* openDisplay();
void closeDisplay(void* display);
// Waits until the server has handled everything sent on this connection.
void sync(void* display);
// What a window shows, read back from the server.
Picture readWindow(void* display, uintptr_t window, uint32_t width, uint32_t height);
// Where a window's top left corner is on the screen.
void screenPosition(void* display, uintptr_t window, int& x, int& y);

}  // namespace trevola::x11
