#include "screen/console.h"

#include <cstring>

namespace vx {

namespace {

void PutConsoleCell(ScreenContext& screen, int row, int column, std::uint8_t ch) {
    screen.platform.video.PutCell(VideoMemory::CellOffset(0, row, column), ch, screen.console.attribute);
}

void DrawRow25(ScreenContext& screen) {
    for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(screen, 25, column, ' ');
    if (!screen.console.key_line_on) return;
    for (int number = 1; number <= 10; ++number) {
        const int column = 1 + (number - 1) * 8;
        if (number == 10) {
            PutConsoleCell(screen, 25, column, '1');
            PutConsoleCell(screen, 25, column + 1, '0');
        } else {
            PutConsoleCell(screen, 25, column, static_cast<std::uint8_t>('0' + number));
        }
    }
}

}  // namespace

void SyncHardwareCursor(ScreenContext& screen) {
    HardwareCursor& c = screen.platform.cursor[0];
    c.row = screen.console.row;
    c.column = screen.console.column > kScreenColumns ? kScreenColumns : screen.console.column;
}

void ClearScreen(ScreenContext& screen) {
    for (int row = 1; row <= kTextAreaRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(screen, row, column, ' ');
    }
    DrawRow25(screen);
    screen.console.row = 1;
    screen.console.column = 1;
    SyncHardwareCursor(screen);
}

void SetConsoleColor(ScreenContext& screen, int foreground, const Where& where) {
    if (foreground < 0 || foreground > 31) Raise(ErrorNumber::IllegalFunctionCall, where);
    ConsoleState& console = screen.console;
    console.foreground = foreground;
    console.attribute = static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (console.background % 8) * 16 +
                                                  foreground % 16);
}

void LocateCursor(ScreenContext& screen, int row, int column, const Where& where) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) Raise(ErrorNumber::IllegalFunctionCall, where);
    screen.console.row = row;
    screen.console.column = column;
    SyncHardwareCursor(screen);
}

void ScrollTextArea(ScreenContext& screen) {
    auto& bytes = screen.platform.video.bytes;
    std::memmove(&bytes[0], &bytes[kRowBytes], (kTextAreaRows - 1) * kRowBytes);
    for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(screen, kTextAreaRows, column, ' ');
}

void ConsoleLineEnd(ScreenContext& screen) {
    ConsoleState& console = screen.console;
    console.column = 1;
    if (console.row >= kTextAreaRows) {
        // Row 25 lies outside the text area; a line end from there scrolls
        // the text area as one from row 24 does.
        console.row = kTextAreaRows;
        ScrollTextArea(screen);
    } else {
        ++console.row;
    }
    SyncHardwareCursor(screen);
}

void ConsolePutChar(ScreenContext& screen, std::uint8_t ch) {
    ConsoleState& console = screen.console;
    if (console.column > kScreenColumns) ConsoleLineEnd(screen);
    PutConsoleCell(screen, console.row, console.column, ch);
    ++console.column;
    SyncHardwareCursor(screen);
}

void PrintLine(ScreenContext& screen, std::string_view text) {
    const int room = kScreenColumns - screen.console.column + 1;
    if (static_cast<int>(text.size()) > room && screen.console.column != 1) ConsoleLineEnd(screen);
    for (char c : text) ConsolePutChar(screen, static_cast<std::uint8_t>(c));
    ConsoleLineEnd(screen);
}

void Beep(ScreenContext& screen) { screen.platform.Bell(); }

void SwitchKeyLine(ScreenContext& screen) {
    screen.console.key_line_on = !screen.console.key_line_on;
    DrawRow25(screen);
}

}  // namespace vx
