// Any text handed back as a saved lock list: either the reader's refusal, or a lock set
// within its limits that, saved again, comes back the same.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ensemble/texts/locks_text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ensemble::LockSet locks;
    try {
        locks = ensemble::locksFromText(text);
    } catch (const std::runtime_error& e) {
        check(std::strcmp(e.what(), "Bloqueos no validos.") == 0);
        return 0;
    }
    check(locks.size() <= ensemble::kMaxLocks);
    check(locks.empty() || *locks.rbegin() <= ensemble::kMaxNoteId);

    // A refusal of the saved text escapes and counts as a crash.
    const std::string saved = ensemble::textFromLocks(locks);
    check(saved.empty() == locks.empty() && (saved.empty() || saved.back() == ' '));
    check(saved.find('\n') == std::string::npos);
    check(ensemble::locksFromText(saved) == locks);
    check(ensemble::textFromLocks(ensemble::locksFromText(saved)) == saved);
    return 0;
}
