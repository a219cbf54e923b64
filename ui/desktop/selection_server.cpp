/*
 * Owns the XdndSelection selection and answers requests for it on a separate thread. The
 * constructor opens a connection, creates an unseen window to be the owner and starts run, which
 * waits for events and gives each request to serve. The text on offer passes between the threads
 * under the mutex: offer and withdraw change it, serve copies it. The destructor stops and joins
 * the thread before it closes the connection.
 */
#include "ui/desktop/selection_server.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace trevola::editor {

namespace {

uint32_t internAtom(xcb_connection_t* c, const char* name) {
    // The request is sent and its reply awaited at once, one round trip per name. The 0 makes the
    // server create an atom it does not have yet.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

SelectionServer::SelectionServer() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // A failed xcb_connect still returns an object, with the error recorded in it, and that object
    // has to be released too.
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        if (c != nullptr) xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen that DISPLAY names: for ":0.1" screenNumber is 1, so one step is taken.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(c);
        return;
    }
    window = xcb_generate_id(c);
    const uint32_t values[] = {1};  // override-redirect: never managed, never shown
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    selection = internAtom(c, "XdndSelection");
    targets = internAtom(c, "TARGETS");
    uriListType = internAtom(c, "text/uri-list");
    textPlain = internAtom(c, "text/plain");
    if (selection == XCB_ATOM_NONE || targets == XCB_ATOM_NONE || uriListType == XCB_ATOM_NONE ||
        textPlain == XCB_ATOM_NONE) {
        xcb_disconnect(c);
        return;
    }
    // Set only once the window and atoms are ready. Each early return leaves it null, which tells
    // the destructor that there is no thread to join.
    connection = c;
    thread = std::thread([this] { run(); });
}

SelectionServer::~SelectionServer() {
    if (connection == nullptr) return;
    // Set before the message is sent: a thread woken earlier could find the flag still false and
    // wait again.
    stopping.store(true);
    // The thread waits for an event: one to its own window wakes it.
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = window;
    wake.type = XCB_ATOM_NONE;
    // With no event mask the message goes to the client that created the window, which is this
    // connection, so the wait in run returns. Without the flush it could stay in the output buffer
    // while join waits.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(connection);
    thread.join();
    xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
}

bool SelectionServer::offer(const std::string& uriList, uint32_t time) {
    if (connection == nullptr) return false;
    {
        // The text is stored before the selection is claimed, because a request may come as soon
        // as the owner changes, and serve refuses while data is empty.
        std::lock_guard<std::mutex> lock(mutex);
        data = uriList;
    }
    // The server ignores a claim with an outdated time and sends no error, so the owner is read
    // back to learn whether it succeeded.
    xcb_set_selection_owner(connection, window, selection, time);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner == window;
    std::free(owner);
    if (!owned) withdraw();
    return owned;
}

void SelectionServer::withdraw() {
    // The selection keeps its owner here; the empty text is what makes serve refuse.
    std::lock_guard<std::mutex> lock(mutex);
    data.clear();
}

void SelectionServer::run() {
    while (!stopping.load()) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection);
        if (event == nullptr) return;  // the connection broke
        // Errors (a requestor window gone) arrive as events of type 0: nothing to do.
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) serve(event);
        std::free(event);
    }
}

void SelectionServer::serve(const void* e) {
    const auto& request = *static_cast<const xcb_selection_request_event_t*>(e);
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    // The reply starts as a refusal and names a property only after data was written to it. An
    // unknown target therefore still gets an answer, and the requestor is not left waiting.
    reply.property = XCB_ATOM_NONE;
    // Old clients name no property: the target's name is the property then.
    const uint32_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    std::string uris;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied so that the lock is not held while the requests below are written to the
        // connection.
        uris = data;
    }
    if (request.owner == window && request.selection == selection && !uris.empty()) {
        if (request.target == targets) {
            const uint32_t offered[] = {targets, uriListType, textPlain};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3,
                                offered);
            reply.property = property;
        } else if (request.target == uriListType || request.target == textPlain) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                static_cast<uint32_t>(uris.size()), uris.data());
            reply.property = property;
        }
    }
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&reply));
    xcb_flush(connection);
}

}  // namespace trevola::editor
