// The editor's colours, 8-bit red, green, blue, all opaque.
#pragma once

#include <cstdint>

namespace trevola::editor {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(Rgb a, Rgb o) { return a.r == o.r && a.g == o.g && a.b == o.b; }
};

namespace palette {
constexpr Rgb background{11, 17, 24};
constexpr Rgb text{236, 239, 242};
constexpr Rgb muted{154, 166, 176};
constexpr Rgb accent{138, 218, 237};
// topLaneTitle calls this colour "verde", so a change of hue needs a change of that text. A
// pending status line is drawn in it too.
constexpr Rgb lock{181, 231, 142};
constexpr Rgb separator{43, 55, 67};
constexpr Rgb faceActive{38, 70, 79};
constexpr Rgb faceInactive{31, 40, 49};
constexpr Rgb knobTrack{46, 57, 67};
constexpr Rgb lane{15, 23, 30};
constexpr Rgb grid{31, 44, 55};
// bottomLaneTitle calls these marks "naranjas"; hue and text must change together.
constexpr Rgb drumMark{242, 181, 99};
constexpr Rgb noteUnlocked{94, 122, 144};
constexpr Rgb noteMarked{137, 140, 213};
constexpr Rgb rangeBand{88, 144, 160};
}  // namespace palette

}  // namespace trevola::editor
