/*
 * Runs a dbus-daemon as a child process for as long as the object lives. The constructor forks,
 * reads the daemon's address back over a pipe and puts it in the environment; the destructor ends
 * the child, reaps it and puts the environment back.
 */
#include "tests/ui/desktop/session_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace trevola::testing {

SessionBus::SessionBus() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot start dbus-daemon: no pipe");
    daemon = fork();
    if (daemon < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("cannot start dbus-daemon: no process");
    }
    if (daemon == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        // The pipe's writing end stays open across exec, so the daemon can write to the descriptor
        // whose number it is given.
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy left open, a daemon that dies early would not end the pipe, and the loop
    // below would sit out its ten seconds.
    close(fds[1]);
    // The daemon writes its address, one line, once it listens.
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (line.empty()) {
        kill(daemon, SIGTERM);
        waitpid(daemon, nullptr, 0);
        throw std::runtime_error("dbus-daemon did not start");
    }
    busAddress = line;
    if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadPrevious = true;
        previous = before;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
}

SessionBus::~SessionBus() {
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    if (hadPrevious)
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace trevola::testing
