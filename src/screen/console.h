// The console: cursor-driven text output in a current colour on page 0,
// with the text area of rows 1 to 24 that scrolls, and the function-key
// line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/error_report.h"

namespace vx {

struct ConsoleState {
    int row = 1;
    // 1 to 80, or 81 when a character has just been written at column 80:
    // the cursor then waits there and the next character wraps first.
    int column = 1;
    int foreground = 7;
    int background = 0;
    std::uint8_t attribute = 7;
    bool key_line_on = false;
};

extern ConsoleState gConsole;

constexpr int kTextAreaRows = 24;

void ClearScreen();
void SetConsoleColor(int foreground, const Where& where = Where::current());
void LocateCursor(int row, int column, const Where& where = Where::current());
void PrintLine(std::string_view text);
void Beep();
void SwitchKeyLine();

// Console character output, as typed lines are echoed: the character is
// drawn as its glyph (no control meanings) in the console attribute at the
// cursor, which then moves right; a character due past column 80 goes to
// column 1 of the next row.
void ConsolePutChar(std::uint8_t ch);
// Column 1 of the next row; from row 24 the text area scrolls up instead.
void ConsoleLineEnd();
// Rows 2 to 24 move up one row; row 24 becomes spaces in the console
// attribute. Row 25 never scrolls.
void ScrollTextArea();
// Puts the hardware cursor of page 0 on the console cursor's cell.
void SyncHardwareCursor();

}  // namespace vx
