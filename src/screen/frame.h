// Frames of line-drawing characters written straight into video memory.
#pragma once

#include <cstdint>

#include "screen/screen_context.h"

namespace vx {

// The line styles 1 to 4; any other style's low byte is the one character
// every line of the frame is drawn with.
constexpr std::int16_t kSingleLines = 1;
constexpr std::int16_t kDoubleLines = 2;
constexpr std::int16_t kDoubleAcross = 3;  // double horizontal, single vertical lines
constexpr std::int16_t kDoubleDown = 4;    // single horizontal, double vertical lines

// A frame as DrawBox takes it: two opposite corners (row, column; either
// pair may come the other way round), the line style, the attribute of the
// lines, the attribute the inside is filled with (0: the inside is left as
// it is) and the video page. Only the low byte of the style, the attribute
// and the fill counts.
struct Box {
    std::int16_t row1 = 1;
    std::int16_t column1 = 1;
    std::int16_t row2 = kScreenRows;
    std::int16_t column2 = kScreenColumns;
    std::int16_t style = kDoubleLines;
    std::int16_t attribute = 7;
    std::int16_t fill = 0;
    std::int16_t page = 0;
};

void DrawBox(ScreenContext& screen, const Box& box);

// Writes `count` equal cells from a byte offset on; returns the offset after
// the last cell written.
long long PutCells(ScreenContext& screen, std::uint8_t ch, std::uint8_t attr, int count, long long offset);

}  // namespace vx
