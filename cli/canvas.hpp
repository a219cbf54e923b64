// A picture the command-line tool draws into with filled rectangles, for the pictures
// of a loop's hits and of a song's tracks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/picture.hpp"
#include "ui/editor/palette.hpp"

namespace ostinaro {

struct Canvas {
    trevola::Picture p;
    // [x0, x1) x [y0, y1), cut at the picture's edges.
    void fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, trevola::editor::Rgb c) {
        x1 = std::min(x1, p.width);
        y1 = std::min(y1, p.height);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
                q[0] = c.r;
                q[1] = c.g;
                q[2] = c.b;
            }
    }
};

}  // namespace ostinaro
