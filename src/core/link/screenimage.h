#pragma once

#include <bitset>
#include <cstddef>

namespace orbane::link {

// The device's display, 200 x 96 pixels, as filled by the screen dump.
struct ScreenImage {
    static constexpr int kWidth = 200, kHeight = 96;
    std::bitset<kWidth * kHeight> black;
    // Pixel (x, y) in the capture window's coordinates: x = 2..201, y = 1..96.
    void set(int x, int y, bool on) {
        if (x >= 2 && x <= 201 && y >= 1 && y <= 96)
            black[static_cast<size_t>((y - 1) * kWidth + (x - 2))] = on;
    }
    bool at(int x, int y) const {
        return x >= 2 && x <= 201 && y >= 1 && y <= 96 && black[static_cast<size_t>((y - 1) * kWidth + (x - 2))];
    }
};

} // namespace orbane::link
