// Holds the reading of one file so that a test can change the workspace while an import
// is in flight. The readers never wait on anything the user can pick, so the hold sits
// in the test program: every look at an open file's kind (fstat, which a reader makes
// right after opening) goes through a gate (the link option --wrap=fstat), which stops
// the one opening of the held file until it is let go.
#pragma once

#include <string>

namespace trevola::testing {

// Holds the next opening of the file now at `path` (itself, not whatever takes its name
// later). The reader that opens it waits, with the file open, until `letGo`.
void holdNextOpening(const std::string& path);

// True once a reader waits at the hold.
bool readerIsHeld();

// Lets the held reader go on; it reads the file's contents as they are by then.
void letGo();

}  // namespace trevola::testing
