/*
 * Forks an Xvfb child, reads the display number it picked from a pipe, and points DISPLAY at it
 * until the destructor restores the old value and ends the child.
 */
#include "host/virtual_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace trevola {

VirtualDisplay::VirtualDisplay(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot start Xvfb: no pipe");
    server = fork();
    if (server < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("cannot start Xvfb: no process");
    }
    if (server == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // The pipe's write end stays open across exec, so its number can be passed as an argument.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached when exec fails; _exit skips the exit handlers and buffered output inherited
        // from the parent.
        _exit(127);
    }
    // Without this the read below would never see end of file when the child dies early.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    // The 20 seconds apply to each byte's wait, not the total. "99" and a newline give ":99".
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        throw std::runtime_error("cannot start Xvfb: is the xvfb package installed?");
    }
    display = ":" + number;
    // Copied, because setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv("DISPLAY")) previous = old, hadPrevious = true;
    setenv("DISPLAY", display.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
    if (hadPrevious)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
    kill(server, SIGTERM);
    // Reaps the child, so no zombie remains.
    waitpid(server, nullptr, 0);
}

}  // namespace trevola
