// Placed text: a text written straight into video memory at a row and
// column of a page in one attribute, without the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/screen_context.h"

namespace vx {

void PrintAt(ScreenContext& screen, std::string_view text, std::int16_t page, std::int16_t row, std::int16_t column,
             std::int16_t attribute);

}  // namespace vx
