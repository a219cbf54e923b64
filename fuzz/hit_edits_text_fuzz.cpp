// Any text handed back as saved hit edits: either refused, or edits within their limits
// that, saved again, come back the same; and the editor's toggles keep them savable.
#include <cmath>
#include <cstdlib>
#include <string>

#include "ensemble/texts/hit_edits_text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ensemble::HitEdits untouched = {{true, 1.5}};
    ensemble::HitEdits edits = untouched;
    if (!ensemble::hitEditsFromText(text, edits)) {
        check(edits == untouched);
        return 0;
    }
    check(edits.size() <= ensemble::kMaxHitEdits);
    for (const ensemble::HitEdit& edit : edits) check(std::isfinite(edit.time) && edit.time >= 0.0);

    const std::string saved = ensemble::textFromHitEdits(edits);
    check(saved.empty() == edits.empty() && (saved.empty() || saved.back() == ' '));
    ensemble::HitEdits again;
    check(ensemble::hitEditsFromText(saved, again));
    check(again.size() == edits.size());
    check(ensemble::textFromHitEdits(again) == saved);

    // What the editor makes of them, clicking where the first edit is, is savable too.
    if (!edits.empty()) {
        const double at = edits.front().time;
        for (const ensemble::HitEdits& clicked :
             {ensemble::toggledRemoval(edits, at), ensemble::withAddition(edits, at),
              ensemble::withoutAddition(edits, at)}) {
            check(clicked.size() <= ensemble::kMaxHitEdits);
            ensemble::HitEdits read;
            check(ensemble::hitEditsFromText(ensemble::textFromHitEdits(clicked), read));
            check(read.size() == clicked.size());
        }
    }
    return 0;
}
