// A D-Bus session bus of our own (dbus-daemon), so that a test can start desktop
// services on it, such as the XDG desktop portal, without touching the user's.
#pragma once

#include <string>
#include <sys/types.h>

namespace trevola::testing {

class SessionBus {
public:
    // Starts the bus and points DBUS_SESSION_BUS_ADDRESS at it; services it starts
    // inherit this process's environment. Throws std::runtime_error when it cannot start.
    SessionBus();
    // Stops the bus (its services leave with it) and restores the address.
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return busAddress; }

private:
    pid_t daemon = -1;
    std::string busAddress;
    std::string previous;
    bool hadPrevious = false;
};

}  // namespace trevola::testing
