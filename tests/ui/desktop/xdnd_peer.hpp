// Another application taking part in X11 drag and drop (XDND version 5) with the
// editor, on a connection of its own: a window that takes drops, in one of a few
// manners, or a source that drops a list of files onto a window. The test runs it
// between the editor's idle ticks; nothing here waits on the editor.
#pragma once

#include <chrono>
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
        garbage,        // answers every position with nonsense: statuses about other windows
                        // or with a made-up action, a finish before any drop, a request for
                        // data of no type the drag offers
        waitingInPlace, // at each position asks for the data and waits for it right there,
                        // answering nothing meanwhile; accepts only once it came in time: as
                        // Qt does, in the thread that runs the editors it hosts (Qtractor's)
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

    // How our own drags hand over their files once asked.
    enum class Answer {
        uriList,  // text/uri-list in 8-bit items, as file managers do
        words,    // the same bytes as 16-bit items
        atoms,    // a list of atoms, 32-bit items
        incr,     // INCR: the bytes follow in pieces, each once the last was taken
    };
    struct Offer {
        std::chrono::milliseconds delay{0};  // from the request to the answer
        Answer answer = Answer::uriList;
        int typesBefore = 0;  // other types listed ahead of text/uri-list (then in XdndTypeList)
    };
    Offer offer;
    // An answer of our own drags is still to be sent.
    bool answering() const { return !due.empty(); }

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
    // Our drops go to the innermost window under the point that takes drops instead of
    // the outermost, which file managers choose: past a host's own window that takes
    // drops in front of the editor and keeps them (Qtractor's).
    bool innermost = false;

private:
    struct Due {
        std::chrono::steady_clock::time_point when;
        unsigned long requestor, selection, target, property, time;
        std::string data;
        Answer answer;
    };
    struct Piece {  // an INCR transfer under way
        unsigned long window, property;
        std::string data;
        bool sent;  // the bytes went; the empty piece that ends it is next
    };
    void answer(const void* event);
    void hand(const Due& request);
    void enter(unsigned long target);
    void ask(unsigned long time);
    void askAndWait(unsigned long time);
    void* display;
    unsigned long window = 0;
    unsigned long sourceOwn = 0;  // the window of our own drags
    Manner manner = Manner::accepting;
    bool asked = false;
    bool waiting = false;  // inside askAndWait
    std::string offered;  // what our own drag serves
    bool accepted = false, statusSeen = false, finished = false, finishedOk = false;
    unsigned long hoverTarget = 0;  // the window our hovering drag is over
    std::vector<Due> due;
    std::vector<Piece> pieces;
};

}  // namespace trevola::testing
