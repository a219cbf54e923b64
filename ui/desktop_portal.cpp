#include "ui/desktop_portal.hpp"

#ifdef HAVE_DBUS
#include <dbus/dbus.h>
#endif

namespace trevola::editor {

#ifdef HAVE_DBUS

namespace {
// Long enough for the bus to start a portal that is not running yet.
constexpr int kAnswerMillis = 3000;
}  // namespace

DesktopDialogs desktopDialogs() {
    DBusError error;
    dbus_error_init(&error);
    // A connection of our own: the host may share the bus's common one.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        dbus_error_free(&error);
        return DesktopDialogs::none;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);

    // The portal lists the file chooser only when a backend implements it.
    bool available = false;
    if (DBusMessage* ask = dbus_message_new_method_call("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.DBus.Properties", "Get")) {
        const char* interface = "org.freedesktop.portal.FileChooser";
        const char* property = "version";
        dbus_message_append_args(ask, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID);
        if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ask, kAnswerMillis, &error)) {
            available = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            dbus_message_unref(reply);
        }
        dbus_message_unref(ask);
    }
    dbus_error_free(&error);
    // The framework talks to the portal whenever its name is taken, chooser or not.
    const bool running = !available && dbus_bus_name_has_owner(bus, "org.freedesktop.portal.Desktop", nullptr);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    if (available) return DesktopDialogs::portal;
    return running ? DesktopDialogs::unanswered : DesktopDialogs::none;
}

#else

DesktopDialogs desktopDialogs() { return DesktopDialogs::none; }

#endif

}  // namespace trevola::editor
