#include "ui/desktop/framework_messages.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // the hook's declaration; it defines min and max as macros
#undef min
#undef max

namespace trevola::editor {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Which connections carry our hook and what it calls first, and who listens. Hosts
// open several editors, each with its own framework connection, possibly on threads
// of their own: one lock guards it all, and nothing else is done while it is held.
struct Registry {
    std::mutex lock;
    std::vector<std::pair<Display*, WireToEvent>> hooked;  // and what each hook calls first
    std::vector<FrameworkMessages*> listeners;
};

Registry& registry() {
    static Registry r;
    return r;
}

Bool hook(Display* display, XEvent* event, xEvent* wire) {
    WireToEvent previous = nullptr;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (const auto& entry : r.hooked)
            if (entry.first == display) previous = entry.second;
    }
    const Bool converted = (previous != nullptr ? previous : _XWireToEvent)(display, event, wire);
    if (converted && event->type == ClientMessage && event->xclient.format == 32) {
        XdndMessage message{};
        message.window = event->xclient.window;
        message.type = event->xclient.message_type;
        for (int i = 0; i < 5; ++i) message.data[i] = event->xclient.data.l[i];
        std::lock_guard<std::mutex> guard(r.lock);
        for (FrameworkMessages* listener : r.listeners) listener->offer(display, message);
    }
    return converted;
}

}  // namespace

// Xlib is never called with the registry's lock held: the hook runs with the
// connection's own lock held and then takes the registry's.
FrameworkMessages::FrameworkMessages(Display* framework, XID window, const XID* list, size_t count)
    : display(framework), window(window) {
    typeCount = std::min<size_t>(count, 8);
    std::copy(list, list + typeCount, types);
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.listeners.push_back(this);
        for (const auto& entry : r.hooked)
            if (entry.first == display) return;
    }
    const WireToEvent previous = XESetWireToEvent(display, ClientMessage, hook);
    std::lock_guard<std::mutex> guard(r.lock);
    r.hooked.emplace_back(display, previous);
}

FrameworkMessages::~FrameworkMessages() {
    Registry& r = registry();
    WireToEvent previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.listeners.erase(std::remove(r.listeners.begin(), r.listeners.end(), this), r.listeners.end());
        for (FrameworkMessages* other : r.listeners)
            if (other->display == display) return;
        for (const auto& entry : r.hooked)
            if (entry.first == display) previous = entry.second;
    }
    if (previous == nullptr) return;
    // The connection outlives the editor only briefly, and its address may name another
    // connection later: the hook goes with the last listener, unless another hook was
    // set over it since, which then keeps calling ours (it only passes events on).
    const WireToEvent current = XESetWireToEvent(display, ClientMessage, previous);
    if (current != hook) {
        XESetWireToEvent(display, ClientMessage, current);
        return;
    }
    std::lock_guard<std::mutex> guard(r.lock);
    r.hooked.erase(std::remove_if(r.hooked.begin(), r.hooked.end(),
                                  [&](const auto& entry) { return entry.first == display; }),
                   r.hooked.end());
}

bool FrameworkMessages::take(XdndMessage& message) {
    std::lock_guard<std::mutex> guard(registry().lock);
    if (waiting.empty()) return false;
    message = waiting.front();
    waiting.pop_front();
    return true;
}

void FrameworkMessages::offer(Display* from, const XdndMessage& message) {
    // Through a proxy the message names the window under the pointer, one of the host's
    // around the editor: whatever XDND message reaches the framework's connection is
    // about the editor's window, the only one of that connection that takes drops.
    if (from != display) return;
    if (std::find(types, types + typeCount, message.type) == types + typeCount) return;
    if (waiting.size() < 256) waiting.push_back(message);  // a flood waits for the next tick, not memory
}

Display* frameworkDisplayWhileDrawing() { return glXGetCurrentDisplay(); }

}  // namespace trevola::editor
