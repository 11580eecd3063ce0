#pragma once

#include <bitset>
#include <cstddef>

namespace orbane::link {

// The device's display, 200 x 96 pixels, as filled by the screen dump.
struct ScreenImage {
    static constexpr int kWidth = 200, kHeight = 96;
    std::bitset<kWidth * kHeight> black;
    // Rows (y - 1) that some dump has drawn; a row never drawn, or last sent damaged, shows the
    // picture's background.
    std::bitset<kHeight> drawn;
    // Rows the current (or the last) dump has brought intact so far.
    int rows = 0;
    // Rows (y - 1) of the current dump that came damaged: they took their place but drew nothing.
    std::bitset<kHeight> damaged;

    // Row places the current dump has used, intact or damaged.
    int received() const { return rows + static_cast<int>(damaged.count()); }
    // A new dump begins: its rows are counted afresh; the picture stays.
    void startDump() {
        rows = 0;
        damaged.reset();
    }

    // Pixel (x, y) in the capture window's coordinates: x = 2..201, y = 1..96.
    void set(int x, int y, bool on) {
        if (x >= 2 && x <= 201 && y >= 1 && y <= 96)
            black[static_cast<size_t>((y - 1) * kWidth + (x - 2))] = on;
    }
    bool at(int x, int y) const {
        return x >= 2 && x <= 201 && y >= 1 && y <= 96 && black[static_cast<size_t>((y - 1) * kWidth + (x - 2))];
    }
    bool rowDrawn(int y) const { return y >= 1 && y <= 96 && drawn[static_cast<size_t>(y - 1)]; }
};

} // namespace orbane::link
