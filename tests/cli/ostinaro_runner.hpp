// Runs the built `ostinaro` as a user would and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace ostinaro::testing {

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command line; standard output and error pass through files named after
// `scratch`, then go.
inline Outcome runShell(const std::string& command, const std::string& scratch) {
    const std::string out = scratch + ".stdout", err = scratch + ".stderr";
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// `arguments` are pasted into a shell command as they are (quote paths yourself).
inline Outcome runOstinaro(const std::string& arguments, const std::string& scratch, const char* prefix = "") {
    return runShell(std::string(prefix) + "'" + TREVOLA_BINARY_DIR + "/bin/ostinaro' " + arguments, scratch);
}

}  // namespace ostinaro::testing
