/*
 * Writes the drum lane's fields as text and reads them back, both through classic-locale streams
 * so that no decimal comma appears. No field is labelled: the two directions agree by walking the
 * fields in one order, so a change to one needs its match in the other.
 */
#include "ensemble/texts/drums_text.hpp"

#include <locale>
#include <sstream>

namespace ensemble {

std::string textFromDrums(const DrumsFields& drums) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << drums.loopBeats << ' ' << drums.marks.size();
    for (float value : drums.params) out << ' ' << value;
    out << '\n';
    for (const GridHit& mark : drums.marks)
        out << mark.beat << ' ' << mark.strength << ' ' << static_cast<uint32_t>(mark.band) << '\n';
    out << drums.name;
    // The count goes out even as 0 when a suggestion follows: without it, a line "1 50" would read
    // as one removed mark and the suggestion would be lost.
    if (!drums.removedMarks.empty() || drums.hasSuggestion) {
        out << '\n' << drums.removedMarks.size() << '\n';
        for (const GridHit& mark : drums.removedMarks)
            out << mark.beat << ' ' << mark.strength << ' ' << static_cast<uint32_t>(mark.band) << '\n';
    }
    if (drums.hasSuggestion) out << drums.suggestedDetector << ' ' << drums.suggestedSensitivity << '\n';
    return out.str();
}

namespace {

// Up to `count` marks, as many as read whole; none for a count outside 1..kMaxDrumMarksRead.
void readMarks(std::istream& in, unsigned count, std::vector<GridHit>& marks) {
    if (count < 1 || count > kMaxDrumMarksRead) return;
    for (unsigned i = 0; i < count; ++i) {
        GridHit mark;
        unsigned band = 0;
        if (!(in >> mark.beat >> mark.strength >> band)) break;
        mark.band = static_cast<int32_t>(band);
        marks.push_back(mark);
    }
}

}  // namespace

void drumsFromText(const std::string& text, DrumsFields& drums) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    unsigned count = 0;
    in >> drums.loopBeats;
    if (in) in >> count;
    for (float& value : drums.params)
        if (in) in >> value;
    if (!in) return;
    drums.marks.clear();
    drums.removedMarks.clear();
    drums.hasSuggestion = false;
    readMarks(in, count, drums.marks);
    std::string rest;
    // The last number read leaves its line feed behind; taking it here puts the name next. After a
    // failed mark both getlines do nothing, so the old name stays.
    std::getline(in, rest);
    if (!std::getline(in, drums.name)) return;
    unsigned removed = 0;
    if (!(in >> removed)) return;
    readMarks(in, removed, drums.removedMarks);
    // With marks left unread, the next numbers would be theirs, not the suggestion's.
    if (drums.removedMarks.size() != removed) return;
    // Locals first, so half a line changes no field.
    int32_t detector = 0;
    float sensitivity = 0.0f;
    if (in >> detector >> sensitivity) {
        drums.hasSuggestion = true;
        drums.suggestedDetector = detector;
        drums.suggestedSensitivity = sensitivity;
    }
}

}  // namespace ensemble
