// The message of a refusal, as the user would read it.
#pragma once

#include <stdexcept>
#include <string>

namespace ensemble::testing {

// What `refusalOf` gives for a call that returns.
inline const std::string kAccepted;

// The message of the runtime error `call` throws, or kAccepted when it returns.
template <typename Call>
std::string refusalOf(Call&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return kAccepted;
}

}  // namespace ensemble::testing
