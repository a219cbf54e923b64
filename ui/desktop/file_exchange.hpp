// The editor's exchange of files with other applications, the one door into this
// folder's drag and drop: a file offered to drag out, and files hovering over the
// editor's window or dropped onto it. Behind it: X11 drag and drop (XDND) on a
// connection of the editor's own, answered from the editor's callbacks (and a file's
// name from a thread of its own, selection_server.hpp). It knows nothing of the
// editor; the third thing the editor asks of the desktop, a save path, is
// desktop_portal.hpp's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace trevola::editor {

class FileExchange {
public:
    FileExchange();
    // Ends a drag that still runs (the target is told it left) and stops taking drops.
    ~FileExchange();
    FileExchange(const FileExchange&) = delete;
    FileExchange& operator=(const FileExchange&) = delete;

    // Once the editor's window exists; `framework` is the framework's connection, on
    // which the messages about the window arrive (null when unknown: then no drops are
    // taken). False when no display could be opened: nothing is exchanged then.
    bool attach(Display* framework, uintptr_t editorWindow);
    bool attached() const;

    // Takes what other applications sent; call before the pointer's events are read.
    void listen();

    // A file offered to drag out, by its URI; false when no drag could start.
    bool offer(const std::string& uri);
    // Follows the pointer; call on motion and on idle while a drag runs.
    void follow();
    void release();
    void cancel();
    bool offering() const;
    enum class OfferEnd { none, dropped, cancelled };
    // How the last offer ended, once.
    OfferEnd takeOfferEnd();

    // Files dragged over the editor from elsewhere.
    struct Hover {
        enum class State { none, asking, known, unknown } state = State::none;
        std::vector<std::string> uris;  // when known
    };
    Hover hovering() const;
    // Answers what came in, and takes what that brought; call on idle.
    void update();
    // The URIs of the last drop that completed, once.
    std::vector<std::string> takeDrop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace trevola::editor
