// The locks text: the ids of the locked notes, as the host stores them.
#pragma once

#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// The most ids a stored lock list may hold. Any note id (up to kMaxNoteId) may be locked,
// so that every lock set that is saved comes back.
constexpr size_t kMaxLocks = 8192;

// Every id in ascending order, each followed by one blank; empty for no locks.
std::string textFromLocks(const LockSet& locks);

// Reads unsigned ids separated by blanks or line feeds. Reading stops quietly at the
// end, at the first token that is not a number and at the first number too large for
// 32 bits; a minus sign wraps around. Throws "Bloqueos no validos." for an id above
// the highest or a list longer than allowed.
LockSet locksFromText(const std::string& text);

}  // namespace ensemble
