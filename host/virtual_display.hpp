// A virtual X server of our own (Xvfb), for drawing the editor where no display is.
#pragma once

#include <string>
#include <sys/types.h>

namespace trevola {

class VirtualDisplay {
public:
    // Starts Xvfb on a display number it picks itself, so that several can start at
    // once, and points DISPLAY at it. Throws std::runtime_error when it cannot start.
    // The screen is given as Xvfb takes it: width x height x depth.
    explicit VirtualDisplay(const char* screen = "1280x1024x24");
    // Stops the server and restores DISPLAY.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return display; }

private:
    pid_t server = -1;
    std::string display;
    std::string previous;
    bool hadPrevious = false;
};

}  // namespace trevola
