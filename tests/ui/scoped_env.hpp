// An environment variable set (or, with a null value, unset) for one scope and put back
// after it, for window tests that choose what the editor finds in its environment.
#pragma once

#include <cstdlib>
#include <string>

namespace fixtures {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* before = std::getenv(name)) had = true, old = before;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    bool had = false;
    std::string old;
};

}  // namespace fixtures
