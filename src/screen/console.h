// The console: cursor-driven text output in a current colour on page 0,
// with the text area of rows 1 to 24 that scrolls, and the function-key
// line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error_report.h"
#include "screen/screen_context.h"

namespace vx {

constexpr int kTextAreaRows = 24;

void ClearScreen(ScreenContext& screen);
void SetConsoleColor(ScreenContext& screen, int foreground, const Where& where = Where::current());
void LocateCursor(ScreenContext& screen, int row, int column, const Where& where = Where::current());
void PrintLine(ScreenContext& screen, std::string_view text);
void Beep(ScreenContext& screen);
void SwitchKeyLine(ScreenContext& screen);

// Console character output, as typed lines are echoed: the character is
// drawn as its glyph (no control meanings) in the console attribute at the
// cursor, which then moves right; a character due past column 80 goes to
// column 1 of the next row.
void ConsolePutChar(ScreenContext& screen, std::uint8_t ch);
// Column 1 of the next row; from row 24 the text area scrolls up instead.
void ConsoleLineEnd(ScreenContext& screen);
// Rows 2 to 24 move up one row; row 24 becomes spaces in the console
// attribute. Row 25 never scrolls.
void ScrollTextArea(ScreenContext& screen);
// Puts the hardware cursor of page 0 on the console cursor's cell.
void SyncHardwareCursor(ScreenContext& screen);

}  // namespace vx
