#include "terminal/windows_console_cells.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/size_rule.h"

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

int ConsoleShownRows(int window_rows) { return ShownRowsOf(window_rows); }

bool ConsoleTooSmall(int window_rows, int window_columns) { return ScreenTooSmall(window_rows, window_columns); }

std::string ConsoleSizeNotice(int rows, int columns) { return SizeNoticeText("console", rows, columns); }

}  // namespace vx
