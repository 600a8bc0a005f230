// Page 0 and the hardware cursor on the Windows console: a copy of the
// cells the console shows, and for each update only the rectangles that
// changed, each in one WriteConsoleOutputW; the cursor moved and shaped
// only when it changed. The screen is drawn at the top left of the
// console's window as the run found it, within the screen buffer, and stays
// there when the run ends.
#pragma once

#include <windows.h>

#include "terminal/windows_console_cells.h"
#include "pc/platform.h"
#include "terminal/shell_position.h"

namespace vx {

struct ConsoleScreen {
    HANDLE out = INVALID_HANDLE_VALUE;
    COORD origin{0, 0};   // where row 1, column 1 is drawn
    int rows = kScreenRows;  // the window's size
    int shown_rows = kScreenRows;  // the rows of page 0 it shows: 24 or 25
    int columns = kScreenColumns;
    int buffer_rows = kScreenRows;
    bool too_small = false;
    bool notice_shown = false;
    bool repaint = true;  // the console's cells are not known: draw all
    ConsoleCells shown{};
    ConsoleCells wanted{};
    // The cursor as last set; row 0 when not known.
    int cursor_row = 0;
    int cursor_column = 0;
    int cursor_size = -1;  // percent of the cell; 0 hidden; -1 not known
    DWORD normal_size = 25;  // the console's own cursor size, found at the start
    int bells = 0;  // owed to the next update
    long write_calls = 0;  // WriteConsoleOutputW calls made, for the figures
};

// Sounds the bell once, now.
void RingConsoleBell();

// The console window's place and size now: everything is drawn again at the
// next update.
void MeasureConsole(ConsoleScreen& screen);

// One update: owed bells, then page 0 and the cursor; the notice of the
// size needed instead while the window is too small.
void UpdateConsole(ConsoleScreen& screen, const VideoMemory& video, const HardwareCursor& cursor);

// The last update and the way out: the cursor at the shell's position
// (past the last row shown, the buffer scrolled by that line when it has
// no row left), visible in the console's own size; from the shell's row to
// the window's last, every cell blank in `found_attribute` (the colour of
// the console's text when the run began), so that the shell writes on its
// own colours.
void LeaveConsole(ConsoleScreen& screen, const VideoMemory& video, const HardwareCursor& cursor,
                  const CONSOLE_CURSOR_INFO& found_cursor, WORD found_attribute);

}  // namespace vx
