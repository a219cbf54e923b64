// The engine's program hands `snapshot` and every command asked for a picture (`--png`)
// to ostinaro-editor, built beside it (installed in PREFIX/libexec/trevola-ostinaro, as
// a program no user runs), which alone links the editor's libraries (GL, X11, PNG):
// the engine's commands start without loading them, and the statically linked
// program carries no copy of the picture libraries.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "host/png_writer.hpp"

namespace ostinaro {

namespace {

[[noreturn]] void runInEditorProgram(const std::string& name, const Args& args) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || size_t(n) == sizeof self) throw std::runtime_error("ostinaro: cannot tell where ostinaro-editor is");
    const std::string self_path(self, size_t(n));
    const std::string folder = self_path.substr(0, self_path.rfind('/') + 1);
    std::string path = folder + "ostinaro-editor";
    if (access(path.c_str(), X_OK) != 0) {
        const std::string installed = folder + "../libexec/trevola-ostinaro/ostinaro-editor";
        if (access(installed.c_str(), X_OK) == 0) path = installed;
    }

    std::string command = name;
    std::vector<std::string> kept(args);
    std::vector<char*> argv{&path[0], &command[0]};
    for (std::string& a : kept) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(path.c_str(), argv.data());
    throw std::runtime_error("ostinaro: cannot run " + path);
}

}  // namespace

int commandSnapshot(const Args& args) { runInEditorProgram("snapshot", args); }

void drawPicturesInTheEditorProgram(const char* command, const Args& args) {
    for (const std::string& a : args)
        if (a == "--png") runInEditorProgram(command, args);
}

}  // namespace ostinaro

namespace trevola {

// Never reached: every command that writes a picture runs in ostinaro-editor (above).
void writePng(const Picture&, const std::string&) {
    throw std::logic_error("ostinaro: pictures are written by ostinaro-editor");
}

}  // namespace trevola
