/*
 * Joins a drag source and a drop target on one X connection and hands the editor their results as
 * plain values. Until attach has succeeded the other calls do nothing or return an empty answer.
 * Events read from the shared connection go to the source first, and reach the target only when
 * the source does not take them. On idle, update lets the target act and then reads that
 * connection.
 */
#include "ui/desktop/file_exchange.hpp"

#include <X11/Xlib.h>

#include "ui/desktop/x_connection.hpp"
#include "ui/desktop/xdnd_source.hpp"
#include "ui/desktop/xdnd_target.hpp"

namespace trevola::editor {

// The source and the target are both built on *connection, so it is declared first and destroyed
// last.
struct FileExchange::Parts {
    std::unique_ptr<XConnection> connection;
    std::unique_ptr<XdndSource> source;
    std::unique_ptr<XdndTarget> target;
    XID window = 0;
};

FileExchange::FileExchange() : parts(new Parts) {}

FileExchange::~FileExchange() {
    // The target goes first: it may still answer a drop with the connection.
    parts->target.reset();
    parts->source.reset();
}

bool FileExchange::attach(Display* framework, uintptr_t editorWindow) {
    // A repeated call changes nothing and reports how the first one ended. After a display that
    // could not be opened the connection object stays, so there is no second try and the answer
    // remains false.
    if (parts->connection != nullptr || editorWindow == 0) return attached();
    parts->connection.reset(new XConnection);
    if (!parts->connection->ok()) return false;
    parts->window = editorWindow;
    parts->source.reset(new XdndSource(*parts->connection));
    parts->target.reset(new XdndTarget(*parts->connection));
    parts->target->attach(framework, editorWindow);
    return true;
}

bool FileExchange::attached() const { return parts->source != nullptr; }

void FileExchange::listen() {
    if (!attached()) return;
    _XEvent event;
    while (parts->connection->nextEvent(event))
        if (!parts->source->handle(event)) parts->target->handle(event);
}

bool FileExchange::offer(const std::string& uri) { return attached() && parts->source->begin(parts->window, uri); }

void FileExchange::follow() {
    if (attached()) parts->source->update();
}

void FileExchange::release() {
    if (attached()) parts->source->release();
}

void FileExchange::cancel() {
    if (attached()) parts->source->cancel();
}

bool FileExchange::offering() const { return attached() && parts->source->active(); }

FileExchange::OfferEnd FileExchange::takeOfferEnd() {
    if (!attached()) return OfferEnd::none;
    switch (parts->source->takeEnd()) {
        case XdndSource::End::dropped: return OfferEnd::dropped;
        case XdndSource::End::cancelled: return OfferEnd::cancelled;
        case XdndSource::End::none: break;
    }
    return OfferEnd::none;
}

FileExchange::Hover FileExchange::hovering() const {
    Hover hover;
    if (!attached()) return hover;
    const XdndTarget& target = *parts->target;
    if (!target.hovering()) return hover;
    // Asking is tested before known, so a hover still being asked about is not reported as
    // unknown. Only the known state fills uris.
    if (target.hoverAsking()) hover.state = Hover::State::asking;
    else if (!target.hoverKnown()) hover.state = Hover::State::unknown;
    else {
        hover.state = Hover::State::known;
        hover.uris = target.hoveredUris();
    }
    return hover;
}

void FileExchange::update() {
    if (!attached()) return;
    parts->target->update();
    listen();
}

std::vector<std::string> FileExchange::takeDrop() {
    return attached() ? parts->target->takeDrop() : std::vector<std::string>();
}

}  // namespace trevola::editor
