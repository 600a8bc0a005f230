// Page 0 as a Windows console shows it: a cell is a UTF-16 glyph and the
// attribute byte as it is (the console's attribute has the PC's very bit
// layout; the blink bit shows as a bright background, the console's own
// rule). An update writes only the rectangles whose cells changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/platform.h"

namespace vx {

struct ConsoleCell {
    std::uint16_t glyph = 0;  // 0: not known
    std::uint16_t attribute = 0;
    bool operator==(const ConsoleCell&) const = default;
};

using ConsoleCells = std::array<ConsoleCell, kScreenRows * kScreenColumns>;

// Rows and columns, 0-based, both ends included.
struct CellRectangle {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const CellRectangle&) const = default;
};

// Page 0 of `video` as console cells: every glyph through code page 437.
void ConsoleCellsOf(const VideoMemory& video, ConsoleCells& cells);

// The rectangles to write to bring `shown` to `wanted`: each run of rows
// with a change becomes one rectangle, from the leftmost to the rightmost
// changed column of the run. None when nothing changed. Only the first
// `rows` rows count: those the window shows.
std::vector<CellRectangle> ChangedRectangles(const ConsoleCells& shown, const ConsoleCells& wanted,
                                             int rows = kScreenRows);

// The rows of page 0 a window of `window_rows` shows: 24 or 25.
int ConsoleShownRows(int window_rows);

// Whether a window of that size is too small to show the screen: below
// 80 x 24.
bool ConsoleTooSmall(int window_rows, int window_columns);

// The first line of the notice shown while the console's window is
// smaller than 80 x 24, fitted to its width (the second is the way out,
// SizeNoticeWayOut of pc/size_rule).
std::string ConsoleSizeNotice(int rows, int columns);

}  // namespace vx
