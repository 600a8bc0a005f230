// Frames of line-drawing characters written straight into video memory.
#pragma once

#include <cstdint>

#include "screen/screen_context.h"

namespace vx {

void DrawBox(ScreenContext& screen, std::int16_t fill, std::int16_t style, std::int16_t attribute, std::int16_t page,
             std::int16_t row1, std::int16_t column1, std::int16_t row2, std::int16_t column2);

// Writes `count` equal cells from a byte offset on; returns the offset after
// the last cell written.
long long PutCells(ScreenContext& screen, std::uint8_t ch, std::uint8_t attr, int count, long long offset);

}  // namespace vx
