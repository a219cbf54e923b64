/*
 * Writes the plug-in's status numbers and message as one line and reads them back, the reader
 * returning early with the count of numbers it got.
 */
#include "ensemble/texts/info_text.hpp"

#include <locale>
#include <sstream>
#include <utility>

namespace ensemble {

std::string textFromInfo(const InfoFields& info) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << info.status << ' ' << (info.dirty ? 1 : 0) << ' ' << info.noteCount;
    for (float value : info.params) out << ' ' << value;
    out << info.statusLine;
    return out.str();
}

size_t infoFromText(const std::string& text, InfoFields& info) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (!(in >> info.status)) return 0;
    // Taken as an int because a stream accepts only 0 and 1 for a bool.
    int dirty = 0;
    if (!(in >> dirty)) return 1;
    info.dirty = dirty != 0;
    unsigned noteCount = 0;
    if (!(in >> noteCount)) return 2;
    info.noteCount = noteCount;
    // If the third parameter fails, i is 2 and the result 5: three head numbers and two
    // parameters.
    for (size_t i = 0; i < info.params.size(); ++i)
        if (!(in >> info.params[i])) return kInfoHeadCount + i;
    std::string line;  // empty when nothing follows the numbers
    std::getline(in, line);
    info.statusLine = std::move(line);
    return kInfoNumberCount;
}

}  // namespace ensemble
