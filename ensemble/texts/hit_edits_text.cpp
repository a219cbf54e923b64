/*
 * Turns a list of hit edits into text and back, and works out the new list after a click. Reading
 * moves one position along the text: readEdit takes it past an edit, hitEditsFromText past the
 * blank that follows. The click functions find their edit with nearestEdit and return a changed
 * copy, so the caller's list stays as it was.
 */
#include "ensemble/texts/hit_edits_text.hpp"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace ensemble {

namespace {

constexpr size_t kMaxWholeDigits = 9;
constexpr size_t kMaxDecimals = 6;
// Two additions closer than this are one hit.
constexpr double kSameAddition = 0.001;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The edit starting at `text[at]`, its end in `at`; false on anything malformed.
bool readEdit(const std::string& text, size_t& at, HitEdit& edit) {
    if (at >= text.size() || (text[at] != '-' && text[at] != '+')) return false;
    edit.add = text[at] == '+';
    const size_t from = ++at;
    while (at < text.size() && isDigit(text[at])) ++at;
    const size_t whole = at - from;
    // At least one digit must stand before the point, but none need follow it: "+.5" is refused,
    // "+5." is read as 5.
    if (whole == 0 || whole > kMaxWholeDigits) return false;
    if (at < text.size() && text[at] == '.') {
        const size_t point = ++at;
        while (at < text.size() && isDigit(text[at])) ++at;
        if (at - point > kMaxDecimals) return false;
    }
    // The digits alone have been checked: the classic reader cannot see a locale's point.
    std::istringstream in(text.substr(from, at - from));
    in.imbue(std::locale::classic());
    double time = 0.0;
    if (!(in >> time) || !std::isfinite(time) || time < 0.0) return false;
    edit.time = time;
    return true;
}

// The index of the edit of kind `add` nearest `time` within `reach`, or edits.size().
size_t nearestEdit(const HitEdits& edits, bool add, double time, double reach) {
    size_t best = edits.size();
    double bestDistance = reach;
    for (size_t i = 0; i < edits.size(); ++i) {
        if (edits[i].add != add) continue;
        const double distance = std::fabs(edits[i].time - time);
        // Starting from `reach` and comparing with <= makes the limit itself count, and of two
        // equally near edits the later in the list wins. A NaN time fails every comparison, so
        // nothing is found.
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The upper bound keeps a time readable once written: 99999999.9999999 rounds up to
// 100000000.000000, which still has only the nine whole digits readEdit takes.
bool usableTime(double time) { return std::isfinite(time) && time >= 0.0 && time < 1e8; }

}  // namespace

std::string textFromHitEdits(const HitEdits& edits) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    // With the fixed format this counts decimals; without it, it would count significant digits
    // and 123.456789 would be written as 123.457.
    out.precision(kMaxDecimals);
    for (const HitEdit& edit : edits) out << (edit.add ? '+' : '-') << edit.time << ' ';
    return out.str();
}

bool hitEditsFromText(const std::string& text, HitEdits& edits) {
    HitEdits read;
    size_t at = 0;
    while (at < text.size()) {
        // Tested only while text remains, so a full list ending in its blank is still accepted.
        if (read.size() == kMaxHitEdits) return false;
        HitEdit edit;
        if (!readEdit(text, at, edit)) return false;
        read.push_back(edit);
        if (at == text.size()) break;
        if (text[at] != ' ') return false;
        ++at;
    }
    edits = std::move(read);
    return true;
}

HitEdits toggledRemoval(const HitEdits& edits, double hitTime) {
    HitEdits result = edits;
    const size_t found = nearestEdit(edits, false, hitTime, kHitEditReach);
    if (found < edits.size()) {
        result.erase(result.begin() + static_cast<std::ptrdiff_t>(found));
    } else if (usableTime(hitTime) && edits.size() < kMaxHitEdits) {
        result.push_back(HitEdit{false, hitTime});
    }
    return result;
}

HitEdits withAddition(const HitEdits& edits, double time) {
    if (!usableTime(time) || edits.size() >= kMaxHitEdits) return edits;
    if (nearestEdit(edits, true, time, kSameAddition) < edits.size()) return edits;
    HitEdits result = edits;
    result.push_back(HitEdit{true, time});
    return result;
}

HitEdits withoutAddition(const HitEdits& edits, double time) {
    HitEdits result = edits;
    const size_t found = nearestEdit(edits, true, time, kHitEditReach);
    if (found < edits.size()) result.erase(result.begin() + static_cast<std::ptrdiff_t>(found));
    return result;
}

}  // namespace ensemble
