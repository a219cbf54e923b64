// Another application taking part in X11 drag and drop (XDND version 5) with the
// editor, on a connection of its own: a window that takes drops, in one of a few
// manners, or a source that drops a list of files onto a window. The test runs it
// between the editor's idle ticks; nothing here waits on the editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trevola::testing {

class XdndPeer {
public:
    // How the drop window answers.
    enum class Manner {
        accepting,      // accepts text/uri-list, asks for the data once dropped (as Ardour)
        askingEarly,    // accepts, and asks for the data at the first position (as Qtractor)
        refusing,       // answers every position with a refusal
        silent,         // XdndAware, but never answers
    };

    XdndPeer();  // opens its own connection to DISPLAY
    ~XdndPeer();
    XdndPeer(const XdndPeer&) = delete;
    XdndPeer& operator=(const XdndPeer&) = delete;

    // A mapped top-level window at this place of the screen that takes drops.
    void openDropWindow(Manner manner, int x, int y, int width, int height);
    // The drop window goes away, as an application's window may in the middle of a drag.
    void closeDropWindow();

    // Handles what came in; call between the editor's ticks.
    void service();

    // What the drop window saw.
    int enters = 0, positions = 0, leaves = 0, drops = 0;
    std::vector<std::string> offeredTypes;
    std::string received;        // the data of the drop (text/uri-list)
    std::string receivedType;    // its property type
    unsigned long sourceWindow = 0;

    // Drops `uriList` onto the window that takes drops at the root position, as a file
    // manager does; `tick` runs the editor meanwhile. Returns whether the target
    // accepted and said it finished. `answers` gets the target's statuses.
    bool dropFiles(const std::string& uriList, int rootX, int rootY, const std::function<void()>& tick);

    // Drags `uriList` over the window that takes drops at the root position and holds
    // it there, not dropping; returns whether the target answered that it would take it.
    bool hoverFiles(const std::string& uriList, int rootX, int rootY, const std::function<void()>& tick);
    // The hovering drag leaves that window.
    void leaveFiles();

    // The window of the editor that carries XdndAware, or 0.
    unsigned long awareWindowAt(int rootX, int rootY);

private:
    void answer(const void* event);
    void ask(unsigned long time);
    void* display;
    unsigned long window = 0;
    unsigned long sourceOwn = 0;  // the window of our own drags
    Manner manner = Manner::accepting;
    bool asked = false;
    std::string offered;  // what our own drag serves
    bool accepted = false, statusSeen = false, finished = false, finishedOk = false;
    unsigned long hoverTarget = 0;  // the window our hovering drag is over
};

}  // namespace trevola::testing
