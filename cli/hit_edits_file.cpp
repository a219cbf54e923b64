#include "cli/hit_edits_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "ensemble/files/regular_file.hpp"

namespace ostinaro {

namespace {

// The plug-in's refusal of a malformed value, the same whoever hands it over.
const char kRefusal[] = "Ediciones de golpes no validas.";
// Well above the longest text of kMaxHitEdits edits; a longer file is no edits text.
constexpr size_t kLimit = 64 * 1024;

}  // namespace

ensemble::HitEdits readHitEditsFile(const std::string& path) {
    const std::string cannot = "cannot read hit edits file '" + path + "'";
    std::string text(kLimit + 1, '\0');
    size_t got = 0;
    {
        const ensemble::FileDescriptor file = ensemble::openRegularFile(path, cannot.c_str());
        while (got < text.size()) {
            const ssize_t n = ::read(file.get(), &text[got], text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error(cannot);
            if (n == 0) break;
            got += size_t(n);
        }
    }
    text.resize(got);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    ensemble::HitEdits edits;
    if (got > kLimit || !ensemble::hitEditsFromText(text, edits)) {
        std::fprintf(stderr,
                     "ostinaro: '%s' holds no hit edits: edits like \"-0.500000 +1.250000 \", each \"-\" or \"+\" "
                     "and seconds with at most 6 decimals, separated by single blanks, at most %zu\n",
                     path.c_str(), ensemble::kMaxHitEdits);
        throw std::runtime_error(kRefusal);
    }
    return edits;
}

}  // namespace ostinaro
