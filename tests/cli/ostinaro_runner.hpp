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

// `arguments` are pasted into a shell command as they are (quote paths yourself);
// standard output and error pass through files named after `scratch`, then go.
inline Outcome runOstinaro(const std::string& arguments, const std::string& scratch, const char* prefix = "") {
    const std::string out = scratch + ".stdout", err = scratch + ".stderr";
    const std::string command = std::string(prefix) + "'" + TREVOLA_BINARY_DIR + "/bin/ostinaro' " + arguments +
                                " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace ostinaro::testing
