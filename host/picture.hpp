// Pixels of a window, top row first, 8-bit red, green, blue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevola {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

}  // namespace trevola
