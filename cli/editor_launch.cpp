// `ostinaro snapshot` in the engine's program: it runs ostinaro-editor, built beside it,
// which alone links the editor's libraries (GL, X11, PNG), so that the engine's
// commands start without loading them.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.hpp"

namespace ostinaro {

int commandSnapshot(const Args& args) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || size_t(n) == sizeof self) throw std::runtime_error("ostinaro: cannot tell where ostinaro-editor is");
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "ostinaro-editor";

    std::string command = "snapshot";
    std::vector<std::string> kept(args);
    std::vector<char*> argv{&path[0], &command[0]};
    for (std::string& a : kept) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(path.c_str(), argv.data());
    throw std::runtime_error("ostinaro: cannot run " + path);
}

}  // namespace ostinaro
