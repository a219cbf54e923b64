// The drums text: the editor's drum lane. A header line "loop hits level mute offset
// sensitivity" (the loop's length in beats, the number of marks, then four parameters),
// one line "beat strength band" per mark, then the drum file's name on one line.
// When the musician has taken detected hits away, a section follows the name: a line
// feed, a line with their number, and one line "beat strength band" per removed mark,
// which the editor draws dimmed and crossed. Without removed hits the name ends the
// text, as it always did; a reader that stops at the name reads the same marks and
// name either way. When the drum loop carries a suggested setting, the removed marks'
// section is written even with none removed (its count 0), and one line "detector
// sensitivity" follows its marks: a reader that stops after the removed marks reads
// the same either way. Without a suggestion (no drums) the text is as it was, to the
// byte. Numbers in the classic format whatever the locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/parameter_table.hpp"

namespace ensemble {

// The parameters the drums text carries, in its order.
inline constexpr std::array<uint32_t, 4> kDrumsTextParameters = {kDrumsLevel, kDrumsMute, kOffset, kSensitivity};

// The most marks a reader takes; a header that counts more, or none, reads none.
inline constexpr size_t kMaxDrumMarksRead = 2048;

struct DrumsFields {
    double loopBeats = 0.0;
    std::array<float, kDrumsTextParameters.size()> params{};  // in the order of kDrumsTextParameters
    std::vector<GridHit> marks;  // the hits in use: detected and kept, or added by hand
    std::string name;  // one line
    std::vector<GridHit> removedMarks;  // detected hits the musician took away
    // The detector and DETECCION suggested for the loop (ensemble/drums/hit_suggestion),
    // offered, never applied by itself: `suggestedDetector` is the `detector`
    // parameter's value (0 BANDAS, 1 ESPECTRAL, 2 GRABACION), `suggestedSensitivity`
    // DETECCION's (0..100). Both mean nothing while `hasSuggestion` is false.
    bool hasSuggestion = false;
    int32_t suggestedDetector = 0;
    float suggestedSensitivity = 0.0f;
};

std::string textFromDrums(const DrumsFields& drums);

// Reads into `drums` in place, in the order of the text. Stops at the first header number
// that fails: one that failed on what was there holds what the number reader left in it
// (0, or the limit it passed), and the fields after it, the marks and the name among
// them, stay as they were, as does a field the text ends before.
// Once the header reads whole the marks are replaced: by as many as it counts (none for
// a count outside 1..kMaxDrumMarksRead) up to the first mark that fails, after which the
// name stays as it was. The name is the line after the header line or the last mark.
// The removed marks are emptied with the marks and read, as the marks are, from the
// section after the name when there is one. The suggestion is dropped with the marks
// and read from the line after the removed marks, when every one they count read whole.
void drumsFromText(const std::string& text, DrumsFields& drums);

}  // namespace ensemble
