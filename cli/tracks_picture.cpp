/*
 * Turns a song listing into an RGB picture. The bars are first fitted into columns, since the
 * picture's size and the x positions of bar numbers and cells follow from that. Note starts are
 * then summed per track and column before any row is painted, because a cell's shade depends on
 * the densest cell of the whole song. Painting relies on later fills covering earlier ones:
 * background, grid lines, the melody's row, lane, cells. Labels are drawn as small squares from a
 * built-in dot font.
 */
#include "cli/tracks_picture.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "ensemble/midi/general_midi.hpp"
#include "cli/canvas.hpp"
#include "ui/editor/palette.hpp"

namespace ostinaro {

namespace {

using trevola::editor::Rgb;
namespace palette = trevola::editor::palette;

constexpr uint32_t kScale = 2;                // pixels of a font dot
constexpr uint32_t kCharWidth = 6 * kScale;   // 5 dots and a space
constexpr uint32_t kNameChars = 22;
// 12 pixels of margin, 22 characters of 12 pixels and a gap of 8 make 284. rowName keeps names
// within kNameChars, so they end before the bars.
constexpr uint32_t kLeft = 12 + kNameChars * kCharWidth + 8;  // where the bars begin
constexpr uint32_t kTop = 34;                 // under the bar numbers
constexpr uint32_t kRowHeight = 26;
// Also the largest number of columns, as a column is at least one pixel wide.
constexpr uint32_t kMaxPlotWidth = 1400;
constexpr uint32_t kBarCell = 12;              // a bar's width while the song is short
constexpr Rgb kMelody{138, 218, 237};          // the palette's accent
constexpr Rgb kMelodyRow{30, 52, 60};

// A 5 x 7 dot font for the names and numbers: one byte a row, top first, high bit left.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'#', {0x0A, 0x1F, 0x0A, 0x0A, 0x0A, 0x1F, 0x0A}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};

// Lower case is drawn with the capitals, and a character without a glyph becomes '?'. The cast
// matters because toupper is undefined for negative values, which a plain char may hold in
// accented names.
const Glyph& glyphOf(char c) {
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == upper) return g;
    for (const Glyph& g : kFont)
        if (g.c == '?') return g;
    return kFont[0];
}

// The tool's canvas with the dot font's labels.
struct LabelledCanvas : Canvas {
    // (x, y) is the top left corner of the first character. Each byte of the string takes one cell
    // of kCharWidth, so a multi-byte character fills several cells. Bit 4 of a row is its leftmost
    // dot.
    void text(uint32_t x, uint32_t y, const std::string& s, Rgb colour) {
        for (const char ch : s) {
            const Glyph& g = glyphOf(ch);
            for (uint32_t row = 0; row < 7; ++row)
                for (uint32_t col = 0; col < 5; ++col)
                    if (g.rows[row] >> (4 - col) & 1)
                        fill(x + col * kScale, y + row * kScale, x + (col + 1) * kScale, y + (row + 1) * kScale, colour);
            x += kCharWidth;
        }
    }
};

// `share` runs from 0 (`from`) to 1 (`to`); outside that range a channel could leave 0 to 255.
// From 30 to 138 at 0.5 gives 84.
Rgb mix(Rgb from, Rgb to, double share) {
    const auto part = [share](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * share)); };
    return {part(from.r, to.r), part(from.g, to.g), part(from.b, to.b)};
}

// A nameless track is called after its first part alone, and the drum channel is tested before the
// programs. With neither name nor parts, only the number remains.
std::string rowName(size_t index, const ensemble::ListedTrack& track) {
    std::string name = track.name;
    if (name.empty() && !track.parts.empty()) {
        const ensemble::ListedPart& p = track.parts.front();
        name = p.channel == ensemble::kGeneralMidiDrumChannel ? "drums"
               : p.programs.empty()                           ? "(no name)"
                                                              : ensemble::generalMidiProgramName(p.programs.front());
    }
    std::string text = std::to_string(index) + " " + name;
    // Cuts to 21 bytes and a full stop, 22 in all, counting the track number in front.
    if (text.size() > kNameChars) text = text.substr(0, kNameChars - 1) + ".";
    return text;
}

// all_of is true for an empty list, so a track without parts has to be ruled out first.
bool onlyDrums(const ensemble::ListedTrack& track) {
    return !track.parts.empty() &&
           std::all_of(track.parts.begin(), track.parts.end(),
                       [](const ensemble::ListedPart& p) { return p.channel == ensemble::kGeneralMidiDrumChannel; });
}

}  // namespace

trevola::Picture tracksPicture(const ensemble::SongListing& song) {
    // An empty song counts as one bar, which keeps `columns` from being zero in the division
    // below.
    const int64_t bars = std::max<int64_t>(song.bars, 1);
    // Several bars share a column when the song is too long for a column each.
    const int64_t barsPerColumn = (bars + kMaxPlotWidth - 1) / kMaxPlotWidth;
    // Both divisions round up, so the last bars get a column even when they don't fill it. 200
    // bars give 200 columns of 7 pixels; 3000 bars give 3 bars a column and 1000 columns of 1
    // pixel.
    const uint32_t columns = uint32_t((bars + barsPerColumn - 1) / barsPerColumn);
    const uint32_t columnWidth = std::clamp<uint32_t>(kMaxPlotWidth / columns, 1, kBarCell);

    LabelledCanvas c;
    c.p.width = kLeft + columns * columnWidth + 16;
    // Without tracks there is still room for one row.
    c.p.height = kTop + uint32_t(std::max<size_t>(song.tracks.size(), 1)) * kRowHeight + 12;
    // Three values a pixel, widened to size_t before multiplying so the product isn't computed in
    // 32 bits.
    c.p.rgb.resize(size_t(c.p.width) * c.p.height * 3);
    c.fill(0, 0, c.p.width, c.p.height, palette::background);

    // Bar numbers every so many bars, far enough apart to read.
    int64_t step = 1;
    while (double(step) / double(barsPerColumn) * columnWidth < 48) step *= 2;
    // `step` has doubled until labels stand at least 48 pixels apart, the width of four digits.
    // Columns of 12 pixels give 4, so bars 1, 5, 9 are numbered.
    for (int64_t bar = 1; bar <= bars; bar += step) {
        const uint32_t x = kLeft + uint32_t((bar - 1) / barsPerColumn) * columnWidth;
        c.text(x, 8, std::to_string(bar), palette::muted);
        c.fill(x, kTop - 6, x + 1, c.p.height - 12, palette::grid);
    }

    uint32_t densest = 1;
    std::vector<std::vector<uint32_t>> cells(song.tracks.size(), std::vector<uint32_t>(columns, 0));
    for (size_t t = 0; t < song.tracks.size(); ++t)
        for (const auto& [bar, starts] : song.tracks[t].startsPerBar) {
            // Bars count from 1 and must not exceed song.bars, as the index isn't checked here.
            // Bars sharing a column add up, and `densest` follows the sums, not single bars.
            uint32_t& cell = cells[t][size_t((bar - 1) / barsPerColumn)];
            cell += starts;
            densest = std::max(densest, cell);
        }

    for (size_t t = 0; t < song.tracks.size(); ++t) {
        const ensemble::ListedTrack& track = song.tracks[t];
        const uint32_t y = kTop + uint32_t(t) * kRowHeight;
        const bool melody = int(t) == song.melodyTrack;
        // Painted before the lane and the name, which go on top of it. A negative melodyTrack
        // matches no row.
        if (melody) c.fill(4, y, c.p.width - 4, y + kRowHeight, kMelodyRow);
        c.fill(kLeft, y + 3, kLeft + columns * columnWidth, y + kRowHeight - 3, palette::lane);
        c.text(12, y + 6, rowName(t, track), melody ? kMelody : palette::text);
        // The melody's colour wins even when its track is all drums; a track mixing drums with
        // other parts gets the ordinary note colour.
        const Rgb colour = melody ? kMelody : onlyDrums(track) ? palette::drumMark : palette::noteUnlocked;
        for (uint32_t col = 0; col < columns; ++col) {
            if (cells[t][col] == 0) continue;
            // The square root lifts sparse cells: 1 start against a densest of 100 gives 0.1
            // instead of 0.01. The blend then starts at a quarter, so even a single note stands
            // out from the lane.
            const double share = std::sqrt(double(cells[t][col]) / densest);
            const uint32_t x = kLeft + col * columnWidth;
            // Columns wider than 3 pixels leave one free as a gap between bars; narrower ones
            // would lose too much of their width.
            c.fill(x, y + 3, x + columnWidth - (columnWidth > 3 ? 1 : 0), y + kRowHeight - 3,
                   mix(palette::lane, colour, 0.25 + 0.75 * share));
        }
    }
    return c.p;
}

}  // namespace ostinaro
