/*
 * Saves a set of locked note ids as decimals and reads such a list back, testing the limits before
 * each id goes into the set.
 */
#include "ensemble/texts/locks_text.hpp"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace ensemble {

std::string textFromLocks(const LockSet& locks) {
    std::string text;
    for (uint32_t id : locks) {
        text += std::to_string(id);
        text += ' ';
    }
    return text;
}

LockSet locksFromText(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    LockSet locks;
    uint32_t id = 0;
    // A list such as "4 7 x 3" gives 4 and 7.
    while (in >> id) {
        // The size check comes first and counts ids already present too.
        if (id > kMaxNoteId || locks.size() >= kMaxLocks) throw std::runtime_error("Bloqueos no validos.");
        locks.insert(id);
    }
    return locks;
}

}  // namespace ensemble
