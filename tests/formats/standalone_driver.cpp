// A musician's hands on the standalone program's window, for a test that has no JACK
// client to play into it:
//   standalone_driver TITLE MELODY.mid DRUMS.wav [--into-editor]
// drops the melody and the drum loop onto the window titled TITLE, as a file manager
// does, then presses ESCUCHAR with the mouse. Exit status: 0 done, 1 failed.
// --into-editor: for an editor inside a host's window that takes drops itself and keeps
// them (Qtractor's), the files go to the editor's own window, and nothing is pressed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/ui/control_points.hpp"
#include "ui/desktop/file_uri.hpp"
#include "tests/ui/x_pointer.hpp"
#include "tests/ui/desktop/xdnd_peer.hpp"

namespace {

// The editor's drawing units, whatever size its window has.
constexpr float kDesignWidth = 1080.0f;
constexpr float kDesignHeight = 780.0f;

struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's name as the desktop shows it: Qt writes its windows' names (Qtractor's
// editor windows among them) in UTF-8 only, which XFetchName does not read.
bool named(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        const bool same = title == name;
        XFree(name);
        if (same) return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) != Success)
        return false;
    const bool same = data != nullptr && format == 8 && title == std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return same;
}

Window search(Display* d, Window w, const std::string& title) {
    if (named(d, w, title)) return w;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = search(d, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

bool place(const std::string& title, Placement& out) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    bool found = false;
    if (const Window w = search(d, DefaultRootWindow(d), title)) {
        XWindowAttributes a;
        Window child;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &out.x, &out.y, &child)) {
            out.width = a.width;
            out.height = a.height;
            found = true;
        }
    }
    XCloseDisplay(d);
    return found;
}

void screenPoint(const Placement& p, float designX, float designY, int& x, int& y) {
    x = p.x + int(std::lround(designX * p.width / kDesignWidth));
    y = p.y + int(std::lround(designY * p.height / kDesignHeight));
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
    const bool intoEditor = argc == 5 && std::string(argv[4]) == "--into-editor";
    if (argc != 4 && !intoEditor) {
        std::fprintf(stderr, "usage: standalone_driver TITLE MELODY.mid DRUMS.wav [--into-editor]\n");
        return 1;
    }
    const std::string title = argv[1];
    Placement window;
    for (int i = 0; i < 100 && !place(title, window); ++i) pause(100);
    if (window.width == 0) {
        std::printf("FAIL no window titled \"%s\" to drop onto\n", title.c_str());
        return 1;
    }

    // The editor runs in another process: the peer only has to answer in between.
    trevola::testing::XdndPeer peer;
    peer.innermost = intoEditor;
    const auto tick = [] { pause(20); };
    int x = 0, y = 0;
    screenPoint(window, kDesignWidth / 2, kDesignHeight / 2, x, y);
    for (const char* file : {argv[2], argv[3]}) {
        if (!peer.dropFiles(ensemble::fileUri(file) + "\r\n", x, y, tick)) {
            std::printf("FAIL the window did not take the drop of %s\n", file);
            return 1;
        }
        // The import runs on the plug-in's worker; the next drop must not overtake it.
        pause(1500);
    }

    if (intoEditor) {
        std::printf("ok   dropped the melody and the drums onto the editor\n");
        return 0;
    }
    trevola::testing::XPointer pointer;
    const fixtures::DesignPoint play = fixtures::controlCentre("play");
    screenPoint(window, play.x, play.y, x, y);
    pointer.moveTo(x, y);
    pause(100);
    pointer.button(1, true);
    pause(50);
    pointer.button(1, false);
    std::printf("ok   dropped the melody and the drums onto the window and pressed ESCUCHAR\n");
    return 0;
}
