#include "terminal/shell_position.h"

#include <algorithm>

namespace vx {

ScreenPosition ShellPosition(const VideoMemory& video, const HardwareCursor& cursor, int rows) {
    rows = std::clamp(rows, 1, kScreenRows);
    int last_text_row = 0;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const std::uint8_t ch = video.Char(row, column);
            const std::uint8_t attribute = video.Attr(row, column);
            const bool blank_glyph = ch == 0 || ch == ' ' || ch == 255 || (attribute & 0x0F) == ((attribute >> 4) & 7);
            if (!blank_glyph || (attribute & 0x70) != 0) last_text_row = row;
        }
    }
    const int row = std::clamp(cursor.row, 1, rows);
    if (row > last_text_row) return {row, std::clamp(cursor.column, 1, kScreenColumns)};
    return {last_text_row + 1, 1};
}

}  // namespace vx
