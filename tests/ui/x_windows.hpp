// Looking at the windows of the X server, as a user sees them open.
#pragma once

#include <string>

namespace trevola::testing {

// Whether some window on the screen carries this title.
bool windowTitled(const std::string& title);

// Gives the keyboard to the window with this title; false when there is none.
bool focusWindowTitled(const std::string& title);

}  // namespace trevola::testing
