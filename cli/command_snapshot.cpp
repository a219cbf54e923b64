// `ostinaro snapshot`: the editor drawn for a melody, drums and settings, saved as a
// PNG, so that the proposals can be seen without a host. The editor is the real
// one, opened through the framework in a window; without an X display the command
// starts a virtual one.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/editor_host.hpp"
#include "cli/offline_host.hpp"
#include "cli/options.hpp"
#include "cli/png_writer.hpp"
#include "cli/virtual_display.hpp"
#include "ensemble/parameter_table.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace ostinaro {

namespace {

struct SnapshotOptions {
    std::string notesPath, melodyPath, drumsPath, outPath, locks;
    bool haveLocks = false;
    std::vector<std::pair<uint32_t, float>> params;
    int variation = 0;
};

SnapshotOptions parse(const Args& args) {
    SnapshotOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--notes") o.notesPath = value;
        else if (option == "--melody") o.melodyPath = value;
        else if (option == "--drums") o.drumsPath = value;
        else if (option == "--out") o.outPath = value;
        else if (option == "--param") o.params.push_back(parseParameterAssignment(value));
        else if (option == "--locks") o.locks = value, o.haveLocks = true;
        else if (option == "--variation") {
            const double k = parseNumber(option, value);
            if (k != 0 && k != 1 && k != 2 && k != 3) throw UsageError("--variation is 0, 1, 2 or 3");
            o.variation = static_cast<int>(k);
        } else {
            throw UsageError("unknown argument " + option);
        }
    }
    if (o.notesPath.empty() == o.melodyPath.empty())
        throw UsageError("snapshot needs exactly one of --notes TEXTFILE and --melody FILE.mid");
    if (o.outPath.empty()) throw UsageError("snapshot needs --out FILE.png");
    return o;
}

void settle(trevola::OfflineHost& host) {
    if (!host.waitIdle(600.0)) throw std::runtime_error("the plug-in's worker did not finish");
    if (host.parameter(ensemble::kStatus) == static_cast<float>(trevola::kStatusFailed)) {
        trevola::Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        throw std::runtime_error(ws.statusText);
    }
}

}  // namespace

int commandSnapshot(const Args& args) {
    const SnapshotOptions o = parse(args);
    // Without a display of the user's, a virtual one of our own.
    std::unique_ptr<trevola::VirtualDisplay> virtualDisplay;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') virtualDisplay.reset(new trevola::VirtualDisplay);
    const std::string notes = o.notesPath.empty() ? std::string() : readNotesText(o.notesPath);

    trevola::OfflineHost host;
    host.activate();
    if (!o.drumsPath.empty()) {
        host.setState("drums", o.drumsPath.c_str());
        // A melody arriving while the drums are read would make that import stale.
        settle(host);
    }
    if (o.notesPath.empty()) host.setState("source", o.melodyPath.c_str());
    else host.setState("notes", notes.c_str());
    settle(host);
    for (const auto& [index, value] : o.params) host.setParameter(index, value);
    if (o.haveLocks) {
        host.setState("locks", o.locks.c_str());
        settle(host);
    }
    if (!o.drumsPath.empty()) {
        host.setState("generate", "1");
        settle(host);
    }
    host.setParameter(ensemble::kVariation, static_cast<float>(o.variation));

    trevola::EditorHost editor(host);
    // The editor reads the plug-in's texts every third idle tick; a few rounds fill
    // the whole mirror and draw it.
    editor.pump(12, 10);
    trevola::writePng(editor.screenshot(), o.outPath);
    std::printf("%s\n", host.plugin().infoText().c_str());
    return 0;
}

}  // namespace ostinaro
