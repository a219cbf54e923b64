/*
 * Draws a drum loop and its hits into an RGB picture in memory and returns it; no file is written
 * here. Painting goes from back to front: background and lanes, beat grid, waveform, then the
 * hits. One function turns seconds into columns for grid and hits, while the waveform maps columns
 * back to frames over the same width, so that the three line up.
 */
#include "cli/hits_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "cli/canvas.hpp"
#include "ui/editor/palette.hpp"

namespace ostinaro {

namespace {

using trevola::editor::Rgb;
namespace palette = trevola::editor::palette;

constexpr uint32_t kWidth = 1200;
constexpr uint32_t kHeight = 400;
constexpr uint32_t kLeft = 20, kRight = kWidth - 20;
constexpr uint32_t kWaveTop = 40, kWaveBottom = 260;    // the waveform and the hit lines
constexpr uint32_t kRowsTop = 280, kRowHeight = 36;     // a row per band: high, mid, low
// Indexed by band, low first, in the same order as kBandColourNames.
constexpr Rgb kBandColours[3] = {{232, 88, 72}, {242, 181, 99}, {110, 170, 240}};
constexpr Rgb kWave{70, 88, 104};
constexpr Rgb kBar{96, 112, 126};

// Digits 3 wide and 5 high, a row of three bits each, top first.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void number(Canvas& c, uint32_t x, uint32_t y, unsigned value, Rgb colour) {
    const std::string text = std::to_string(value);
    for (char ch : text) {
        const uint16_t bits = kDigits[ch - '0'];
        // Bit 14 is the top left cell and bit 0 the bottom right; row 1, column 2 is bit 14 - 5 =
        // 9. Cells are 2 by 2 pixels, so the step of 8 below leaves 2 blank.
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (bits >> (14 - (row * 3 + col)) & 1) c.fill(x + col * 2, y + row * 2, x + col * 2 + 2, y + row * 2 + 2, colour);
        x += 8;
    }
}

}  // namespace

trevola::Picture hitsPicture(const ensemble::Audio& audio, const std::vector<ensemble::Hit>& hits, double tempo) {
    Canvas c;
    c.p.width = kWidth;
    c.p.height = kHeight;
    c.p.rgb.resize(size_t(kWidth) * kHeight * 3);
    c.fill(0, 0, kWidth, kHeight, palette::background);
    c.fill(kLeft, kWaveTop, kRight, kWaveBottom, palette::lane);
    for (uint32_t band = 0; band < 3; ++band)
        c.fill(kLeft, kRowsTop + band * kRowHeight + 2, kRight, kRowsTop + (band + 1) * kRowHeight - 2, palette::lane);

    const size_t frames = audio.frames();
    // An empty loop counts as one second, which keeps xOf from dividing by zero.
    const double seconds = frames > 0 && audio.sampleRate > 0 ? double(frames) / audio.sampleRate : 1.0;
    const double span = double(kRight - kLeft);
    // span - 1 keeps the loop's end on column 1179, inside kRight. In a loop of 4 s, t = 1 gives
    // 20 + 289 = 309.
    const auto xOf = [&](double t) { return kLeft + uint32_t(std::clamp(t / seconds, 0.0, 1.0) * (span - 1)); };

    // The beat grid, under everything else.
    if (tempo > 0) {
        const double beat = 60.0 / tempo;
        // At 120 BPM a loop of 4 s gets k = 0..7, with bars 1 and 2 numbered at k = 0 and 4.
        for (long k = 0; k * beat < seconds; ++k) {
            const uint32_t x = xOf(double(k) * beat);
            const bool bar = k % 4 == 0;
            c.fill(x, kWaveTop, x + 1, kRowsTop + 3 * kRowHeight, bar ? kBar : palette::grid);
            if (bar) number(c, x + 3, kWaveTop - 14, unsigned(k / 4 + 1), palette::muted);
        }
    }

    // The waveform: the loudest value of each column, both channels.
    const float middle = float(kWaveTop + kWaveBottom) / 2.0f, half = float(kWaveBottom - kWaveTop) / 2.0f - 2.0f;
    for (uint32_t x = kLeft; x < kRight; ++x) {
        const size_t from = size_t(double(x - kLeft) / span * double(frames));
        // Takes at least one frame, so a loop shorter than 1160 frames leaves no gaps.
        const size_t to = std::max(from + 1, size_t(double(x - kLeft + 1) / span * double(frames)));
        float peak = 0.0f;
        // Samples are interleaved, two per frame; the bound on frames keeps the last column inside
        // the buffer.
        for (size_t i = 2 * from; i < 2 * std::min(to, frames); ++i)
            if (std::isfinite(audio.samples[i])) peak = std::max(peak, std::fabs(audio.samples[i]));
        const float h = std::min(peak, 1.0f) * half;
        c.fill(x, uint32_t(middle - h), x + 1, uint32_t(middle + h) + 1, kWave);
    }

    // The hits, the weakest first so that a strong one is never hidden.
    std::vector<const ensemble::Hit*> order;
    for (const ensemble::Hit& h : hits) order.push_back(&h);
    std::stable_sort(order.begin(), order.end(),
                     [](const ensemble::Hit* a, const ensemble::Hit* b) { return a->strength < b->strength; });
    for (const ensemble::Hit* h : order) {
        const int band = std::clamp(int(h->band), 0, 2);
        const Rgb colour = kBandColours[band];
        const float strength = std::clamp(h->strength, 0.0f, 1.0f);
        const uint32_t x = xOf(h->time);
        // Runs from 4 pixels at strength 0, still visible, to 220 at strength 1, the full height
        // of the wave lane.
        const uint32_t length = 4 + uint32_t(strength * float(kWaveBottom - kWaveTop - 4));
        c.fill(x, kWaveTop, x + (strength >= 0.5f ? 2 : 1), kWaveTop + length, colour);
        // 2 - band puts the low band in the bottom row, centred on 280 + 72 + 18 = 370.
        const uint32_t rowMiddle = kRowsTop + uint32_t(2 - band) * kRowHeight + kRowHeight / 2;
        const uint32_t r = 1 + uint32_t(strength * 14.0f);
        c.fill(x >= r ? x - r : 0, rowMiddle - r, x + r + 1, rowMiddle + r + 1, colour);
    }
    return c.p;
}

}  // namespace ostinaro
