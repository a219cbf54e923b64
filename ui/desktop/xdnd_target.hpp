// The editor as the target of an X11 drag and drop (XDND version 5): it takes a list
// of files (text/uri-list) dropped onto its window. Its window says so (XdndAware) only
// once the messages about it reach the editor (framework_messages.hpp): a window that
// says it takes drops and never answers leaves a dragging application without any
// answer at all. It also names itself as its own drop proxy (XdndProxy), which a
// host's windows around it may point at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/desktop/framework_messages.hpp"
#include "ui/desktop/x_connection.hpp"

namespace trevola::editor {

class XdndTarget {
public:
    // How long the source may take to hand over the data once it dropped.
    static constexpr auto kDataLimit = std::chrono::milliseconds(2000);

    explicit XdndTarget(XConnection& connection) : c(connection) {}
    ~XdndTarget();
    XdndTarget(const XdndTarget&) = delete;
    XdndTarget& operator=(const XdndTarget&) = delete;

    // Takes drops onto `editorWindow`, whose messages arrive on `framework`, the
    // framework's connection. False (and no XdndAware) when that cannot work.
    bool attach(Display* framework, XID editorWindow);
    bool attached() const { return messages != nullptr; }

    // Answers what came in; call on idle, after the connection's events were handed
    // to handle().
    void update();
    // An event of the connection, if it is about this target; true when taken.
    bool handle(const _XEvent& event);

    // The URIs of the last drop that completed, once.
    std::vector<std::string> takeDrop();

    // Files are being dragged over the editor and not dropped yet.
    bool hovering() const { return source != 0 && !fetching && offersUris && !ownDrag; }
    // Whether the hovering files are known: many sources hand them over while the drag
    // moves, some only once dropped, and a few never answer an early question.
    bool hoverKnown() const { return peek == Peek::answered; }
    // The early question was asked and may still be answered within its limit.
    bool hoverAsking() const { return peek == Peek::asking; }
    const std::vector<std::string>& hoveredUris() const { return peeked; }
    // How long an early question may wait before the files count as unknown.
    static constexpr auto kPeekLimit = std::chrono::milliseconds(250);
    // How often a hovering drag's source is checked for having gone without a word.
    static constexpr auto kSourceCheck = std::chrono::milliseconds(500);

private:
    void message(const XdndMessage& m);
    void answerDrop(bool done);
    void endHover();

    enum class Peek { none, asking, answered, failed };

    XConnection& c;
    std::unique_ptr<FrameworkMessages> messages;
    XID editor = 0;
    XID source = 0;         // the window the messages of the current drag came from
    XID about = 0;          // the window they name: the editor's, or one it is proxy for
    bool offersUris = false;
    bool ownDrag = false;   // the editor's own drag passing over it
    bool fetching = false;  // dropped: the data was asked for
    XID fetchProperty = 0;  // where that data is to arrive
    Clock::time_point deadline;
    std::vector<std::string> dropped;
    Peek peek = Peek::none;  // the early question about the hovering files
    bool peekOutstanding = false;  // asked, and its answer has not come in
    Clock::time_point peekDeadline, sourceCheck;
    std::vector<std::string> peeked;
};

}  // namespace trevola::editor
