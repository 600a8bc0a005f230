#include "terminal/windows_console_cells.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace vx {

void ConsoleCellsOf(const VideoMemory& video, ConsoleCells& cells) {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
        const auto at = static_cast<std::size_t>(2 * i);
        // Every glyph of the code page lies in the Basic Multilingual
        // Plane: one UTF-16 unit.
        cells[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(Cp437Glyph(video.bytes[at])),
                                              video.bytes[at + 1]};
    }
}

std::vector<CellRectangle> ChangedRectangles(const ConsoleCells& shown, const ConsoleCells& wanted, int rows) {
    std::vector<CellRectangle> out;
    bool in_run = false;
    for (int row = 0; row < std::min(rows, kScreenRows); ++row) {
        int first = -1;
        int last = -1;
        for (int column = 0; column < kScreenColumns; ++column) {
            const auto i = static_cast<std::size_t>(row * kScreenColumns + column);
            if (shown[i] == wanted[i]) continue;
            if (first < 0) first = column;
            last = column;
        }
        if (first < 0) {
            in_run = false;
            continue;
        }
        if (in_run) {
            CellRectangle& run = out.back();
            run.bottom = row;
            run.left = std::min(run.left, first);
            run.right = std::max(run.right, last);
        } else {
            out.push_back({row, first, row, last});
            in_run = true;
        }
    }
    return out;
}

int ConsoleShownRows(int window_rows) { return std::clamp(window_rows, kConsoleFewestRows, kScreenRows); }

bool ConsoleTooSmall(int window_rows, int window_columns) {
    return window_rows < kConsoleFewestRows || window_columns < kScreenColumns;
}

std::string ConsoleSizeNotice(int rows, int columns) {
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a console of at least %d x %d; this one is %d x %d.", kScreenColumns,
                  kConsoleFewestRows, columns, rows);
    std::string notice = text;
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    if (notice.size() > width) notice = "Valdrix needs 80 x 24";
    if (notice.size() > width) notice.resize(width);
    return notice;
}

}  // namespace vx
