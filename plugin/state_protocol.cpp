// The state channel: what the host stores with a project, and the editor's commands.
// A command only changes the workspace and raises requests; the worker does the work.
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ensemble/texts/action_text.hpp"
#include "ensemble/texts/export_text.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "ensemble/texts/locks_text.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;
using trevola::Workspace;
using RestoreHalf = Workspace::RestoreHalf;
using trevola::Request;

namespace {

// A host restores all of a project's states in one go; a user's next file import
// comes much later than this.
constexpr std::chrono::seconds kRestoreBurst{1};

// A change that makes the proposals and any job in flight stale.
void invalidate(Workspace& ws) {
    ws.generation.fetch_add(1);
    ws.dirty.store(true);
}

void fail(Workspace& ws, const char* message) {
    ws.statusText = message;
    ws.status.store(trevola::kStatusFailed);
}

}  // namespace

String TrevolaPlugin::getState(const char* key) const {
    TrevolaPlugin& self = const_cast<TrevolaPlugin&>(*this);  // the texts take the lock
    if (std::strcmp(key, kInfoKey) == 0) return String(self.infoText().c_str());
    if (std::strcmp(key, kViewKey) == 0) return String(self.viewText().c_str());
    if (std::strcmp(key, kDrumsViewKey) == 0) return String(self.drumsText().c_str());

    std::lock_guard<std::mutex> lock(self.ws.mutex);
    if (std::strcmp(key, kSourceKey) == 0) return String(ws.sourcePath.c_str());
    if (std::strcmp(key, kDrumsKey) == 0) return String(ws.drumsPath.c_str());
    if (std::strcmp(key, kNotesKey) == 0) return String(textFromPhrase(ws.phrase).c_str());
    if (std::strcmp(key, kLocksKey) == 0) return String(textFromLocks(ws.locks).c_str());
    if (std::strcmp(key, kHitEditsKey) == 0) return String(textFromHitEdits(ws.hitEdits).c_str());
    return String();
}

void TrevolaPlugin::setState(const char* key, const char* value) {
    if (value == nullptr) return;
    std::lock_guard<std::mutex> lock(ws.mutex);
    if (applyState(key, value)) ws.wake.notify_one();
}

bool TrevolaPlugin::applyState(const char* key, const char* value) {
    const std::string text(value);

    if (std::strcmp(key, kDrumsKey) == 0) {
        ws.drumsPath = text;
        ws.drumsFailure.clear();
        ws.requests.set(Request::Drums, !text.empty());
        if (text.empty()) {
            ws.drums = DrumLoop();
            ws.requests.raise(Request::Restore);
        }
        // Drums that follow their project's melody: the rebuild runs again after their
        // import, so that a reopen ends the same whichever of the two came first.
        if (ws.unpairedRestore == RestoreHalf::Melody) {
            ws.requests.raise(Request::Restore);
            ws.unpairedRestore = RestoreHalf::None;
        } else {
            ws.unpairedRestore = RestoreHalf::Drums;
        }
        ws.status.store(trevola::kStatusWaiting);
        invalidate(ws);
        ws.stopPlayback();
        return true;
    }

    if (std::strcmp(key, kSourceKey) == 0) {
        // Hosts hand a project's states back in an order of their own, and the
        // framework's own order puts "source" after "notes": the path that comes with a
        // restored melody names where it came from, and reading that file again would
        // replace the stored melody and empty its locks. Only the first path after the
        // melody is that one; any later path is an import the user asked for.
        const auto now = std::chrono::steady_clock::now();
        const bool restoredPath = ws.restoredPathDue && now - ws.melodyRestoredAt < kRestoreBurst;
        ws.restoredPathDue = false;
        ws.sourceSetAt = now;
        ws.sourcePath = text;
        // An empty path cancels a waiting import. As with emptied drums, the proposals
        // are then rebuilt from what is loaded, so that nothing stays "waiting" for a job
        // that never comes; so too for the restored melody's own path, whose rebuild may
        // have run before the path came.
        const bool import = !text.empty() && !restoredPath;
        if (import) ws.closeRestoreWindow();
        ws.requests.set(Request::Melody, import);
        if (!import) ws.requests.raise(Request::Restore);
        ws.status.store(trevola::kStatusWaiting);
        invalidate(ws);
        ws.stopPlayback();
        return true;
    }

    if (std::strcmp(key, kNotesKey) == 0) {
        if (text.empty()) return true;
        try {
            ws.phrase = phraseFromText(text);
        } catch (const std::runtime_error& e) {
            fail(ws, e.what());
            return false;
        }
        // The stored melody wins over a file import that has not run yet.
        ws.requests.drop(Request::Melody);
        const auto now = std::chrono::steady_clock::now();
        ws.melodyRestoredAt = now;
        ws.restoredPathDue = now - ws.sourceSetAt >= kRestoreBurst;
        ws.unpairedRestore = ws.unpairedRestore == RestoreHalf::Drums ? RestoreHalf::None : RestoreHalf::Melody;
        ws.requests.raise(Request::Restore);
        // Only a host restoring a project hands over a melody this way: its settings
        // may still be on their way.
        ws.openRestoreWindow();
        ws.status.store(trevola::kStatusWaiting);
        invalidate(ws);
        return true;
    }

    if (std::strcmp(key, kLocksKey) == 0) {
        try {
            ws.locks = locksFromText(text);
        } catch (const std::runtime_error& e) {
            fail(ws, e.what());
            return false;
        }
        ws.requests.raise(Request::Restore);
        invalidate(ws);
        return true;
    }

    if (std::strcmp(key, kHitEditsKey) == 0) {
        HitEdits edits;
        if (!hitEditsFromText(text, edits)) {
            fail(ws, "Ediciones de golpes no validas.");
            return false;
        }
        if (edits == ws.hitEdits) return false;
        ws.hitEdits = std::move(edits);
        // As a setting that shapes the proposals: the marks show the corrected hits at
        // once, the proposals follow at GENERAR, or at once for a project being restored.
        invalidate(ws);
        if (ws.inRestoreWindow()) ws.requests.raise(Request::Restore);
        ws.stopPlayback();
        return true;
    }

    if (std::strcmp(key, kGenerateKey) == 0) {
        // The framework stores this command's empty value with every project and hands
        // it back on reopening; only a value that was actually sent is a request.
        if (text.empty()) return true;
        ws.requests.raise(Request::Generate);
        ws.closeRestoreWindow();
        ws.status.store(trevola::kStatusWaiting);
        ws.stopPlayback();
        return true;
    }

    if (std::strcmp(key, kExportKey) == 0) {
        ExportRequest request;
        if (!exportFromText(text, request)) return false;
        ws.exportMode = request.mode;
        ws.exportPath = std::move(request.path);
        ws.requests.raise(Request::Export);
        ws.closeRestoreWindow();
        ws.status.store(trevola::kStatusExportWaiting);
        return true;
    }

    if (std::strcmp(key, kActionKey) == 0) return applyAction(text);

    return true;
}

bool TrevolaPlugin::applyAction(const std::string& text) {
    const EditorAction action = actionFromText(text);
    if (action.kind != EditorAction::none) ws.closeRestoreWindow();
    switch (action.kind) {
        case EditorAction::none: break;
        case EditorAction::rewind:
            ws.rewindRequest.store(0.0f);
            ws.stopPlayback();
            break;
        case EditorAction::unlockAll:
            ws.locks.clear();
            invalidate(ws);
            ws.stopPlayback();
            break;
        case EditorAction::lockAll:
            for (const Note& note : ws.phrase.notes) ws.locks.insert(note.id);
            invalidate(ws);
            ws.stopPlayback();
            break;
        case EditorAction::toggleLock: {
            bool exists = false;
            for (const Note& note : ws.phrase.notes) exists = exists || note.id == action.id;
            if (!exists) return true;
            const uint32_t key = static_cast<uint32_t>(action.id);
            if (ws.locks.erase(key) == 0) ws.locks.insert(key);
            invalidate(ws);
            ws.stopPlayback();
            break;
        }
    }
    return true;
}

END_NAMESPACE_DISTRHO
