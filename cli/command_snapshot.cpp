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
#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "cli/options.hpp"
#include "host/png_writer.hpp"
#include "cli/session.hpp"
#include "host/virtual_display.hpp"
#include "ensemble/parameter_table.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace ostinaro {

namespace {

struct SnapshotOptions : SessionOptions {
    std::string outPath;
};

SnapshotOptions parse(const Args& args) {
    SnapshotOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takeSessionOption(args, i, o)) continue;
        const std::string& option = args[i];
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        if (option != "--out") throw UsageError("unknown argument " + option);
        o.outPath = args[++i];
    }
    requireOneMelody(o, "snapshot");
    if (o.outPath.empty()) throw UsageError("snapshot needs --out FILE.png");
    return o;
}

}  // namespace

int commandSnapshot(const Args& args) {
    const SnapshotOptions o = parse(args);
    refuseInputAsOutput(o.outPath, {o.notesPath, o.melodyPath, o.drumsPath});
    // Without a display of the user's, a virtual one of our own.
    std::unique_ptr<trevola::VirtualDisplay> virtualDisplay;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') virtualDisplay.reset(new trevola::VirtualDisplay);

    trevola::OfflineHost host;
    host.activate();
    prepareSession(host, o);

    trevola::EditorHost editor(host);
    // The editor reads the plug-in's texts every third idle tick; a few rounds fill
    // the whole mirror and draw it.
    editor.pump(12, 10);
    trevola::writePng(editor.screenshot(), o.outPath);
    printInfoLine(host.plugin().infoText());
    return 0;
}

// This program links the picture libraries: it draws them itself.
void drawPicturesInTheEditorProgram(const char*, const Args&) {}

}  // namespace ostinaro
