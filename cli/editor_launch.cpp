// `ostinaro snapshot` in the engine's program: it runs ostinaro-editor, built beside it
// (installed in PREFIX/libexec/trevola-ostinaro, as a program no user runs), which
// alone links the editor's libraries (GL, X11, PNG), so that the engine's commands
// start without loading them.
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
    const std::string self_path(self, size_t(n));
    const std::string folder = self_path.substr(0, self_path.rfind('/') + 1);
    std::string path = folder + "ostinaro-editor";
    if (access(path.c_str(), X_OK) != 0) {
        const std::string installed = folder + "../libexec/trevola-ostinaro/ostinaro-editor";
        if (access(installed.c_str(), X_OK) == 0) path = installed;
    }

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
