// Where the shell goes on after the run: never over the last screen.
#pragma once

#include "pc/platform.h"

namespace vx {

// A row and a column, 1-based.
struct ScreenPosition {
    int row;
    int column;
};

// The cursor's cell when no text lies on or below its row, else column 1
// of the row after the last row of text (26 when row 25 holds text). Only
// the first `rows` rows count: those the terminal shows.
ScreenPosition ShellPosition(const VideoMemory& video, const HardwareCursor& cursor, int rows = kScreenRows);

}  // namespace vx
