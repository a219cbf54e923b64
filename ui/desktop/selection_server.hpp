// The data of a drag out of the editor, handed to whoever asks, from a thread and a
// connection to the X server of its own.
//
// Why not from the editor's callbacks: a host may ask for the data and wait for the
// answer in the very thread that runs the editor's callbacks. Qt does, on every move
// over its windows (it reads the dragged files to decide whether to take them), so
// Qtractor, which opens our editor in its own process, waited five seconds for an
// answer that could only come once it stopped waiting, and took nothing. This server
// answers whatever the editor's thread is doing.
//
// It speaks to the server through XCB, not Xlib: XCB is safe to use from several
// threads, and an error (a requestor window gone) is an event here, never a call of
// the process-wide Xlib error handler, which a host may have left at its default.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace trevola::editor {

class SelectionServer {
public:
    SelectionServer();  // connects to DISPLAY; ok() tells whether it could
    ~SelectionServer();
    SelectionServer(const SelectionServer&) = delete;
    SelectionServer& operator=(const SelectionServer&) = delete;

    bool ok() const { return connection != nullptr; }

    // Serves `uriList` as the drag's data (XdndSelection) from `time`, the server's,
    // on; false when the server did not make this one the owner.
    bool offer(const std::string& uriList, uint32_t time);
    // Nothing more is served: requests get a refusal.
    void withdraw();

private:
    void run();
    void serve(const void* request);

    xcb_connection_t* connection = nullptr;
    uint32_t window = 0;
    uint32_t selection = 0, targets = 0, uriListType = 0, textPlain = 0;
    std::mutex mutex;
    std::string data;  // under mutex
    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace trevola::editor
