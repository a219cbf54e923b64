#include "cli/session.hpp"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "cli/hit_edits_file.hpp"
#include "cli/options.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace ostinaro {

namespace {

// Waits for the worker, then reports a refusal the way the plug-in shows it.
void settle(trevola::OfflineHost& host) {
    if (!host.waitIdle(600.0)) throw std::runtime_error("the plug-in's worker did not finish");
    if (host.parameter(ensemble::kStatus) == static_cast<float>(trevola::kStatusFailed)) {
        trevola::Workspace& ws = host.plugin().workspace();
        // The worker shares the workspace, so its text is read under the lock; the exception takes
        // its own copy.
        std::lock_guard<std::mutex> lock(ws.mutex);
        throw std::runtime_error(ws.statusText);
    }
}

// The plug-in takes only absolute paths from its states; the tool's own are the
// user's, relative to the folder the tool runs in.
std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return std::filesystem::absolute(path).string();
}

}  // namespace

bool takeSessionOption(const Args& args, size_t& i, SessionOptions& o) {
    const std::string& option = args[i];
    if (option != "--notes" && option != "--melody" && option != "--drums" && option != "--param" &&
        option != "--locks" && option != "--hit-edits" && option != "--variation")
        return false;
    if (i + 1 == args.size()) throw UsageError(option + " needs a value");
    const std::string& value = args[++i];
    if (option == "--notes") o.notesPath = value;
    else if (option == "--melody") o.melodyPath = value;
    else if (option == "--drums") o.drumsPath = value;
    else if (option == "--param") o.params.push_back(parseParameterAssignment(value));
    else if (option == "--locks") o.locks = value, o.haveLocks = true;
    else if (option == "--hit-edits") o.hitEditsPath = value;
    else {
        const double k = parseNumber(option, value);
        if (k != 0 && k != 1 && k != 2 && k != 3) throw UsageError("--variation is 0, 1, 2 or 3");
        o.variation = static_cast<int>(k);
    }
    return true;
}

void requireOneMelody(const SessionOptions& o, const std::string& command) {
    // Equal emptiness means that both paths were given or neither.
    if (o.notesPath.empty() == o.melodyPath.empty())
        throw UsageError(command + " needs exactly one of --notes TEXTFILE and --melody FILE.mid");
}

void prepareSession(trevola::OfflineHost& host, const SessionOptions& o) {
    const std::string notes = o.notesPath.empty() ? std::string() : readNotesText(o.notesPath);
    if (!o.hitEditsPath.empty()) {
        // Before the drums, whose import then finds its hits already corrected.
        const std::string edits = ensemble::textFromHitEdits(readHitEditsFile(o.hitEditsPath));
        host.setState(ensemble::kHitEditsKey, edits.c_str());
        settle(host);
    }
    if (!o.drumsPath.empty()) {
        // A melody arriving while the drums are still being read would make that
        // import stale, so the drums are in place before the melody is handed over.
        host.setState(ensemble::kDrumsKey, absolutePath(o.drumsPath).c_str());
        settle(host);
    }
    if (o.notesPath.empty()) host.setState(ensemble::kSourceKey, absolutePath(o.melodyPath).c_str());
    else host.setState(ensemble::kNotesKey, notes.c_str());
    settle(host);
    for (const auto& [index, value] : o.params) host.setParameter(index, value);
    if (o.haveLocks) {
        host.setState(ensemble::kLocksKey, o.locks.c_str());
        settle(host);
    }
    if (!o.drumsPath.empty()) {
        host.setState(ensemble::kGenerateKey, "1");
        settle(host);
    }
    host.setParameter(ensemble::kVariation, static_cast<float>(o.variation));
}

void tellSessionTempo(trevola::OfflineHost& host, const SessionOptions& o) {
    bool given = false;
    for (const auto& p : o.params) given = given || p.first == ensemble::kTempo;
    double loopSeconds = 0.0;
    {
        // The braces release the lock before the host is asked for the tempo.
        trevola::Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        if (ws.drums.audio) loopSeconds = double(ws.drums.audio->frames()) / ws.drums.audio->sampleRate;
    }
    tellTempo(host.parameter(ensemble::kTempo), given, loopSeconds);
}

}  // namespace ostinaro
