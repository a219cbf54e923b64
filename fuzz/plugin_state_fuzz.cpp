// A host session of any shape, then what every session must end with: the worker goes
// idle, the editor reads the view, and the melody and locks the host saves come back
// whole in a new instance, as when the project is reopened.
#include "fuzz/plugin_session.hpp"

using fuzzsession::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string savedNotes, savedLocks;
    fuzzsession::Shown saved;
    {
        trevola::OfflineHost host;
        fuzzsession::Session session(in, host);
        while (in.remaining_bytes() > 0) session.step();

        session.waitIdle("the worker goes idle at the end of the session");
        fuzzsession::checkEditorReadsView(host.plugin());
        saved = fuzzsession::shown(host.plugin().workspace());
        savedNotes = host.state(ensemble::kNotesKey);
        savedLocks = host.state(ensemble::kLocksKey);
    }

    // A project with nothing in it reopens as a new instance starts; that costs a whole
    // instance per input, so it is left out.
    if (savedNotes == ensemble::textFromPhrase(ensemble::Phrase()) && savedLocks.empty()) return 0;
    trevola::OfflineHost reopened;
    trevola::Workspace& ws = reopened.plugin().workspace();
    reopened.setState(ensemble::kNotesKey, savedNotes.c_str());
    reopened.setState(ensemble::kLocksKey, savedLocks.c_str());
    {
        std::lock_guard<std::mutex> lock(ws.mutex);
        check(ws.status.load() != trevola::kStatusFailed, ws.statusText.c_str());
    }
    check(fuzzsession::waitIdle(reopened, 5.0), "the reopened worker goes idle");
    {
        std::lock_guard<std::mutex> lock(ws.mutex);
        check(ws.status.load() != trevola::kStatusFailed, ws.statusText.c_str());
    }
    const fuzzsession::Shown back = fuzzsession::shown(ws);
    check(fuzzsession::sameThroughText(saved.phrase, back.phrase), "the saved melody comes back");
    check(back.locks == saved.locks, "the saved locks come back");
    fuzzsession::checkEditorReadsView(reopened.plugin());
    return 0;
}
