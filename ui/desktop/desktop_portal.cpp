/*
 * Talks D-Bus to the desktop portal to learn whether it offers a file chooser and to run a save
 * dialog through it. PortalSave::start opens a private session bus connection, sends the request
 * and keeps the connection in bus and the request's object path in handle. The user's answer comes
 * later as a signal, which repeated calls to poll pick out by that path; an answer closes the
 * connection. A null bus means that no dialog is pending. Without HAVE_DBUS, stubs take the place
 * of all this and report no portal.
 */
#include "ui/desktop/desktop_portal.hpp"

#include <cstdio>

#include "ui/desktop/file_uri.hpp"

#ifdef HAVE_DBUS
#include <dbus/dbus.h>
#endif

namespace trevola::editor {

#ifdef HAVE_DBUS

namespace {
// Long enough for the bus to start a portal that is not running yet.
constexpr int kAnswerMillis = 3000;
}  // namespace

// Reading the chooser's version property is the test: a normal reply means portal. If that fails,
// a portal name that still has an owner gives unanswered, and no owner or no session bus gives
// none. The read can hold up the caller for as long as kAnswerMillis, 3 seconds.
DesktopDialogs desktopDialogs() {
    DBusError error;
    dbus_error_init(&error);
    // A connection of our own: the host may share the bus's common one.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        dbus_error_free(&error);
        return DesktopDialogs::none;
    }
    // By default libdbus ends the process when a bus connection drops, which here would take the
    // host down with the plug-in.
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
    // libdbus requires a private connection to be closed before its last reference is dropped; the
    // unref alone does not do it.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    if (available) return DesktopDialogs::portal;
    return running ? DesktopDialogs::unanswered : DesktopDialogs::none;
}

namespace {

const char* const kRequestInterface = "org.freedesktop.portal.Request";

// One entry of an a{sv} dictionary whose value is a string.
void addString(DBusMessageIter* dict, const char* key, const char* value) {
    // Containers nest strictly: a parent iterator may not be appended to while its child is open,
    // so they close in reverse order. Variants and arrays need the signature of their content,
    // while dictionary entries and structs take null.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The portal takes folders as bytes ending in a zero, not as text.
void addBytes(DBusMessageIter* dict, const char* key, const std::string& value) {
    DBusMessageIter entry, variant, bytes;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &bytes);
    const char* data = value.c_str();
    // The length counts the zero that c_str() supplies, so "/tmp" goes out as 5 bytes. libdbus
    // wants the address of the pointer to the data, not the pointer itself.
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(value.size() + 1));
    dbus_message_iter_close_container(&variant, &bytes);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// "filters": one filter, MIDI files by their pattern.
void addMidiFilter(DBusMessageIter* dict) {
    const char* key = "filters";
    const char* label = "MIDI (.mid)";
    const char* pattern = "*.mid";
    const dbus_uint32_t byPattern = 0;
    // The value is an array of (label, rules) pairs, each rule a (kind, pattern) pair. This builds
    // one filter holding one rule, (0, "*.mid"), with an iterator for each level of nesting.
    DBusMessageIter entry, variant, filters, filter, rules, rule;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
    dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &filter);
    dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &label);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &rules);
    dbus_message_iter_open_container(&rules, DBUS_TYPE_STRUCT, nullptr, &rule);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_UINT32, &byPattern);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_STRING, &pattern);
    dbus_message_iter_close_container(&rules, &rule);
    dbus_message_iter_close_container(&filter, &rules);
    dbus_message_iter_close_container(&filters, &filter);
    dbus_message_iter_close_container(&variant, &filters);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The first of the "uris" in a Response's results, as a path.
std::string chosenPath(DBusMessageIter* results) {
    // Entries with another key or an unexpected type are skipped, as the portal may send further
    // results beside the files. Without a usable "uris" entry the path comes back empty, which
    // poll treats as a cancelled dialog.
    DBusMessageIter entry;
    dbus_message_iter_recurse(results, &entry);
    for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entry)) {
        DBusMessageIter pair, variant, uris;
        dbus_message_iter_recurse(&entry, &pair);
        if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&pair, &key);
        if (key == nullptr || std::string(key) != "uris" || !dbus_message_iter_next(&pair)) continue;
        dbus_message_iter_recurse(&pair, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &uris);
        // An empty array has no current element, so its type is not a string and the entry is
        // passed over here.
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) continue;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        return uri != nullptr ? ensemble::pathFromFileUri(uri) : std::string();
    }
    return {};
}

}  // namespace

PortalSave::~PortalSave() { close(); }

// Also forgets the request, so an answer that arrives later is not seen. With bus already null it
// does nothing, which lets start, poll and the destructor call it freely.
void PortalSave::close() {
    if (bus == nullptr) return;
    DBusConnection* connection = static_cast<DBusConnection*>(bus);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    bus = nullptr;
    handle.clear();
}

// True means only that the portal accepted the request; the user's choice comes through poll. A
// request still pending is dropped first, and each failing return leaves bus null. The wait for
// the portal's reply can block for up to kAnswerMillis.
bool PortalSave::start(uintptr_t parent, const char* title, const std::string& name, const std::string& folder) {
    close();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (connection == nullptr) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bus = connection;

    // The answer may come before the call returns: listen first, to every request's
    // answer on this connection, and pick ours by its object path below.
    dbus_bus_add_match(connection, "type='signal',interface='org.freedesktop.portal.Request',member='Response'",
                       nullptr);
    // Counts across all instances in the process, so each request gets its own token: "trevola1",
    // then "trevola2".
    static unsigned serial = 0;
    const std::string token = "trevola" + std::to_string(++serial);
    // The portal derives the request's path from the sender and the token: ":1.42" with "trevola1"
    // gives a handle ending in "/request/1_42/trevola1".
    std::string sender = dbus_bus_get_unique_name(connection) + 1;  // without its ':'
    for (char& c : sender)
        if (c == '.') c = '_';
    handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.FileChooser", "SaveFile");
    if (call == nullptr) {
        close();
        return false;
    }
    char window[32];
    // The parent window goes out in hexadecimal, so 255 becomes "x11:ff". Even 16 digits with the
    // prefix and the final zero take 21 of the 32 bytes.
    std::snprintf(window, sizeof window, "x11:%llx", static_cast<unsigned long long>(parent));
    const char* windowText = window;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &windowText, DBUS_TYPE_STRING, &title, DBUS_TYPE_INVALID);
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    addString(&options, "handle_token", token.c_str());
    if (!name.empty()) addString(&options, "current_name", name.c_str());
    if (!folder.empty()) addBytes(&options, "current_folder", folder);
    addMidiFilter(&options);
    dbus_message_iter_close_container(&args, &options);

    // A Response that arrives during this wait stays in the connection's queue, where poll finds
    // it later.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kAnswerMillis, &error);
    dbus_message_unref(call);
    bool asked = false;
    if (reply != nullptr) {
        const char* path = nullptr;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
            // The text belongs to the reply, so it must be copied into handle before the reply is
            // released.
            handle = path;  // older portals choose the path themselves
            asked = true;
        }
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    if (!asked) close();
    return asked;
}

// Meant to be called again and again from an idle loop, as it does not wait. The path should come
// in empty: it is written only when the answer carries results, and its being non-empty is part of
// what counts as chosen.
PortalSave::Answer PortalSave::poll(std::string& path) {
    if (bus == nullptr) return Answer::none;
    DBusConnection* connection = static_cast<DBusConnection*>(bus);
    // The zero timeout moves whatever is ready and returns at once. It dispatches nothing, so the
    // messages are popped by hand below.
    if (!dbus_connection_read_write(connection, 0)) {  // the bus went away: so did the dialog
        close();
        return Answer::cancelled;
    }
    Answer answer = Answer::none;
    while (answer == Answer::none) {
        // Popping hands over a reference, so every message is released, including those the bus
        // sends for other reasons, which are dropped.
        DBusMessage* message = dbus_connection_pop_message(connection);
        if (message == nullptr) break;
        const char* object = dbus_message_get_path(message);
        if (dbus_message_is_signal(message, kRequestInterface, "Response") && object != nullptr && handle == object) {
            DBusMessageIter args;
            // Starts as a value other than 0, so a Response without a readable code ends as
            // cancelled.
            dbus_uint32_t response = 2;
            if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
                dbus_message_iter_get_basic(&args, &response);
                if (response == 0 && dbus_message_iter_next(&args) &&
                    dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY)
                    path = chosenPath(&args);
            }
            answer = response == 0 && !path.empty() ? Answer::chosen : Answer::cancelled;
        }
        dbus_message_unref(message);
    }
    // One request gives one answer: with bus null again, the next poll returns none until another
    // start.
    if (answer != Answer::none) close();
    return answer;
}

#else

// With none, TrevolaUI::openDialog refuses to save and leaves loading to the framework's own
// browser.
DesktopDialogs desktopDialogs() { return DesktopDialogs::none; }

PortalSave::~PortalSave() = default;
void PortalSave::close() {}
bool PortalSave::start(uintptr_t, const char*, const std::string&, const std::string&) { return false; }
PortalSave::Answer PortalSave::poll(std::string&) { return Answer::none; }

#endif

}  // namespace trevola::editor
